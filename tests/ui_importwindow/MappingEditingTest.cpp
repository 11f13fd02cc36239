/*
 * Drives the import window's two lists through clicks, keys and direct method calls, then checks
 * the carried column, the row mappings, the modified flag and the Import button. A column picked
 * in the field list is carried by the floater until a click on a row's column cell maps it; any
 * other click on a mapping row drops it. Arrow, plus, minus, escape and return keys are checked
 * the same way, as are adding and removing row groups. ApplyChanges turns mapped rows into the
 * map's links, and those links are checked again after a save and reload.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ImportWindowFixture.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

// A window on a file with five columns, so that the field list has rows to click.
class MappingEditingTest : public ImportWindowFixture {
 protected:
  // Opens a window and loads two five-column records, so the field list has rows 0 to 4 to click;
  // the row count check guards every later ClickField index.
  ABImportWindow& OpenWithFile() {
    ABImportWindow& window = Open();
    EXPECT_TRUE(LoadLines(
        {"Ann,Lee,555-1234,ann@example.org,Leiden", "Bob,Ray,555-9876,bob@example.org,Delft"}));
    EXPECT_EQ(window.FieldModel().rowCount(), 5);
    return window;
  }
  // Column mapped to a mapping-list row, or -1 when the row is unmapped, as the checks below use
  // it.
  int ColumnAt(int row) const { return Window().MappingModel().Row(row).Column; }
};

TEST_F(MappingEditingTest, ClickingAColumnCarriesItAndClickingARowsColumnCellMapsIt) {
  ABImportWindow& window = OpenWithFile();
  ClickField(2);
  EXPECT_EQ(window.MovedField(), 2);
  EXPECT_TRUE(Floater().isVisible());
  // The floater is 19 pixels narrower than the field list and 20 high.
  EXPECT_EQ(Floater().size(), QSize(FieldList().width() - 19, 20));
  EXPECT_FALSE(window.Modified()) << "carrying alone changes nothing";

  const int first = RowOf("FirstName");
  // Cell 4 of a mapping row is its column cell; cells 0 to 3 are minus, plus, field name and
  // label, as the drop cases below name them.
  ClickMapping(first, 4);
  EXPECT_EQ(ColumnAt(first), 2);
  EXPECT_EQ(window.MovedField(), -1);
  EXPECT_FALSE(Floater().isVisible());
  EXPECT_TRUE(window.Modified());
  // One mapped row is enough to enable Import.
  EXPECT_TRUE(Control<QPushButton>("ImportButton").isEnabled());

  // The same column may go to more rows.
  ClickField(2);
  // Carrying the same column again and mapping a second row leaves the first mapping in place.
  ClickMapping(RowOf("Nickname"), 4);
  EXPECT_EQ(ColumnAt(first), 2);
  EXPECT_EQ(ColumnAt(RowOf("Nickname")), 2);
}

// A mapping-list cell other than the column cell: its name becomes the test's suffix, and column
// is the cell clicked.
struct DropCase {
  const char* name;
  int column;
};

class CarriedColumnDrop : public MappingEditingTest,
                          public ::testing::WithParamInterface<DropCase> {};

// Phone's plus cell would add a row group if nothing were carried; with a column carried the click
// only drops it, which the final row count checks.
TEST_P(CarriedColumnDrop, AClickOutsideTheColumnCellDropsWithoutMapping) {
  ABImportWindow& window = OpenWithFile();
  const int phone = RowOf("Phone");
  ClickField(1);
  ClickMapping(phone, GetParam().column);
  EXPECT_EQ(window.MovedField(), -1);
  EXPECT_FALSE(Floater().isVisible());
  EXPECT_EQ(ColumnAt(phone), -1);
  EXPECT_FALSE(window.Modified());
  EXPECT_EQ(RowsOf("Phone").size(), 1U) << "the plus button did not act";
}

INSTANTIATE_TEST_SUITE_P(Cells, CarriedColumnDrop,
                         ::testing::Values(DropCase{"Minus", 0}, DropCase{"Plus", 1},
                                           DropCase{"FieldName", 2}, DropCase{"Label", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingEditingTest, LiftingAMappedColumnCarriesItAndEmptiesTheRow) {
  ABImportWindow& window = OpenWithFile();
  const int last = RowOf("LastName");
  ClickField(1);
  ClickMapping(last, 4);
  // Clears the modified flag so that the lift alone is seen to set it.
  window.Modified(false);

  // Clicking a mapped column cell with nothing carried picks its column up and unmaps the row;
  // with no row left mapped, Import turns off.
  ClickMapping(last, 4);
  EXPECT_EQ(window.MovedField(), 1);
  EXPECT_EQ(ColumnAt(last), -1);
  EXPECT_TRUE(window.Modified());
  EXPECT_FALSE(Control<QPushButton>("ImportButton").isEnabled());

  // Put down elsewhere: moved.
  ClickMapping(RowOf("Company"), 4);
  EXPECT_EQ(ColumnAt(RowOf("Company")), 1);
  EXPECT_EQ(ColumnAt(last), -1);

  // Lifted and dropped on a field name: unmapped, nothing carried.
  ClickMapping(RowOf("Company"), 4);
  // Dropping on the field-name cell (2) after lifting leaves the row unmapped, so the mapping is
  // gone.
  ClickMapping(RowOf("Company"), 2);
  EXPECT_EQ(ColumnAt(RowOf("Company")), -1);
  EXPECT_EQ(window.MovedField(), -1);
}

TEST_F(MappingEditingTest, ClickingAnotherColumnWhileCarryingSwapsTheCarriedColumn) {
  ABImportWindow& window = OpenWithFile();
  ClickField(0);
  // A second field click replaces the carried column instead of dropping it.
  ClickField(3);
  EXPECT_EQ(window.MovedField(), 3);
  EXPECT_TRUE(Floater().isVisible());
  ClickMapping(RowOf("Email"), 4);
  EXPECT_EQ(ColumnAt(RowOf("Email")), 3);
}

TEST_F(MappingEditingTest, ClickingAnEmptyColumnCellWithNothingCarriedDoesNothing) {
  ABImportWindow& window = OpenWithFile();
  // With nothing carried and the row unmapped there is nothing to lift, so the flag stays clear.
  ClickMapping(RowOf("Note"), 4);
  EXPECT_EQ(window.MovedField(), -1);
  EXPECT_FALSE(window.Modified());
}

TEST_F(MappingEditingTest, EscapeDropsTheCarriedColumnAndOtherwiseDoesNothing) {
  ABImportWindow& window = OpenWithFile();
  // Escape with nothing carried is a no-op.
  QTest::keyClick(&FieldList(), Qt::Key_Escape);
  EXPECT_EQ(window.MovedField(), -1);
  ClickField(4);
  ASSERT_EQ(window.MovedField(), 4);
  QTest::keyClick(&FieldList(), Qt::Key_Escape);
  EXPECT_EQ(window.MovedField(), -1);
  EXPECT_FALSE(Floater().isVisible());
  EXPECT_FALSE(window.Modified());
  // KeyDown returns false for Escape, so the window does not consume the event.
  EXPECT_FALSE(window.KeyDown(Qt::Key_Escape)) << "the key is left to the platform";
}

TEST_F(MappingEditingTest, FloaterFollowsThePointerCentred) {
  ABImportWindow& window = OpenWithFile();
  ClickField(0);
  const QPoint point(300, 200);
  // The floater is centred on the point: for a floater 141 wide, 300 - 70.5 = 229.5, which the
  // cast truncates to 229.
  window.MouseMove(point.x(), point.y());
  const QWidget& floater = Floater();
  // Halves in floating point, then whole pixels.
  EXPECT_EQ(floater.pos(), QPoint(static_cast<int>(300 - floater.width() / 2.0),
                                  static_cast<int>(200 - floater.height() / 2.0)));
  // With nothing carried the floater stays where it is.
  window.DropField();
  // DropField ends the carry; after it, MouseMove must not move the floater.
  const QPoint before = floater.pos();
  window.MouseMove(10, 10);
  EXPECT_EQ(floater.pos(), before);
}

// A pointer target after the pick-up, and whether the floater should still be visible there.
struct HoverCase {
  const char* name;
  // Where the pointer goes after picking the column up in the field list.
  QPoint to;
  bool shown;
};

class FloaterHover : public MappingEditingTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(FloaterHover, LeavingTheFieldListHidesTheTileExceptTowardsTheMappingList) {
  const HoverCase& c = GetParam();
  ABImportWindow& window = OpenWithFile();
  // Sixty pixels right and ten down from the field list's corner, inside the list, so the pick-up
  // happens with the pointer over it.
  const QPoint inside = FieldList().geometry().topLeft() + QPoint(60, 10);
  MoveTo(inside);
  ClickField(0);
  ASSERT_TRUE(Floater().isVisible());
  MoveTo(c.to);
  EXPECT_EQ(Floater().isVisible(), c.shown);
  EXPECT_EQ(window.MovedField(), 0) << "hiding is not dropping";
}

// The field list spans x 20..179 and y 64..420; the mapping list x 188..579.
INSTANTIATE_TEST_SUITE_P(Exits, FloaterHover,
                         ::testing::Values(HoverCase{"Left", {10, 200}, false},
                                           HoverCase{"Above", {100, 50}, false},
                                           HoverCase{"Below", {100, 425}, false},
                                           HoverCase{"RightIntoTheGap", {184, 200}, true},
                                           HoverCase{"IntoTheMappingList", {300, 200}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once hidden above the field list, the floater returns when the pointer enters the mapping list
// and hides again below it at y 440.
TEST_F(MappingEditingTest, MappingListShowsTheTileOnEnterAndHidesItOnExit) {
  OpenWithFile();
  MoveTo(FieldList().geometry().topLeft() + QPoint(60, 10));
  ClickField(0);
  MoveTo({100, 50});
  ASSERT_FALSE(Floater().isVisible());
  MoveTo({300, 200});
  EXPECT_TRUE(Floater().isVisible());
  MoveTo({300, 440});
  EXPECT_FALSE(Floater().isVisible());
  MoveTo({400, 300});
  EXPECT_TRUE(Floater().isVisible());
}

TEST_F(MappingEditingTest, RightArrowMapsTheSelectedColumnOntoTheSelectedRowAndLeftArrowClearsIt) {
  ABImportWindow& window = OpenWithFile();
  const int email = RowOf("Email");
  SelectField(3);
  SelectMapping(email);
  // Right maps the selected field-list column onto the selected mapping row, from either list.
  QTest::keyClick(&MappingList(), Qt::Key_Right);
  EXPECT_EQ(ColumnAt(email), 3);
  EXPECT_TRUE(window.Modified());
  // From the field list the same key works.
  SelectField(0);
  QTest::keyClick(&FieldList(), Qt::Key_Right);
  EXPECT_EQ(ColumnAt(email), 0);
  // Left clears the selected row's mapping; with no mapped row left, Import is disabled again.
  QTest::keyClick(&MappingList(), Qt::Key_Left);
  EXPECT_EQ(ColumnAt(email), -1);
  EXPECT_FALSE(Control<QPushButton>("ImportButton").isEnabled());
}

TEST_F(MappingEditingTest, ArrowKeysWithoutSelectionDoNothingButAreConsumed) {
  ABImportWindow& window = OpenWithFile();
  // DoListKeyDown reports Right and Left as handled with no selection, or with only a field
  // selected, yet maps nothing.
  EXPECT_TRUE(window.DoListKeyDown(Qt::Key_Right));
  EXPECT_TRUE(window.DoListKeyDown(Qt::Key_Left));
  SelectField(1);
  EXPECT_TRUE(window.DoListKeyDown(Qt::Key_Right));
  EXPECT_FALSE(window.Modified());
  // Down is not taken, so the list's own selection movement runs, as the next test shows.
  EXPECT_FALSE(window.DoListKeyDown(Qt::Key_Down));
}

TEST_F(MappingEditingTest, ArrowKeysMoveTheSelectionInBothLists) {
  ABImportWindow& window = OpenWithFile();
  SelectField(0);
  QTest::keyClick(&FieldList(), Qt::Key_Down);
  EXPECT_EQ(FieldList().currentIndex().row(), 1);
  SelectMapping(RowOf("FirstName"));
  QTest::keyClick(&MappingList(), Qt::Key_Down);
  EXPECT_EQ(MappingList().currentIndex().row(), RowOf("MiddleName"));
  // Right then maps the field list's current row, 1 after the earlier Down, onto MiddleName.
  QTest::keyClick(&MappingList(), Qt::Key_Right);
  EXPECT_EQ(ColumnAt(RowOf("MiddleName")), 1);
  EXPECT_TRUE(window.Modified());
}

TEST_F(MappingEditingTest, PlusAddsAPhoneRowGroupBelowAndMinusRemovesIt) {
  // No file is loaded here; the mapping rows exist without one.
  ABImportWindow& window = Open();
  const int phone = RowOf("Phone");
  // Phone's plus cell inserts a second Phone row right below it: multiple, unmapped, labelled
  // work, and both rows count 2.
  ClickMapping(phone, 1);
  ASSERT_EQ(RowsOf("Phone").size(), 2U);
  EXPECT_EQ(RowOf("Phone", 1), phone + 1);
  const ABMappingListModel& model = window.MappingModel();
  EXPECT_EQ(model.Row(phone).Count, 2);
  EXPECT_EQ(model.Row(phone + 1).Count, 2);
  EXPECT_TRUE(model.Row(phone + 1).Multiple);
  EXPECT_EQ(model.Row(phone + 1).Column, -1);
  EXPECT_EQ(model.Row(phone + 1).LabelText, Text("LabelWork"));
  EXPECT_TRUE(window.Modified());

  // Either minus brings the count back to one.
  window.Modified(false);
  // Minus (cell 0) on the added row removes it and sets Count back to 1.
  ClickMapping(phone + 1, 0);
  ASSERT_EQ(RowsOf("Phone").size(), 1U);
  EXPECT_EQ(model.Row(phone).Count, 1);
  EXPECT_TRUE(window.Modified());
  // Adding again and pressing minus on the first row also leaves a single Phone row.
  ClickMapping(phone, 1);
  ClickMapping(phone, 0);
  EXPECT_EQ(RowsOf("Phone").size(), 1U);
  EXPECT_EQ(model.Row(RowOf("Phone")).Count, 1);
}

TEST_F(MappingEditingTest, ButtonsThatAreNotShownDoNothing) {
  ABImportWindow& window = Open();
  const int rows = window.MappingModel().RowCount();
  ClickMapping(RowOf("FirstName"), 1);  // not multiple
  ClickMapping(RowOf("Phone"), 0);      // count 1
  ClickMapping(RowOf("City"), 1);       // not a group's first row
  // None of the three clicks changed the row count or the modified flag.
  EXPECT_EQ(window.MappingModel().RowCount(), rows);
  EXPECT_FALSE(window.Modified());
}

TEST_F(MappingEditingTest, AddressRowGroupsAddAndRemoveFiveRowsAtATime) {
  ABImportWindow& window = Open();
  const ABMappingListModel& model = window.MappingModel();
  const int street = RowOf("Street");
  // An address group spans five rows starting at Street, so the added group starts five rows
  // later; its four other rows keep count 1 and are not multiple.
  ClickMapping(street, 1);
  ASSERT_EQ(RowsOf("Street").size(), 2U);
  EXPECT_EQ(RowOf("Street", 1), street + 5);
  EXPECT_EQ(model.Row(street).Count, 2);
  EXPECT_EQ(model.Row(street + 5).Count, 2);
  EXPECT_EQ(model.Row(street + 5).LabelText, Text("LabelWork"));
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(model.Row(street + 5 + i).Count, 1);
    EXPECT_FALSE(model.Row(street + 5 + i).Multiple);
  }
  // The two groups hold separate parents.
  EXPECT_NE(model.Row(street).Field->Parent().get(), model.Row(street + 5).Field->Parent().get());
  // All five rows of one group, here street+5 through street+9, share one parent field.
  EXPECT_EQ(model.Row(street + 5).Field->Parent().get(),
            model.Row(street + 9).Field->Parent().get());

  // Removing the first group leaves the second with a count of one.
  ClickMapping(street, 0);
  ASSERT_EQ(RowsOf("Street").size(), 1U);
  EXPECT_EQ(model.Row(RowOf("Street")).Count, 1);
  EXPECT_EQ(RowsOf("Country").size(), 1U);
}

TEST_F(MappingEditingTest, PlusAndMinusKeysWorkOnTheSelectedRowsGroup) {
  ABImportWindow& window = Open();
  // Selecting any row of an address group, here State, lets the plus key add a group.
  SelectMapping(RowOf("State"));
  QTest::keyClick(&MappingList(), Qt::Key_Plus);
  EXPECT_EQ(RowsOf("Street").size(), 2U);
  // The second City row belongs to the added group; minus removes that group.
  SelectMapping(RowOf("City", 1));
  QTest::keyClick(&MappingList(), Qt::Key_Minus);
  EXPECT_EQ(RowsOf("Street").size(), 1U);
  EXPECT_EQ(window.MappingModel().Row(RowOf("Street")).Count, 1);
  SelectMapping(RowOf("FirstName"));
  // FirstName is not multiple, so plus adds no row.
  QTest::keyClick(&MappingList(), Qt::Key_Plus);
  EXPECT_EQ(RowsOf("FirstName").size(), 1U);
}

TEST_F(MappingEditingTest, UpdateFieldCountsWritesEveryRowGroupsFirstRow) {
  ABImportWindow& window = Open();
  // Two plus clicks give three Email rows, each counting 3.
  ClickMapping(RowOf("Email"), 1);
  ClickMapping(RowOf("Email"), 1);
  const ABMappingListModel& model = window.MappingModel();
  for (int row : RowsOf("Email")) {
    EXPECT_EQ(model.Row(row).Count, 3);
  }
  // UpdateFieldCounts writes the count to every group of that field; other fields such as Phone
  // keep theirs.
  window.UpdateFieldCounts(*window.AddressBookFieldAt(RowOf("Email")), 7);
  for (int row : RowsOf("Email")) {
    EXPECT_EQ(model.Row(row).Count, 7);
  }
  EXPECT_EQ(model.Row(RowOf("Phone")).Count, 1);
}

TEST_F(MappingEditingTest, ApplyChangesTurnsRowsIntoLinksInRowOrder) {
  ABImportWindow& window = Open();
  // MapField takes an import column and a mapping row.
  window.MapField(0, RowOf("FirstName"));
  window.AddMappingRow(RowOf("Phone"));
  window.AddMappingRow(RowOf("Phone"));
  window.MapField(2, RowOf("Phone", 0));
  window.MapField(3, RowOf("Phone", 2));  // the middle group stays unmapped
  window.MapField(4, RowOf("City"));      // only the city of the first address
  window.AddMappingRow(RowOf("Street"));  // a second address, unmapped
  // Only mapped rows become links, in row order: FirstName, Phone for groups 0 and 2, and one
  // Address link holding only City as a sub-link. The unmapped Phone group and the second address
  // give none.
  window.ApplyChanges();

  const ABMap& map = window.Map();
  ASSERT_EQ(map.LinkCount(), 4U);
  EXPECT_EQ(map.Link(std::size_t{0})->AddressBookField(), "FirstName");
  EXPECT_EQ(map.Link(std::size_t{0})->ImportField(), 0);
  // FirstName gets no label, while the first Phone group and the address carry the work label.
  EXPECT_EQ(map.Link(std::size_t{0})->Label(), "");
  EXPECT_EQ(map.Link(std::size_t{1})->AddressBookField(), "Phone");
  EXPECT_EQ(map.Link(std::size_t{1})->ImportField(), 2);
  EXPECT_EQ(map.Link(std::size_t{1})->Label(), "LabelWork");
  EXPECT_EQ(map.Link(std::size_t{2})->ImportField(), 3);
  const ABMapLink& address = *map.Link(std::size_t{3});
  EXPECT_EQ(address.AddressBookField(), "Address");
  EXPECT_EQ(address.Label(), "LabelWork");
  ASSERT_EQ(address.SubLinkCount(), 1U);
  EXPECT_EQ(address.SubLink(std::size_t{0})->AddressBookField(), "City");
  EXPECT_EQ(address.SubLink(std::size_t{0})->ImportField(), 4);
  EXPECT_EQ(address.SubLink(std::size_t{0})->Label(), "");
}

TEST_F(MappingEditingTest, ApplyChangesTakesGroupAndRangeFromTheControls) {
  ABImportWindow& window = Open();
  // The group box starts checked, so the group text is taken; the range defaults to 0 through -1.
  auto& box = Control<QCheckBox>("ImportIntoGroupBox");
  auto& group = Control<QLineEdit>("GroupField");
  group.setText("Neighbours");
  window.ApplyChanges();
  EXPECT_EQ(window.Map().Group, "Neighbours");
  EXPECT_EQ(window.Map().RangeStart, 0);
  EXPECT_EQ(window.Map().RangeEnd, -1);
  QTest::mouseClick(&box, Qt::LeftButton);
  ASSERT_FALSE(box.isChecked());
  window.ApplyChanges();
  EXPECT_EQ(window.Map().Group, "");
  // With the box off the group is empty, and with no row mapped there are no links.
  EXPECT_EQ(window.Map().LinkCount(), 0U);
}

TEST_F(MappingEditingTest, UnmappedRowGroupsAreNotSavedAndReopenAsOne) {
  testsupport::TempDir folder;
  ABImportWindow& window = Open();
  window.AddMappingRow(RowOf("Email"));
  // Only the second Email group is mapped; the Phone group added next stays unmapped.
  window.MapField(1, RowOf("Email", 1));
  window.AddMappingRow(RowOf("Phone"));
  window.ApplyChanges();
  ASSERT_TRUE(window.Map().SaveAs(folder.Path() / "m.map"));
  // TearDown is called by hand so that a second window can be opened in the same test.
  TearDown();

  auto map = std::make_unique<ABMap>(folder.Path() / "m.map");
  ASSERT_TRUE(map->Load());
  ABImportWindow& reopened = Open(std::move(map));
  // The mapped second group reloads as the only Email row, with count 1; the unmapped groups were
  // not saved.
  EXPECT_EQ(RowsOf("Email").size(), 1U);
  EXPECT_EQ(reopened.MappingModel().Row(RowOf("Email")).Column, 1);
  EXPECT_EQ(reopened.MappingModel().Row(RowOf("Email")).Count, 1);
  EXPECT_EQ(RowsOf("Phone").size(), 1U);
}

}  // namespace

namespace {

TEST_F(MappingEditingTest, ReturnPressesTheImportButtonOnlyWhileItIsEnabledAndNotInTheGroupField) {
  ABImportWindow& window = Open();
  auto& import = Control<QPushButton>("ImportButton");
  int presses = 0;
  // Counts each clicked signal of the Import button.
  QObject::connect(&import, &QPushButton::clicked, [&presses] { ++presses; });
  auto& group = Control<QLineEdit>("GroupField");
  // Return in the group field or on the check box presses nothing while Import is disabled.
  QTest::keyClick(&group, Qt::Key_Return);
  QTest::keyClick(&Control<QCheckBox>("ImportIntoGroupBox"), Qt::Key_Return);
  EXPECT_EQ(presses, 0);
  // Mapping one row enables Import.
  window.MapField(0, RowOf("FirstName"));
  // Return ends the group's name; it never starts an import.
  QTest::keyClick(&group, Qt::Key_Return);
  QTest::keyClick(&group, Qt::Key_Enter);
  EXPECT_EQ(presses, 0);
  // Elsewhere it presses Import; with no file loaded that asks for one, and it is cancelled.
  ABDialogs::SetNextFileName(QString());
  QTest::keyClick(&Control<QCheckBox>("ImportIntoGroupBox"), Qt::Key_Enter);
  EXPECT_EQ(presses, 1);
  // The cancelled dialog leaves no import file set.
  EXPECT_EQ(window.ImportFile(), nullptr);
}

}  // namespace
