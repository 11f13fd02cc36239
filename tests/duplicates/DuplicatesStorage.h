#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABImportHistory.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreFactory.h"
#include "addressbook/store/ABVCardReader.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"

// The duplicates of an import on any kind of address book, written once: each test program
// instantiates it for the kinds it can make (a struct with `place` and Problem()).
namespace duplicatestest {

using testsupport::TempDir;

// An address book to import into: where it is and what its back end needs.
struct Place {
  ABStoreTarget target;
  ABStoreOptions options;
};

// First name, last name, e-mail, phone, note.
inline ABRecord Person(std::string_view first, std::string_view last, std::string_view email,
                       std::string_view phone, std::string_view note = {}) {
  return ABRecord{first, last, email, phone, note};
}

inline ABMapLink::Pointer Link(std::string id, int column, std::string label = {}) {
  return std::make_shared<ABMapLink>(std::move(id), column, std::move(label));
}

// Remembers the steps and runs a task at a chosen one: another program at work meanwhile.
class StepObserver final : public ABProgressObserver {
 public:
  explicit StepObserver(std::function<void()> atFirstStep) : mTask(std::move(atFirstStep)) {}
  bool ProgressStep(const ABRecord&) override {
    if (mTask) {
      std::exchange(mTask, nullptr)();
    }
    return false;
  }
  void ProgressLength(std::int64_t) override {}
  void ProgressEnded() override {}
  void ProgressStarted() override {}

 private:
  std::function<void()> mTask;
};

// The same story on every kind of address book: a file imported, imported again with each way
// of treating duplicates, run dry, reported, undone.
template <typename Kind>
class DuplicatesStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    mMap.AppendLink(Link("FirstName", 0));
    mMap.AppendLink(Link("LastName", 1));
    mMap.AppendLink(Link("Email", 2, "LabelWork"));
    mMap.AppendLink(Link("Phone", 3, "LabelMobile"));
    mMap.AppendLink(Link("Note", 4));
  }

  // A new address book of the kind; its temporary folder lives as long as the fixture.
  Place& NewBook() {
    mTemps.push_back(std::make_unique<TempDir>());
    mKinds.push_back(std::make_unique<Kind>(*mTemps.back()));
    EXPECT_EQ(mKinds.back()->Problem(), "");
    Place& place = mKinds.back()->place;
    place.options.journalFolder = mTemps.back()->Path() / "journals";
    place.options.gmtOffsetSeconds = SystemInfo::GmtOffsetSeconds();
    return place;
  }

  static std::shared_ptr<ABStore> Open(const Place& place) {
    std::string error;
    std::shared_ptr<ABStore> store = ABStoreFactory::Open(place.target, place.options, error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  // Imports the records into a store of their own, as each run of the command does.
  ABImportResult Import(const Place& place, const std::vector<ABRecord>& records,
                        ABDuplicateMode mode, bool dryRun = false,
                        ABProgressObserver* observer = nullptr) {
    ABAppleAddressBook book;
    book.SetStore(Open(place));
    ABAppleAddressBook::DuplicateOptions options;
    options.mode = mode;
    options.check = true;
    options.dryRun = dryRun;
    options.phoneRegion = "NL";
    options.importFile = "people.csv";
    options.journalFolder = place.options.journalFolder;
    book.SetDuplicateOptions(options);
    return book.ImportWithResult(records, mMap, observer, nullptr);
  }

  // Every card held: its version and text without REV, by name. REV is the store's to renew: the
  // GNOME address book stamps it on every write, a card put back as it was included.
  static std::map<std::string, std::pair<std::string, std::string>> Cards(const Place& place) {
    std::map<std::string, std::pair<std::string, std::string>> cards;
    const std::shared_ptr<ABStore> store = Open(place);
    EXPECT_TRUE(store->BackEnd().VisitCards([&](const ABStoredCard& card, std::string_view text) {
      std::string kept;
      std::size_t start = 0;
      while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        if (!text.substr(start).starts_with("REV:")) {
          kept += text.substr(start, end - start);
        }
        start = end;
      }
      cards[card.name] = {card.version, kept};
    })) << store->BackEnd().LastError();
    return cards;
  }

  // The name of the card whose text holds the needle; empty when none does.
  static std::string NameOf(const Place& place, std::string_view needle) {
    for (const auto& [name, card] : Cards(place)) {
      if (card.second.find(needle) != std::string::npos) {
        return name;
      }
    }
    return {};
  }

  // Changes a card as another program would: it gains a note.
  static void Edit(const Place& place, const std::string& name, const std::string& note) {
    const std::shared_ptr<ABStore> store = Open(place);
    std::string version;
    const std::optional<std::string> text = store->BackEnd().Read(name, version);
    ASSERT_TRUE(text) << store->BackEnd().LastError();
    std::string changed = *text;
    changed.insert(changed.find("END:VCARD"), "NOTE:" + note + "\r\n");
    ASSERT_TRUE(store->BackEnd().Replace(name, changed, version)) << store->BackEnd().LastError();
  }

  static ABImportHistory::UndoResult Undo(const Place& place, std::string_view id = {}) {
    const std::shared_ptr<ABStore> store = Open(place);
    return ABImportHistory(store->BackEnd(), place.options.journalFolder).Undo(id);
  }
  static std::vector<ABImportHistory::Entry> Imports(const Place& place) {
    const std::shared_ptr<ABStore> store = Open(place);
    return ABImportHistory(store->BackEnd(), place.options.journalFolder).List();
  }

  static std::vector<ABRecord> FirstFile() {
    return {Person("Anneke", "Berg", "anneke@example.nl", "+31 6 5550 1234"),
            Person("Joelle", "Lefevre", "joelle@example.fr", "+33 6 55 50 42 17"),
            Person("Sjoerd", "Hoekstra", "", "030 555 7788")};
  }

  ABMap mMap{std::shared_ptr<ABAddressBook>{}};
  std::vector<std::unique_ptr<TempDir>> mTemps;
  std::vector<std::unique_ptr<Kind>> mKinds;
};

TYPED_TEST_SUITE_P(DuplicatesStorageTest);

inline std::vector<ABPlanAction> Actions(const ABImportResult& result) {
  std::vector<ABPlanAction> actions;
  for (const ABPlanRow& row : result.plan.rows) {
    actions.push_back(row.action);
  }
  return actions;
}

TYPED_TEST_P(DuplicatesStorageTest, shouldSkipOrMergeWhatIsThereAndKeepTheMergedCardsUid) {
  using A = ABPlanAction;
  // Anneke by e-mail in other case, Sjoerd by his number written internationally, a newcomer
  // twice in the file (by e-mail), an empty record, and a namesake of Joelle.
  const std::vector<ABRecord> again = {
      Person("Anneke", "van den Berg", " ANNEKE@example.nl ", "+31 20 555 0142"),
      Person("", "", "", ""),
      Person("Sjoerd", "Hoekstra", "sjoerd@example.nl", "+31 30 555 7788"),
      Person("Pieter", "Brouwer", "pieter@example.nl", ""),
      Person("P.", "Brouwer", "Pieter@example.nl", "06 5550 9999"),
      Person("Joelle", "Lefevre", "other@example.fr", "")};
  struct Case {
    ABDuplicateMode mode;
    std::vector<ABPlanAction> actions;
    std::size_t cards;
  };
  const Case cases[] = {
      {ABDuplicateMode::Skip,
       {A::Skip, A::Empty, A::Skip, A::Create, A::Skip, A::PossibleDuplicate},
       5},
      {ABDuplicateMode::Merge,
       {A::Merge, A::Empty, A::Merge, A::Create, A::Merge, A::PossibleDuplicate},
       5},
      {ABDuplicateMode::Add,
       {A::Create, A::Empty, A::Create, A::Create, A::Create, A::PossibleDuplicate},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(DuplicateModeName(c.mode)));
    const Place& book = this->NewBook();
    const ABImportResult first = this->Import(book, this->FirstFile(), ABDuplicateMode::Add);
    ASSERT_TRUE(first.Succeeded()) << first.arguments.back();
    const std::string anneke = this->NameOf(book, "anneke@example.nl");
    const ABImportResult result = this->Import(book, again, c.mode);
    ASSERT_TRUE(result.Succeeded()) << result.arguments.back();
    EXPECT_EQ(Actions(result), c.actions);
    EXPECT_EQ(this->Cards(book).size(), c.cards);
    EXPECT_EQ(result.plan.rows[0].reason.English(), "same e-mail address anneke@example.nl");
    EXPECT_EQ(result.plan.rows[2].reason.English(), "same phone number +31305557788");
    EXPECT_EQ(result.plan.rows[4].earlierRecord, 4U);
    EXPECT_EQ(result.plan.rows[5].reason.English(), "same name Joelle Lefevre");
    EXPECT_NE(result.plan.rows[0].existing, "");
    EXPECT_NE(this->Cards(book)[anneke].second.find("UID:" + result.plan.rows[0].existing),
              std::string::npos);
    if (c.mode == ABDuplicateMode::Merge) {
      // Anneke's card kept its name (and so its UID) and gained the new number, not the name.
      const std::string text = this->Cards(book)[anneke].second;
      EXPECT_NE(text.find("+31 20 555 0142"), std::string::npos) << text;
      EXPECT_NE(text.find("+31 6 5550 1234"), std::string::npos) << text;
      EXPECT_EQ(text.find("van den Berg"), std::string::npos) << text;
      EXPECT_EQ(result.merged, 3U);
      // Pieter's second record went into the card his first made.
      const std::string pieter = this->Cards(book)[this->NameOf(book, "pieter@example.nl")].second;
      EXPECT_NE(pieter.find("06 5550 9999"), std::string::npos) << pieter;
    }
    // An import that changed nothing would leave no journal; each of these changed something.
    EXPECT_EQ(this->Imports(book).size(), 2U);
  }
}

TYPED_TEST_P(DuplicatesStorageTest,
             shouldWriteNothingOnADryRunAndLeaveNoJournalWhenNothingChanged) {
  const Place& book = this->NewBook();
  ASSERT_TRUE(this->Import(book, this->FirstFile(), ABDuplicateMode::Add).Succeeded());
  const auto before = this->Cards(book);
  std::vector<ABRecord> records = this->FirstFile();
  records.push_back(Person("Femke", "Jansen", "femke@example.nl", ""));
  records[0] = Person("Anneke", "Berg", "anneke@example.nl", "+31 20 555 0142");
  for (const ABDuplicateMode mode :
       {ABDuplicateMode::Add, ABDuplicateMode::Skip, ABDuplicateMode::Merge}) {
    SCOPED_TRACE(std::string(DuplicateModeName(mode)));
    const ABImportResult dry = this->Import(book, records, mode, true);
    ASSERT_TRUE(dry.Succeeded());
    EXPECT_TRUE(dry.dryRun);
    EXPECT_EQ(dry.imported, 0U);
    EXPECT_EQ(dry.plan.rows.size(), 4U);
    EXPECT_EQ(dry.plan.DuplicateCount(), 3U);
    EXPECT_EQ(dry.plan.rows[3].action, ABPlanAction::Create);
    EXPECT_EQ(this->Cards(book), before);
    EXPECT_EQ(this->Imports(book).size(), 1U);
  }
  // The same file skipped whole changes nothing, and leaves no journal.
  const ABImportResult skipped = this->Import(book, this->FirstFile(), ABDuplicateMode::Skip);
  EXPECT_EQ(skipped.plan.Count(ABPlanAction::Skip), 3U);
  EXPECT_EQ(skipped.journalId, "");
  EXPECT_EQ(this->Cards(book), before);
  EXPECT_EQ(this->Imports(book).size(), 1U);
}

TYPED_TEST_P(DuplicatesStorageTest, shouldUndoCreatesAndMergesButKeepCardsEditedSince) {
  const Place& book = this->NewBook();
  const ABImportResult first = this->Import(book, this->FirstFile(), ABDuplicateMode::Add);
  ASSERT_TRUE(first.Succeeded());
  const auto afterFirst = this->Cards(book);
  const std::vector<ABRecord> second = {
      Person("Anneke", "Berg", "anneke@example.nl", "+31 20 555 0142"),
      Person("Femke", "Jansen", "femke@example.nl", ""),
      Person("Gerard", "Lemaitre", "gerard@example.fr", "")};
  const ABImportResult merged = this->Import(book, second, ABDuplicateMode::Merge);
  ASSERT_TRUE(merged.Succeeded());
  ASSERT_EQ(merged.merged, 1U);
  const std::vector<ABImportHistory::Entry> imports = this->Imports(book);
  ASSERT_EQ(imports.size(), 2U);
  EXPECT_EQ(imports[1].id, merged.journalId);
  EXPECT_EQ(imports[1].file, "people.csv");
  EXPECT_EQ(imports[1].created, 2U);
  EXPECT_EQ(imports[1].merged, 1U);
  EXPECT_EQ(imports[0].created, 3U);

  // Gerard's card is changed by someone else after the import: undo keeps it, and names it.
  const std::string gerard = this->NameOf(book, "gerard@example.fr");
  this->Edit(book, gerard, "Called back");
  const ABImportHistory::UndoResult undone = this->Undo(book);
  ASSERT_TRUE(undone.done) << undone.error.English();
  EXPECT_EQ(undone.entry.id, merged.journalId);
  EXPECT_EQ(undone.removed, 1U);
  EXPECT_EQ(undone.restored, 1U);
  ASSERT_EQ(undone.kept.size(), 1U);
  EXPECT_NE(gerard.find(undone.kept[0]), std::string::npos) << undone.kept[0];
  auto now = this->Cards(book);
  EXPECT_EQ(now.size(), 4U);
  EXPECT_NE(now[gerard].second.find("Called back"), std::string::npos);
  now.erase(gerard);
  // Anneke's card is as the first import left it, to the byte.
  EXPECT_EQ(now, afterFirst);

  // Then the first import: its cards go, and nothing is left to undo.
  const ABImportHistory::UndoResult older = this->Undo(book, first.journalId);
  ASSERT_TRUE(older.done) << older.error.English();
  EXPECT_EQ(older.removed, 3U);
  EXPECT_EQ(this->Cards(book).size(), 1U);
  EXPECT_TRUE(this->Imports(book).empty());
  const ABImportHistory::UndoResult none = this->Undo(book);
  EXPECT_FALSE(none.done);
  EXPECT_FALSE(none.error.empty());
}

TYPED_TEST_P(DuplicatesStorageTest, shouldReportAMergeWhoseCardChangedMeanwhileAndLoseNothing) {
  const Place& book = this->NewBook();
  ASSERT_TRUE(this->Import(book, this->FirstFile(), ABDuplicateMode::Add).Succeeded());
  const std::string anneke = this->NameOf(book, "anneke@example.nl");
  // Another program edits Anneke's card after the import read it and before it writes.
  StepObserver observer([&] { this->Edit(book, anneke, "Edited meanwhile"); });
  const std::vector<ABRecord> records = {
      Person("Anneke", "Berg", "anneke@example.nl", "+31 20 555 0142"),
      Person("Sjoerd", "Hoekstra", "sjoerd@example.nl", "030 555 7788")};
  const ABImportResult result =
      this->Import(book, records, ABDuplicateMode::Merge, false, &observer);
  ASSERT_TRUE(result.Succeeded());
  ASSERT_EQ(result.plan.rows.size(), 2U);
  EXPECT_EQ(result.plan.rows[0].action, ABPlanAction::Fail);
  EXPECT_NE(result.plan.rows[0].reason.English().find("changed"), std::string::npos)
      << result.plan.rows[0].reason.English();
  // Shown in Dutch or French, the reason holds no English but the names it gives.
  for (const char* identifier : {"nl", "fr"}) {
    const std::string text =
        PlanReasonText(result.plan.rows[0], *App().LanguageByIdentifier(identifier));
    SCOPED_TRACE(std::string(identifier) + ": " + text);
    EXPECT_NE(text, result.plan.rows[0].reason.English());
    EXPECT_EQ(testsupport::EnglishWordsLeft(text, identifier, result.plan.rows[0].reason),
              std::vector<std::string>());
  }
  EXPECT_EQ(result.plan.rows[1].action, ABPlanAction::Merge);
  EXPECT_EQ(result.merged, 1U);
  const std::string text = this->Cards(book)[anneke].second;
  EXPECT_NE(text.find("Edited meanwhile"), std::string::npos) << text;
  EXPECT_EQ(text.find("+31 20 555 0142"), std::string::npos) << text;
  // Only Sjoerd's merge is in the journal.
  const std::vector<ABImportHistory::Entry> imports = this->Imports(book);
  ASSERT_EQ(imports.size(), 2U);
  EXPECT_EQ(imports[1].merged, 1U);
}

REGISTER_TYPED_TEST_SUITE_P(DuplicatesStorageTest,
                            shouldSkipOrMergeWhatIsThereAndKeepTheMergedCardsUid,
                            shouldWriteNothingOnADryRunAndLeaveNoJournalWhenNothingChanged,
                            shouldUndoCreatesAndMergesButKeepCardsEditedSince,
                            shouldReportAMergeWhoseCardChangedMeanwhileAndLoseNothing);

}  // namespace duplicatestest
