/*
 * Runs the built import command end to end against a Radicale server, with its settings in a
 * temporary home and its stderr captured along with stdout. The results are checked with outside
 * tools: curl PROPFIND counts the cards a book holds, vdirsyncer copies the book into a folder,
 * and a Python vobject reader lists card properties for comparison. The tests cover a server
 * import matching a folder import, the created-book message in other languages, cleanup after a
 * killed import, and failures that must leave no leftovers record.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "support/DavServers.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"

namespace {

using carddavtest::DavServer;

// Runs quillbrook-import on the example file with its settings in `home`; returns its status.
// `environment` adds variables ("LANGUAGE=fr").
int Import(const testsupport::TempDir& home, const std::vector<std::string>& options,
           std::string* output = nullptr, const std::vector<std::string>& environment = {}) {
  // env sets both XDG homes first; sh -c then execs the program ("$0" is its path, "$@" the rest)
  // with stderr joined to stdout, so one capture holds both streams.
  std::vector<std::string> arguments = {"env",
                                        "XDG_CONFIG_HOME=" + (home.Path() / "config").string(),
                                        "XDG_DATA_HOME=" + (home.Path() / "data").string(),
                                        "sh",
                                        "-c",
                                        "exec \"$0\" \"$@\" 2>&1",
                                        std::string(QB_BINARY_DIR) + "/quillbrook-import",
                                        "--quiet",
                                        "--map",
                                        std::string(QB_SOURCE_DIR) + "/examples/contacts.map"};
  // After the settings' folders, before the shell.
  arguments.insert(arguments.begin() + 3, environment.begin(), environment.end());
  // The caller's options follow the fixed --quiet and --map pair; the CSV path is appended last.
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(std::string(QB_SOURCE_DIR) + "/examples/contacts.csv");
  return carddavtest::Run(arguments, output);
}

std::vector<std::string> ImportArguments(const testsupport::TempDir& home,
                                         const std::filesystem::path& file,
                                         const std::vector<std::string>& options) {
  // The same command line as Import but without the shell, so the test can start it in the
  // background, keep its pid and kill it.
  std::vector<std::string> arguments = {"env",
                                        "XDG_CONFIG_HOME=" + (home.Path() / "config").string(),
                                        "XDG_DATA_HOME=" + (home.Path() / "data").string(),
                                        std::string(QB_BINARY_DIR) + "/quillbrook-import",
                                        "--quiet",
                                        "--map",
                                        std::string(QB_SOURCE_DIR) + "/examples/contacts.map"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(file.string());
  return arguments;
}

// How many cards the address book holds, by a PROPFIND of curl.
int CardsHeld(const std::string& book) {
  std::string listing;
  // Depth 1 lists the collection and its direct members, with the user and password the server
  // accepts.
  carddavtest::Run({"curl", "-s", "-u", "user:secret", "-X", "PROPFIND", "-H", "Depth: 1", book},
                   &listing);
  int cards = 0;
  // Counts every ".vcf<", a member href ending in .vcf followed by its closing tag; each search
  // resumes one past the last hit, so each match counts once.
  for (std::size_t at = listing.find(".vcf<"); at != std::string::npos;
       at = listing.find(".vcf<", at + 1)) {
    ++cards;
  }
  return cards;
}

// What python3-vobject reads in a folder of cards, card by card with each card's properties
// sorted, leaving out what differs from one import to the next (names, UIDs, revisions).
std::vector<std::vector<std::string>> ReadCards(const std::filesystem::path& folder) {
  std::string read;
  EXPECT_EQ(
      carddavtest::Run({"/usr/bin/python3", testsupport::CardReader(), folder.string()}, &read), 0);
  std::vector<std::vector<std::string>> cards;
  for (const std::string& line : testsupport::Lines(read)) {
    // A "CARD\t" line opens a new card; lines before the first card are dropped.
    if (line.starts_with("CARD\t")) {
      cards.emplace_back();
    } else if (!cards.empty() && !line.starts_with("UID\t") && !line.starts_with("REV\t") &&
               !line.starts_with("PRODID\t")) {
      cards.back().push_back(line);
    }
  }
  for (auto& card : cards) {
    // Sorting each card's properties and then the cards makes the comparison independent of file
    // order and property order.
    std::sort(card.begin(), card.end());
  }
  std::sort(cards.begin(), cards.end());
  return cards;
}

TEST(ImportCommandTest, shouldPutOnTheServerWhatTheFolderImportHolds) {
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  testsupport::TempDir home;
  const std::string address = "http://user@" + server.Root().substr(7);
  std::string output;
  ASSERT_EQ(Import(home, {"--store", address, "--password-command", "echo secret"}, &output), 0)
      << output;
  EXPECT_NE(output.find("Created the address book “Contacts”"), std::string::npos) << output;
  // The same example imported into a local folder gives the reference cards.
  ASSERT_EQ(Import(home, {"--store", (home.Path() / "folder").string()}, &output), 0) << output;

  // vdirsyncer pairs the server's contacts collection with a local folder of .vcf files;
  // collections = null syncs that one collection only.
  const std::string config =
      "[general]\nstatus_path = \"" + (home.Path() / "status").string() +
      "/\"\n[pair book]\na = \"server\"\nb = \"synced\"\ncollections = null\n"
      "[storage server]\ntype = \"carddav\"\nurl = \"" +
      server.Home() +
      "contacts/\"\nusername = \"user\"\npassword = \"secret\"\n[storage synced]\n"
      "type = \"filesystem\"\npath = \"" +
      (home.Path() / "synced").string() + "/\"\nfileext = \".vcf\"\n";
  std::filesystem::create_directories(home.Path() / "synced");
  const std::string configFile = home.Write("vdirsyncer.conf", config).string();
  // discover has to run before sync so the pair's collection is known.
  ASSERT_EQ(carddavtest::Run({"vdirsyncer", "-c", configFile, "discover", "book"}), 0);
  ASSERT_EQ(carddavtest::Run({"vdirsyncer", "-c", configFile, "sync"}), 0);
  const auto folderCards = ReadCards(home.Path() / "folder");
  EXPECT_FALSE(folderCards.empty());
  // The cards synced down from the server must equal the folder import's cards, apart from the
  // fields ReadCards leaves out.
  EXPECT_EQ(ReadCards(home.Path() / "synced"), folderCards);
}

TEST(ImportCommandTest, shouldSayItMadeTheAddressBookInTheChosenLanguage) {
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  const std::string address = "http://user@" + server.Root().substr(7);
  // Named as the address given names the server: with its user.
  const std::string book = "http://user@" + server.Home().substr(7) + "contacts/";
  for (const char* identifier : {"nl", "fr"}) {
    SCOPED_TRACE(identifier);
    testsupport::TempDir home;
    std::string output;
    ASSERT_EQ(Import(home, {"--store", address, "--password-command", "echo secret"}, &output,
                     {std::string("LANGUAGE=") + identifier}),
              0)
        << output;
    ABStoreNote note;
    note.kind = ABStoreNote::Kind::Text;
    // The expected line is built from the same key and book address through the app's own
    // translations, so no wording is hard-coded here.
    note.text = {"StoreNoteAddressBookCreated", {book}, {}};
    const std::string text = StoreNoteText(note, *App().LanguageByIdentifier(identifier));
    EXPECT_NE(output.find(text + "\n"), std::string::npos) << output;
    EXPECT_EQ(testsupport::EnglishWordsLeft(text, identifier, note.text),
              std::vector<std::string>());
    // Gone again, so that the next language's import makes it anew.
    ASSERT_EQ(carddavtest::Run({"curl", "-s", "-f", "-u", "user:secret", "-X", "DELETE", book}), 0);
  }
}

TEST(ImportCommandTest, shouldRemoveTheCardsOfAKilledImportOnTheNextOne) {
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  testsupport::TempDir home;
  const std::string address = "http://user@" + server.Root().substr(7);
  const std::string book = server.Home() + "contacts/";
  // The example's records many times over: an upload that takes seconds.
  std::string many = testsupport::ReadFile(std::string(QB_SOURCE_DIR) + "/examples/contacts.csv");
  // Drops the heading line so each appended block holds only records; forty copies plus the
  // original give 41 times the example's rows.
  const std::string records = many.substr(many.find('\n') + 1);
  for (int i = 0; i < 40; ++i) {
    many += records;
  }
  const std::filesystem::path file = home.Write("many.csv", many);
  const pid_t import = carddavtest::Start(
      ImportArguments(home, file, {"--store", address, "--password-command", "echo secret"}));
  int held = 0;
  // Polls every 50 ms, at most 300 times, until the book holds at least 10 cards, so the kill
  // lands while the upload is under way.
  for (int attempt = 0; attempt < 300 && held < 10; ++attempt) {
    usleep(50 * 1000);
    held = CardsHeld(book);
  }
  ::kill(import, SIGKILL);
  int status = 0;
  ::waitpid(import, &status, 0);
  // Checked only after the kill and wait, so the child is gone even when the upload never reached
  // 10 cards.
  ASSERT_GE(held, 10);

  std::string output;
  ASSERT_EQ(Import(home, {"--store", address, "--password-command", "echo secret"}, &output), 0)
      << output;
  // The next import must report removing the cards the killed run left behind.
  EXPECT_NE(output.find("the cards of an import that was killed"), std::string::npos) << output;
  std::string clean;
  // A folder import of the same example gives the number of cards one finished import should
  // leave.
  ASSERT_EQ(Import(home, {"--store", (home.Path() / "folder").string()}, &clean), 0);
  int cards = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.Path() / "folder")) {
    cards += entry.path().extension() == ".vcf" ? 1 : 0;
  }
  // After the cleanup and the new import the book holds one import's cards, without the killed
  // run's cards on top.
  EXPECT_EQ(CardsHeld(book), cards);
}

TEST(ImportCommandTest, shouldExitWithTheReasonAndLeaveNothingOnTheServer) {
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  testsupport::TempDir home;
  const std::string address = "http://user@" + server.Root().substr(7);
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // One case gives a password the server refuses; in the other the password command itself exits
  // with a failure.
  const std::vector<Case> cases = {
      {{"--password-command", "echo wrong"}, "refused the user name or password"},
      {{"--password-command", "exit 3"}, "The password command failed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--store", address};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::string output;
    EXPECT_EQ(Import(home, options, &output), 1) << output;
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    // The failure message must also name the address that was used.
    EXPECT_NE(output.find(address), std::string::npos) << output;
  }
  std::string output;
  // A correct password but an address book name the server does not hold.
  EXPECT_EQ(
      Import(home,
             {"--store", address, "--password-command", "echo secret", "--address-book", "Work"},
             &output),
      1);
  EXPECT_NE(output.find("no address book named “Work”"), std::string::npos) << output;
  // None of these failed runs may leave a carddav-leftovers record in the config home.
  EXPECT_FALSE(
      std::filesystem::exists(home.Path() / "config" / "Quillbrook" / "carddav-leftovers"));
}

}  // namespace
