/*
 * These tests cover the label pop-up that a click on column 3 of a mapping row opens. They check
 * its items for each kind of field, picking by mouse and by keyboard, the custom label sheet, and
 * how labels survive a language switch and a save and reload. The fixture reads the items by their
 * data, with "-" for separators. It picks by clicking an item's geometry, so the menu closes
 * through its own handling. Sheet finds the custom label window among the import window's
 * children, and Cells reads the mapping model's row record.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "ImportWindowFixture.h"
#include "app/ABApp.h"
#include "ui/importwindow/ABCustomLabelWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

class LabelTest : public ImportWindowFixture {
 protected:
  QMenu& Popup() const { return Control<QMenu>("LabelPopup"); }
  // The pop-up's items as shown; a separator reads "-".
  QStringList Items() const {
    QStringList items;
    for (QAction* action : Popup().actions()) {
      items << (action->isSeparator() ? QStringLiteral("-") : action->data().toString());
    }
    return items;
  }
  void Pick(const QString& text) {
    for (QAction* action : Popup().actions()) {
      if (!action->isSeparator() && action->data().toString() == text) {
        QTest::mouseClick(&Popup(), Qt::LeftButton, {}, Popup().actionGeometry(action).center());
        return;
      }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
  }
  ABCustomLabelWindow* Sheet() const { return Window().findChild<ABCustomLabelWindow*>(); }
  const ABMappingRow& Cells(int row) const { return Window().MappingModel().Row(row); }
};

// items holds label keys that are translated through Text, with "-" for a separator. An empty list
// means no pop-up should open.
struct PopupCase {
  const char* name;
  const char* field;
  int row;  // the row of the group that is clicked
  std::vector<const char*> items;
};

class LabelPopupItems : public LabelTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(LabelPopupItems, ListTheFieldsLabelsThenTheCustomItem) {
  const PopupCase& c = GetParam();
  ABImportWindow& window = Open();
  // row is an offset inside the field's group. AddressLaterRow clicks the row three below Street.
  const int row = RowOf(c.field) + c.row;
  ClickMapping(row, 3);
  // Fields that take no label open no pop-up at all.
  if (c.items.empty()) {
    EXPECT_FALSE(Popup().isVisible());
    return;
  }
  ASSERT_TRUE(Popup().isVisible());
  QStringList expected;
  for (const char* key : c.items) {
    expected << (std::string_view(key) == "-" ? QStringLiteral("-") : Text(key));
  }
  EXPECT_EQ(Items(), expected);
  // PoppedRow is the clicked row, even for a later address row whose label is kept on the group's
  // first row.
  EXPECT_EQ(window.PoppedRow(), row);
  Popup().close();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LabelPopupItems,
    ::testing::Values(
        PopupCase{"Phone",
                  "Phone",
                  0,
                  {"LabelWork", "LabelHome", "LabelMobile", "LabelMain", "LabelHomeFax",
                   "LabelWorkFax", "LabelPager", "LabelOther", "-", "LabelCustom"}},
        PopupCase{"OtherDate", "OtherDate", 0, {"LabelAniversary", "-", "LabelCustom"}},
        PopupCase{"AddressLaterRow",
                  "Street",
                  3,
                  {"LabelWork", "LabelHome", "LabelOther", "-", "LabelCustom"}},
        PopupCase{"MaidenName", "MaidenName", 0, {}}, PopupCase{"FirstName", "FirstName", 0, {}},
        PopupCase{"Birthday", "Birthday", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabelTest, PickingALabelStoresItsKeyAndShowsItsText) {
  ABImportWindow& window = Open();
  const int phone = RowOf("Phone");
  ClickMapping(phone, 3);
  Pick(Text("LabelMobile"));
  // The click closes the pop-up by itself.
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_EQ(Cells(phone).LabelKey, "LabelMobile");
  EXPECT_EQ(Cells(phone).LabelText, Text("LabelMobile"));
  EXPECT_TRUE(window.Modified());
  // The same label again still marks the mapping modified.
  window.Modified(false);
  // Opened again on the same row, so the same key is picked a second time.
  ClickMapping(phone, 3);
  Pick(Text("LabelMobile"));
  EXPECT_TRUE(window.Modified());
}

TEST_F(LabelTest, ALabelChosenOnALaterAddressRowGoesToTheGroupsFirstRow) {
  ABImportWindow& window = Open();
  const int street = RowOf("Street");
  ClickMapping(street + 2, 3);
  Pick(Text("LabelHome"));
  // The label moves to the group's first row, and the clicked row shows no label text.
  EXPECT_EQ(Cells(street).LabelKey, "LabelHome");
  EXPECT_EQ(Cells(street).LabelText, Text("LabelHome"));
  EXPECT_TRUE(Cells(street + 2).LabelText.isEmpty());
  // Maps file column 0 to the next address row. The address then yields the only link, and that
  // link carries the group's label.
  window.MapField(0, street + 1);
  window.ApplyChanges();
  ASSERT_EQ(window.Map().LinkCount(), 1U);
  EXPECT_EQ(window.Map().Link(std::size_t{0})->Label(), "LabelHome");
}

TEST_F(LabelTest, MenuClosedWithoutAPickChangesNothing) {
  ABImportWindow& window = Open();
  ClickMapping(RowOf("Email"), 3);
  // Escape closes the menu without a pick, so the email keeps its starting label LabelWork and the
  // window stays unmodified.
  QTest::keyClick(&Popup(), Qt::Key_Escape);
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_EQ(Cells(RowOf("Email")).LabelKey, "LabelWork");
  EXPECT_FALSE(window.Modified());
}

TEST_F(LabelTest, ReturnOnASelectedRowOpensItsPopupAndTheKeyboardPicks) {
  Open();
  const int email = RowOf("Email");
  // Selects the row through the keyboard's current item, so that Return acts on it.
  SelectMapping(email);
  QTest::keyClick(&MappingList(), Qt::Key_Return);
  ASSERT_TRUE(Popup().isVisible());
  QTest::keyClick(&Popup(), Qt::Key_Down);
  QTest::keyClick(&Popup(), Qt::Key_Down);
  // The pick is made with keys only; the test expects the second Down to rest on LabelHome.
  QTest::keyClick(&Popup(), Qt::Key_Return);
  EXPECT_EQ(Cells(email).LabelKey, "LabelHome");
}

TEST_F(LabelTest, CustomLabelSheetSetsATypedLabelThatSurvivesALanguageSwitch) {
  guitest::EnglishAfterwards english;
  ABImportWindow& window = Open();
  const int phone = RowOf("Phone");
  ClickMapping(phone, 3);
  Pick(Text("LabelCustom"));
  ABCustomLabelWindow* sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  // The sheet is window-modal, blocking only the import window.
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  auto* ok = sheet->findChild<QPushButton*>("OKButton");
  auto* field = sheet->findChild<QLineEdit*>("LabelField");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(field, nullptr);
  // OK stays disabled while the field is empty.
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(field, "  ");
  EXPECT_TRUE(ok->isEnabled()) << "blanks are a label";
  field->clear();
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(field, "Summer house");
  // Return in the field accepts the sheet as OK would.
  QTest::keyClick(field, Qt::Key_Return);
  // A typed label has no key; only its text is kept.
  EXPECT_EQ(Cells(phone).LabelKey, "");
  EXPECT_EQ(Cells(phone).LabelText, "Summer house");
  EXPECT_TRUE(window.Modified());

  guitest::SwitchLanguage("fr");
  // With no key to translate, the typed text stays as written under French.
  EXPECT_EQ(Cells(phone).LabelText, "Summer house");
  window.MapField(0, phone);
  window.ApplyChanges();
  EXPECT_EQ(window.Map().Link(std::size_t{0})->Label(), "Summer house");
}

TEST_F(LabelTest, CancellingTheSheetChangesNothing) {
  ABImportWindow& window = Open();
  const int phone = RowOf("Phone");
  ClickMapping(phone, 3);
  Pick(Text("LabelCustom"));
  ABCustomLabelWindow* sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  QTest::keyClicks(sheet->findChild<QLineEdit*>("LabelField"), "Boat");
  // Text was typed before Cancel, yet neither the label nor the modified flag changes.
  QTest::mouseClick(sheet->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  EXPECT_EQ(Cells(phone).LabelKey, "LabelWork");
  EXPECT_EQ(Cells(phone).LabelText, Text("LabelWork"));
  EXPECT_FALSE(window.Modified());
}

TEST_F(LabelTest, CustomLabelSheetIsLocalised) {
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage("nl");
  Open();
  ClickMapping(RowOf("Email"), 3);
  Pick(Text("LabelCustom"));
  ABCustomLabelWindow* sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChild<QPushButton*>("OKButton")->text(), Text("OKButton"));
  EXPECT_EQ(sheet->findChild<QPushButton*>("CancelButton")->text(), Text("CancelButton"));
  EXPECT_EQ(sheet->findChild<QLabel*>("LabelLabel")->text(), Text("CustomLabelLabel"));
  // The size is fixed even with the Dutch texts.
  EXPECT_EQ(sheet->size(), QSize(285, 120));
  // Closed here so that the sheet does not outlive the test.
  sheet->reject();
}

TEST_F(LabelTest, ATypedLabelThatIsAKeyReopensAsThatKeysText) {
  testsupport::TempDir folder;
  ABImportWindow& window = Open();
  const int phone = RowOf("Phone");
  ClickMapping(phone, 3);
  Pick(Text("LabelCustom"));
  QTest::keyClicks(Sheet()->findChild<QLineEdit*>("LabelField"), "LabelHome");
  QTest::mouseClick(Sheet()->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  // While open, the typed text shows as written.
  EXPECT_EQ(Cells(phone).LabelText, "LabelHome");
  window.MapField(2, phone);
  window.ApplyChanges();
  ASSERT_TRUE(window.Map().SaveAs(folder.Path() / "k.map"));
  // Drops the first window so a second can be opened on the saved map; the fixture's TearDown runs
  // again at the end.
  TearDown();
  auto map = std::make_unique<ABMap>(folder.Path() / "k.map");
  ASSERT_TRUE(map->Load());
  Open(std::move(map));
  // After the reload, the typed text that matches a key comes back as that key, with its
  // translated text.
  EXPECT_EQ(Cells(RowOf("Phone")).LabelKey, "LabelHome");
  EXPECT_EQ(Cells(RowOf("Phone")).LabelText, Text("LabelHome"));
}

}  // namespace
