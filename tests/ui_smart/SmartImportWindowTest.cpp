// The import window's smart import: the mapping proposed from the file's column names (the File
// menu's command and the button by the mapping heading), and the notices that offer to read a
// file again in the encoding or with the separator it was written in.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/store/ABStore.h"
#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "import/ABImportFile.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

// GoogleTest prints QStrings in failure messages as their text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// A mapping row group as the window shows it: the field, its label key and its column(s).
struct Group {
  std::string field;
  std::string label;
  // The mapped columns of the group's rows (one for a plain field, one per part of an address).
  std::vector<int> columns;
};

class SmartImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ABDialogs::Reset();
    ABImportPlanWindow::Reset();
    guitest::SwitchLanguage("en");
    mDataHome.emplace(mDir.Path() / "data");
  }

  void TearDown() override {
    delete mWindow.data();
    QApplication::processEvents();
    ABDialogs::Reset();
    ABImportPlanWindow::Reset();
    mDataHome.reset();
  }

  ABImportWindow& NewWindow() {
    mWindow = new ABImportWindow();
    mWindow->show();
    mWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(mWindow));
    return *mWindow;
  }

  template <typename T>
  T* Child(const char* name) {
    T* child = mWindow->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no " << name;
    return child;
  }

  // Every row group that has a mapped column, in list order.
  std::vector<Group> MappedGroups() const {
    std::vector<Group> groups;
    const ABMappingListModel& model = mWindow->MappingModel();
    const ABAddressBookField* previous = nullptr;
    for (int row = 0; row < model.RowCount(); ++row) {
      const ABMappingRow& cells = model.Row(row);
      if (cells.GroupField.get() != previous) {
        previous = cells.GroupField.get();
        groups.push_back({cells.GroupField->ID(), cells.LabelKey, {}});
      }
      groups.back().columns.push_back(cells.Column);
    }
    std::erase_if(groups, [](const Group& group) {
      return std::all_of(group.columns.begin(), group.columns.end(),
                         [](int column) { return column == -1; });
    });
    return groups;
  }

  testsupport::TempDir mDir;
  std::optional<testsupport::DataHomeOverride> mDataHome;
  QPointer<ABImportWindow> mWindow;
};

std::string Describe(const std::vector<Group>& groups) {
  std::string text;
  for (const Group& group : groups) {
    text += group.field + "(" + group.label + "):";
    for (int column : group.columns) {
      text += " " + std::to_string(column);
    }
    text += "\n";
  }
  return text;
}

}  // namespace

namespace {

struct HeaderCase {
  const char* name;
  const char* file;
  std::vector<Group> expected;
};

const HeaderCase kHeaderCases[] = {
    {"google",
     "Name,Given Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
     "Phone 2 - Type,Phone 2 - Value,Address 1 - Type,Address 1 - Street,Address 1 - City\n"
     "Ada Lovelace,Ada,Lovelace,* Home,ada@example.org,Mobile,+44 20 7946 0001,Work,"
     "+44 20 7946 0002,Home,12 St James's Square,London\n"
     "Alan Turing,Alan,Turing,,alan@example.org,,,,,,,\n",
     // The first record decides no label: each record's label comes from the label column,
     // and the row's own label serves for an empty cell.
     {{"FirstName", "", {1}},
      {"LastName", "", {2}},
      {"Phone", "LabelOther", {6}},
      {"Phone", "LabelOther", {8}},
      {"Email", "LabelOther", {4}},
      {"Address", "LabelOther", {10, 11, -1, -1, -1}}}},
    {"outlook",
     "First Name,Middle Name,Last Name,Company,Job Title,Business Street,Business City,"
     "Business Postal Code,Business Phone,Business Fax,Home Phone,Mobile Phone,E-mail Address,"
     "E-mail 2 Address,Home Street,Home City\n"
     "Grace,Brewster,Hopper,Navy,Rear Admiral,1 Navy Way,Arlington,22202,+1 555 0100,"
     "+1 555 0101,+1 555 0102,+1 555 0103,grace@example.org,hopper@example.org,2 Home St,"
     "New York\n",
     {{"FirstName", "", {0}},
      {"MiddleName", "", {1}},
      {"LastName", "", {2}},
      {"JobTitle", "", {4}},
      {"Company", "", {3}},
      {"Phone", "LabelWork", {8}},
      {"Phone", "LabelWorkFax", {9}},
      {"Phone", "LabelHome", {10}},
      {"Phone", "LabelMobile", {11}},
      // Outlook's e-mail columns say nothing of the address's kind.
      {"Email", "LabelOther", {12}},
      {"Email", "LabelOther", {13}},
      {"Address", "LabelWork", {5, 6, -1, 7, -1}},
      {"Address", "LabelHome", {14, 15, -1, -1, -1}}}},
};

TEST_F(SmartImportWindowTest, mapByColumnNamesFillsTheRowsFromTheHeaderAndSkipsIt) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.name);
    ABImportWindow& window = NewWindow();
    auto* button = Child<QPushButton>("MapByNamesButton");
    QAction* item = ABMenuBar::Instance().Item(QStringLiteral("FileMapByColumnNames"));
    ASSERT_NE(item, nullptr);
    ABMenuBar::Instance().UpdateEnabling();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(item->isEnabled());

    ASSERT_TRUE(window.LoadImportFile(mDir.Write(std::string(c.name) + ".csv", c.file),
                                      TextEncoding::System));
    // The load's sheet has come and gone; the menu follows the window again once it is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ABMenuBar::Instance().UpdateEnabling();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(item->isEnabled());
    // A row mapped by hand before is replaced, not kept.
    window.MapField(0, 0);
    window.Modified(false);

    QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<Group> groups = MappedGroups();
    EXPECT_EQ(Describe(groups), Describe(c.expected));
    EXPECT_TRUE(window.Modified());
    EXPECT_EQ(window.RangeStart(), 1);
    EXPECT_EQ(window.RangeEnd(), -1);
    EXPECT_EQ(Child<QComboBox>("RangePopup")->currentText(),
              guitest::Text("ImportAllRecordsButFirstChoice"));
    EXPECT_TRUE(Child<QPushButton>("ImportButton")->isEnabled());

    // The menu command does the same, and what it proposed is what the map keeps.
    window.Modified(false);
    item->trigger();
    EXPECT_EQ(Describe(MappedGroups()), Describe(c.expected));
    EXPECT_TRUE(window.Modified());
    window.ApplyChanges();
    EXPECT_EQ(window.Map().RangeStart, 1);
    EXPECT_GT(window.Map().LinkCount(), 0u);
    delete mWindow.data();
  }
}

}  // namespace

namespace {

TEST_F(SmartImportWindowTest, aWindowsLatin1FileGetsANoticeWhoseButtonReloadsItSo) {
  ABImportWindow& window = NewWindow();
  auto* bar = Child<QWidget>("NoticeBar");
  EXPECT_TRUE(bar->isHidden());
  // "Frédérique" and "Zoë" in Windows Latin 1, with its curly apostrophe (0x92), which ISO Latin 1
  // does not have.
  const std::filesystem::path file = mDir.Write("people.csv",
                                                "First,Last,Note\r\nFr\xE9"
                                                "d\xE9rique,van Dijk,Rock \x92n roll\r\n"
                                                "Zo\xEB,Brand,\r\n");
  ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::System));
  ASSERT_FALSE(bar->isHidden());
  EXPECT_TRUE(Child<QLabel>("NoticeText")->text().contains(QStringLiteral("Windows Latin 1")));
  auto* reload = Child<QPushButton>("NoticeButton");
  EXPECT_EQ(reload->text(), QStringLiteral("Reload as Windows Latin 1"));
  // The bar lies over the headings only: the lists keep their place.
  EXPECT_LE(bar->geometry().bottom(), Child<QWidget>("MappingList")->geometry().top() + 1);

  QTest::mouseClick(reload, Qt::LeftButton);
  ASSERT_NE(window.ImportFile(), nullptr);
  EXPECT_EQ(window.ImportFile()->Encoding(), TextEncoding::WindowsLatin1);
  EXPECT_EQ(window.ImportFile()->Record(1).Field(0), "Frédérique");
  EXPECT_EQ(window.ImportFile()->Record(1).Field(2), "Rock \u2019n roll");
  EXPECT_EQ(window.ImportFile()->Record(2).Field(0), "Zoë");
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(SmartImportWindowTest, aSemicolonCsvGetsANoticeWhoseButtonReloadsItWithSemicolons) {
  ABImportWindow& window = NewWindow();
  auto* bar = Child<QWidget>("NoticeBar");
  const std::filesystem::path file =
      mDir.Write("Kontakte.csv", "Vorname;Nachname;Ort\nJürgen;Müller;Köln\nAnna;Schmidt;Bonn\n");
  ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::System));
  EXPECT_EQ(window.ImportFile()->FieldCount(), 1u);
  ASSERT_FALSE(bar->isHidden());
  EXPECT_TRUE(Child<QLabel>("NoticeText")->text().contains(QStringLiteral("semicolons")));
  auto* reload = Child<QPushButton>("NoticeButton");
  EXPECT_EQ(reload->text(), QStringLiteral("Reload with semicolons"));

  QTest::mouseClick(reload, Qt::LeftButton);
  EXPECT_EQ(window.ImportFile()->FieldCount(), 3u);
  EXPECT_EQ(window.ImportFile()->Record(1).Field(1), "Müller");
  EXPECT_EQ(window.ImportFile()->Record(2).Field(2), "Bonn");
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(SmartImportWindowTest, excelsSeparatorLineIsNoRecordAndNeedsNoNotice) {
  ABImportWindow& window = NewWindow();
  ASSERT_TRUE(window.LoadImportFile(testsupport::Fixture("cli/data/excel-semicolons.csv"),
                                    TextEncoding::System));
  EXPECT_EQ(window.ImportFile()->RecordCount(), 3u);
  EXPECT_EQ(window.ImportFile()->FieldCount(), 9u);
  EXPECT_EQ(window.ImportFile()->Record(0).Field(0), "First Name");
  EXPECT_TRUE(Child<QWidget>("NoticeBar")->isHidden());
}

TEST_F(SmartImportWindowTest, aTabFileQuotedAsCsvIsToldWithNothingToReload) {
  ABImportWindow& window = NewWindow();
  auto* bar = Child<QWidget>("NoticeBar");
  ASSERT_TRUE(window.LoadImportFile(testsupport::Fixture("cli/data/outlook-unicode-text.txt"),
                                    TextEncoding::System));
  EXPECT_EQ(window.ImportFile()->RecordCount(), 4u);
  EXPECT_EQ(window.ImportFile()->Record(1).Field(5), "Herengracht 5\nTweede verdieping");
  ASSERT_FALSE(bar->isHidden());
  EXPECT_EQ(Child<QLabel>("NoticeText")->text(),
            QStringLiteral("Tab-delimited, with fields in quotes as in CSV: read with the CSV "
                           "rules."));
  EXPECT_TRUE(Child<QPushButton>("NoticeButton")->isHidden());
  {
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage("nl");
    EXPECT_TRUE(Child<QLabel>("NoticeText")->text().startsWith(QStringLiteral("Tabgescheiden")));
  }
  // The next notice has its button again.
  ASSERT_TRUE(window.LoadImportFile(mDir.Write("tabs.csv", "First\tLast\nAda\tLovelace\n"),
                                    TextEncoding::System));
  EXPECT_FALSE(Child<QPushButton>("NoticeButton")->isHidden());
}

TEST_F(SmartImportWindowTest, aCleanFileShowsNoNoticeAndTheCloseButtonHidesOne) {
  ABImportWindow& window = NewWindow();
  auto* bar = Child<QWidget>("NoticeBar");
  ASSERT_TRUE(window.LoadImportFile(mDir.Write("clean.csv", "First,Last\nAda,Lovelace\n"),
                                    TextEncoding::System));
  EXPECT_TRUE(bar->isHidden());

  ASSERT_TRUE(window.LoadImportFile(mDir.Write("tabs.csv", "First\tLast\nAda\tLovelace\n"),
                                    TextEncoding::System));
  ASSERT_FALSE(bar->isHidden());
  EXPECT_TRUE(Child<QLabel>("NoticeText")->text().contains(QStringLiteral("tabs")));
  {
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage("fr");
    EXPECT_EQ(Child<QPushButton>("NoticeButton")->text(),
              QStringLiteral("Recharger avec des tabulations"));
  }
  QTest::mouseClick(Child<QToolButton>("NoticeCloseButton"), Qt::LeftButton);
  EXPECT_TRUE(bar->isHidden());
  // Still the file as it was loaded.
  EXPECT_EQ(window.ImportFile()->FieldCount(), 1u);
}

}  // namespace

namespace {

// The success dialog's explanation after importing a file of first names and birthdays.
QString SuccessExplanation(ABImportWindow& window, const std::filesystem::path& file) {
  EXPECT_TRUE(window.LoadImportFile(file, TextEncoding::System));
  window.MapByColumnNames();
  ABDialogs::TakeAsked();
  ABDialogs::SetNextAnswer(1);
  ABImportPlanWindow::SetNextAnswer(true);
  window.ImportRecords();
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  EXPECT_EQ(asked.size(), 1u);
  if (asked.empty()) {
    return {};
  }
  EXPECT_EQ(asked.front().message, guitest::Text("ImportSuccessMessage"));
  return asked.front().informative;
}

TEST_F(SmartImportWindowTest, dateColumnsThatReadEitherWayAreAskedAboutBeforeTheImport) {
  ABImportWindow& window = NewWindow();
  const QString chosen = SuccessExplanation(
      window, mDir.Write("guessed.csv", "First Name,Birthday\nAda,02/03/1985\nAlan,04/05/1990\n"));
  const std::vector<ABImportPlanWindow::Shown> asked = ABImportPlanWindow::TakeShown();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].dateQuestion,
            guitest::Text("ImportPlanDateOrderOne").replace(QStringLiteral("~1"), "2"));
  // The language's order comes first: English reads month first.
  EXPECT_EQ(asked[0].dateOrder, guitest::Text("ImportPlanMonthFirstChoice"));
  const LumoLanguage& language = *App().Language();
  const QString dayFirst =
      QString::fromStdString(language.Text("ImportDateOrderGuessedDayFirst", {"2"}));
  const QString monthFirst =
      QString::fromStdString(language.Text("ImportDateOrderGuessedMonthFirst", {"2"}));
  EXPECT_TRUE(chosen.startsWith(guitest::Text("ImportSuccessExplanation"))) << chosen.toStdString();
  // Chosen, the order is no guess: the result does not report one.
  EXPECT_FALSE(chosen.contains(dayFirst) || chosen.contains(monthFirst)) << chosen.toStdString();

  // A day above 12 settles the column: nothing to ask or say.
  const QString settled = SuccessExplanation(
      window, mDir.Write("settled.csv", "First Name,Birthday\nAda,02/03/1985\nAlan,24/05/1990\n"));
  const std::vector<ABImportPlanWindow::Shown> notAsked = ABImportPlanWindow::TakeShown();
  ASSERT_EQ(notAsked.size(), 1u);
  EXPECT_TRUE(notAsked[0].dateQuestion.isEmpty());
  EXPECT_FALSE(settled.isEmpty());
  EXPECT_FALSE(settled.contains(dayFirst) || settled.contains(monthFirst)) << settled.toStdString();
}

}  // namespace
