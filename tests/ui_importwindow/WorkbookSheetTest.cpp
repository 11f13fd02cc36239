/*
 * Checks that the import window offers a sheet pop-up, with its label, only for a workbook of
 * several sheets. A Python script writes the fixture files into a temporary folder. Loading the
 * two-sheet workbook fills the pop-up and narrows the path field, and choosing the second sheet
 * reloads the import file from that sheet. Loading a one-sheet workbook or a CSV file afterwards
 * hides both controls and gives the path field back its full width.
 */
#include <QComboBox>
#include <QLabel>

#include "ImportWindowFixture.h"
#include "base/Subprocess.h"
#include "import/ABImportFile.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

class WorkbookSheetTest : public ImportWindowFixture {};

TEST_F(WorkbookSheetTest, shouldOfferTheSheetsOfAWorkbookBesideItsName) {
  testsupport::TempDir folder;
  // Every file the test loads comes from this script, so the test stops here when Capture gives no
  // value.
  ASSERT_TRUE(
      Subprocess::Capture({"/usr/bin/python3",
                           testsupport::Fixture("import/fixtures/write_workbooks.py").string(),
                           folder.Path().string()})
          .has_value());
  ABImportWindow& window = Open();
  auto& popup = Control<QComboBox>("SheetPopup");
  auto& label = Control<QLabel>("SheetLabel");
  auto& path = Control<QLabel>("FilePathField");
  // Read before any workbook is loaded, so the later loads can show that the field gives back the
  // room the pop-up took.
  const int fullWidth = path.width();
  EXPECT_FALSE(popup.isVisible());

  ASSERT_TRUE(window.LoadImportFile(folder.Path() / "contacts.xlsx", TextEncoding::System));
  EXPECT_TRUE(popup.isVisible());
  EXPECT_TRUE(label.isVisible());
  EXPECT_EQ(label.text(), Text("ImportSheetLabel"));
  EXPECT_EQ(popup.count(), 2);
  EXPECT_EQ(popup.currentText(), "Contacts");
  EXPECT_LT(path.geometry().right(), label.geometry().left());
  EXPECT_EQ(window.ImportFile()->RecordCount(), 6u);

  popup.setCurrentIndex(1);
  // setCurrentIndex does not emit activated, the signal of a user's choice, so the test emits it
  // itself to act as a click would.
  emit popup.activated(1);
  // The sheet name holds non-ASCII letters, so this also checks that the name survives the trip
  // from the pop-up into the import file.
  EXPECT_EQ(window.ImportFile()->SheetName(), "Ünïcode Other");
  EXPECT_EQ(window.ImportFile()->RecordCount(), 2u);
  EXPECT_EQ(window.ImportFile()->Record(0).Field(0), "x");
  EXPECT_EQ(popup.currentText(), QString::fromUtf8("Ünïcode Other"));

  // A workbook of one sheet, and a text file, show no pop-up.
  for (const char* name : {"shared.xlsx", "many.csv"}) {
    ASSERT_TRUE(window.LoadImportFile(folder.Path() / name, TextEncoding::Utf8)) << name;
    EXPECT_FALSE(popup.isVisible()) << name;
    EXPECT_FALSE(label.isVisible()) << name;
    EXPECT_EQ(path.width(), fullWidth) << name;
  }
}

}  // namespace
