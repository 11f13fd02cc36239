/*
 * Checks the GNOME address book back end in two ways: by running quillbrook-import as a child
 * process against "eds:" targets, and by calling ABEdsBackEnd directly. The helper Books runs a
 * Python script on the D-Bus session to list, dump or empty an address book, so the tests can
 * check results without going through the back end under test. SetUp empties both the built-in
 * book and "Work" before each test, so card counts start from zero. Non-empty run files in the
 * settings folder, named with the back end's run prefix, show that an import has named cards it is
 * adding.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "addressbook/store/ABStoreTarget.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "eds/ABEdsBackEnd.h"
#include "support/DavServers.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"

// Run by run_eds.sh: Evolution Data Server in a D-Bus session of the test's own, with the
// built-in address book "Personal" and a second one, "Work".
namespace {

namespace fs = std::filesystem;
using Result = ABStoreBackEnd::Result;

using testsupport::TempDir;

// The cards of an address book by its display name ("" the built-in one), read by EDS's Python
// bindings: "uids" prints their UIDs, "dump" writes them to a folder, "clear" removes them.
std::vector<std::string> Books(const std::vector<std::string>& arguments) {
  // The subcommand and its arguments are appended after the script, so the first element of
  // `arguments` is always the subcommand.
  std::vector<std::string> command = {"/usr/bin/python3", testsupport::Fixture("eds/eds_books.py")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  // EXPECT rather than ASSERT, because the function returns a value: a failing script is reported,
  // but its output is still split into lines.
  EXPECT_EQ(carddavtest::Run(command, &output), 0) << output;
  return testsupport::Lines(output);
}

std::vector<std::string> Uids(const std::string& book) {
  std::vector<std::string> uids = Books({"uids", book});
  // Empty lines from the output are dropped, so an empty address book gives an empty vector and
  // compares equal to one.
  uids.erase(std::remove(uids.begin(), uids.end(), std::string()), uids.end());
  return uids;
}

// `environment` adds variables ("LANGUAGE=fr").
std::vector<std::string> ImportArguments(const TempDir& home, const fs::path& file,
                                         const std::vector<std::string>& options,
                                         const std::vector<std::string>& environment = {}) {
  // `env` points XDG_CONFIG_HOME at home/config, so settings, run files and journals land in the
  // temporary folder. `sh -c 'exec "$0" "$@" 2>&1'` runs the importer with $0 as the binary and
  // merges its standard error into the captured output.
  std::vector<std::string> arguments = {"env",
                                        "XDG_CONFIG_HOME=" + (home.Path() / "config").string(),
                                        "sh",
                                        "-c",
                                        "exec \"$0\" \"$@\" 2>&1",
                                        std::string(QB_BINARY_DIR) + "/quillbrook-import",
                                        "--quiet",
                                        "--map",
                                        std::string(QB_SOURCE_DIR) + "/examples/contacts.map"};
  // After the settings' folder, before the shell.
  arguments.insert(arguments.begin() + 2, environment.begin(), environment.end());
  // Options come after the fixed arguments, and the input file is always the last argument.
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(file.string());
  return arguments;
}

// Runs quillbrook-import on the example file with its settings in `home`; returns its status.
int Import(const TempDir& home, const std::vector<std::string>& options, std::string* output,
           const std::vector<std::string>& environment = {}) {
  return carddavtest::Run(ImportArguments(home, fs::path(QB_SOURCE_DIR) / "examples/contacts.csv",
                                          options, environment),
                          output);
}

// The example's records many times over: an import that takes a few seconds.
fs::path ManyRecords(const TempDir& home) {
  std::string many = testsupport::ReadFile(fs::path(QB_SOURCE_DIR) / "examples/contacts.csv");
  // Drops the header line. If the file had no newline, npos + 1 wraps to 0 and the whole text
  // would be repeated.
  const std::string records = many.substr(many.find('\n') + 1);
  // The original records plus 300 copies make 301 sets in all.
  for (int i = 0; i < 300; ++i) {
    many += records;
  }
  return home.Write("many.csv", many);
}

// The run files of imports into EDS that have named cards, in the home's journal folder.
bool RunFileNamesCards(const TempDir& home) {
  std::error_code error;
  // The error_code overload means a folder that does not exist yet gives no entries instead of
  // throwing, so the function returns false before the import has made the folder.
  for (const auto& entry : fs::directory_iterator(home.Path() / "config" / "Quillbrook", error)) {
    // A run file with this prefix counts only once it holds bytes. An empty one means no card has
    // been named yet.
    if (entry.path().filename().string().starts_with(ABEdsBackEnd::kRunPrefix) &&
        fs::file_size(entry.path(), error) > 0) {
      return true;
    }
  }
  return false;
}

// What python3-vobject reads in a folder of cards, card by card with each card's properties
// sorted, leaving out what differs from one import to the next and what EDS adds of its own.
std::vector<std::vector<std::string>> ReadCards(const fs::path& folder) {
  std::string read;
  EXPECT_EQ(
      carddavtest::Run({"/usr/bin/python3", testsupport::CardReader(), folder.string()}, &read), 0);
  std::vector<std::vector<std::string>> cards;
  // A "CARD\t" line opens a new card. Lines before the first one are ignored because of the
  // `!cards.empty()` check.
  for (const std::string& line : testsupport::Lines(read)) {
    if (line.starts_with("CARD\t")) {
      cards.emplace_back();
    } else if (!cards.empty() && !line.starts_with("UID\t") && !line.starts_with("REV\t") &&
               !line.starts_with("PRODID\t") && !line.starts_with("X-EVOLUTION-")) {
      cards.back().push_back(line);
    }
  }
  for (auto& card : cards) {
    // Sorting the properties within each card, and then the cards themselves, makes the comparison
    // independent of the order of properties and files.
    std::sort(card.begin(), card.end());
  }
  std::sort(cards.begin(), cards.end());
  return cards;
}

std::string Card(const std::string& uid, const std::string& name) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
         ";;;;\r\nEND:VCARD\r\n";
}

class EdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty name is the built-in book. Both books are emptied so that each test's counts and
    // UID lists start from nothing.
    Books({"clear", ""});
    Books({"clear", "Work"});
  }

  // A back end on the built-in address book with its journal in the test's folder.
  std::unique_ptr<ABEdsBackEnd> BackEnd() const {
    std::string error;
    ABStoreOptions options;
    // The journal is kept inside mHome, so it is removed with the test's temporary folder.
    options.journalFolder = mHome.Path() / "journal";
    return std::make_unique<ABEdsBackEnd>(*ABStoreTarget::Parse("eds:", error), options);
  }

  TempDir mHome;
};

TEST_F(EdsTest, shouldPutInThePersonalAddressBookWhatTheFolderImportHolds) {
  std::string output;
  // The same example is imported into EDS and then into a folder. The EDS book is dumped to files
  // so that both can be read by the same reader.
  ASSERT_EQ(Import(mHome, {"--store", "eds:"}, &output), 0) << output;
  EXPECT_NE(output.find("contacts into GNOME Contacts"), std::string::npos) << output;
  ASSERT_EQ(Import(mHome, {"--store", (mHome.Path() / "folder").string()}, &output), 0) << output;
  fs::create_directories(mHome.Path() / "eds");
  Books({"dump", "", (mHome.Path() / "eds").string()});

  const auto folderCards = ReadCards(mHome.Path() / "folder");
  // The example file yields 12 cards, and EDS must hold the same 12 with the same properties.
  EXPECT_EQ(folderCards.size(), 12U);
  EXPECT_EQ(ReadCards(mHome.Path() / "eds"), folderCards);
  // An import into "eds:" must leave the other book untouched.
  EXPECT_TRUE(Uids("Work").empty());
}

TEST_F(EdsTest, shouldImportIntoTheAddressBookNamedOrSayWhichOnesThereAre) {
  std::string output;
  ASSERT_EQ(Import(mHome, {"--store", "eds:Work"}, &output), 0) << output;
  EXPECT_NE(output.find("GNOME Contacts (Work)"), std::string::npos) << output;
  EXPECT_EQ(Uids("Work").size(), 12U);
  EXPECT_TRUE(Uids("").empty());

  // An unknown book name fails with status 1, the message lists the books that exist, and neither
  // book changes.
  EXPECT_EQ(Import(mHome, {"--store", "eds:Holiday"}, &output), 1);
  EXPECT_NE(output.find("there is no address book “Holiday”; the address books are "
                        "\"Personal\", \"Work\""),
            std::string::npos)
      << output;
  EXPECT_EQ(Uids("Work").size(), 12U);
  EXPECT_TRUE(Uids("").empty());

  KeyedText error;
  const auto books = ABEdsBackEnd::AddressBooks(error);
  ASSERT_TRUE(books) << error.English();
  EXPECT_EQ(*books, (std::vector<std::string>{"Personal", "Work"}));
}

TEST_F(EdsTest, shouldSayWhenThereIsNoDBusSessionOrNoEdsOnIt) {
  const fs::path runtime = mHome.Path() / "runtime";
  const fs::path services = mHome.Path() / "no-services";
  fs::create_directories(runtime);
  fs::create_directories(services);
  // A session bus that can start no service at all: a desktop without Evolution Data Server.
  const fs::path bare = mHome.Write(
      "session.conf",
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:tmpdir=" +
          runtime.string() + "</listen><auth>EXTERNAL</auth><servicedir>" + services.string() +
          "</servicedir><policy context=\"default\">"
          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
          "<allow own=\"*\"/></policy></busconfig>\n");
  struct Case {
    std::vector<std::string> before;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "DISPLAY",
        "XDG_RUNTIME_DIR=" + runtime.string()},
       "Evolution Data Server cannot be reached on a D-Bus session"},
      {{"dbus-run-session", "--config-file=" + bare.string(), "--"},
       "Evolution Data Server is not installed: nothing on the D-Bus session answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.front());
    std::vector<std::string> arguments = ImportArguments(
        mHome, fs::path(QB_SOURCE_DIR) / "examples/contacts.csv", {"--store", "eds:"});
    // The prefix goes before the "env" that ImportArguments starts with, so it wraps the whole
    // command.
    arguments.insert(arguments.begin(), c.before.begin(), c.before.end());
    std::string output;
    EXPECT_EQ(carddavtest::Run(arguments, &output), 1) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
  EXPECT_TRUE(Uids("").empty());
}

TEST_F(EdsTest, shouldLeaveTheAddressBookAsItWasAfterACancel) {
  std::string output;
  ASSERT_EQ(Import(mHome, {"--store", "eds:"}, &output), 0) << output;
  const std::vector<std::string> before = Uids("");
  // Start returns the child's pid without waiting for it to finish.
  const pid_t import =
      carddavtest::Start(ImportArguments(mHome, ManyRecords(mHome), {"--store", "eds:"}));
  // Polls every 5 ms, up to 2000 times (about 10 s), until the import has recorded cards in its
  // run file, so the cancel lands in the middle of the import.
  for (int attempt = 0; attempt < 2000 && !RunFileNamesCards(mHome); ++attempt) {
    usleep(5 * 1000);
  }
  ASSERT_TRUE(RunFileNamesCards(mHome));
  ::kill(import, SIGINT);
  int status = 0;
  ::waitpid(import, &status, 0);
  // An exit status of 130 is 128 + 2, the usual code for an end by SIGINT.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  // After the cancel, the book holds exactly the UIDs it held before, and the run file is gone.
  EXPECT_EQ(Uids(""), before);
  EXPECT_FALSE(RunFileNamesCards(mHome));
}

TEST_F(EdsTest, shouldRemoveTheCardsOfAKilledImportOnTheNextOne) {
  // The next import says so in the language it speaks.
  for (const char* identifier : {"en", "nl", "fr"}) {
    SCOPED_TRACE(identifier);
    const std::vector<std::string> language = {std::string("LANGUAGE=") + identifier};
    // `before` grows from one language to the next, because each pass ends with a completed import
    // of 12 cards.
    const std::size_t before = Uids("").size();
    const pid_t import = carddavtest::Start(
        ImportArguments(mHome, ManyRecords(mHome), {"--store", "eds:"}, language));
    std::size_t held = 0;
    // Polls every 20 ms, up to 100 times (about 2 s). `held` stays 0 until a run file names cards,
    // and the loop stops once the book holds more cards than before.
    for (int attempt = 0; attempt < 100 && held <= before; ++attempt) {
      usleep(20 * 1000);
      held = RunFileNamesCards(mHome) ? Uids("").size() : 0;
    }
    ::kill(import, SIGKILL);
    int status = 0;
    ::waitpid(import, &status, 0);
    ASSERT_GT(held, before);
    // The cards the killed import left behind, which the next import has to report and remove.
    const std::size_t killed = Uids("").size() - before;

    std::string output;
    // The next import runs in the same language and has to clean up the leftovers, as well as add
    // its own cards.
    ASSERT_EQ(Import(mHome, {"--store", "eds:"}, &output, language), 0) << output;
    ABStoreNote note;
    note.kind = ABStoreNote::Kind::Text;
    // The singular key is chosen for exactly one card and the plural key otherwise. The store's
    // name and the count fill the message.
    note.text = {
        killed == 1 ? "StoreNoteKilledImportCardRemoved" : "StoreNoteKilledImportCardsRemoved",
        {"GNOME Contacts", std::to_string(killed)},
        {}};
    // The expected message, rendered in the language the import runs in, must appear as a whole
    // line of the output.
    const std::string text = StoreNoteText(note, *App().LanguageByIdentifier(identifier));
    EXPECT_NE(output.find(text + "\n"), std::string::npos) << output;
    if (std::string(identifier) == "en") {
      EXPECT_NE(output.find("of an import that was killed"), std::string::npos) << output;
    } else {
      // For the translated languages, no English words may be left in the message apart from its
      // arguments.
      EXPECT_EQ(testsupport::EnglishWordsLeft(text, identifier, note.text),
                std::vector<std::string>());
    }
    // Only the 12 cards of the completed import are added: every card left by the killed import is
    // gone.
    EXPECT_EQ(Uids("").size(), before + 12U);
    EXPECT_FALSE(RunFileNamesCards(mHome));
  }
}

TEST_F(EdsTest, shouldRemoveEveryGroupOfTheBatchWhenALaterOneFails) {
  auto backEnd = BackEnd();
  ASSERT_TRUE(backEnd->Begin()) << backEnd->LastError();
  ASSERT_EQ(backEnd->Add("held", Card("held", "Held"), nullptr), Result::Done);
  // A card "held" is committed first, so that a later card with the same UID fails the batch.
  ASSERT_EQ(backEnd->Commit(nullptr), Result::Done) << backEnd->LastError();
  const std::vector<std::string> before = Uids("");

  // Whole groups reach EDS before the card whose UID the address book already holds.
  for (std::size_t i = 0; i < 3 * ABEdsBackEnd::kGroupSize; ++i) {
    const std::string uid = "new-" + std::to_string(i);
    ASSERT_EQ(backEnd->Add(uid, Card(uid, "New " + std::to_string(i)), nullptr), Result::Done)
        << backEnd->LastError();
  }
  // At least one group is already in the book before the commit. GE is used because the number of
  // groups already sent is not fixed.
  EXPECT_GE(Uids("").size(), before.size() + ABEdsBackEnd::kGroupSize);
  // Add accepts the duplicate UID. The failure only shows when the batch is committed.
  ASSERT_EQ(backEnd->Add("held", Card("held", "Again"), nullptr), Result::Done);
  EXPECT_EQ(backEnd->Commit(nullptr), Result::Failed);
  EXPECT_NE(backEnd->LastError().find("Could not add the cards to GNOME Contacts"),
            std::string::npos)
      << backEnd->LastError();
  // The failed commit removes every group of the batch, including those already sent, and the
  // earlier card keeps its name.
  EXPECT_EQ(Uids(""), before);
  std::string version;
  const auto held = backEnd->Read("held", version);
  ASSERT_TRUE(held);
  EXPECT_NE(held->find("FN:Held"), std::string::npos);
}

TEST_F(EdsTest, shouldReplaceAndRemoveACardOnlyAtTheVersionItWasRead) {
  auto backEnd = BackEnd();
  ASSERT_TRUE(backEnd->Begin());
  ASSERT_EQ(backEnd->Add("one", Card("one", "One"), nullptr), Result::Done);
  ASSERT_EQ(backEnd->Add("two", Card("two", "Two"), nullptr), Result::Done);
  ASSERT_EQ(backEnd->Commit(nullptr), Result::Done) << backEnd->LastError();

  std::vector<ABStoredCard> cards;
  ASSERT_TRUE(backEnd->List(cards)) << backEnd->LastError();
  ASSERT_EQ(cards.size(), 2U);
  std::sort(cards.begin(), cards.end(),
            [](const ABStoredCard& a, const ABStoredCard& b) { return a.name < b.name; });
  EXPECT_EQ(cards[0].name, "one");
  std::string version;
  ASSERT_TRUE(backEnd->Read("one", version));
  EXPECT_EQ(version, cards[0].version);
  EXPECT_FALSE(version.empty());

  std::string stale = "an older version";
  // A version that does not match the stored one makes Replace fail without changing the card.
  EXPECT_FALSE(backEnd->Replace("one", Card("one", "Changed"), stale));
  ASSERT_TRUE(backEnd->Replace("one", Card("one", "Changed"), version)) << backEnd->LastError();
  std::string now;
  const auto changed = backEnd->Read("one", now);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->find("FN:Changed"), std::string::npos) << *changed;
  // Compares the version of a fresh read with the variable that was passed to Replace.
  EXPECT_EQ(now, version);

  // Remove with a wrong version fails, and both cards stay in the book.
  EXPECT_FALSE(backEnd->Remove("two", "an older version"));
  EXPECT_EQ(Uids("").size(), 2U);
  ASSERT_TRUE(backEnd->Remove("two", cards[1].version)) << backEnd->LastError();
  EXPECT_EQ(Uids(""), std::vector<std::string>{"one"});
  // Once a card is removed, a Read of its UID fails.
  EXPECT_FALSE(backEnd->Read("two", version));

  std::vector<std::string> read;
  ASSERT_TRUE(backEnd->ReadCards([&read](std::string_view card) { read.emplace_back(card); }));
  ASSERT_EQ(read.size(), 1U);
  EXPECT_NE(read[0].find("UID:one"), std::string::npos);
}

TEST_F(EdsTest, shouldVisitEveryCardWithTheVersionAndTextThatAReadGives) {
  auto backEnd = BackEnd();
  ASSERT_TRUE(backEnd->Begin());
  for (const std::string uid : {"one", "two", "three"}) {
    ASSERT_EQ(backEnd->Add(uid, Card(uid, "Name " + uid), nullptr), Result::Done);
  }
  // Cards EDS stores otherwise than they are sent.
  const std::vector<std::pair<std::string, std::string>> others = {
      {"numbers", "TEL;TYPE=WORK;TYPE=VOICE:+31 20 555 0142\r\n"},
      {"encoded", "NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9\r\n"},
      {"photo",
       "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42"
       "mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n"}};
  for (const auto& [uid, lines] : others) {
    ASSERT_EQ(backEnd->Add(uid,
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:N\r\nN:N;;;;\r\n" +
                               lines + "END:VCARD\r\n",
                           nullptr),
              Result::Done);
  }
  ASSERT_EQ(backEnd->Commit(nullptr), Result::Done) << backEnd->LastError();

  // A second back end reads the book on its own, so nothing comes from the first back end's memory
  // of what it added.
  auto other = BackEnd();
  std::map<std::string, std::string> visited;
  ASSERT_TRUE(other->VisitCards([&visited](const ABStoredCard& card, std::string_view text) {
    // Each visited text carries the UID of the card it is visited with.
    EXPECT_NE(text.find("UID:" + card.name + "\r\n"), std::string_view::npos) << text;
    visited.emplace(card.name, card.version);
  })) << other->LastError();
  // Three plain cards plus three that EDS stores in another form.
  EXPECT_EQ(visited.size(), 6U);
  std::vector<ABStoredCard> listed;
  ASSERT_TRUE(other->List(listed));
  for (const ABStoredCard& card : listed) {
    SCOPED_TRACE(card.name);
    std::string version;
    ASSERT_TRUE(other->Read(card.name, version));
    // The version that VisitCards gives must equal the version from Read, and the one from List.
    EXPECT_EQ(visited[card.name], version);
    EXPECT_EQ(card.version, version);
  }
}

// The versions of the cards an import added, as the back end tells them for the journal, against
// those a listing of the address book by another back end gives; by UID.
void ExpectVersionsAsListed(const std::vector<ABStoredCard>& told,
                            const std::vector<ABStoredCard>& listed,
                            const std::vector<std::string>& uids) {
  // Both sides are keyed by card name. emplace keeps the first entry if a name appears twice.
  std::map<std::string, std::string> fromTold;
  for (const ABStoredCard& card : told) {
    fromTold.emplace(card.name, card.version);
  }
  std::map<std::string, std::string> fromListing;
  for (const ABStoredCard& card : listed) {
    fromListing.emplace(card.name, card.version);
  }
  for (const std::string& uid : uids) {
    SCOPED_TRACE(uid);
    ASSERT_TRUE(fromListing.contains(uid));
    ASSERT_TRUE(fromTold.contains(uid));
    // A version reported for the journal must not be empty, as well as match the listing.
    EXPECT_FALSE(fromTold[uid].empty());
    EXPECT_EQ(fromTold[uid], fromListing[uid]);
  }
}

TEST_F(EdsTest, shouldTellTheVersionsOfTheCardsItAddedAsTheAddressBookHoldsThem) {
  // Cards as the import writes them, and cards EDS stores otherwise than it gets them.
  struct Case {
    std::string uid;
    std::string lines;
  };
  // Escapes, non-ASCII text, parameters, folded lines, empty values, a photo, quoted-printable,
  // vCard 4.0 and lower-case names: cases where the card EDS holds can differ from the card it was
  // sent.
  const std::vector<Case> cases = {
      {"plain",
       "VERSION:3.0\r\nUID:plain\r\nFN:Plain\r\nN:Plain;;;;\r\nREV:2024-01-02T03:04:05Z\r\n"},
      {"no-rev", "VERSION:3.0\r\nUID:no-rev\r\nFN:No Rev\r\nN:Rev;No;;;\r\n"},
      {"escaped",
       "VERSION:3.0\r\nUID:escaped\r\nFN:A\\, B\\; C\\\\ D\r\nN:B\\,x;A\\;y;;;\r\n"
       "NOTE:one\\ntwo\\, three\\; four\\\\five\r\nORG:Firma\\, B.V.;Afdeling\r\n"
       "CATEGORIES:Friends,Work\\, Home\r\n"},
      {"non-ascii",
       "VERSION:3.0\r\nUID:non-ascii\r\nFN:Joëlle Lefèvre\r\nN:Lefèvre;Joëlle;;;\r\n"
       "ADR;TYPE=WORK:;;12\\, rue des Francs-Bourgeois;Paris;;75003;France\r\n"
       "NOTE:日本語のメモ 😀\r\n"},
      {"parameters",
       "VERSION:3.0\r\nUID:parameters\r\nFN:Params\r\nN:Params;;;;\r\n"
       "TEL;TYPE=WORK,VOICE;TYPE=pref:+31 20 555 0142\r\n"
       "EMAIL;TYPE=INTERNET;TYPE=HOME:a@example.org\r\n"
       "item1.EMAIL;TYPE=INTERNET:b@example.org\r\nitem1.X-ABLabel:Custom label\r\n"
       "X-QUILLBROOK-THING;X-PARAM=\"a:b;c\":value\r\nBDAY;VALUE=date:1978-03-14\r\n"
       "URL:https://example.org/a?b=c;d\r\n"},
      {"folded", "VERSION:3.0\r\nUID:folded\r\nFN:Folded\r\nN:Folded;;;;\r\nNOTE:" +
                     std::string(70, 'x') + "\r\n " + std::string(70, 'y') + "\r\n zzz\r\n"},
      {"empty-values", "VERSION:3.0\r\nUID:empty-values\r\nFN:\r\nN:;;;;\r\nNOTE:\r\nTITLE:\r\n"},
      {"photo",
       "VERSION:3.0\r\nUID:photo\r\nFN:Photo\r\nN:Photo;;;;\r\n"
       "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
       "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n"},
      {"quoted-printable",
       "VERSION:3.0\r\nUID:quoted-printable\r\nFN:QP\r\nN:QP;;;;\r\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9\r\n"},
      {"version-4", "VERSION:4.0\r\nUID:version-4\r\nFN:Four\r\nN:Four;;;;\r\n"},
      {"lower-case",
       "version:3.0\r\nuid:lower-case\r\nfn:Lower\r\nn:Lower;;;;\r\ntel;type=cell:1\r\n"},
  };
  std::vector<std::string> uids;
  auto backEnd = BackEnd();
  ASSERT_TRUE(backEnd->Begin()) << backEnd->LastError();
  for (const Case& c : cases) {
    uids.push_back(c.uid);
    ASSERT_EQ(backEnd->Add(c.uid, "BEGIN:VCARD\r\n" + c.lines + "END:VCARD\r\n", nullptr),
              Result::Done)
        << backEnd->LastError();
  }
  // More than a group, so that several groups' versions are gathered.
  for (std::size_t i = 0; i < ABEdsBackEnd::kGroupSize + 5; ++i) {
    uids.push_back("many-" + std::to_string(i));
    ASSERT_EQ(backEnd->Add(uids.back(), Card(uids.back(), "Many " + std::to_string(i)), nullptr),
              Result::Done);
  }
  ASSERT_EQ(backEnd->Commit(nullptr), Result::Done) << backEnd->LastError();
  std::vector<ABStoredCard> told;
  // ListCommitted gives the versions of the cards the last commit added, to be compared with what
  // EDS actually holds.
  ASSERT_TRUE(backEnd->ListCommitted(told)) << backEnd->LastError();

  std::vector<ABStoredCard> listed;
  // A separate back end lists the book, so the versions come from EDS and not from what the first
  // back end recorded.
  auto other = BackEnd();
  ASSERT_TRUE(other->List(listed)) << other->LastError();
  ExpectVersionsAsListed(told, listed, uids);
  // The picture is kept in a file of EDS's own: the card held is not the card sent.
  std::string version;
  const auto photo = other->Read("photo", version);
  ASSERT_TRUE(photo);
  // The photo data does not come back in the card's text, so the version of the card as sent would
  // not match.
  EXPECT_EQ(photo->find("iVBORw0KGgo"), std::string::npos) << *photo;

  // A later batch tells only its own cards, not the earlier batch's again.
  ASSERT_EQ(backEnd->Add("later", Card("later", "Later"), nullptr), Result::Done);
  ASSERT_EQ(backEnd->Commit(nullptr), Result::Done) << backEnd->LastError();
  told.clear();
  ASSERT_TRUE(backEnd->ListCommitted(told)) << backEnd->LastError();
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(told[0].name, "later");
}

TEST_F(EdsTest, shouldJournalTheVersionsTheAddressBookHoldsForTheCardsOfAnImport) {
  std::string output;
  // Each import writes its own journal, one for the built-in book and one for "Work".
  for (const std::string book : {"", "Work"}) {
    SCOPED_TRACE(book);
    ASSERT_EQ(Import(mHome, {"--store", "eds:" + book}, &output), 0) << output;
  }
  std::vector<std::string> journals;
  for (const auto& entry : fs::directory_iterator(mHome.Path() / "config/Quillbrook/imports")) {
    journals.push_back(testsupport::ReadFile(entry.path()));
  }
  ASSERT_EQ(journals.size(), 2U);
  for (const std::string book : {"", "Work"}) {
    SCOPED_TRACE(book);
    std::string error;
    auto backEnd = std::make_unique<ABEdsBackEnd>(*ABStoreTarget::Parse("eds:" + book, error),
                                                  ABStoreOptions());
    std::vector<ABStoredCard> listed;
    ASSERT_TRUE(backEnd->List(listed)) << backEnd->LastError();
    // Each book holds the 12 cards of its own import.
    ASSERT_EQ(listed.size(), 12U);
    // Each card in one journal, as "created NAME UID VERSION".
    for (const ABStoredCard& card : listed) {
      // The card's name fills both the name and the UID columns. The trailing newline keeps the
      // line from matching the start of a longer one, and each line must be found in exactly one
      // journal.
      const std::string line = "created\t" + card.name + "\t" + card.name + "\t" + card.version;
      EXPECT_EQ(std::count_if(journals.begin(), journals.end(),
                              [&line](const std::string& journal) {
                                return journal.find(line + "\n") != std::string::npos;
                              }),
                1)
          << line;
    }
  }
}

}  // namespace
