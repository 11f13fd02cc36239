// Running the import: the import button, the group option, the result (imported, cancelled,
// failed), the view button, and an import asked for before any file was loaded.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "addressbook/store/ABStore.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using ImportTest = DocumentTest;

// Index of the success dialog's first button, View, as passed to ABDialogs::SetNextAnswer; the
// button list checked below puts View first and Don't View second.
constexpr int kViewButton = 0;
constexpr int kDontViewButton = 1;

// Returns the text of each .vcf file directly in the store folder. The error_code overload of
// directory_iterator yields an empty range when the folder does not exist, so "nothing saved"
// checks pass without the folder. Leftover files such as ".quillbrook-a.vcf.tmp" end in ".tmp" and
// are not counted.
std::vector<std::string> Cards(const std::filesystem::path& store) {
  std::vector<std::string> cards;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(store, error)) {
    if (entry.path().extension() == ".vcf") {
      cards.push_back(testsupport::ReadFile(entry.path()));
    }
  }
  return cards;
}

// A window with a three-person file (plus its header) loaded and first and last name mapped.
void MakeReady(ABImportWindow& window, const testsupport::TempDir& dir) {
  // With the range left at its default, this file gives four cards, because the header line is
  // imported as a record too. Setting the range to item 1 gives three.
  const std::filesystem::path file =
      dir.Write("people.csv", "First,Last\nAda,Lovelace\nAlan,Turing\nGrace,Hopper\n");
  window.LoadImportFile(file, TextEncoding::Utf8);
  window.MapField(0, RowOf(window, "FirstName"));
  window.MapField(1, RowOf(window, "LastName"));
}

// The button and the FileImport menu item follow whether any row is mapped. Mapping one row,
// Nickname to column 2, enables both. Unmapping that only row disables them again.
TEST_F(ImportTest, theImportButtonAndItsMenuItemFollowTheMappedRows) {
  ABImportWindow& window = NewWindow();
  auto* button = Child<QPushButton>(window, "ImportButton");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(MenuEnabled("FileImport"));

  const int row = RowOf(window, "Nickname");
  window.MapField(2, row);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(MenuEnabled("FileImport"));

  window.UnmapField(row);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(MenuEnabled("FileImport"));
}

// The box starts checked on a fresh, unmodified window. Each click both toggles the field and
// marks the mapping modified.
TEST_F(ImportTest, theGroupBoxSwitchesTheFieldAndKeepsItsText) {
  ABImportWindow& window = NewWindow();
  auto* box = Child<QCheckBox>(window, "ImportIntoGroupBox");
  auto* field = Child<QLineEdit>(window, "GroupField");
  ASSERT_TRUE(box->isChecked());
  EXPECT_FALSE(window.Modified());

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(field->isEnabled());
  EXPECT_TRUE(window.Modified());
  EXPECT_TRUE(MenuEnabled("FileSaveMapping"));

  // The flag is cleared so that the next check proves that re-checking the box marks the window
  // modified by itself, and not because of the first click.
  window.Modified(false);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(field->isEnabled());
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), guitest::Text("ImportDefaultGroupName"));
  EXPECT_TRUE(window.Modified());
}

// Typing into the group field is a change to the mapping, as the enabled FileSaveMapping item
// shows.
TEST_F(ImportTest, typingInTheGroupFieldMarksTheMappingModified) {
  ABImportWindow& window = NewWindow();
  EXPECT_FALSE(MenuEnabled("FileSaveMapping"));

  QTest::keyClicks(Child<QLineEdit>(window, "GroupField"), "Friends");

  EXPECT_TRUE(window.Modified());
  EXPECT_TRUE(MenuEnabled("FileSaveMapping"));
}

// One case of ImportGroupTest. checked is the box state wanted, group is the text put in the
// field, and categories is the CATEGORIES value expected in every card.
struct GroupCase {
  const char* name;
  bool checked;
  const char* group;
  const char* categories;  // null: no CATEGORIES line
};

// gtest picks up this overload to print a parameter, so a failing case is named by its name alone
// rather than by its raw bytes.
void PrintTo(const GroupCase& c, std::ostream* out) {
  *out << c.name;
}

class ImportGroupTest : public DocumentTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ImportGroupTest, importsTheRangeAndShowsTheResult) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir);
  auto* box = Child<QCheckBox>(window, "ImportIntoGroupBox");
  // The box starts checked, so it is clicked only when the case wants the other state.
  if (box->isChecked() != GetParam().checked) {
    QTest::mouseClick(box, Qt::LeftButton);
  }
  auto* field = Child<QLineEdit>(window, "GroupField");
  field->setText(GetParam().group);
  ABDialogs::SetNextAnswer(kDontViewButton);
  ABImportPlanWindow::SetNextAnswer(true);
  // Kept so that the end of the test can show the import left the modified state as it found it.
  const bool modified = window.Modified();
  // Logs what the window asks to open. With Don't View chosen below, the log must stay empty.
  OpenerOnPath opener(mDir);
  {
    // Item 1 of the range pop-up: all records but the first.
    auto* popup = Child<QComboBox>(window, "RangePopup");
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. The signal
    // is emitted by hand so that the window's range handler runs.
    popup->setCurrentIndex(1);
    emit popup->activated(1);
  }

  QTest::mouseClick(Child<QPushButton>(window, "ImportButton"), Qt::LeftButton);

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Note);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"));
  EXPECT_TRUE(asked[0].informative.startsWith(guitest::Text("ImportSuccessExplanation")));
  // Three contacts, not four, because range item 1 starts at record 1 and skips the header line.
  EXPECT_TRUE(asked[0].informative.endsWith("Contacts imported: 3."))
      << asked[0].informative.toStdString();
  EXPECT_EQ(asked[0].buttons, QStringList({guitest::Text("ImportSuccessViewButton"),
                                           guitest::Text("ImportSuccessDontViewButton")}));
  EXPECT_EQ(opener.Opened(false), "") << "Not Now opens nothing";

  // Each of the three cards is checked for the header text and for the CATEGORIES line the case
  // expects.
  const std::vector<std::string> cards = Cards(mStore);
  ASSERT_EQ(cards.size(), 3u);
  for (const std::string& card : cards) {
    EXPECT_EQ(card.find("First,Last"), std::string::npos) << "the header is skipped";
    // Only groupOn expects a category. Both an unchecked box and a checked box with an empty name
    // write no CATEGORIES line.
    if (GetParam().categories) {
      EXPECT_NE(card.find(std::string("CATEGORIES:") + GetParam().categories), std::string::npos)
          << card;
    } else {
      EXPECT_EQ(card.find("CATEGORIES"), std::string::npos) << card;
    }
  }
  // The map keeps the group text only while the box is checked. For groupOff the stored group is
  // "" even though the field still reads Friends.
  EXPECT_EQ(window.Map().Group, GetParam().checked ? GetParam().group : "");
  EXPECT_EQ(window.Map().RangeStart, 1);
  EXPECT_EQ(window.Modified(), modified) << "importing saves no mapping";
  EXPECT_NE(window.ImportFile(), nullptr) << "the window stays as it was, ready for another run";
}

// Three cases: a named group, the box off with a name still typed, and the box on with an empty
// name.
INSTANTIATE_TEST_SUITE_P(Groups, ImportGroupTest,
                         ::testing::Values(GroupCase{"groupOn", true, "Friends", "Friends"},
                                           GroupCase{"groupOff", false, "Friends", nullptr},
                                           GroupCase{"groupOnWithoutName", true, "", nullptr}));

// Choosing View hands the store folder to the opener. The log shows it as the path followed by a
// newline.
TEST_F(ImportTest, theViewButtonOpensTheAddressBook) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir);
  OpenerOnPath opener(mDir);
  ABDialogs::SetNextAnswer(kViewButton);
  ABImportPlanWindow::SetNextAnswer(true);

  window.ImportRecords();

  EXPECT_EQ(opener.Opened(true), mStore.string() + "\n");
}

// Hidden .vcf.tmp files in the store stand for an import that was cut off. The next import removes
// them and reports it in its result.
TEST_F(ImportTest, theResultSaysWhatBecameOfAKilledImport) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir);
  // Two temporary cards that a killed import left.
  std::filesystem::create_directories(mStore);
  // Write takes a path relative to the temporary folder, so the store path is made relative to it
  // first.
  mDir.Write((mStore / ".quillbrook-a.vcf.tmp").lexically_relative(mDir.Path()).string(), "A");
  mDir.Write((mStore / ".quillbrook-b.vcf.tmp").lexically_relative(mDir.Path()).string(), "B");
  ABDialogs::SetNextAnswer(kDontViewButton);
  ABImportPlanWindow::SetNextAnswer(true);

  window.ImportRecords();

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  // The expected note is built by the same function, for two removed temporary files in the store
  // folder. The informative text must end with it after a blank line.
  const QString note = QString::fromStdString(StoreNoteText(
      {ABStoreNote::Kind::TemporaryFilesRemoved, mStore.string(), 2, {}}, *App().Language()));
  EXPECT_TRUE(asked[0].informative.endsWith("\n\n" + note)) << asked[0].informative.toStdString();
  EXPECT_FALSE(std::filesystem::exists(mStore / ".quillbrook-a.vcf.tmp"));
}

// The preferences choose where the window imports; the dialog names it and View opens its folder.
TEST_F(ImportTest, theImportGoesWhereThePreferencesSayAndTheDialogNamesIt) {
  // kind is the kImportInto value and setting is the preference that holds the place. whereKey is
  // the success text naming the place, and opened is what View opens. For a single file, View
  // opens the folder that holds it.
  struct Case {
    const char* kind;
    const char* setting;
    std::filesystem::path place;
    const char* whereKey;
    std::filesystem::path opened;
  };
  const Case cases[] = {
      {"Folder", ABPreferences::kImportIntoFolder, mDir.Path() / "chosen",
       "ImportSuccessWhereFolder", mDir.Path() / "chosen"},
      {"File", ABPreferences::kImportIntoFile, mDir.Path() / "all.vcf", "ImportSuccessWhereFile",
       mDir.Path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    App().Preferences().Setting(ABPreferences::kImportInto, c.kind);
    App().Preferences().Setting(c.setting, c.place.string());
    ABImportWindow& window = NewWindow();
    MakeReady(window, mDir);
    // Its own folder each time, so that each run's log is its own.
    const testsupport::TempDir openerDir;
    OpenerOnPath opener(openerDir);
    ABDialogs::SetNextAnswer(kViewButton);
    ABImportPlanWindow::SetNextAnswer(true);

    window.ImportRecords();

    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"));
    const QString where =
        QString::fromStdString(App().Language()->Text(c.whereKey, {c.place.string()}));
    EXPECT_TRUE(asked[0].informative.contains(where)) << asked[0].informative.toStdString();
    EXPECT_EQ(opener.Opened(true), c.opened.string() + "\n");
    std::string cards;
    // A File target collects every card in one file. A Folder target writes one .vcf per card, so
    // their texts are joined before counting.
    if (c.kind == std::string("File")) {
      cards = testsupport::ReadFile(c.place);
    } else {
      for (const std::string& card : Cards(c.place)) {
        cards += card;
      }
    }
    // Counts card starts. Searching again from at + 1 moves past each match, so four cards give
    // count 4.
    std::size_t count = 0;
    for (std::size_t at = cards.find("BEGIN:VCARD"); at != std::string::npos;
         at = cards.find("BEGIN:VCARD", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 4u) << "the header line makes a card too: the range is all records";
    // mStore is the fixture's store. An import aimed elsewhere must leave it empty.
    EXPECT_TRUE(Cards(mStore).empty()) << "nothing goes to the folder not chosen";
  }
}

// Two File and two CardDAV choices, each once with a value and once empty. Each must give a
// Caution dialog naming the value, and no cards.
TEST_F(ImportTest, anUnusableChoiceInThePreferencesSaysSoAndImportsNothing) {
  struct Case {
    const char* kind;
    const char* setting;
    const char* value;
  };
  const Case cases[] = {
      {"File", ABPreferences::kImportIntoFile, "/tmp/people.txt"},
      {"File", ABPreferences::kImportIntoFile, ""},
      {"CardDAV", ABPreferences::kImportIntoAddress, "dav.example/anna"},
      {"CardDAV", ABPreferences::kImportIntoAddress, ""},
  };
  for (const Case& c : cases) {
    // The value is added to the trace, so the two cases of each kind can be told apart even when
    // one value is empty.
    SCOPED_TRACE(std::string(c.kind) + " " + c.value);
    App().Preferences().Setting(ABPreferences::kImportInto, c.kind);
    App().Preferences().Setting(c.setting, c.value);
    ABImportWindow& window = NewWindow();
    MakeReady(window, mDir);

    window.ImportRecords();

    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
    EXPECT_EQ(asked[0].message, QString::fromStdString(App().Language()->Text(
                                    "ImportTargetInvalidMessage", {c.value})));
    EXPECT_EQ(asked[0].informative, guitest::Text("ImportTargetInvalidExplanation"));
    EXPECT_TRUE(Cards(mStore).empty());
  }
}

// Cancelled while the records are checked, or while they are imported once the plan is
// confirmed: either way nothing is saved.
TEST_F(ImportTest, aCancelledImportSaysSoAndSavesNothing) {
  // plans is how many plan sheets were shown before the cancel. It is 0 when cancelled while
  // checking, before the plan is reached, and 1 when cancelled while importing, after it was
  // confirmed.
  struct Case {
    const char* name;
    const char* messageKey;
    const char* statusKey;
    std::size_t plans;
  };
  const Case cases[] = {
      {"checking", "ImportCheckingOperationMessage", "ImportCheckingRecordStatus", 0},
      {"importing", "ImportImportingOperationMessage", "ImportImportingRecordStatus", 1},
  };
  // 30000 data rows keep the run going long enough for its progress sheet to be found and
  // cancelled while it runs.
  std::string text = "First,Last\n";
  for (int i = 0; i < 30000; ++i) {
    text += "Person" + std::to_string(i) + ",Surname\n";
  }
  const std::filesystem::path file = mDir.Write("many.csv", text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ABImportWindow& window = NewWindow();
    window.LoadImportFile(file, TextEncoding::Utf8);
    window.MapField(0, RowOf(window, "FirstName"));
    OpenerOnPath opener(mDir);
    ABImportPlanWindow::SetNextAnswer(true);
    const LumoLanguage& language = *App().Language();
    // The status up to its first number: "Checking record ", "Importing record ".
    const std::string status = language.Text(c.statusKey);
    // The sheet to cancel is matched by its message, which names many.csv, and by the status text
    // up to ~1. If a status had no ~1, find would return npos and substr would keep the whole
    // text.
    CancelSheetAfter(window, 2, language.Text(c.messageKey, {"many.csv"}),
                     status.substr(0, status.find("~1")));

    window.ImportRecords();

    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, guitest::Text("ImportCancelledMessage"));
    EXPECT_EQ(asked[0].informative, guitest::Text("ImportCancelledExplanation"));
    EXPECT_EQ(asked[0].buttons.size(), 1) << "nothing to view";
    EXPECT_EQ(ABImportPlanWindow::TakeShown().size(), c.plans);
    EXPECT_TRUE(Cards(mStore).empty());
    EXPECT_EQ(opener.Opened(false), "");
    // Clears the plan window's recorded sheets and answers, and the window's modified flag, before
    // the window closes, so the next case starts with nothing left over.
    ABImportPlanWindow::Reset();
    window.Modified(false);
    window.close();
  }
}

TEST_F(ImportTest, aFailedImportShowsTheFixedMessageWithTheReasonBeneath) {
  ABImportWindow& window = NewWindow();
  MakeReady(window, mDir);
  // The store's folder is taken by a file: the save cannot succeed.
  ABImportPlanWindow::SetNextAnswer(true);
  // Only the parent folder is created. Writing a file at the store's own path then leaves no
  // folder there for the cards.
  std::filesystem::create_directories(mStore.parent_path());
  const std::filesystem::path blocked = mDir.Write("data/quillbrook/contacts", "not a folder");

  window.ImportRecords();

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  // The headline is fixed text. The reason goes in the informative text, which must name the
  // blocked path.
  EXPECT_EQ(asked[0].message, "An error occurred.");
  EXPECT_FALSE(asked[0].informative.isEmpty());
  EXPECT_TRUE(asked[0].informative.contains(QString::fromStdString(blocked.string())))
      << asked[0].informative.toStdString();
  EXPECT_EQ(asked[0].buttons.size(), 1);
}

// The map links FirstName to column 0 and starts the range at record 1. Opening it gives a window
// whose import button is enabled with no file loaded.
TEST_F(ImportTest, importWithoutAFileLoadsTheChosenFileAndWaitsForTheNextImport) {
  const std::filesystem::path mapFile =
      mDir.Write("people.map",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" Group=\"\" "
                 "RangeStart=\"1\" RangeEnd=\"-1\"><Link><AddressBookField ID=\"FirstName\"/>"
                 "<ImportField Index=\"0\"/></Link></Map>\n");
  ABImportWindow& window = OpenWindow(mapFile);
  ASSERT_TRUE(Child<QPushButton>(window, "ImportButton")->isEnabled());
  ASSERT_EQ(window.ImportFile(), nullptr);

  // First the user cancels the file dialog: no import.
  ABDialogs::SetNextFileName({});
  window.ImportRecords();
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  EXPECT_TRUE(Cards(mStore).empty());

  // Then picks a file: it loads and the window stops there, showing its columns.
  const std::filesystem::path file = mDir.Write("people.csv", "First\nAda\nAlan\n");
  ABDialogs::SetNextFileName(QString::fromStdString(file.string()));
  window.ImportRecords();
  ASSERT_NE(window.ImportFile(), nullptr);
  // The chosen file has a single column, so the field list shows one row. Neither a dialog nor any
  // card appears yet.
  EXPECT_EQ(window.FieldModel().rowCount(), 1);
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  EXPECT_TRUE(Cards(mStore).empty());

  // The next Import imports.
  ABDialogs::SetNextAnswer(kDontViewButton);
  ABImportPlanWindow::SetNextAnswer(true);
  window.ImportRecords();
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"));
  // Two cards: the map's range start of 1 skips the header "First", which leaves Ada and Alan.
  EXPECT_EQ(Cards(mStore).size(), 2u);
}

// The empty file fails to load, and the failure is the only dialog. The store folder is never even
// created.
TEST_F(ImportTest, importWithoutAFileThatFailsToLoadImportsNothing) {
  ABImportWindow& window = NewWindow();
  window.MapField(0, RowOf(window, "FirstName"));
  ABDialogs::SetNextFileName(QString::fromStdString((mDir.Path() / "empty.csv").string()));
  mDir.Write("empty.csv", "");

  window.ImportRecords();

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "The import file \"empty.csv\" doesn't have any records.");
  EXPECT_FALSE(std::filesystem::exists(mStore));
}

// Both dates have day and month of at most 12. With DayFirst, 03/04/1980 becomes 1980-04-03; with
// MonthFirst it becomes 1980-03-04.
TEST_F(ImportTest, datesThatReadEitherWayAreReadInTheOrderChosenInThePlanSheet) {
  ABImportWindow& window = NewWindow();
  // 03/04/1980 reads either way, and no date of the column settles it.
  const std::filesystem::path file =
      mDir.Write("dates.csv", "First,Born\nAda,03/04/1980\nAlan,05/06/1981\n");
  ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::Utf8));
  window.MapField(0, RowOf(window, "FirstName"));
  window.MapField(1, RowOf(window, "Birthday"));
  auto* popup = Child<QComboBox>(window, "RangePopup");
  popup->setCurrentIndex(1);
  emit popup->activated(1);

  struct Case {
    DateParser::Order chosen;
    const char* birthday;
  };
  for (const Case& c : {Case{DateParser::Order::DayFirst, "BDAY:1980-04-03"},
                        Case{DateParser::Order::MonthFirst, "BDAY:1980-03-04"}}) {
    SCOPED_TRACE(c.birthday);
    // The store is emptied before each pass, so the two cards found are the ones this pass wrote.
    std::filesystem::remove_all(mStore);
    ABImportPlanWindow::SetNextDateOrder(c.chosen);
    ABImportPlanWindow::SetNextAnswer(true);
    ABDialogs::SetNextAnswer(kDontViewButton);
    window.ImportRecords();

    const std::vector<ABImportPlanWindow::Shown> shown = ABImportPlanWindow::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // Range item 1 leaves two records, Ada's and Alan's. The question text carries 2 in place of
    // ~1.
    EXPECT_EQ(shown[0].dateQuestion,
              guitest::Text("ImportPlanDateOrderOne").replace(QStringLiteral("~1"), "2"));
    EXPECT_EQ(shown[0].dateOrder, guitest::Text(c.chosen == DateParser::Order::DayFirst
                                                    ? "ImportPlanDayFirstChoice"
                                                    : "ImportPlanMonthFirstChoice"));
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    // Chosen, the order is no guess that the result would have to own up to.
    EXPECT_FALSE(asked[0].informative.contains(QStringLiteral("1980")))
        << asked[0].informative.toStdString();
    const std::vector<std::string> cards = Cards(mStore);
    ASSERT_EQ(cards.size(), 2u);
    // any_of is used because directory order is unspecified, so the card holding Ada's birthday
    // may come in either place.
    const bool found = std::any_of(cards.begin(), cards.end(), [&](const std::string& card) {
      return card.find(c.birthday) != std::string::npos;
    });
    EXPECT_TRUE(found) << cards[0] << cards[1];
  }

  // Without a question to ask, the sheet asks none.
  ABImportWindow& other = NewWindow();
  MakeReady(other, mDir);
  ABImportPlanWindow::SetNextAnswer(false);
  other.ImportRecords();
  const std::vector<ABImportPlanWindow::Shown> shown = ABImportPlanWindow::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].dateQuestion.isEmpty());
}

}  // namespace
}  // namespace documenttest
