// Before an import writes anything: the plan of every record as a table, the duplicates question
// with the map's remembered choice, and Edit > Undo Import afterwards.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <fstream>
#include <map>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "mapping/ABMap.h"
#include "support/LanguageWords.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABImportPlanModel.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using DuplicatesTest = DocumentTest;

// Button index that declines the success dialog's offer; ImportConfirmed queues it after every
// import.
constexpr int kDontViewButton = 1;
// Button indices of the duplicates question, in the order the reimport test checks: Skip, Merge,
// Add.
constexpr int kSkipButton = 0;
constexpr int kMergeButton = 1;
constexpr int kAddButton = 2;

// A header and four records. The third record (number 4, since the header is number 1) is all
// empty, so an import creates three cards and reports one empty record.
const char* const kPeople =
    "First,Last,Email,Phone\n"
    "Ada,Lovelace,ada@example.org,\n"
    "Alan,Turing,alan@example.org,\n"
    ",,,\n"
    "Grace,Hopper,grace@example.org,\n";

// Language text for `key` with its placeholders filled from `arguments`, as a QString for
// comparison.
QString Filled(const char* key, const std::vector<std::string>& arguments) {
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

// The store's cards by file name.
std::map<std::string, std::string> CardsByName(const std::filesystem::path& store) {
  std::map<std::string, std::string> cards;
  // With the error_code overload, a missing store folder gives an empty map instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(store, error)) {
    if (entry.path().extension() == ".vcf") {
      cards[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    }
  }
  return cards;
}

// The name of the card that holds the text, or empty.
std::string CardWith(const std::map<std::string, std::string>& cards, const std::string& text) {
  // Searches in file-name order, so a text found in two cards yields the alphabetically first
  // name.
  for (const auto& [name, card] : cards) {
    if (card.find(text) != std::string::npos) {
      return name;
    }
  }
  return {};
}

// Loads the file into the window; the first time, maps first and last name, e-mail and phone and
// imports all records but the first.
void MakeReady(ABImportWindow& window, const std::filesystem::path& file) {
  // Mapping and range are set only on the first load; later loads keep them, which lets a second
  // file be imported with the same mapping.
  const bool first = window.ImportFile() == nullptr;
  ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::Utf8));
  if (first) {
    window.MapField(0, RowOf(window, "FirstName"));
    window.MapField(1, RowOf(window, "LastName"));
    window.MapField(2, RowOf(window, "Email"));
    window.MapField(3, RowOf(window, "Phone"));
    auto* range = Child<QComboBox>(window, "RangePopup");
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted here
    // to act as the user picking index 1.
    range->setCurrentIndex(1);
    emit range->activated(1);
  }
  // Clears the modified flag so later Modified() checks see only what the import itself changes.
  window.Modified(false);
}

// Imports through the plan (confirmed) and the success dialog (Not Now); the messages asked.
std::vector<ABDialogs::Asked> ImportConfirmed(ABImportWindow& window,
                                              std::vector<int> answers = {}) {
  // Answers are queued first, in the order the dialogs come: any duplicates question, then the
  // success dialog.
  for (const int answer : answers) {
    ABDialogs::SetNextAnswer(answer);
  }
  ABDialogs::SetNextAnswer(kDontViewButton);
  // Confirms the plan, so the import goes on to write.
  ABImportPlanWindow::SetNextAnswer(true);
  window.ImportRecords();
  // The sheets are gone: the window is frontmost again, for the menu.
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  // Takes the recorded questions and clears them, so each call sees only its own.
  return ABDialogs::TakeAsked();
}

// Edit > Undo Import with the answers queued; the messages asked.
std::vector<ABDialogs::Asked> Undo(ABImportWindow& window, std::vector<int> answers) {
  for (const int answer : answers) {
    ABDialogs::SetNextAnswer(answer);
  }
  // Goes through the menu command, the same path as choosing the item in the Edit menu.
  ABMenuBar::Instance().Dispatch("EditUndoImport");
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  return ABDialogs::TakeAsked();
}

QString UndoItemText() {
  // Refreshed first, because the item's text names the last import and changes with it.
  ABMenuBar::Instance().UpdateEnabling();
  return ABMenuBar::Instance().Item("EditUndoImport")->text();
}

TEST_F(DuplicatesTest, importShowsThePlanFirstAndCancelWritesNothing) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir.Write("people.csv", kPeople));
  // Declines the plan, so the import stops before any question is asked or any card is written.
  ABImportPlanWindow::SetNextAnswer(false);

  window.ImportRecords();

  const std::vector<ABImportPlanWindow::Shown> shown = ABImportPlanWindow::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, Filled("ImportPlanMessage", {"people.csv"}));
  const QString create = guitest::Text("ImportPlanActionCreate");
  // The first data row is record 2. The empty record gets the Empty action with its reason and no
  // name.
  const std::vector<QStringList> rows = {
      {"2", "Ada Lovelace", create, ""},
      {"3", "Alan Turing", create, ""},
      {"4", "", guitest::Text("ImportPlanActionEmpty"), guitest::Text("ImportPlanReasonEmpty")},
      {"5", "Grace Hopper", create, ""},
  };
  EXPECT_EQ(shown[0].rows, rows);
  EXPECT_TRUE(shown[0].summary.contains(Filled("ImportPlanCountCreate", {"3"})))
      << shown[0].summary.toStdString();
  EXPECT_TRUE(shown[0].summary.contains(Filled("ImportPlanCountEmpty", {"1"})));
  EXPECT_TRUE(ABDialogs::TakeAsked().empty()) << "no question without duplicates, no result";
  EXPECT_TRUE(CardsByName(mStore).empty());
  // Nothing was written, so there is nothing to undo.
  EXPECT_FALSE(MenuEnabled("EditUndoImport"));
}

// Importing the same file again finds every contact; the answer decides and is remembered.
TEST_F(DuplicatesTest, reimportAsksAboutTheDuplicatesAndDoesWhatTheAnswerSays) {
  // actionKey is the plan action expected on each duplicate row; cards is the store size after the
  // second import.
  struct Case {
    const char* name;
    int answer;
    ABDuplicateMode mode;
    const char* actionKey;
    std::size_t cards;
    // What the success dialog counts besides the empty record.
    const char* resultKey;
    const char* resultCount;
  };
  // Skip ends with 3 + 1 cards (only the first Hedy) and reports 4 skipped; Merge also ends with 4
  // cards and 1 merged; Add creates all 5 non-empty records, 3 + 5 = 8 cards.
  const Case cases[] = {
      {"skip", kSkipButton, ABDuplicateMode::Skip, "ImportPlanActionSkip", 4,
       "ImportResultDuplicatesSkipped", "4"},
      // Only Ada's card gains a value.
      {"merge", kMergeButton, ABDuplicateMode::Merge, "ImportPlanActionMerge", 4,
       "ImportResultMerged", "1"},
      {"add", kAddButton, ABDuplicateMode::Add, "ImportPlanActionCreate", 8, "ImportResultImported",
       "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own data folder and store, so no case sees another's cards; the override
    // lasts until the end of the iteration.
    const testsupport::TempDir data;
    testsupport::DataHomeOverride home(data.Path());
    const std::filesystem::path store = testsupport::DataHomeOverride::ContactsFolder(data.Path());
    ABImportWindow& window = NewWindow();
    MakeReady(window, mDir.Write("people.csv", kPeople));
    // The first import asks only the success question, since the store is empty.
    ASSERT_EQ(ImportConfirmed(window).size(), 1u);
    // Drops the first plan so the later TakeShown sees only the second.
    ABImportPlanWindow::TakeShown();
    const std::map<std::string, std::string> before = CardsByName(store);
    ASSERT_EQ(before.size(), 3u);
    // Ada has a phone number now, which a merge adds to her card; Hedy is new, and twice in it.
    MakeReady(window, mDir.Write("again.csv",
                                 "First,Last,Email,Phone\n"
                                 "Ada,Lovelace,ADA@example.org ,+31 20 555 0100\n"
                                 "Alan,Turing,alan@example.org,\n"
                                 ",,,\n"
                                 "Grace,Hopper,grace@example.org,\n"
                                 "Hedy,Lamarr,hedy@example.org,\n"
                                 "Hedy,Lamarr,hedy@example.org,\n"));
    // No duplicate mode is stored before the question has been answered.
    EXPECT_FALSE(window.Map().Duplicates.has_value());

    const std::vector<ABDialogs::Asked> asked = ImportConfirmed(window, {c.answer});

    ASSERT_EQ(asked.size(), 2u);
    // 4 of the 5 non-empty records are duplicates: Ada, Alan and Grace of the store, and the
    // second Hedy of the first.
    EXPECT_EQ(asked[0].message, Filled("ImportDuplicatesMessage", {"4", "5"}));
    EXPECT_EQ(asked[0].buttons, QStringList({guitest::Text("ImportDuplicatesSkipButton"),
                                             guitest::Text("ImportDuplicatesMergeButton"),
                                             guitest::Text("ImportDuplicatesAddButton")}));
    EXPECT_EQ(asked[0].defaultButton, kSkipButton) << "nothing remembered: Skip";
    EXPECT_EQ(asked[1].message, guitest::Text("ImportSuccessMessage"));
    // The success text ends with the case's count, followed by the one empty record reported as
    // skipped.
    EXPECT_TRUE(asked[1].informative.endsWith(Filled(c.resultKey, {c.resultCount}) + " " +
                                              Filled("ImportResultSkipped", {"1"})))
        << asked[1].informative.toStdString();
    EXPECT_EQ(window.Map().Duplicates, c.mode);
    EXPECT_TRUE(window.Modified()) << "the choice is part of the mapping";
    const std::vector<ABImportPlanWindow::Shown> shown = ABImportPlanWindow::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // Rows 0 to 5 are Ada, Alan, the empty record, Grace, Hedy and Hedy again; rows 0, 1, 3 and 5
    // follow the answer, while the first Hedy is created in every case.
    ASSERT_EQ(shown[0].rows.size(), 6u);
    for (const std::size_t row : {0u, 1u, 3u, 5u}) {
      EXPECT_EQ(shown[0].rows[row][2], guitest::Text(c.actionKey)) << row;
    }
    EXPECT_EQ(shown[0].rows[4][2], guitest::Text("ImportPlanActionCreate"));
    const std::string existing = guitest::Text("ImportPlanExistingContact").toStdString();
    // Ada still matches by e-mail although her address is in capitals with a trailing space.
    EXPECT_EQ(shown[0].rows[0][3], Filled("ImportPlanReasonEmail", {existing}));
    // The second Hedy is record 7; her reason names record 6, the first Hedy.
    EXPECT_EQ(shown[0].rows[5][3], Filled("ImportPlanReasonSame",
                                          {Filled("ImportPlanEarlierRecord", {"6"}).toStdString()}))
        << "a record that repeats an earlier one of the file";

    const std::map<std::string, std::string> after = CardsByName(store);
    EXPECT_EQ(after.size(), c.cards);
    const std::string ada = CardWith(before, "ada@example.org");
    ASSERT_FALSE(ada.empty());
    if (c.mode == ABDuplicateMode::Merge) {
      ASSERT_EQ(after.count(ada), 1u) << "the merged card keeps its file name";
      EXPECT_NE(after.at(ada).find("+31 20 555 0100"), std::string::npos) << after.at(ada);
      // The UID must equal the file name without its 4-character ".vcf" extension.
      EXPECT_NE(after.at(ada).find("UID:" + ada.substr(0, ada.size() - 4)), std::string::npos)
          << "and its UID";
    } else if (c.mode == ABDuplicateMode::Skip) {
      for (const auto& [name, card] : before) {
        // A card that is gone after the import compares as empty and fails against its earlier
        // text.
        EXPECT_EQ(after.count(name) == 1 ? after.at(name) : "", card) << "left as it was";
      }
    }
    window.Modified(false);
    window.close();
  }
}

TEST_F(DuplicatesTest, theChoiceIsSavedInTheMapAndPreselectedNextTime) {
  {
    ABImportWindow& window = NewWindow();
    MakeReady(window, mDir.Write("people.csv", kPeople));
    // The first import fills the store, so the second finds every record as a duplicate and asks;
    // Merge is the answer.
    ImportConfirmed(window);
    ImportConfirmed(window, {kMergeButton});
    // Queues the file name the save dialog will return.
    ABDialogs::SetNextFileName(QString::fromStdString((mDir.Path() / "people.map").string()));
    ASSERT_TRUE(window.SaveMappingAs());
    // The saved map records the choice as Duplicates="merge".
    EXPECT_NE(testsupport::ReadFile(mDir.Path() / "people.map").find("Duplicates=\"merge\""),
              std::string::npos);
    window.close();
  }
  ABImportWindow& window = OpenWindow(mDir.Path() / "people.map");
  ASSERT_EQ(window.Map().Duplicates, ABDuplicateMode::Merge);
  ASSERT_TRUE(window.LoadImportFile(mDir.Path() / "people.csv", TextEncoding::Utf8));

  // Escape: the last button, Import anyway.
  const std::vector<ABDialogs::Asked> asked = ImportConfirmed(window, {kAddButton});

  ASSERT_FALSE(asked.empty());
  // The Merge remembered in the reopened map is the preselected button.
  EXPECT_EQ(asked[0].defaultButton, kMergeButton);
  // The new answer replaces the stored mode and marks the mapping modified.
  EXPECT_EQ(window.Map().Duplicates, ABDuplicateMode::Add);
  EXPECT_TRUE(window.Modified());
}

TEST_F(DuplicatesTest, undoTakesBackTheLastImportAndNamesTheCardsChangedSince) {
  ABImportWindow& window = NewWindow();
  EXPECT_FALSE(MenuEnabled("EditUndoImport")) << "nothing imported yet";
  // With nothing imported, the item shows its plain title.
  EXPECT_EQ(UndoItemText(), guitest::Text("MenuUndoImport"));
  MakeReady(window, mDir.Write("people.csv", kPeople));
  ImportConfirmed(window);
  ASSERT_EQ(CardsByName(mStore).size(), 3u);

  ASSERT_TRUE(MenuEnabled("EditUndoImport"));
  ASSERT_TRUE(window.LastImport().has_value());
  EXPECT_EQ(window.LastImport()->file, "people.csv");
  // After an import, the title names the file and the import's date text.
  EXPECT_EQ(UndoItemText(),
            Filled("MenuUndoImportOf",
                   {"people.csv",
                    ABImportWindow::ImportDateText(window.LastImport()->date).toStdString()}));
  {
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage("nl");
    // The title is retranslated as soon as the language changes.
    EXPECT_TRUE(UndoItemText().startsWith(QString::fromUtf8("Importeren van “people.csv”")))
        << UndoItemText().toStdString();
  }

  // Grace's card is edited after the import: undo keeps it.
  const std::string grace = CardWith(CardsByName(mStore), "grace@example.org");
  ASSERT_FALSE(grace.empty());
  std::string text = testsupport::ReadFile(mStore / grace);
  // Inserts a property just before END:VCARD, so the card no longer matches what the import wrote.
  text.insert(text.find("END:VCARD"), "NOTE:met at a conference\r\n");
  // Binary mode keeps the CRLF line ends the card already has.
  std::ofstream(mStore / grace, std::ios::binary | std::ios::trunc) << text;

  // Cancel first: nothing changes.
  std::vector<ABDialogs::Asked> asked = Undo(window, {1});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message,
            Filled("UndoImportConfirmMessage",
                   {"people.csv",
                    ABImportWindow::ImportDateText(window.LastImport()->date).toStdString()}));
  // Filled with 3 and 0: the import created three cards and merged none.
  EXPECT_EQ(asked[0].informative, Filled("UndoImportConfirmExplanation", {"3", "0"}));
  EXPECT_EQ(asked[0].defaultButton, 1) << "Cancel is the default of what deletes contacts";
  EXPECT_EQ(CardsByName(mStore).size(), 3u);

  // Confirms with Undo, then takes the first button of the done dialog.
  asked = Undo(window, {0, 0});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].message, Filled("UndoImportDoneMessage", {"people.csv"}));
  // 2 and 0: Ada's and Alan's cards are removed, and Grace's edited card is kept and named after
  // the counts.
  EXPECT_TRUE(asked[1].informative.startsWith(Filled("UndoImportDoneExplanation", {"2", "0"})))
      << asked[1].informative.toStdString();
  EXPECT_TRUE(
      asked[1].informative.endsWith("\n\n" + Filled("UndoImportKeptExplanation", {"Grace Hopper"})))
      << "the kept card is named as the user knows it: " << asked[1].informative.toStdString();
  const std::map<std::string, std::string> left = CardsByName(mStore);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first, grace);
  EXPECT_FALSE(MenuEnabled("EditUndoImport")) << "nothing left to undo";
  EXPECT_EQ(UndoItemText(), guitest::Text("MenuUndoImport"));
}

TEST_F(DuplicatesTest, undoOfAMergePutsTheCardBackAsItWas) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir.Write("people.csv", kPeople));
  ImportConfirmed(window);
  const std::map<std::string, std::string> before = CardsByName(mStore);
  MakeReady(window, mDir.Write("phones.csv",
                               "First,Last,Email,Phone\n"
                               "Ada,Lovelace,ada@example.org,+31 20 555 0100\n"));
  // The merge adds the phone number to Ada's existing card, so this import's undo record holds one
  // merge.
  ImportConfirmed(window, {kMergeButton});
  ASSERT_NE(CardsByName(mStore), before);
  ASSERT_EQ(window.LastImport()->file, "phones.csv");
  ASSERT_EQ(window.LastImport()->merged, 1u);

  const std::vector<ABDialogs::Asked> asked = Undo(window, {0, 0});
  ASSERT_EQ(asked.size(), 2u);
  // 0 and 1: nothing is deleted and Ada's card is put back as it was.
  EXPECT_EQ(asked[1].informative, Filled("UndoImportDoneExplanation", {"0", "1"}));
  EXPECT_EQ(CardsByName(mStore), before);
  ASSERT_TRUE(window.LastImport().has_value()) << "the first import can be undone next";
  EXPECT_EQ(window.LastImport()->file, "people.csv");
}

TEST_F(DuplicatesTest, undoSpeaksTheChosenLanguageWholly) {
  for (const char* identifier : {"nl", "fr"}) {
    SCOPED_TRACE(identifier);
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage(identifier);
    const testsupport::TempDir data;
    testsupport::DataHomeOverride home(data.Path());
    const std::filesystem::path store = testsupport::DataHomeOverride::ContactsFolder(data.Path());
    ABImportWindow& window = NewWindow();
    MakeReady(window, mDir.Write("people.csv", kPeople));
    ImportConfirmed(window);
    ASSERT_TRUE(window.LastImport().has_value());
    const std::string date =
        ABImportWindow::ImportDateText(window.LastImport()->date).toStdString();
    // Grace's card is edited after the import, Alan's is gone: undo keeps the one and counts the
    // other.
    const std::map<std::string, std::string> cards = CardsByName(store);
    const std::string grace = CardWith(cards, "grace@example.org");
    const std::string alan = CardWith(cards, "alan@example.org");
    ASSERT_FALSE(grace.empty());
    ASSERT_FALSE(alan.empty());
    std::string text = cards.at(grace);
    text.insert(text.find("END:VCARD"), "NOTE:met at a conference\r\n");
    std::ofstream(store / grace, std::ios::binary | std::ios::trunc) << text;
    // Alan's card is removed by hand, so the undo finds it missing.
    std::filesystem::remove(store / alan);

    const std::vector<ABDialogs::Asked> asked = Undo(window, {0, 0});

    ASSERT_EQ(asked.size(), 2u);
    // The file name, the date and the contact name may stay as they are in any language.
    const std::vector<std::string> names = {"people.csv", date, "Grace Hopper"};
    const auto expectNoEnglish = [&](const QString& shown, std::vector<std::string> keys) {
      EXPECT_EQ(testsupport::EnglishWordsLeft(shown.toStdString(), identifier, keys, names),
                std::vector<std::string>())
          << shown.toStdString();
    };
    EXPECT_EQ(asked[0].message, Filled("UndoImportConfirmMessage", {"people.csv", date}));
    expectNoEnglish(asked[0].message, {"UndoImportConfirmMessage"});
    expectNoEnglish(asked[0].informative, {"UndoImportConfirmExplanation"});
    EXPECT_EQ(asked[0].buttons,
              QStringList({guitest::Text("UndoImportButton"), guitest::Text("CancelButton")}));
    EXPECT_EQ(asked[1].message, Filled("UndoImportDoneMessage", {"people.csv"}));
    expectNoEnglish(asked[1].message, {"UndoImportDoneMessage"});
    // The whole text: Ada's card deleted (1 and 0), Grace's card kept and one card missing, with a
    // blank line between the parts.
    EXPECT_EQ(asked[1].informative, Filled("UndoImportDoneExplanation", {"1", "0"}) + "\n\n" +
                                        Filled("UndoImportKeptExplanation", {"Grace Hopper"}) +
                                        "\n\n" + Filled("UndoImportMissingExplanation", {"1"}));
    expectNoEnglish(asked[1].informative, {"UndoImportDoneExplanation", "UndoImportKeptExplanation",
                                           "UndoImportMissingExplanation"});
    window.Modified(false);
    window.close();
  }
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  // WCAG relative luminance with its sRGB linearisation; black on white gives (1 + 0.05) / (0 +
  // 0.05) = 21, and equal colours give 1.
  const auto luminance = [](const QColor& colour) {
    const auto channel = [](double value) {
      return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // max and min make the ratio the same whichever colour comes first.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(DuplicatesTest, thePlanTableShowsEmptyAndFailingRowsAtAGlanceAndSortsByAnyColumn) {
  // The rows are given out of record order, so the table's sorting and styling can be checked
  // without running an import.
  ABImportPlan plan;
  plan.rows = {
      {5, ABPlanAction::Create, "Zoe Zimmer", "", {}, ABPlanMatch::None, 0},
      // A record the store refused: the reason names the field by its ID.
      {2,
       ABPlanAction::Fail,
       "Bob Bell",
       "",
       {"ReasonStoreRefusedValue", {"Birthday"}, {}},
       ABPlanMatch::None,
       0},
      {10, ABPlanAction::Empty, "", "", {}, ABPlanMatch::None, 0},
      {3, ABPlanAction::Skip, "Ada Lovelace", "uid-1", {}, ABPlanMatch::Phone, 0},
      {4, ABPlanAction::PossibleDuplicate, "Ada Lovelace", "uid-2", {}, ABPlanMatch::Name, 0},
      // A merge that would change nothing.
      {6,
       ABPlanAction::Merge,
       "Alan Turing",
       "uid-3",
       {"PlanReasonNothingToAdd", {}, {{"PlanReasonEmail", {"alan@example.org"}, {}}}},
       ABPlanMatch::Email,
       0},
  };
  // The table shows a sorted view; sheet.Model() keeps the plan's own order.
  ABImportPlanWindow sheet(plan, "people.csv", &NewWindow());
  QAbstractItemModelTester tester(&sheet.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QAbstractItemModel& shown = *sheet.Table().model();

  // Sorted by record number, numerically.
  QStringList records;
  for (int row = 0; row < shown.rowCount(); ++row) {
    records << shown.index(row, ABImportPlanModel::RecordColumn).data().toString();
  }
  // "10" comes last, so the column sorts as numbers; sorted as text, "10" would come before "2".
  EXPECT_EQ(records, QStringList({"2", "3", "4", "5", "6", "10"}));

  for (int row = 0; row < shown.rowCount(); ++row) {
    const QModelIndex action = shown.index(row, ABImportPlanModel::ActionColumn);
    const QString text = action.data().toString();
    SCOPED_TRACE(text.toStdString());
    const QVariant background = action.data(Qt::BackgroundRole);
    const bool standsOut = text == guitest::Text("ImportPlanActionFail") ||
                           text == guitest::Text("ImportPlanActionEmpty") ||
                           text == guitest::Text("ImportPlanActionPossibleDuplicate");
    // Only Fail, Empty and Possible Duplicate rows get a background, and each must reach a
    // contrast of at least 7:1 with bold text.
    EXPECT_EQ(background.isValid(), standsOut);
    if (standsOut) {
      const QColor back = background.value<QBrush>().color();
      const QColor fore = action.data(Qt::ForegroundRole).value<QBrush>().color();
      EXPECT_GE(Contrast(back, fore), 7.0);
      EXPECT_TRUE(action.data(Qt::FontRole).value<QFont>().bold());
    }
  }
  // Reasons in the language shown, the field by its name there.
  // Read from the plan's own order, whatever the table is sorted by.
  const auto reasons = [&sheet] {
    const QAbstractItemModel& model = sheet.Model();
    // Rows 1 and 5 of the plan are Bob Bell's refused record and Alan Turing's merge with nothing
    // to add.
    return std::pair(model.index(1, ABImportPlanModel::ReasonColumn).data().toString(),
                     model.index(5, ABImportPlanModel::ReasonColumn).data().toString());
  };
  const auto expected = [] {
    const std::string existing = guitest::Text("ImportPlanExistingContact").toStdString();
    return std::pair(
        Filled("ReasonStoreRefusedValue", {guitest::Text("FieldBirthday").toStdString()}),
        Filled("ImportPlanReasonNothingToAdd",
               {Filled("ImportPlanReasonEmail", {existing}).toStdString()}));
  };
  EXPECT_EQ(reasons(), expected());
  EXPECT_EQ(reasons().first, "the store refused the value of Birthday");
  const QString phone =
      Filled("ImportPlanReasonPhone", {guitest::Text("ImportPlanExistingContact").toStdString()});
  // Row 1 of the sorted view is record 3, Ada's Skip matched by phone.
  EXPECT_EQ(shown.index(1, ABImportPlanModel::ReasonColumn).data().toString(), phone);
  // The tip has the whole reason, which the column may cut, and the contact's UID.
  EXPECT_EQ(shown.index(1, ABImportPlanModel::ReasonColumn).data(Qt::ToolTipRole).toString(),
            phone + "\n" + Filled("ImportPlanExistingTip", {"uid-1"}));
  // The action column fits its widest word in bold.
  QFont bold = sheet.Table().font();
  bold.setBold(true);
  EXPECT_GE(
      sheet.Table().columnWidth(ABImportPlanModel::ActionColumn),
      QFontMetrics(bold).horizontalAdvance(guitest::Text("ImportPlanActionPossibleDuplicate")));

  // A click on a heading sorts by that column.
  QHeaderView* header = sheet.Table().horizontalHeader();
  // Clicks 5 px into the Name heading; ascending order puts the empty name of record 10 first and
  // Zoe Zimmer last.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(ABImportPlanModel::NameColumn) + 5, 5));
  EXPECT_EQ(shown.index(0, ABImportPlanModel::NameColumn).data().toString(), "");
  EXPECT_EQ(shown.index(shown.rowCount() - 1, ABImportPlanModel::NameColumn).data().toString(),
            "Zoe Zimmer");

  {
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage("fr");
    // A sheet that is already shown retranslates its message and headings when the language
    // changes.
    EXPECT_EQ(sheet.Showing().message, Filled("ImportPlanMessage", {"people.csv"}));
    EXPECT_EQ(shown.headerData(ABImportPlanModel::ActionColumn, Qt::Horizontal).toString(),
              guitest::Text("ImportPlanActionColumn"));
  }
  for (const char* identifier : {"nl", "fr"}) {
    SCOPED_TRACE(identifier);
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage(identifier);
    EXPECT_EQ(reasons(), expected());
    const auto [failed, nothing] = reasons();
    // The plan gives only the field ID Birthday, so the translated reason must show the field's
    // name in that language and no English words.
    EXPECT_EQ(testsupport::EnglishWordsLeft(failed.toStdString(), identifier,
                                            {"ReasonStoreRefusedValue", "FieldBirthday"}, {}),
              std::vector<std::string>());
    EXPECT_EQ(
        testsupport::EnglishWordsLeft(nothing.toStdString(), identifier,
                                      {"ImportPlanReasonNothingToAdd", "ImportPlanReasonEmail",
                                       "ImportPlanExistingContact", "PlanReasonNothingToAdd"},
                                      {}),
        std::vector<std::string>());
  }
}

}  // namespace
}  // namespace documenttest
