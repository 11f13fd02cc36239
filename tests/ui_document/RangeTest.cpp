// The range pop-up and the range sheet.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ABApp.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABRangeSelectionWindow.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using RangeTest = DocumentTest;

// What the range sheet showed when it opened.
struct Shown {
  // The proposal as it stood before AnswerRangeSheet typed anything; okEnabled defaults to false,
  // so a sheet that never opened reads as disabled.
  QString from;
  QString to;
  bool okEnabled = false;
};

// Answers the next range sheet: records what it proposed, then types the range and presses OK,
// or presses Cancel when `from` is null.
void AnswerRangeSheet(Shown& shown, const char* from, const char* to) {
  // The handler captures `shown` by reference, so the caller's Shown has to outlive the sheet's
  // appearance; `from` and `to` are copied as pointers.
  WhenModal("RangeSelectionWindow", [&shown, from, to](QWidget& sheet) {
    auto* start = sheet.findChild<QLineEdit*>("RangeStartField");
    auto* end = sheet.findChild<QLineEdit*>("RangeEndField");
    // Captured before the fields are cleared, so it holds what the window proposed and not what
    // the test types.
    shown = {start->text(), end->text(), sheet.findChild<QPushButton*>("OKButton")->isEnabled()};
    if (!from) {
      QTest::mouseClick(sheet.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
      return;
    }
    // keyClicks appends to the existing text, so each field is emptied first.
    start->clear();
    QTest::keyClicks(start, from);
    end->clear();
    QTest::keyClicks(end, to);
    QTest::mouseClick(sheet.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  });
}

// What the pop-up does when the user picks an item: select it, then report the pick.
void Pick(ABImportWindow& window, int item) {
  auto* popup = Child<QComboBox>(window, "RangePopup");
  // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to run
  // the window's pick handling.
  popup->setCurrentIndex(item);
  emit popup->activated(item);
}

// Item 2 is the entry that opens the range sheet; the answer must be queued before the pick, since
// the sheet is handled when it opens.
void ChooseRange(ABImportWindow& window, Shown& shown, const char* from, const char* to) {
  AnswerRangeSheet(shown, from, to);
  Pick(window, 2);
}

struct Proposal {
  const char* name;
  // Records written before the sheet opens; 0 leaves the window without a file.
  int records;             // 0: no file loaded
  const char* chosenFrom;  // a range chosen before, or null
  const char* chosenTo;
  const char* from;
  const char* to;
};

void PrintTo(const Proposal& c, std::ostream* out) {
  *out << c.name;
}

class RangeProposalTest : public DocumentTest, public ::testing::WithParamInterface<Proposal> {};

// When a range was chosen first, a second sheet is opened and cancelled only to read what it
// proposes. Cases: no file proposes 1 to 9999, 120 records propose 1 to 120, and after choosing 5
// to 10 the sheet proposes 5 to 10 again.
TEST_P(RangeProposalTest, theSheetProposesTheCurrentRange) {
  ABImportWindow& window = NewWindow();
  if (GetParam().records > 0) {
    ASSERT_TRUE(Load(window, WriteCsv(mDir, "people.csv", GetParam().records, 2)));
  }
  Shown shown;
  if (GetParam().chosenFrom) {
    ChooseRange(window, shown, GetParam().chosenFrom, GetParam().chosenTo);
  }

  ChooseRange(window, shown, nullptr, nullptr);

  EXPECT_EQ(shown.from, GetParam().from);
  EXPECT_EQ(shown.to, GetParam().to);
  EXPECT_TRUE(shown.okEnabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeProposalTest,
                         ::testing::Values(Proposal{"noFile", 0, nullptr, nullptr, "1", "9999"},
                                           Proposal{"hundredTwentyRecords", 120, nullptr, nullptr,
                                                    "1", "120"},
                                           Proposal{"afterFiveToTen", 120, "5", "10", "5", "10"}));

TEST_F(RangeTest, confirmingARangeStoresItCountedFromZeroAndNamesItInItemTwo) {
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Shown shown;

  ChooseRange(window, shown, "5", "10");

  // Typed one-based 5 and 10 are stored zero-based as 4 and 9.
  EXPECT_EQ(window.RangeStart(), 4);
  EXPECT_EQ(window.RangeEnd(), 9);
  EXPECT_EQ(popup->currentIndex(), 2);
  EXPECT_EQ(popup->itemText(2), "Import records 5 to 10");
  // No item is added: the text of item 2 is replaced and the pop-up keeps three items.
  EXPECT_EQ(popup->count(), 3);
  EXPECT_TRUE(window.Modified());
}

TEST_F(RangeTest, cancellingTheSheetAfterAChosenRangeKeepsItemTwoWithItsText) {
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Shown shown;
  ChooseRange(window, shown, "5", "10");
  window.Modified(false);

  ChooseRange(window, shown, nullptr, nullptr);

  // The sheet reopened with the stored 4 shown one-based as "5".
  EXPECT_EQ(shown.from, "5");
  EXPECT_EQ(popup->currentIndex(), 2);
  EXPECT_EQ(popup->itemText(2), "Import records 5 to 10");
  EXPECT_EQ(window.RangeStart(), 4);
  EXPECT_EQ(window.RangeEnd(), 9);
  EXPECT_FALSE(window.Modified());
}

TEST_F(RangeTest, cancellingTheSheetAfterAllButFirstReturnsToItemOne) {
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Pick(window, 1);
  window.Modified(false);
  Shown shown;

  ChooseRange(window, shown, nullptr, nullptr);

  // Item 1 stores start 1, which the sheet proposes one-based as "2".
  EXPECT_EQ(shown.from, "2");
  EXPECT_EQ(popup->currentIndex(), 1);
  EXPECT_EQ(window.RangeStart(), 1);
  // An end of -1 is what items 0 and 1 store for a range with no fixed end.
  EXPECT_EQ(window.RangeEnd(), -1);
  EXPECT_FALSE(window.Modified());
}

TEST_F(RangeTest, cancellingTheSheetWhenAllWasChosenReturnsToItemZero) {
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Shown shown;

  ChooseRange(window, shown, nullptr, nullptr);

  EXPECT_EQ(popup->currentIndex(), 0);
  // With no range ever chosen, item 2 keeps its generic text after the cancel.
  EXPECT_EQ(popup->itemText(2), "Import selected records…");
  EXPECT_EQ(window.RangeStart(), 0);
  EXPECT_EQ(window.RangeEnd(), -1);
  EXPECT_FALSE(window.Modified());
}

// A fixed pop-up item and the RangeStart it must store: item 0 gives 0, item 1 gives 1.
struct FixedItem {
  int item;
  int start;
};

class RangeItemTest : public DocumentTest, public ::testing::WithParamInterface<FixedItem> {};

// Picking item 0 or 1 after a chosen range drops the range's end to -1, gives item 2 its generic
// text back and marks the mapping modified.
TEST_P(RangeItemTest, allAndAllButFirstResetTheChosenRange) {
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Shown shown;
  ChooseRange(window, shown, "5", "10");
  window.Modified(false);

  Pick(window, GetParam().item);

  EXPECT_EQ(window.RangeStart(), GetParam().start);
  EXPECT_EQ(window.RangeEnd(), -1);
  EXPECT_EQ(popup->currentIndex(), GetParam().item);
  EXPECT_EQ(popup->itemText(2), "Import selected records…");
  EXPECT_TRUE(window.Modified());
}

INSTANTIATE_TEST_SUITE_P(Items, RangeItemTest, ::testing::Values(FixedItem{0, 0}, FixedItem{1, 1}));

TEST_F(RangeTest, theLanguageSwitchKeepsTheChosenRangeAndRenamesIt) {
  guitest::EnglishAfterwards english;
  ABImportWindow& window = NewWindow();
  auto* popup = Child<QComboBox>(window, "RangePopup");
  Shown shown;
  ChooseRange(window, shown, "5", "10");
  window.Modified(false);

  guitest::SwitchLanguage("fr");

  EXPECT_EQ(popup->currentIndex(), 2);
  // The French text comes from "ImportRecordsFromXToYChoice" filled with the stored range shown
  // one-based, 5 and 10.
  EXPECT_EQ(popup->itemText(2), QString::fromStdString(App().Language()->Text(
                                    "ImportRecordsFromXToYChoice", {"5", "10"})));
  EXPECT_EQ(window.RangeStart(), 4);
  EXPECT_FALSE(window.Modified());
}

// The sheet on its own: the OK rule over both fields.
struct OkRule {
  const char* from;
  const char* to;
  bool enabled;
};

// Quotes both fields so cases with an empty field can be told apart in test names.
void PrintTo(const OkRule& c, std::ostream* out) {
  *out << "'" << c.from << "' to '" << c.to << "'";
}

class RangeSheetTest : public DocumentTest, public ::testing::WithParamInterface<OkRule> {};

TEST_P(RangeSheetTest, okNeedsTwoNumbersAboveZeroInOrder) {
  ABImportWindow& window = NewWindow();
  // Built directly with a zero-based range of 0 to 119.
  ABRangeSelectionWindow sheet(0, 119, &window);
  auto* start = Child<QLineEdit>(sheet, "RangeStartField");
  auto* end = Child<QLineEdit>(sheet, "RangeEndField");
  start->clear();
  end->clear();
  QTest::keyClicks(start, GetParam().from);
  QTest::keyClicks(end, GetParam().to);

  EXPECT_EQ(Child<QPushButton>(sheet, "OKButton")->isEnabled(), GetParam().enabled);
}

// OK stays disabled for a zero, an empty field or a start above the end (6 to 5); equal ends (3 to
// 3) and an end far beyond the proposal (5000, or 999999999 on both sides) are accepted.
INSTANTIATE_TEST_SUITE_P(Fields, RangeSheetTest,
                         ::testing::Values(OkRule{"0", "5", false}, OkRule{"5", "0", false},
                                           OkRule{"", "5", false}, OkRule{"5", "", false},
                                           OkRule{"6", "5", false}, OkRule{"3", "3", true},
                                           OkRule{"3", "5000", true},
                                           OkRule{"999999999", "999999999", true}));

TEST_F(RangeTest, theSheetOpensWithTheProposalSelectedTakesDigitsOnlyAndSpeaksTheLanguage) {
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage("nl");
  ABImportWindow& window = NewWindow();
  // The zero-based 4 and 9 appear one-based as "5" and "10", with the start field's text selected.
  ABRangeSelectionWindow sheet(4, 9, &window);
  auto* start = Child<QLineEdit>(sheet, "RangeStartField");
  auto* end = Child<QLineEdit>(sheet, "RangeEndField");

  EXPECT_EQ(start->text(), "5");
  EXPECT_EQ(start->selectedText(), "5");
  EXPECT_EQ(end->text(), "10");
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet.size(), QSize(258, 154));
  EXPECT_EQ(Child<QLabel>(sheet, "RangePrompt")->text(), guitest::Text("RangePrompt"));
  EXPECT_EQ(Child<QLabel>(sheet, "RangeStartLabel")->text(), guitest::Text("RangeFromLabel"));
  EXPECT_EQ(Child<QLabel>(sheet, "RangeEndLabel")->text(), guitest::Text("RangeToLabel"));
  EXPECT_EQ(Child<QPushButton>(sheet, "OKButton")->text(), guitest::Text("OKButton"));
  EXPECT_EQ(Child<QPushButton>(sheet, "CancelButton")->text(), guitest::Text("CancelButton"));

  end->clear();
  // Only digits get through and at most nine of them: from "1x2-3 4567890123" the digits
  // 1234567890123 remain, cut to "123456789".
  QTest::keyClicks(end, "1x2-3 4567890123");
  EXPECT_EQ(end->text(), "123456789");
}

// Each sheet lives in its own block, so it is destroyed before the next one is built on the same
// window.
TEST_F(RangeTest, returnConfirmsAndEscapeCancels) {
  ABImportWindow& window = NewWindow();
  {
    ABRangeSelectionWindow sheet(2, 6, &window);
    sheet.show();
    // Return confirms the unchanged proposal, so the sheet reports the same zero-based 2 and 6 it
    // was given.
    QTest::keyClick(Child<QLineEdit>(sheet, "RangeEndField"), Qt::Key_Return);
    EXPECT_FALSE(sheet.Canceled());
    EXPECT_EQ(sheet.RangeStart(), 2);
    EXPECT_EQ(sheet.RangeEnd(), 6);
  }
  {
    ABRangeSelectionWindow sheet(2, 6, &window);
    sheet.show();
    // Escape marks the sheet cancelled and hides it.
    QTest::keyClick(Child<QLineEdit>(sheet, "RangeStartField"), Qt::Key_Escape);
    EXPECT_TRUE(sheet.Canceled());
    EXPECT_FALSE(sheet.isVisible());
  }
}

}  // namespace
}  // namespace documenttest
