// The whole job as a user does it: a new window, a Windows Latin 1 file loaded through the real
// load thread and sheet, columns mapped by clicks and by arrow keys, more phone row groups with
// other labels, an address group, a range and a group; the import into a store that khard and
// python3-vobject read back; the mapping saved and opened again in a new window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "base/Subprocess.h"
#include "import/ABImportFile.h"
#include "mapping/ABAddressBookField.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using EndToEndTest = DocumentTest;
using testsupport::ExpectContains;

// The fixture's columns.
enum Column {
  First,
  Last,
  Company,
  WorkPhone,
  Mobile,
  SummerPhone,
  Street,
  City,
  Zip,
  Country,
  Note
};

// What python3-vobject reads from the store, one JSON object per card, sorted by name.
const char* const kExpectedCards[] = {
    R"({"adr": [["Rue Mouffetard 5", "Paris", "", "75005", "France", "HOME"]], "bday": "", )"
    R"("categories": ["Peers"], "email": [], "fn": "François Lefèvre", )"
    R"("n": ["Lefèvre", "François"], "note": "Croissants, 2 € each", )"
    R"("org": ["Boulangerie Lefèvre"], "showas": "", "tel": [["+33 1 55 55 01 02", "WORK"]]})",
    R"({"adr": [["Prinsengracht 263", "Amsterdam", "", "1016 GV", "Nederland", "HOME"]], )"
    R"("bday": "", "categories": ["Peers"], "email": [], "fn": "Frédérique van Dijk", )"
    R"("n": ["van Dijk", "Frédérique"], "note": "Likes tulips", "org": [], "showas": "", )"
    R"("tel": [["+31 20 555 0101", "WORK"], ["+31 6 5550 1234", "CELL"], )"
    R"(["+33 4 55 55 12 12", "Summer house"]]})",
    R"({"adr": [["Kurfürstendamm 21", "Berlin", "", "10719", "Deutschland", "HOME"]], )"
    R"("bday": "", "categories": ["Peers"], "email": [], "fn": "Zoë Müller", )"
    R"("n": ["Müller", "Zoë"], "note": "Œuvre complète; „Grüße“", "org": ["Café Zoë"], )"
    R"("showas": "", "tel": [["+49 30 5550 100", "WORK"], ["+49 151 5550 2000", "CELL"]]})",
};

QRect Cell(QTableView& list, int row, int column) {
  const QModelIndex index = list.model()->index(row, column);
  list.scrollTo(index);
  return list.visualRect(index);
}

void ClickCell(QTableView& list, int row, int column) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Cell(list, row, column).center());
}

// Clicks a row's label cell and picks the item of that text in the pop-up.
void ChooseLabel(ABImportWindow& window, int row, const QString& text) {
  auto* mappingList = Child<QTableView>(window, "MappingList");
  ClickCell(*mappingList, row, 3);
  auto* popup = Child<QMenu>(window, "LabelPopup");
  ASSERT_TRUE(popup->isVisible());
  QAction* item = nullptr;
  for (QAction* action : popup->actions()) {
    if (action->data().toString() == text) {
      item = action;
    }
  }
  ASSERT_NE(item, nullptr) << text.toStdString();
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
  EXPECT_FALSE(popup->isVisible());
}

// Selects a column on the left and a row on the right, then presses the right arrow.
void MapByKeys(ABImportWindow& window, int column, int row) {
  auto* fieldList = Child<QListView>(window, "FieldList");
  auto* mappingList = Child<QTableView>(window, "MappingList");
  fieldList->setCurrentIndex(window.FieldModel().index(column, 0));
  mappingList->setFocus();
  mappingList->selectRow(row);
  QTest::keyClick(mappingList, Qt::Key_Right);
}

TEST_F(EndToEndTest, aUserMapsImportsSavesAndReopensAMapping) {
  ABImportWindow& window = NewWindow();
  auto* mappingList = Child<QTableView>(window, "MappingList");
  const ABMappingListModel& rows = window.MappingModel();

  // The file, in Windows Latin 1, through the encoding menu, the load thread and its sheet.
  ABDialogs::SetNextFileName(
      QString::fromStdString(testsupport::Fixture("ui_document/data/people-cp1252.csv").string()));
  ASSERT_TRUE(ABMenuBar::Instance().Dispatch("FileChooseImportFileCp1252"));
  ASSERT_NE(window.ImportFile(), nullptr);
  ASSERT_EQ(window.FieldModel().rowCount(), 11);
  EXPECT_EQ(window.ImportFile()->Record(1).Field(First), "Frédérique");

  // Names and company by clicks.
  MapByClicks(window, First, RowOf(window, "FirstName"));
  MapByClicks(window, Last, RowOf(window, "LastName"));
  MapByClicks(window, Company, RowOf(window, "Company"));
  // A wrong column by keys, taken away again with the left arrow, then the right one.
  MapByKeys(window, Street, RowOf(window, "Note"));
  EXPECT_EQ(rows.Row(RowOf(window, "Note")).Column, Street);
  QTest::keyClick(mappingList, Qt::Key_Left);
  EXPECT_EQ(rows.Row(RowOf(window, "Note")).Column, -1);
  MapByKeys(window, Note, RowOf(window, "Note"));

  // Three phones: the first with its first label, a second one (plus by click) relabelled
  // Mobile, a third (plus by key) with a label of the user's own.
  MapByClicks(window, WorkPhone, RowOf(window, "Phone"));
  EXPECT_EQ(rows.Row(RowOf(window, "Phone")).LabelKey, "LabelWork");
  ClickCell(*mappingList, RowOf(window, "Phone"), 1);
  ASSERT_EQ(rows.Row(RowOf(window, "Phone")).Count, 2);
  ChooseLabel(window, RowOf(window, "Phone", 1), guitest::Text("LabelMobile"));
  MapByClicks(window, Mobile, RowOf(window, "Phone", 1));
  mappingList->selectRow(RowOf(window, "Phone", 1));
  QTest::keyClick(mappingList, Qt::Key_Plus);
  ASSERT_EQ(rows.Row(RowOf(window, "Phone")).Count, 3);
  const int summer = RowOf(window, "Phone", 2);
  WhenModal("CustomLabelWindow", [](QWidget& sheet) {
    QTest::keyClicks(sheet.findChild<QLineEdit*>("LabelField"), "Summer house");
    QTest::mouseClick(sheet.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  });
  ChooseLabel(window, summer, guitest::Text("LabelCustom"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return rows.Row(summer).LabelText == QString("Summer house");
  })) << rows.Row(summer).LabelText.toStdString();
  MapByClicks(window, SummerPhone, summer);

  // The address group by keys; its label chosen on its city row belongs to the group.
  // Its five rows: street, city, state, postal code, country.
  const int address = RowOf(window, "Address");
  const int addressColumns[] = {Street, City, -1, Zip, Country};
  for (int part = 0; part < 5; ++part) {
    if (addressColumns[part] != -1) {
      MapByKeys(window, addressColumns[part], address + part);
    }
  }
  ChooseLabel(window, address + 1, guitest::Text("LabelHome"));
  EXPECT_EQ(rows.Row(address).LabelKey, "LabelHome");

  // All records but the first (the header), into the group Peers.
  auto* range = Child<QComboBox>(window, "RangePopup");
  range->setCurrentIndex(1);
  emit range->activated(1);
  auto* group = Child<QLineEdit>(window, "GroupField");
  ASSERT_TRUE(Child<QCheckBox>(window, "ImportIntoGroupBox")->isChecked());
  group->selectAll();
  QTest::keyClicks(group, "Peers");

  ABDialogs::SetNextAnswer(1);
  ABImportPlanWindow::SetNextAnswer(true);
  QTest::mouseClick(Child<QPushButton>(window, "ImportButton"), Qt::LeftButton);
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"));

  // The peers read the cards.
  const std::optional<std::string> vobject = Subprocess::Capture(
      {"/usr/bin/python3", testsupport::CardReader().string(), "--summary", mStore.string()});
  ASSERT_TRUE(vobject.has_value()) << "python3-vobject could not read the folder";
  EXPECT_EQ(testsupport::Lines(*vobject),
            std::vector<std::string>(std::begin(kExpectedCards), std::end(kExpectedCards)));
  const std::string config = testsupport::KhardConfig(mDir, mStore);
  const std::vector<std::pair<std::string, std::string>> home = {{"HOME", mDir.Path().string()}};
  const std::optional<std::string> frederique =
      Subprocess::Capture({"khard", "-c", config, "show", "Frédérique"}, home);
  ASSERT_TRUE(frederique.has_value()) << "khard could not show the card";
  ExpectContains(*frederique,
                 {"Frédérique van Dijk", "WORK: +31 20 555 0101", "CELL: +31 6 5550 1234",
                  "Summer house: +33 4 55 55 12 12", "Prinsengracht 263", "1016 GV Amsterdam",
                  "Likes tulips", "Categories: Peers"});

  // Saved, then opened in a new window: rows, labels, range and group as they were.
  const std::filesystem::path mapFile = mDir.Path() / "Peers.map";
  ABDialogs::SetNextFileName(QString::fromStdString(mapFile.string()));
  // The offscreen platform has no window manager to give the window back its focus after the
  // sheet.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(ABMenuBar::Instance().Dispatch("FileSaveMapping"));
  EXPECT_EQ(window.windowTitle(), "Peers.map[*]");

  ABImportWindow& again = OpenWindow(mapFile);
  const ABMappingListModel& reopened = again.MappingModel();
  struct Expected {
    const char* field;
    int occurrence;
    int column;
    std::string labelKey;
    QString labelText;
  };
  const Expected expected[] = {
      {"FirstName", 0, First, "", ""},
      {"LastName", 0, Last, "", ""},
      {"Company", 0, Company, "", ""},
      {"Note", 0, Note, "", ""},
      {"Phone", 0, WorkPhone, "LabelWork", guitest::Text("LabelWork")},
      {"Phone", 1, Mobile, "LabelMobile", guitest::Text("LabelMobile")},
      {"Phone", 2, SummerPhone, "", "Summer house"},
      {"Address", 0, Street, "LabelHome", guitest::Text("LabelHome")},
  };
  for (const Expected& e : expected) {
    const int row = RowOf(again, e.field, e.occurrence);
    ASSERT_GE(row, 0) << e.field << " " << e.occurrence;
    EXPECT_EQ(reopened.Row(row).Column, e.column) << e.field << " " << e.occurrence;
    EXPECT_EQ(reopened.Row(row).LabelKey, e.labelKey) << e.field << " " << e.occurrence;
    EXPECT_EQ(reopened.Row(row).LabelText, e.labelText) << e.field << " " << e.occurrence;
  }
  EXPECT_EQ(reopened.Row(RowOf(again, "Phone")).Count, 3);
  EXPECT_EQ(RowOf(again, "Phone", 3), -1);
  const int reopenedAddress = RowOf(again, "Address");
  for (int part = 0; part < 5; ++part) {
    EXPECT_EQ(reopened.Row(reopenedAddress + part).Column, addressColumns[part]) << part;
  }
  EXPECT_EQ(Child<QComboBox>(again, "RangePopup")->currentIndex(), 1);
  EXPECT_EQ(again.RangeStart(), 1);
  EXPECT_EQ(again.RangeEnd(), -1);
  EXPECT_TRUE(Child<QCheckBox>(again, "ImportIntoGroupBox")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(again, "GroupField")->text(), "Peers");
  EXPECT_EQ(again.windowTitle(), "Peers.map[*]");
  EXPECT_FALSE(again.Modified());
}

}  // namespace
}  // namespace documenttest
