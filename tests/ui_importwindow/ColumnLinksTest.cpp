// What a link may hold beyond one column and a fixed label, as the mapping rows keep it: a label
// read from a column, several values in one cell, groups from a column, a date from three
// columns and the header names of the columns.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "ImportWindowFixture.h"
#include "addressbook/ABAppleAddressBook.h"
#include "support/TestSupport.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

// Builds a link from an address-book field to a file column and records the column's header name
// as the link's import field name.
ABMapLink::Pointer Link(const char* field, int column, const char* name) {
  auto link = std::make_shared<ABMapLink>(field, column);
  link->ImportFieldName(name);
  return link;
}

// A map as a Google or Thunderbird export would have it, made by hand.
std::unique_ptr<ABMap> ExportMap() {
  // There is no Phone link here, so the tests can use the Phone row as one with no label column.
  auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
  map->AppendLink(Link("FirstName", 0, "Given Name"));
  // The email keeps both a fixed label and a label column (2). Its cells may hold several
  // addresses, split on " ::: ".
  ABMapLink::Pointer email = Link("Email", 3, "E-mail 1 - Value");
  email->Label("LabelHome");
  email->LabelColumn(2);
  email->LabelColumnName("E-mail 1 - Label");
  email->Split(" ::: ");
  map->AppendLink(email);
  ABMapLink::Pointer groups = Link("Groups", 4, "Labels");
  groups->Split(" ::: ");
  map->AppendLink(groups);
  // The birthday link has no column of its own; the columns are carried by its three parts, 5 to
  // 7.
  auto birthday = std::make_shared<ABMapLink>();
  birthday->AddressBookField("Birthday");
  birthday->AppendSubLink(Link("Year", 5, "Birth Year"));
  birthday->AppendSubLink(Link("Month", 6, "Birth Month"));
  birthday->AppendSubLink(Link("Day", 7, "Birth Day"));
  map->AppendLink(birthday);
  // The label column is set on the address link itself, not on the street part. The rows therefore
  // show it on the group's first row.
  auto address = std::make_shared<ABMapLink>();
  address->AddressBookField("Address");
  address->LabelColumn(8);
  address->LabelColumnName("Address 1 - Label");
  address->AppendSubLink(Link("Street", 9, "Address 1 - Street"));
  map->AppendLink(address);
  return map;
}

class ColumnLinksTest : public ImportWindowFixture {
 protected:
  // Reads the mapping model's row record by reference, so it reflects edits made after the call.
  const ABMappingRow& Cells(int row) const { return Window().MappingModel().Row(row); }
  QMenu& Popup() const { return Control<QMenu>("LabelPopup"); }
  // The "from column" submenu of the open label pop-up; none when it offers no columns.
  QMenu* ColumnMenu() const { return Popup().findChild<QMenu*>("LabelColumnMenu"); }
  // trigger() does not go through the menu's mouse handling, so the pop-up is closed by hand. A
  // failed ASSERT here ends only this helper, not the test that called it.
  void PickColumn(int column) {
    QMenu* menu = ColumnMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_LT(column, menu->actions().size());
    // Entries are matched by index. The submenu lists the file's columns in order, so index n is
    // column n.
    menu->actions().at(column)->trigger();
    Popup().close();
  }
  // Items are matched by their data, not by their shown text. Separators and entries with a
  // submenu, such as the "from column" one, are skipped.
  void PickLabel(const QString& text) {
    for (QAction* action : Popup().actions()) {
      if (!action->isSeparator() && action->menu() == nullptr &&
          action->data().toString() == text) {
        action->trigger();
        Popup().close();
        return;
      }
    }
    // ADD_FAILURE records the miss without ending the test.
    ADD_FAILURE() << "no item " << text.toStdString();
  }
};

TEST_F(ColumnLinksTest, RowsShowWhatTheMapHolds) {
  Open(ExportMap());
  const ABMappingRow& email = Cells(RowOf("Email"));
  EXPECT_EQ(email.Column, 3);
  EXPECT_EQ(email.ColumnName, "E-mail 1 - Value");
  EXPECT_EQ(email.Split, " ::: ");
  EXPECT_EQ(email.LabelColumn, 2);
  EXPECT_EQ(email.LabelKey, "LabelHome") << "the fallback for empty cells";
  // With no file to name it, the column's name comes from the map.
  EXPECT_EQ(Window().LabelColumnTitle(RowOf("Email")),
            Text("LabelFromColumnText").replace("~1", "E-mail 1 - Label"));
  // The map has no Phone link, so the Phone row has no label column to name.
  EXPECT_TRUE(Window().LabelColumnTitle(RowOf("Phone")).isEmpty());

  EXPECT_EQ(Cells(RowOf("Groups")).Column, 4);
  EXPECT_EQ(Cells(RowOf("Groups")).Split, " ::: ");

  // The birthday is shown in its three parts, the label on the first; the other date is plain.
  const int year = RowOf("Year");
  // Asserted first because a -1 here would make year + 1 and year + 2 point at unrelated rows.
  ASSERT_NE(year, -1);
  EXPECT_EQ(RowOf("Month"), year + 1);
  EXPECT_EQ(RowOf("Day"), year + 2);
  // The birthday gets no row of its own once it is shown in parts.
  EXPECT_EQ(RowOf("Birthday"), -1);
  EXPECT_EQ(Cells(year).FieldName, Text("FieldYear"));
  EXPECT_EQ(Cells(year + 1).FieldName, Text("FieldMonth"));
  EXPECT_EQ(Cells(year + 2).FieldName, Text("FieldDay"));
  EXPECT_EQ(Cells(year).LabelText, Text("LabelBirthday"));
  EXPECT_EQ(Cells(year + 2).Column, 7);
  // RowsOf matches by field ID. The parts rows carry Year, Month and Day, so only the plain
  // OtherDate row is counted.
  EXPECT_EQ(RowsOf("OtherDate").size(), 1U);

  // The street's label column lives on its group's first row.
  EXPECT_EQ(Cells(RowOf("Street")).LabelColumn, 8);
}

// Whether the row's label cell, as painted, has text in the blue of a label read from a column.
bool LabelCellIsBlue(QTableView& list, const QModelIndex& cell) {
  list.scrollTo(cell);
  const QImage image = list.viewport()->grab(list.visualRect(cell)).toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.blue() > colour.red() + 60 && colour.blue() > colour.green() + 30) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(ColumnLinksTest, ALabelFromAColumnIsPaintedApartFromAFixedLabel) {
  ABImportWindow& window = Open(ExportMap());
  // Column 3 is the label cell. Email reads its label from column 2 of the file, while Phone has
  // no link in the map and shows a fixed label.
  EXPECT_TRUE(LabelCellIsBlue(MappingList(), window.MappingModel().index(RowOf("Email"), 3)));
  EXPECT_FALSE(LabelCellIsBlue(MappingList(), window.MappingModel().index(RowOf("Phone"), 3)));
}

TEST_F(ColumnLinksTest, EditingAndSavingKeepsLabelColumnsSplitsNamesGroupsAndDateParts) {
  testsupport::TempDir folder;
  ABImportWindow& window = Open(ExportMap());
  window.MapField(1, RowOf("LastName"));
  {
    // The language switch is scoped by these braces, so the file is saved after English is back.
    // The year row must still be named by the current language's text.
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage("nl");
    EXPECT_EQ(Cells(RowOf("Year")).FieldName, Text("FieldYear"));
  }
  // Queues the save dialog's answer so SaveMappingAs does not block on a real dialog.
  ABDialogs::SetNextFileName(QString::fromStdString((folder.Path() / "google.map").string()));
  ASSERT_TRUE(window.SaveMappingAs());

  const std::string text = testsupport::ReadFile(folder.Path() / "google.map");
  // These check the text on disk itself, apart from whatever Load may accept.
  EXPECT_NE(text.find("LabelColumn=\"2\""), std::string::npos) << text;
  EXPECT_NE(text.find("Name=\"E-mail 1 - Value\""), std::string::npos) << text;

  // A fresh map loaded from the file proves the round trip and not the window's in-memory state.
  ABMap saved(folder.Path() / "google.map");
  ASSERT_TRUE(saved.Load()) << saved.LastError();
  const ABMapLink::Pointer email = saved.Link("Email");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->ImportField(), 3);
  EXPECT_EQ(email->ImportFieldName(), "E-mail 1 - Value");
  EXPECT_EQ(email->Label(), "LabelHome");
  EXPECT_EQ(email->LabelColumn(), 2);
  EXPECT_EQ(email->LabelColumnName(), "E-mail 1 - Label");
  EXPECT_EQ(email->Split(), " ::: ");
  const ABMapLink::Pointer groups = saved.Link("Groups");
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->Split(), " ::: ");
  EXPECT_EQ(groups->ImportFieldName(), "Labels");
  const ABMapLink::Pointer birthday = saved.Link("Birthday");
  ASSERT_NE(birthday, nullptr);
  // The count is asserted first so that the three part lookups below have parts to find.
  ASSERT_EQ(birthday->SubLinkCount(), 3U);
  EXPECT_EQ(birthday->SubLink("Year")->ImportField(), 5);
  EXPECT_EQ(birthday->SubLink("Month")->ImportFieldName(), "Birth Month");
  EXPECT_EQ(birthday->SubLink("Day")->ImportField(), 7);
  const ABMapLink::Pointer address = saved.Link("Address");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->LabelColumn(), 8);
  EXPECT_EQ(address->LabelColumnName(), "Address 1 - Label");
  EXPECT_EQ(address->SubLink("Street")->ImportFieldName(), "Address 1 - Street");
  EXPECT_EQ(saved.Link("LastName")->ImportField(), 1);
}

TEST_F(ColumnLinksTest, ALabelFromAColumnIsChosenInThePopupAndAFixedLabelClearsIt) {
  ABImportWindow& window = Open();
  // The header's fourth name is empty because of the trailing comma, while each data row has a
  // fourth value. Ann's label cell reads "* Work" and Bob's reads "Home".
  ASSERT_TRUE(LoadLines({"Name,E-mail 1 - Label,E-mail 1 - Value,", "Ann,* Work,ann@example.org,x",
                         "Bob,Home,bob@example.org,y"}));
  const int email = RowOf("Email");
  // Maps the value column (2) to the email row before its label is set.
  window.MapField(2, email);

  ClickMapping(email, 3);
  ASSERT_TRUE(Popup().isVisible());
  ASSERT_NE(ColumnMenu(), nullptr);
  QStringList columns;
  for (QAction* action : ColumnMenu()->actions()) {
    columns << action->text();
  }
  // A column without a name is offered by its number.
  EXPECT_EQ(columns, QStringList({"Name", "E-mail 1 - Label", "E-mail 1 - Value",
                                  Text("LabelColumnNumber").replace("~1", "4")}));
  window.Modified(false);
  PickColumn(1);
  EXPECT_EQ(Cells(email).LabelColumn, 1);
  EXPECT_EQ(Cells(email).LabelColumnName, "E-mail 1 - Label");
  EXPECT_EQ(window.LabelColumnTitle(email),
            Text("LabelFromColumnText").replace("~1", "E-mail 1 - Label"));
  EXPECT_TRUE(window.Modified());
  window.ApplyChanges();
  EXPECT_EQ(window.Map().Link("Email")->LabelColumn(), 1);
  // The fixed label is still LabelWork, the one the email row starts with, because picking a
  // column leaves it as it was.
  EXPECT_EQ(window.Map().Link("Email")->Label(), "LabelWork");

  // Reopened, the pop-up ticks the column in use.
  ClickMapping(email, 3);
  ASSERT_NE(ColumnMenu(), nullptr);
  EXPECT_TRUE(ColumnMenu()->actions().at(1)->isChecked());
  EXPECT_FALSE(ColumnMenu()->actions().at(0)->isChecked());
  // Picking a fixed label clears the label column back to -1.
  PickLabel(Text("LabelHome"));
  EXPECT_EQ(Cells(email).LabelColumn, -1);
  EXPECT_EQ(Cells(email).LabelKey, "LabelHome");
  EXPECT_TRUE(window.LabelColumnTitle(email).isEmpty());
  window.ApplyChanges();
  EXPECT_EQ(window.Map().Link("Email")->LabelColumn(), -1);

  // An address takes it on its group's first row, from any of its rows.
  const int street = RowOf("Street");
  // street + 2 is a later row of the address group. The label column goes to the group's first
  // row, and the clicked row keeps -1.
  ClickMapping(street + 2, 3);
  PickColumn(0);
  EXPECT_EQ(Cells(street).LabelColumn, 0);
  EXPECT_EQ(Cells(street + 2).LabelColumn, -1);
}

TEST_F(ColumnLinksTest, WithoutAFileThePopupOffersNoColumns) {
  Open();
  ClickMapping(RowOf("Phone"), 3);
  ASSERT_TRUE(Popup().isVisible());
  // With no file loaded, the pop-up has no "from column" submenu, so findChild returns null.
  EXPECT_EQ(ColumnMenu(), nullptr);
  Popup().close();
}

// name becomes the test's name suffix, lines are the CSV file, and split is the separator the
// groups link should take.
struct GroupsCase {
  const char* name;
  std::vector<std::string> lines;
  const char* split;
};

class GroupsColumn : public ColumnLinksTest, public ::testing::WithParamInterface<GroupsCase> {};

TEST_P(GroupsColumn, MappedByHandGetsTheSeparatorItsCellsUse) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines(GetParam().lines));
  const int groups = RowOf("Groups");
  ASSERT_NE(groups, -1);
  EXPECT_EQ(Cells(groups).FieldName, Text("FieldGroups"));
  // Selects file column 1 in the field list; the click on column 4 of the groups row then maps it.
  ClickField(1);
  ClickMapping(groups, 4);
  EXPECT_EQ(Cells(groups).Column, 1);
  // The separator comes from the cells. Google's " ::: " and Outlook's ";" are found in them,
  // while OneGroupEach, whose cells hold no separator, keeps ";". The space in "Chess club" is not
  // taken as one.
  EXPECT_EQ(Cells(groups).Split, GetParam().split);
  window.ApplyChanges();
  ASSERT_NE(window.Map().Link("Groups"), nullptr);
  EXPECT_EQ(window.Map().Link("Groups")->Split(), GetParam().split);
}

// The lambda gives each instance its case name, so a failure reads as, for example,
// Exports/GroupsColumn.MappedByHand.../Google.
INSTANTIATE_TEST_SUITE_P(
    Exports, GroupsColumn,
    ::testing::Values(
        GroupsCase{"Google",
                   {"Name,Labels", "Ann,Friends", "Bob,* myContacts ::: Family ::: Work"},
                   " ::: "},
        GroupsCase{"Outlook", {"Name,Categories", "Ann,Friends;Family", "Bob,Work"}, ";"},
        GroupsCase{"OneGroupEach", {"Name,Group", "Ann,Friends", "Bob,Chess club"}, ";"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnLinksTest, ADateInPartsAddsAPlainDateAndAPlainDateStaysOneRow) {
  auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
  // The other date has a year at column 1 and a day at column 3 but no month part. The birthday
  // beside it is plain, at column 4.
  auto date = std::make_shared<ABMapLink>();
  date->AddressBookField("OtherDate");
  date->Label("LabelAniversary");
  date->AppendSubLink(std::make_shared<ABMapLink>("Year", 1));
  date->AppendSubLink(std::make_shared<ABMapLink>("Day", 3));
  map->AppendLink(date);
  map->AppendLink(std::make_shared<ABMapLink>("Birthday", 4));
  ABImportWindow& window = Open(std::move(map));

  const int year = RowOf("Year");
  ASSERT_NE(year, -1);
  EXPECT_EQ(Cells(year).LabelText, Text("LabelAniversary"));
  // The month row exists even though there is no month part behind it.
  EXPECT_EQ(Cells(year + 1).Column, -1) << "the month was not mapped";
  EXPECT_EQ(Cells(year + 2).Column, 3);
  // The birthday has a column and no parts, so it stays a single row.
  EXPECT_EQ(Cells(RowOf("Birthday")).Column, 4);

  // Clicking column 1 of the year row adds another date, which appears as one plain row right
  // after the three parts.
  ClickMapping(year, 1);
  EXPECT_EQ(RowsOf("OtherDate").size(), 1U) << "the added date is a plain one";
  EXPECT_EQ(RowOf("OtherDate"), year + 3);
  EXPECT_EQ(Cells(year).Count, 2);

  // Maps file column 2 to the month row, filling the missing part.
  window.MapField(2, year + 1);
  window.ApplyChanges();
  // Only one OtherDate link comes back, with three parts. The plain date added above had no column
  // and yields no link.
  const std::vector<ABMapLink::Pointer> dates = window.Map().Links("OtherDate");
  ASSERT_EQ(dates.size(), 1U);
  ASSERT_EQ(dates[0]->SubLinkCount(), 3U);
  EXPECT_EQ(dates[0]->SubLink("Month")->ImportField(), 2);
  EXPECT_EQ(dates[0]->Label(), "LabelAniversary");
  // The plain birthday is still saved without parts.
  EXPECT_EQ(window.Map().Link("Birthday")->SubLinkCount(), 0U);
}

}  // namespace
