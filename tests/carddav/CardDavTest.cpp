/*
 * Runs ABCardDavBackEnd against CardDAV servers started locally by DavServer. An upload opens with
 * Begin, which finds the address book, then sends cards with Add and finishes with Commit. A fresh
 * back end's List, Read or VisitCards then checks what the server holds. The CardDavTest fixture
 * supplies each back end with a journal folder and a password callback that counts how often it is
 * asked. The tests cover discovery from every starting address, reading by an outside sync tool,
 * HTTPS trust, refused passwords, named connection failures, time-outs, cleanup after a refused
 * card or a cancel, cards left behind by a killed server, and the ETag-keyed card cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "addressbook/store/ABCardDavBackEnd.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "support/DavServers.h"
#include "support/HttpServer.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"

namespace {

using carddavtest::DavServer;
using Kind = DavServer::Kind;
using Result = ABStoreBackEnd::Result;

// A minimal vCard 3.0 with CRLF line ends; the UID also serves as the local part of the mail
// address.
std::string Card(const std::string& uid, const std::string& name) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
         ";;;;\r\nEMAIL;TYPE=INTERNET:" + uid + "@example.org\r\nEND:VCARD\r\n";
}

// The number is zero-padded to twelve digits, so Uid(7) ends in "000000000007" and the whole fits
// within 40 bytes.
std::string Uid(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "6f1c2a3e-0000-4000-8000-%012d", i);
  return text;
}

// A CardDAV target; the user is empty unless one is given.
ABStoreTarget Server(std::string address, std::string user = {}) {
  ABStoreTarget target;
  target.kind = ABStoreTarget::Kind::CardDav;
  target.address = std::move(address);
  target.user = std::move(user);
  return target;
}

// The reader's lines grouped by card, each card's properties sorted: a server may reorder them.
std::vector<std::vector<std::string>> PropertiesByCard(const std::string& read) {
  std::vector<std::vector<std::string>> cards;
  for (const std::string& line : testsupport::Lines(read)) {
    if (line.starts_with("CARD\t") || cards.empty()) {
      cards.emplace_back();
    }
    cards.back().push_back(line);
  }
  for (auto& card : cards) {
    // Sorting within each card makes the comparison ignore property order but still match card by
    // card.
    std::sort(card.begin(), card.end());
  }
  return cards;
}

// The cancel callback for runs that must never be cancelled.
const ABStoreBackEnd::Canceled kNever = [] { return false; };

class CardDavTest : public ::testing::Test {
 protected:
  ABStoreOptions Options(const DavServer& server) {
    ABStoreOptions options;
    options.journalFolder = mJournal.Path();
    // The callback gives the server's password on the first ask and nothing when asked again, so a
    // refused password ends the asking rather than looping.
    options.password = [this, password = server.Password()](const ABPasswordRequest& request) {
      ++mAsked;
      mAskedAgain = mAskedAgain || request.again;
      return request.again ? std::optional<std::string>() : std::optional<std::string>(password);
    };
    return options;
  }
  std::unique_ptr<ABCardDavBackEnd> Open(const DavServer& server, const std::string& address) {
    ABStoreTarget target = Server(address, server.User());
    ABStoreOptions options = Options(server);
    if (address.starts_with("https")) {
      // Over HTTPS, the back end is told to trust the test server's own certificate.
      options.caFile = server.Certificate();
    }
    return std::make_unique<ABCardDavBackEnd>(target, options);
  }
  // The names of the cards the server holds now, read by a back end of its own.
  std::vector<ABStoredCard> Held(const DavServer& server, const std::string& book) {
    std::vector<ABStoredCard> cards;
    auto backEnd = Open(server, book);
    EXPECT_TRUE(backEnd->List(cards)) << backEnd->LastError();
    return cards;
  }
  // Uploads cards 0..count-1 in one batch and commits it; returns the address book.
  std::string Upload(const DavServer& server, const std::string& address, int count) {
    auto backEnd = Open(server, address);
    EXPECT_TRUE(backEnd->Begin()) << backEnd->LastError();
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(backEnd->Add(Uid(i), Card(Uid(i), "Person " + std::to_string(i)), kNever),
                Result::Done)
          << backEnd->LastError();
    }
    EXPECT_EQ(backEnd->Commit(kNever), Result::Done) << backEnd->LastError();
    // The address here is the one Begin discovered, which may lie below the address passed in.
    return backEnd->AddressBookAddress();
  }

  // Journals and the card cache live here for the length of one test; mAsked and mAskedAgain
  // record what the password callback saw.
  testsupport::TempDir mJournal;
  int mAsked = 0;
  bool mAskedAgain = false;
};

// The ASSERT inside the macro ends the test when the server could not start and shows its problem.
#define START_SERVER(server, kind) \
  DavServer server(kind);          \
  ASSERT_TRUE(server.Problem().empty()) << server.Problem()

TEST_F(CardDavTest, shouldFindTheAddressBookFromEachStartingAddress) {
  for (Kind kind : {Kind::Radicale, Kind::Xandikos, Kind::Sabre}) {
    START_SERVER(server, kind);
    auto first = Open(server, server.Root());
    ASSERT_TRUE(first->Begin()) << first->LastError();
    const std::string book = first->AddressBookAddress();
    // Creating an address book leaves one note, so the note count shows whether Begin had to make
    // one.
    const std::vector<ABStoreNote> notes = first->TakeNotes();
    // Radicale and SabreDAV start with no address book; Xandikos makes one.
    EXPECT_EQ(notes.size(), kind == Kind::Xandikos ? 0U : 1U) << book;
    // The found book must lie under the server's home collection.
    EXPECT_EQ(book.rfind(server.Home(), 0), 0U) << book;
    // Every starting address, from the root down to the book itself, must lead to the same book
    // without making another one.
    for (const std::string& start : {server.Root(), server.Principal(), server.Home(), book}) {
      auto backEnd = Open(server, start);
      ASSERT_TRUE(backEnd->Begin()) << start << ": " << backEnd->LastError();
      EXPECT_EQ(backEnd->AddressBookAddress(), book) << start;
      EXPECT_TRUE(backEnd->TakeNotes().empty()) << start;
    }
    // Uploads pass the same authentication (Digest on SabreDAV) on every connection.
    Upload(server, book, 6);
    EXPECT_EQ(Held(server, book).size(), 6U) << book;
  }
}

TEST_F(CardDavTest, shouldUploadCardsThatAnotherClientReadsBackAsTheFolderHoldsThem) {
  START_SERVER(server, Kind::Radicale);
  constexpr int kCount = 25;
  // Uploading to the root lets discovery choose the book; its address is then given to the sync
  // tool.
  const std::string book = Upload(server, server.Root(), kCount);
  EXPECT_EQ(Held(server, book).size(), static_cast<std::size_t>(kCount));

  testsupport::TempDir work;
  // "synced" receives the sync tool's copy from the server, while "folder" holds the same cards
  // written directly, as the reference.
  std::filesystem::create_directories(work.Path() / "synced");
  std::filesystem::create_directories(work.Path() / "folder");
  for (int i = 0; i < kCount; ++i) {
    work.Write("folder/" + Uid(i) + ".vcf", Card(Uid(i), "Person " + std::to_string(i)));
  }
  // One sync pair between the server's book and the "synced" folder, with status kept under the
  // work folder and .vcf files.
  const std::string config = "[general]\nstatus_path = \"" + (work.Path() / "status").string() +
                             "/\"\n[pair book]\na = \"server\"\nb = \"synced\"\n"
                             "collections = null\n[storage server]\ntype = \"carddav\"\n"
                             "url = \"" +
                             book +
                             "\"\nusername = \"user\"\n"
                             "password = \"secret\"\n[storage synced]\ntype = \"filesystem\"\n"
                             "path = \"" +
                             (work.Path() / "synced").string() + "/\"\nfileext = \".vcf\"\n";
  const std::string configFile = work.Write("vdirsyncer.conf", config).string();
  // The book is discovered first, then synced down into "synced".
  ASSERT_EQ(carddavtest::Run({"vdirsyncer", "-c", configFile, "discover", "book"}), 0);
  ASSERT_EQ(carddavtest::Run({"vdirsyncer", "-c", configFile, "sync"}), 0);
  std::string synced;
  std::string folder;
  // The card reader script is run on both folders so that both are read the same way.
  const std::string reader = testsupport::CardReader().string();
  ASSERT_EQ(
      carddavtest::Run({"/usr/bin/python3", reader, (work.Path() / "synced").string()}, &synced),
      0);
  ASSERT_EQ(
      carddavtest::Run({"/usr/bin/python3", reader, (work.Path() / "folder").string()}, &folder),
      0);
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(PropertiesByCard(synced), PropertiesByCard(folder));
}

TEST_F(CardDavTest, shouldOverHttpsTrustTheGivenCertificateOnly) {
  START_SERVER(server, Kind::RadicaleHttps);
  const std::string book = Upload(server, server.Root(), 2);
  EXPECT_EQ(Held(server, book).size(), 2U);

  // These options name no CA file, so the server's certificate is not trusted.
  ABStoreOptions options = Options(server);
  ABCardDavBackEnd untrusted(Server(server.Root(), server.User()), options);
  EXPECT_FALSE(untrusted.Begin());
  // The error must name the address and point to the --ca-file option.
  EXPECT_NE(untrusted.LastError().find("secure connection to " + server.Root()), std::string::npos)
      << untrusted.LastError();
  EXPECT_NE(untrusted.LastError().find("--ca-file"), std::string::npos);
}

TEST_F(CardDavTest, shouldSayWhenThePasswordIsRefusedAndLeaveNothing) {
  START_SERVER(server, Kind::Radicale);
  ABStoreOptions options = Options(server);
  // A wrong password on the first ask, then nothing when asked again.
  options.password = [this](const ABPasswordRequest& request) {
    ++mAsked;
    return request.again ? std::optional<std::string>() : std::optional<std::string>("wrong");
  };
  ABCardDavBackEnd backEnd(Server(server.Root(), "user"), options);
  EXPECT_FALSE(backEnd.Begin());
  EXPECT_EQ(backEnd.LastError(),
            "The server " + server.Root() + " refused the user name or password");
  // Two asks: the first request and the repeat after the refusal.
  EXPECT_EQ(mAsked, 2);
}

TEST_F(CardDavTest, shouldNameEachConnectionFailure) {
  testsupport::TempDir folder;
  testsupport::HttpServer plain(folder.Path());
  ASSERT_TRUE(plain.Running());
  struct Case {
    std::string address;
    std::string expected;
  };
  // A port that refuses connections, a host under the reserved .invalid domain that never
  // resolves, and a plain HTTP server that answers but is not a DAV server.
  const std::vector<Case> cases = {
      {testsupport::RefusingAddress(), "refused the connection"},
      {"http://no-such-host.invalid/", "unknown host"},
      {plain.BaseAddress(), "is not a CardDAV address book, principal or server"},
  };
  for (const Case& c : cases) {
    ABStoreOptions options;
    ABCardDavBackEnd backEnd(Server(c.address), options);
    EXPECT_FALSE(backEnd.Begin()) << c.address;
    EXPECT_NE(backEnd.LastError().find(c.expected), std::string::npos) << backEnd.LastError();
    // Every failure message must include the address it failed on.
    EXPECT_NE(backEnd.LastError().find(c.address), std::string::npos) << backEnd.LastError();
  }
}

TEST(CardDavClientTest, shouldGiveUpOnAServerThatDoesNotAnswer) {
  testsupport::SilentServer silent;
  ABCardDavClient::Options options;
  options.Address = silent.BaseAddress();
  // With a one-second time-out, the silent server must make Open fail, and the message must give
  // that time.
  options.Timeout = std::chrono::seconds(1);
  ABCardDavClient client(options);
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(client.LastError(),
            "The server " + silent.BaseAddress() + " did not answer within 1 second");
}

TEST_F(CardDavTest, shouldFailAtARefusedCardWithTheServersWordsAndDeleteTheOthers) {
  START_SERVER(server, Kind::Radicale);
  const std::string book = Upload(server, server.Root(), 0);
  auto backEnd = Open(server, book);
  ASSERT_TRUE(backEnd->Begin());
  Result result = Result::Done;
  // The loop stops at the first result that is not Done. Since several requests may be in flight,
  // the refusal can surface at a later Add or only at Commit.
  for (int i = 0; i < 6 && result == Result::Done; ++i) {
    // Not a vCard at all: Radicale refuses it with 400.
    const std::string card = i == 3 ? "garbage" : Card(Uid(i), "Person " + std::to_string(i));
    result = backEnd->Add(Uid(i), card, kNever);
  }
  if (result == Result::Done) {
    result = backEnd->Commit(kNever);
  }
  EXPECT_EQ(result, Result::Failed);
  EXPECT_NE(backEnd->LastError().find("refused the card of"), std::string::npos)
      << backEnd->LastError();
  EXPECT_NE(backEnd->LastError().find("with 400"), std::string::npos) << backEnd->LastError();
  // The cards the server had accepted before the refusal must have been deleted again.
  EXPECT_TRUE(Held(server, book).empty());
}

TEST_F(CardDavTest, shouldGiveACardANewUidWhenTheServerHoldsItsName) {
  START_SERVER(server, Kind::Xandikos);
  const std::string book = Upload(server, server.Root(), 1);
  // The second upload sends card 0 with the same UID into a book that already holds it, so the
  // back end must store it under a new name.
  Upload(server, book, 1);
  const std::vector<ABStoredCard> held = Held(server, book);
  ASSERT_EQ(held.size(), 2U);
  EXPECT_NE(held[0].name, held[1].name);
}

TEST_F(CardDavTest, shouldLeaveNoneOfTheRunsCardsAfterACancel) {
  START_SERVER(server, Kind::Radicale);
  const std::string book = Upload(server, server.Root(), 0);
  auto backEnd = Open(server, book);
  ASSERT_TRUE(backEnd->Begin());
  std::atomic<int> asked = 0;
  // The callback answers true from its 41st call onward, so the cancel lands partway through the
  // run.
  const ABStoreBackEnd::Canceled cancelLater = [&asked] { return ++asked > 40; };
  Result result = Result::Done;
  int added = 0;
  // 500 adds cap the loop in case the cancel never arrives.
  while (result == Result::Done && added < 500) {
    result = backEnd->Add(Uid(added), Card(Uid(added), "Person"), cancelLater);
    ++added;
  }
  if (result == Result::Done) {
    result = backEnd->Commit(cancelLater);
  }
  EXPECT_EQ(result, Result::Canceled);
  // More than one add shows the cancel came mid-run rather than at the start.
  EXPECT_GT(added, 1);
  // A cancel is not an error and leaves no error text.
  EXPECT_TRUE(backEnd->LastError().empty()) << backEnd->LastError();
  EXPECT_TRUE(Held(server, book).empty());
}

TEST_F(CardDavTest, shouldRememberCardsOfAKilledServerAndRemoveThemOnTheNextImport) {
  START_SERVER(server, Kind::Radicale);
  const std::string book = Upload(server, server.Root(), 0);
  auto backEnd = Open(server, book);
  ASSERT_TRUE(backEnd->Begin());
  // With four requests in flight, at least four of eight cards are on the server.
  for (int i = 0; i < 8; ++i) {
    // All eight adds succeed while the server runs.
    ASSERT_EQ(backEnd->Add(Uid(i), Card(Uid(i), "Person"), kNever), Result::Done);
  }
  server.Kill();
  // The next add or the commit meets the dead server and must fail.
  Result result = backEnd->Add(Uid(8), Card(Uid(8), "Person"), kNever);
  if (result == Result::Done) {
    result = backEnd->Commit(kNever);
  }
  EXPECT_EQ(result, Result::Failed);
  EXPECT_NE(backEnd->LastError().find(server.Root()), std::string::npos) << backEnd->LastError();
  // The error names the cards left behind, for example Uid(0) + ".vcf".
  EXPECT_NE(backEnd->LastError().find(Uid(0) + ".vcf"), std::string::npos) << backEnd->LastError();
  EXPECT_NE(backEnd->LastError().find("the next import into it removes them first"),
            std::string::npos);

  std::vector<ABStoreNote> notes = backEnd->TakeNotes();
  ASSERT_EQ(notes.size(), 1U);
  // The note carries this key so that it can be rendered in any language.
  EXPECT_EQ(notes[0].text.key, "CardDavCardsLeftForNextImport");

  ASSERT_TRUE(server.Restart());
  // The cards in flight before the kill are still on the server after the restart.
  EXPECT_GE(Held(server, book).size(), 4U);
  auto next = Open(server, book);
  // Begin on the next back end finds the journal, removes the left-over cards and reports that in
  // one note.
  ASSERT_TRUE(next->Begin()) << next->LastError();
  const std::vector<ABStoreNote> removed = next->TakeNotes();
  ASSERT_EQ(removed.size(), 1U);
  // The note is rendered in English through the app's language table.
  const std::string note = StoreNoteText(removed[0], *App().LanguageByIdentifier("en"));
  EXPECT_TRUE(note.starts_with("Removed ")) << note;
  EXPECT_TRUE(note.ends_with(" that a failed import left in " + book + ".")) << note;
  EXPECT_TRUE(Held(server, book).empty());
  // Both notes read wholly in Dutch and French but for the server's address and the cards' names.
  notes.push_back(removed[0]);
  for (const ABStoreNote& each : notes) {
    for (const char* identifier : {"nl", "fr"}) {
      const std::string text = StoreNoteText(each, *App().LanguageByIdentifier(identifier));
      SCOPED_TRACE(std::string(identifier) + ": " + text);
      EXPECT_NE(text.find(book), std::string::npos);
      // EnglishWordsLeft receives the note's own text so that words its arguments bring in, such
      // as the address and card names, are not counted as untranslated.
      EXPECT_EQ(testsupport::EnglishWordsLeft(text, identifier, each.text),
                std::vector<std::string>());
    }
  }
}

}  // namespace

namespace {

// Tests the card cache kept beside the journals: a card whose ETag is unchanged comes from the
// cache, and a card whose ETag changed is fetched again.
TEST_F(CardDavTest, shouldReadEachCardOnceAndAgainOnlyWhenItsETagChanged) {
  START_SERVER(server, Kind::Radicale);
  const std::string book = Upload(server, server.Root(), 3);
  // Each read uses a new back end, so anything reused between reads can only come from files in
  // the journal folder.
  const auto readAll = [&] {
    std::map<std::string, std::string> cards;
    auto backEnd = Open(server, book);
    EXPECT_TRUE(backEnd->VisitCards([&](const ABStoredCard& card, std::string_view text) {
      cards[card.name] = std::string(text);
    })) << backEnd->LastError();
    return cards;
  };
  const std::map<std::string, std::string> first = readAll();
  ASSERT_EQ(first.size(), 3U);
  EXPECT_NE(first.at(Uid(1) + ".vcf").find("FN:Person 1"), std::string::npos);

  // The cache beside the journals holds them: a card whose ETag stayed is taken from it (as a
  // card changed in the cache alone shows), one changed on the server is read again.
  std::filesystem::path cache;
  for (const auto& entry : std::filesystem::directory_iterator(mJournal.Path())) {
    // The cache is the file in the journal folder whose name starts with "carddav-cache-".
    if (entry.path().filename().string().starts_with("carddav-cache-")) {
      cache = entry.path();
    }
  }
  ASSERT_FALSE(cache.empty());
  std::string cached = testsupport::ReadFile(cache);
  // "FN:Person 1" is exactly 11 characters. The change is made in the cache alone, so seeing
  // "Cached 1" later proves the card was not fetched again.
  cached.replace(cached.find("FN:Person 1"), 11, "FN:Cached 1");
  std::ofstream(cache, std::ios::binary | std::ios::trunc) << cached;
  {
    auto backEnd = Open(server, book);
    std::string version;
    // Read also fills version with the card's current version, which Replace passes back when
    // storing the change.
    const std::optional<std::string> text = backEnd->Read(Uid(2) + ".vcf", version);
    ASSERT_TRUE(text) << backEnd->LastError();
    std::string changed = *text;
    changed.replace(changed.find("FN:Person 2"), 11, "FN:Renamed 2");
    // Replacing the card on the server gives it a new ETag, so the next read must fetch it rather
    // than use the cache.
    ASSERT_TRUE(backEnd->Replace(Uid(2) + ".vcf", changed, version)) << backEnd->LastError();
  }
  const std::map<std::string, std::string> second = readAll();
  ASSERT_EQ(second.size(), 3U);
  EXPECT_NE(second.at(Uid(1) + ".vcf").find("FN:Cached 1"), std::string::npos);
  EXPECT_NE(second.at(Uid(2) + ".vcf").find("FN:Renamed 2"), std::string::npos);
  // Card 0 was not touched anywhere, so it reads the same both times.
  EXPECT_EQ(second.at(Uid(0) + ".vcf"), first.at(Uid(0) + ".vcf"));
}

}  // namespace
