/*
 * Drives ABAppleAddressBook::Import and ImportWithResult end to end. Records go through an ABMap
 * of links into a store on a temporary folder. The tests read the written vCard files back with
 * ABVCardReader to check values, labels, groups and dates. RecordingObserver and StepAction watch
 * or disturb the progress calls. A cancel or a failure must leave no pending or unsaved changes in
 * the store. SystemInfo overrides choose the system level and the GMT offset, and TearDown clears
 * them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <stdexcept>

#include "CardQueries.h"
#include "LanguageScope.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardReader.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/RecordingObserver.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RecordingObserver;
using testsupport::TempDir;

using Card = ABVCardReader::Card;
using cardqueries::All;
using cardqueries::TextOf;

// Every card of the folder, in no particular order.
std::vector<Card> CardsIn(const std::filesystem::path& folder) {
  std::vector<Card> cards;
  // A folder that was never made, because nothing was written, counts as holding no cards.
  if (!std::filesystem::exists(folder)) {
    return cards;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Beside the cards only the hidden folder of the import journals.
    if (entry.path().filename() == ".quillbrook") {
      continue;
    }
    // Any other entry must be a card file that parses. A failure is reported, and that file's
    // cards are left out.
    EXPECT_EQ(entry.path().extension(), ".vcf") << entry.path();
    const std::optional<std::vector<Card>> parsed = ABVCardReader::Cards(ReadFile(entry.path()));
    EXPECT_TRUE(parsed.has_value()) << entry.path();
    if (parsed) {
      cards.insert(cards.end(), parsed->begin(), parsed->end());
    }
  }
  return cards;
}

// The X-ABLabel of a grouped property, or its TYPE values joined with commas.
std::string LabelOf(const Card& card, const ABVCardProperty& property) {
  // A grouped property carries its label on a sibling X-ABLabel with the same group name.
  if (!property.Group.empty()) {
    for (const ABVCardProperty& other : card) {
      if (other.Group == property.Group && other.Is("X-ABLabel")) {
        return other.Text();
      }
    }
  }
  std::string types;
  for (const std::string& type : property.Types()) {
    // Generic types are dropped so that only the meaningful ones compare: TYPE=CELL,VOICE gives
    // "CELL".
    if (type != "INTERNET" && type != "VOICE") {
      types += (types.empty() ? "" : ",") + type;
    }
  }
  return types;
}

// A link from field id to column, with no label unless one is given.
ABMapLink::Pointer Link(std::string id, int column, std::string label = {}) {
  return std::make_shared<ABMapLink>(std::move(id), column, std::move(label));
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object registers the language the labels are read in, as at start-up.
    App();
    // The default folder; some tests point mFolder elsewhere before calling UseStore.
    mFolder = mDir.Path() / "contacts";
  }
  void TearDown() override {
    // The overrides are process-wide, so they are cleared here to keep them from reaching later
    // tests.
    SystemInfo::OverrideSystemVersionCode(std::nullopt);
    SystemInfo::OverrideGmtOffsetSeconds(std::nullopt);
  }
  // Always the default folder, whatever mFolder currently holds.
  std::filesystem::path Folder() const { return mDir.Path() / "contacts"; }
  // Gives the book a new store on mFolder, with the GMT offset of now.
  void UseStore(ABAppleAddressBook& book) {
    // mStore keeps the latest store, so tests can inspect its pending and unsaved state after an
    // import.
    mStore = testsupport::FolderStore(mFolder);
    book.SetStore(mStore);
  }

  TempDir mDir;
  std::filesystem::path mFolder;
  std::shared_ptr<ABStore> mStore;
};

std::vector<ABRecord> Names(int count) {
  std::vector<ABRecord> records;
  for (int i = 0; i < count; ++i) {
    // Each record holds "First<i>" and "Last<i>", so the progress steps can be told apart by their
    // first field.
    records.push_back(ABRecord{"First" + std::to_string(i), "Last" + std::to_string(i)});
  }
  return records;
}

TEST_F(ImportTest, importsTheRangeIntoTheGroup) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("LastName", 1));
  map.Group = "Club";
  map.RangeStart = 1;
  // The range is zero-based and inclusive: 1..3 of five records imports the second, third and
  // fourth.
  map.RangeEnd = 3;
  RecordingObserver observer;
  ASSERT_TRUE(book.Import(Names(5), map, &observer)) << mStore->LastError();
  // An import reports start, the length of the range, one step per record named by its first
  // field, and then the end.
  EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"started", "length 3", "step First1",
                                                        "step First2", "step First3", "ended"}));
  std::vector<std::string> firsts;
  for (const Card& card : CardsIn(Folder())) {
    // FN joins the first and last names, and every card lands in the group.
    firsts.push_back(card.empty() ? "" : TextOf(card, "FN"));
    EXPECT_EQ(TextOf(card, "CATEGORIES"), "Club");
  }
  // Files are read in folder order, which is not fixed, so the names are sorted before comparing.
  std::sort(firsts.begin(), firsts.end());
  EXPECT_EQ(firsts, (std::vector<std::string>{"First1 Last1", "First2 Last2", "First3 Last3"}));
}

TEST_F(ImportTest, rangeIsResolvedAgainstTheRecords) {
  struct RangeCase {
    int start;
    int end;
    std::size_t records;
    std::size_t imported;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> threeSteps = {"started",     "length 3",    "step First0",
                                               "step First1", "step First2", "ended"};
  const RangeCase cases[] = {
      {-3, -1, 3, 3, threeSteps}, {0, 99, 3, 3, threeSteps}, {5, -1, 3, 0, {"started"}},
      {0, -1, 0, 0, {"started"}}, {2, 1, 3, 0, {"started"}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    TempDir dir;
    mFolder = dir.Path() / "contacts";
    ABAppleAddressBook book;
    UseStore(book);
    ABMap map(std::shared_ptr<ABAddressBook>{});
    map.AppendLink(Link("FirstName", 0));
    map.RangeStart = c.start;
    map.RangeEnd = c.end;
    RecordingObserver observer;
    // An empty range still counts as a successful import.
    EXPECT_TRUE(book.Import(Names(static_cast<int>(c.records)), map, &observer));
    EXPECT_EQ(observer.Calls(), c.calls);
    EXPECT_EQ(CardsIn(dir.Path() / "contacts").size(), c.imported);
  }
}

TEST_F(ImportTest, emptyRangeStillMakesTheGroup) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.Group = "Nieuw";
  // The observer may be null.
  EXPECT_TRUE(book.Import({}, map, nullptr));
  // An import with no records still creates exactly one group of that name.
  EXPECT_EQ(mStore->GroupsNamed("Nieuw").size(), 1u);
  EXPECT_TRUE(CardsIn(Folder()).empty());
}

TEST_F(ImportTest, cancelledImportLeavesNothingBehind) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  // This observer cancels at its second step. No "ended" follows, and the two people already made
  // are dropped, so a later Save writes no cards.
  RecordingObserver observer(2);
  EXPECT_TRUE(book.Import(Names(5), map, &observer));
  EXPECT_EQ(observer.Calls(),
            (std::vector<std::string>{"started", "length 5", "step First0", "step First1"}));
  EXPECT_FALSE(mStore->HasUnsavedChanges());
  EXPECT_TRUE(book.Save());
  EXPECT_TRUE(CardsIn(Folder()).empty());
}

TEST_F(ImportTest, failedSaveIsReported) {
  const std::filesystem::path file = mDir.Write("plain", "x");
  // A plain file stands where the folder's parent would be, so the save fails. Import returns
  // false, the observer still hears "ended", and the store holds an error text.
  mFolder = file / "contacts";
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  RecordingObserver observer;
  EXPECT_FALSE(book.Import(Names(2), map, &observer));
  EXPECT_EQ(observer.Calls().back(), "ended");
  EXPECT_FALSE(mStore->LastError().empty());
}

TEST_F(ImportTest, valuesLabelsAndConversions) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  // With two links to FirstName, the card's given name holds column 0's value.
  map.AppendLink(Link("FirstName", 1));
  map.AppendLink(Link("Phone", 2, "LabelMobile"));
  map.AppendLink(Link("Phone", 3, "Summer house"));
  // Column 9 lies past the record's seven fields, so this phone and the second address have
  // nothing to write and no property appears.
  map.AppendLink(Link("Phone", 9, "LabelWork"));
  map.AppendLink(Link("RelatedName", 4, "LabelFather"));
  map.AppendLink(Link("Note", 5));
  auto address = Link("Address", 0, "LabelHome");
  address->AppendSubLink(Link("Street", 5));
  address->AppendSubLink(Link("City", 6));
  map.AppendLink(address);
  auto empty = Link("Address", 0, "LabelWork");
  empty->AppendSubLink(Link("Street", 9));
  map.AppendLink(empty);
  const std::vector<ABRecord> records = {
      ABRecord{"Zoë", "Other", "+31 6 1234", "0299 1234", "Jan", "one\\ntwo", "Utrecht"}};
  ASSERT_TRUE(book.Import(records, map, nullptr)) << mStore->LastError();
  const std::vector<Card> cards = CardsIn(Folder());
  ASSERT_EQ(cards.size(), 1u);
  const Card& card = cards[0];
  EXPECT_EQ(card.empty() ? "" : All(card, "N")[0]->Components(';')[1], "Zoë");
  // The escaped "\n" in the note column becomes a real line break in the note, but the same text
  // stays escaped in the street.
  EXPECT_EQ(TextOf(card, "NOTE"), "one\ntwo");
  const std::vector<const ABVCardProperty*> phones = All(card, "TEL");
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0]->Text(), "+31 6 1234");
  // A known label becomes a vCard type, CELL or HOME. A label the book does not know is kept as
  // written through X-ABLabel.
  EXPECT_EQ(LabelOf(card, *phones[0]), "CELL");
  EXPECT_EQ(phones[1]->Text(), "0299 1234");
  EXPECT_EQ(LabelOf(card, *phones[1]), "Summer house");
  const std::vector<const ABVCardProperty*> related = All(card, "X-ABRELATEDNAMES");
  ASSERT_EQ(related.size(), 1u);
  // A related name's label is written as the current language's text for that label key.
  EXPECT_EQ(LabelOf(card, *related[0]), App().Language()->Text("LabelFather"));
  const std::vector<const ABVCardProperty*> addresses = All(card, "ADR");
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0]->Components(';'),
            (std::vector<std::string>{"", "", "one\\ntwo", "Utrecht", "", "", ""}));
  EXPECT_EQ(LabelOf(card, *addresses[0]), "HOME");
}

// A value linked to any field the catalogue offers reaches the card, at every system level.
TEST_F(ImportTest, everyCatalogueFieldIsWritten) {
  // Every field in the book's catalogue is imported once at each of the three system levels.
  for (const std::uint32_t code : {0x1020u, 0x1039u, 0x1040u}) {
    SystemInfo::OverrideSystemVersionCode(code);
    ABAppleAddressBook book;
    for (const ABAddressBookField::Pointer& field : book.Fields()) {
      const std::string& id = field->ID();
      SCOPED_TRACE(std::to_string(code) + " " + id);
      const bool date = id == "Birthday" || id == "OtherDate";
      // A date field needs text that parses. Every other field carries "Zq" plus its id, so a text
      // search of the files finds the value.
      const std::string value = date ? "1980-03-14" : "Zq" + id;
      // Each field gets its own folder, so one field's files cannot satisfy another field's
      // search.
      mFolder = mDir.Path() / (std::to_string(code) + id);
      UseStore(book);
      ABMap map(std::shared_ptr<ABAddressBook>{});
      // The field's first label is used where it has labels, and every part reads column 0, so
      // each part carries the same value.
      auto link = Link(id, 0, field->LabelCount() > 0 ? field->Label(0) : "");
      for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
        link->AppendSubLink(Link(field->SubField(i)->ID(), 0));
      }
      map.AppendLink(link);
      // Groups alone make no person.
      map.AppendLink(Link(id == "Groups" ? "FirstName" : "Nothing", 1));
      ASSERT_TRUE(book.Import({ABRecord{value, "Anna"}}, map, nullptr)) << mStore->LastError();
      std::string written;
      for (const auto& entry : std::filesystem::directory_iterator(mFolder)) {
        if (entry.path().extension() == ".vcf") {
          written += ReadFile(entry.path());
        }
      }
      // A plain text search, so the value must appear in the files as written.
      EXPECT_NE(written.find(value), std::string::npos) << written;
    }
  }
}

TEST_F(ImportTest, companyFlagNeedsACompanyAndNoName) {
  struct FlagCase {
    const char* first;
    const char* company;
    const char* nickname;
    int version;
    bool company_card;
  };
  // The card shows as a company only at level 0x1040, and only with a company and no first name. A
  // nickname alone makes no company card and does not stop one.
  const FlagCase cases[] = {
      {"", "Bakkerij Visser", "", 0x1040, true},
      {"Anna", "Bakkerij Visser", "", 0x1040, false},
      {"", "", "Ankie", 0x1040, false},
      {"", "Bakkerij Visser", "", 0x1020, false},
      {"", "Bakkerij Visser", "Ankie", 0x1040, true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.company + "/" + c.nickname);
    TempDir dir;
    mFolder = dir.Path();
    SystemInfo::OverrideSystemVersionCode(c.version);
    ABAppleAddressBook book;
    UseStore(book);
    ABMap map(std::shared_ptr<ABAddressBook>{});
    map.AppendLink(Link("FirstName", 0));
    map.AppendLink(Link("Company", 1));
    map.AppendLink(Link("Nickname", 2));
    ASSERT_TRUE(book.Import({ABRecord{c.first, c.company, c.nickname}}, map, nullptr));
    const std::vector<Card> cards = CardsIn(dir.Path());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(TextOf(cards[0], "X-ABShowAs") == "COMPANY", c.company_card);
  }
}

TEST_F(ImportTest, olderLevelsWriteOneHomePage) {
  SystemInfo::OverrideSystemVersionCode(0x1030);
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("URL", 0, "LabelHomepage"));
  map.AppendLink(Link("URL", 1, "LabelWork"));
  // At level 0x1030 the two URL links give one URL, the first.
  ASSERT_TRUE(book.Import({ABRecord{"https://a.example", "https://b.example"}}, map, nullptr));
  const std::vector<Card> cards = CardsIn(Folder());
  ASSERT_EQ(cards.size(), 1u);
  const std::vector<const ABVCardProperty*> urls = All(cards[0], "URL");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0]->Text(), "https://a.example");
}

// Imports one person with a birthday into a new book and store on the folder. Returns the BDAY
// text, which is empty when none is written, or "no card" when not exactly one card appears.
std::string BirthdayAfterImport(const std::string& text, const std::filesystem::path& folder) {
  ABAppleAddressBook book;
  book.SetStore(testsupport::FolderStore(folder));
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("Birthday", 1));
  EXPECT_TRUE(book.Import({ABRecord{"Anna", text}}, map, nullptr));
  const std::vector<Card> cards = CardsIn(folder);
  return cards.size() == 1 ? TextOf(cards[0], "BDAY") : "no card";
}

TEST_F(ImportTest, birthdaysAreParsedOrSkipped) {
  // The expected values show 2036 written a century earlier while 2035 stays, and a two-digit 80
  // read as 1980. Text that does not parse, empty text and year 0001 all leave BDAY empty.
  const std::pair<const char*, const char*> cases[] = {
      {"1980-05-01", "1980-05-01"},
      {"5/1/1980", "1980-05-01"},
      {"1 May 1980", "1980-05-01"},
      {"2036-03-04", "1936-03-04"},
      {"2035-03-04", "2035-03-04"},
      {"3/4/80", "1980-03-04"},
      {"someday", ""},
      {"", ""},
      {"0001-01-01", ""},
      {"1/1/0001", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    TempDir dir;
    EXPECT_EQ(BirthdayAfterImport(text, dir.Path()), expected);
  }
}

// Runs with the process's time zone set to `zone`, and restores it afterwards.
class TimeZoneScope {
 public:
  // Remembers whether TZ was set and to what, then sets it and calls tzset so the C time functions
  // see the new zone.
  explicit TimeZoneScope(const char* zone) {
    const char* previous = getenv("TZ");
    mHadPrevious = previous != nullptr;
    mPrevious = previous ? previous : "";
    setenv("TZ", zone, 1);
    tzset();
  }
  // Restores the remembered value, or unsets TZ if it had none, and calls tzset again.
  ~TimeZoneScope() {
    if (mHadPrevious) {
      setenv("TZ", mPrevious.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells an unset TZ apart from one set to an empty value.
  bool mHadPrevious;
  std::string mPrevious;
};

TEST_F(ImportTest, birthdayIsTheWrittenDayInEveryTimeZone) {
  // The zones run from twelve hours behind to fourteen ahead, including zones that are off the
  // whole hour.
  const char* zones[] = {
      "Etc/GMT+12",       "Pacific/Pago_Pago", "America/New_York",    "America/St_Johns",  "UTC",
      "Europe/Amsterdam", "Asia/Kathmandu",    "Australia/Lord_Howe", "Pacific/Kiritimati"};
  // The days include a leap day, the day before 1970, an early 1900s date and the last day of
  // 2035.
  const char* days[] = {"1980-05-01", "1975-07-15", "2000-02-29", "1969-12-31",
                        "1901-01-01", "2035-12-31", "2001-01-01", "1999-03-28"};
  for (const char* zone : zones) {
    TimeZoneScope scope(zone);
    for (const char* day : days) {
      SCOPED_TRACE(std::string(zone) + " " + day);
      TempDir dir;
      EXPECT_EQ(BirthdayAfterImport(day, dir.Path()), day);
    }
  }
}

TEST_F(ImportTest, birthdayKeepsItsDayWhenTheOffsetChangesDuringTheImport) {
  // Daylight saving may begin or end between making the address book and saving the store.
  for (const std::int32_t offset : {-43200, -18000, 0, 3600, 50400}) {
    for (const std::int32_t change : {-3600, 3600}) {
      SCOPED_TRACE(std::to_string(offset) + " then " + std::to_string(offset + change));
      TempDir dir;
      mFolder = dir.Path();
      // The book is made at the first offset and the store at the changed one; the written day
      // must not move.
      SystemInfo::OverrideGmtOffsetSeconds(offset);
      ABAppleAddressBook book;
      ABMap map(std::shared_ptr<ABAddressBook>{});
      map.AppendLink(Link("Birthday", 0));
      map.AppendLink(Link("FirstName", 1));
      RecordingObserver observer;
      SystemInfo::OverrideGmtOffsetSeconds(offset + change);
      // The store is made later than the book, at the new offset.
      UseStore(book);
      ASSERT_TRUE(book.Import({ABRecord{"1980-05-01", "Anna"}}, map, &observer));
      const std::vector<Card> cards = CardsIn(dir.Path());
      ASSERT_EQ(cards.size(), 1u);
      EXPECT_EQ(TextOf(cards[0], "BDAY"), "1980-05-01");
    }
  }
}

// Runs a function at a chosen step, then lets the import go on.
class StepAction final : public ABProgressObserver {
 public:
  // An atStep of 0 never fires, because the count starts at 1.
  StepAction(int atStep, std::function<void()> action)
      : mAtStep(atStep), mAction(std::move(action)) {}
  bool ProgressStep(const ABRecord&) override {
    if (++mSteps == mAtStep) {
      mAction();
    }
    // Never asks for a cancel, so the import always goes on.
    return false;
  }
  void ProgressLength(std::int64_t) override {}
  void ProgressEnded() override { mEnded = true; }
  void ProgressStarted() override {}
  bool Ended() const { return mEnded; }

 private:
  int mAtStep;
  std::function<void()> mAction;
  int mSteps = 0;
  bool mEnded = false;
};

TEST_F(ImportTest, failedSaveLeavesNothingForTheNextSave) {
  // The folder cannot be made while a plain file stands where its parent should be.
  const std::filesystem::path blocker = mDir.Write("blocker", "x");
  const std::filesystem::path folder = blocker / "contacts";
  mFolder = folder;
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.Group = "Club";
  // On failure the result holds the folder path and a non-empty error text as its two arguments,
  // counts no one as imported, and leaves nothing pending in the store.
  const ABImportResult failed = book.ImportWithResult(Names(3), map, nullptr);
  EXPECT_EQ(failed.outcome, ABImportResult::Outcome::Failed);
  EXPECT_EQ(failed.reason, ABImportResult::Reason::SaveFailed);
  ASSERT_EQ(failed.arguments.size(), 2u);
  EXPECT_EQ(failed.arguments[0], folder.string());
  EXPECT_FALSE(failed.arguments[1].empty());
  EXPECT_EQ(failed.imported, 0u);
  const std::shared_ptr<ABStore> store = mStore;
  EXPECT_EQ(store->PendingCount(), 0u);
  EXPECT_FALSE(store->HasUnsavedChanges());

  // Once the folder can be made, the same store writes the next import's people only.
  std::filesystem::remove(blocker);
  std::filesystem::create_directories(folder);
  // The same book and store write only the two new people; the three from the failed import do not
  // come back.
  const ABImportResult imported = book.ImportWithResult(Names(2), map, nullptr);
  EXPECT_EQ(imported.outcome, ABImportResult::Outcome::Imported);
  EXPECT_EQ(imported.imported, 2u);
  EXPECT_EQ(CardsIn(folder).size(), 2u);
}

TEST_F(ImportTest, exceptionDuringTheImportLeavesNothingPending) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.Group = "Club";
  StepAction observer(2, [] { throw std::runtime_error("the disk caught fire"); });
  // An exception thrown from the observer becomes a Failed result with reason Unexpected and its
  // message as the only argument. Nothing is left pending, so the later Save writes no cards.
  const ABImportResult result = book.ImportWithResult(Names(4), map, &observer);
  EXPECT_EQ(result.outcome, ABImportResult::Outcome::Failed);
  EXPECT_EQ(result.reason, ABImportResult::Reason::Unexpected);
  EXPECT_EQ(result.arguments, std::vector<std::string>{"the disk caught fire"});
  EXPECT_EQ(mStore->PendingCount(), 0u);
  EXPECT_TRUE(book.Save());
  EXPECT_TRUE(CardsIn(Folder()).empty());
}

TEST_F(ImportTest, failingRecordIsNamedAndThePeopleBeforeItAreSaved) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.Group = "Club";
  map.RangeStart = 1;
  // Dropping the store's pending changes takes the new group with them, so the next person
  // cannot join it: the store refuses that record.
  StepAction observer(2, [this] { mStore->DiscardUnsavedChanges(); });
  const ABImportResult result = book.ImportWithResult(Names(6), map, &observer);
  EXPECT_EQ(result.outcome, ABImportResult::Outcome::Failed);
  EXPECT_EQ(result.reason, ABImportResult::Reason::RecordFailed);
  // failedRecord is the zero-based index, 3, while the message numbers the record from one, as
  // "4".
  EXPECT_EQ(result.failedRecord, 3u);
  EXPECT_EQ(result.arguments,
            (std::vector<std::string>{"4", "the person could not join the group"}));
  // Shown in Dutch, the reason is Dutch too.
  const LumoLanguage& dutch = *App().LanguageByIdentifier("nl");
  const std::string reason = dutch.Text("ReasonGroupNotJoined");
  ASSERT_FALSE(reason.empty());
  // The message is built from the record number, the reason in that language and the count of
  // people saved.
  EXPECT_EQ(ImportResultText(result, dutch), dutch.Text("ImportFailedRecord", {"4", reason, "1"}));
  // The observer hears the end even though the import failed.
  EXPECT_TRUE(observer.Ended());
  // The failing record's person stays in the store outside the group, and is saved.
  EXPECT_EQ(result.imported, 1u);
  const std::vector<Card> cards = CardsIn(Folder());
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(TextOf(cards[0], "FN"), "First3");
  EXPECT_FALSE(mStore->HasUnsavedChanges());
}

TEST_F(ImportTest, resultTellsImportedCancelledAndFailedApart) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  const ABImportResult imported = book.ImportWithResult(Names(3), map, nullptr);
  EXPECT_EQ(imported.outcome, ABImportResult::Outcome::Imported);
  EXPECT_TRUE(imported.Succeeded());
  EXPECT_EQ(imported.reason, ABImportResult::Reason::None);
  EXPECT_EQ(imported.imported, 3u);
  EXPECT_EQ(imported.skipped, 0u);

  RecordingObserver stopper(2);
  const ABImportResult cancelled = book.ImportWithResult(Names(3), map, &stopper);
  // A cancel counts no one as imported.
  EXPECT_EQ(cancelled.outcome, ABImportResult::Outcome::Cancelled);
  EXPECT_EQ(cancelled.imported, 0u);
  // The Boolean of a cancel is true.
  RecordingObserver again(2);
  EXPECT_TRUE(book.Import(Names(3), map, &again));
  // Only the first import's three people are on disk; both cancelled imports left nothing.
  EXPECT_EQ(CardsIn(Folder()).size(), 3u);
}

TEST_F(ImportTest, resultReadsInEveryLanguage) {
  ABImportResult record;
  record.outcome = ABImportResult::Outcome::Failed;
  record.reason = ABImportResult::Reason::RecordFailed;
  // A record failure carries the record number and then the reason.
  record.arguments = {"17", "the store refused the value of Birthday"};
  record.imported = 15;
  ABImportResult nothing = record;
  nothing.imported = 0;
  ABImportResult save;
  save.outcome = ABImportResult::Outcome::Failed;
  save.reason = ABImportResult::Reason::SaveFailed;
  save.arguments = {"/data/contacts", "No space left on device"};
  ABImportResult group = save;
  group.reason = ABImportResult::Reason::GroupFailed;
  group.arguments = {"Club"};
  ABImportResult unexpected = save;
  unexpected.reason = ABImportResult::Reason::Unexpected;
  unexpected.arguments = {"std::bad_alloc"};
  ABImportResult cancelled;
  cancelled.outcome = ABImportResult::Outcome::Cancelled;
  ABImportResult imported;
  imported.imported = 12;
  imported.skipped = 3;
  struct TextCase {
    const ABImportResult* result;
    std::vector<std::string> parts;
  };
  const TextCase cases[] = {
      {&record, {"17", "Birthday", "15"}},
      {&nothing, {"17", "Birthday"}},
      {&save, {"/data/contacts", "No space left on device"}},
      {&group, {"Club"}},
      {&unexpected, {"std::bad_alloc"}},
      {&cancelled, {}},
      {&imported, {"12", "3"}},
  };
  const LumoLanguage& english = *App().LanguageByIdentifier("en");
  EXPECT_EQ(ImportResultText(record, english),
            "Record 17 could not be imported: the store refused the value of Birthday. The "
            "contacts before it were saved (15).");
  // With nobody imported, the sentence about saved contacts is left out.
  EXPECT_EQ(ImportResultText(nothing, english).find("were saved"), std::string::npos);
  // A reason with a key reads in the language, the field by its name there.
  ABImportResult keyed = record;
  // A keyed reason with the field id as its argument must read in English exactly like the plain
  // argument text.
  keyed.reasonText = {"ReasonStoreRefusedValue", {"Birthday"}, {}};
  EXPECT_EQ(ImportResultText(keyed, english), ImportResultText(record, english));
  for (const char* identifier : {"nl", "fr"}) {
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    const std::string text = ImportResultText(keyed, language);
    // Dutch and French show the translated reason with the field's translated name, and none of
    // the English argument.
    EXPECT_NE(text.find(language.Text("ReasonStoreRefusedValue", {language.Text("FieldBirthday")})),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("the store"), std::string::npos) << text;
  }
  for (const char* identifier : {"en", "nl", "fr"}) {
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    language.ParseStrings();
    for (const TextCase& c : cases) {
      // The case's index, found by subtracting the array's start, names the case in the trace.
      SCOPED_TRACE(std::string(identifier) + " " + std::to_string(&c - cases));
      const std::string text = ImportResultText(*c.result, language);
      // Every outcome in every language must give a non-empty text with no "~" left in it,
      // containing each expected part.
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find('~'), std::string::npos) << text;
      for (const std::string& part : c.parts) {
        EXPECT_NE(text.find(part), std::string::npos) << text;
      }
    }
  }
}

TEST_F(ImportTest, dateTheStoreCannotHoldIsSkippedLikeAnUnreadDate) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("Birthday", 1));
  map.AppendLink(Link("OtherDate", 2, "LabelAniversary"));
  map.AppendLink(Link("OtherDate", 3, "Wedding"));
  // Year 0001 on the birthday and on the labelled date writes nothing, as unparsed text does. The
  // date with its own label is written, the record still counts as imported, and the next record
  // is not affected.
  const ABImportResult result = book.ImportWithResult(
      {ABRecord{"Anna", "0001-01-01", "0001-01-01", "1999-06-12"}, ABRecord{"Bert", "1980-05-01"}},
      map, nullptr);
  ASSERT_EQ(result.outcome, ABImportResult::Outcome::Imported) << result.arguments.back();
  EXPECT_EQ(result.imported, 2u);
  std::map<std::string, Card> byName;
  for (const Card& card : CardsIn(Folder())) {
    byName[TextOf(card, "FN")] = card;
  }
  ASSERT_EQ(byName.size(), 2u);
  EXPECT_EQ(TextOf(byName["Anna"], "BDAY"), "");
  const std::vector<const ABVCardProperty*> dates = All(byName["Anna"], "X-ABDATE");
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0]->Text(), "1999-06-12");
  EXPECT_EQ(TextOf(byName["Bert"], "BDAY"), "1980-05-01");
}

TEST_F(ImportTest, blankRecordsMakeNoPersonAndAreCounted) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("LastName", 1));
  // An address reads through its parts only; its own column (0) is not one of its values.
  auto address = Link("Address", 0, "LabelHome");
  address->AppendSubLink(Link("Street", 2));
  map.AppendLink(address);
  // Only the first record and the one with a street make people. Empty fields, missing fields, a
  // value in an unmapped column, and fields holding only control characters or whitespace do not.
  const std::vector<ABRecord> records = {
      ABRecord{"Anna", "Smit"},
      ABRecord{"", "", ""},
      ABRecord{},
      ABRecord{"", "", "Main Street 1"},
      ABRecord{"", "", "", "not mapped"},
      ABRecord{""},
      // Nothing is left of these once the card writer has cleaned them.
      ABRecord{std::string("\0\0", 2), "\x01\x1b\x7f", std::string("\0", 1)},
      ABRecord{"\t", "\r\n", "\x0c"},
  };
  RecordingObserver observer;
  const ABImportResult result = book.ImportWithResult(records, map, &observer);
  ASSERT_EQ(result.outcome, ABImportResult::Outcome::Imported);
  EXPECT_EQ(result.imported, 2u);
  EXPECT_EQ(result.skipped, 6u);
  // Every record of the range is still a step of the progress.
  EXPECT_EQ(observer.Steps(), 8u);
  EXPECT_EQ(CardsIn(Folder()).size(), 2u);
  // A record of one space counts as blank even against a map with no links.
  EXPECT_TRUE(ABAppleAddressBook::IsBlank(ABRecord{" "}, ABMap(std::shared_ptr<ABAddressBook>{})));
}

TEST_F(ImportTest, importKeepsTheStoreLanguageAndDateOrderItStartedWith) {
  LanguageScope english("en");
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("Birthday", 1));
  map.AppendLink(Link("RelatedName", 2, "LabelFather"));
  map.Group = "Club";
  const std::filesystem::path later = mDir.Path() / "later";
  std::shared_ptr<LumoLanguage> previous;
  // After the first record the language turns Dutch and the shared store moves elsewhere.
  StepAction observer(1, [&] {
    App().Language(App().LanguageByIdentifier("nl"));
    book.SetStore(testsupport::FolderStore(later));
  });
  std::vector<ABRecord> records;
  for (const char* name : {"Anna", "Bert", "Carla"}) {
    records.push_back(ABRecord{name, "5/1/1980", "Jan"});
  }
  const ABImportResult result = book.ImportWithResult(records, map, &observer);
  ASSERT_EQ(result.outcome, ABImportResult::Outcome::Imported) << result.arguments.back();
  EXPECT_EQ(result.imported, 3u);
  // The later folder, if it was made, holds no cards.
  EXPECT_FALSE(std::filesystem::exists(later) && !CardsIn(later).empty());
  const std::vector<Card> cards = CardsIn(Folder());
  ASSERT_EQ(cards.size(), 3u);
  const std::string father = App().LanguageByIdentifier("en")->Text("LabelFather");
  for (const Card& card : cards) {
    SCOPED_TRACE(TextOf(card, "FN"));
    EXPECT_EQ(TextOf(card, "BDAY"), "1980-05-01");
    EXPECT_EQ(TextOf(card, "CATEGORIES"), "Club");
    const std::vector<const ABVCardProperty*> related = All(card, "X-ABRELATEDNAMES");
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(LabelOf(card, *related[0]), father);
  }
}

TEST_F(ImportTest, cancelReachesTheSave) {
  ABAppleAddressBook book;
  UseStore(book);
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.Group = "Club";
  // Never fires; it only records when the import has ended.
  StepAction observer(0, [] {});
  // The cancel arrives once every record is done, while the store saves.
  const ABImportResult result =
      book.ImportWithResult(Names(50), map, &observer, [&observer] { return observer.Ended(); });
  EXPECT_EQ(result.outcome, ABImportResult::Outcome::Cancelled);
  EXPECT_EQ(result.imported, 0u);
  EXPECT_TRUE(CardsIn(Folder()).empty());
  EXPECT_FALSE(mStore->HasUnsavedChanges());
}

}  // namespace
