#include <gtest/gtest.h>
#include <stdlib.h>

#include "addressbook/store/ABStoreTarget.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "eds/ABEdsBackEnd.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using namespace documenttest;

// Run by tests/eds/run_eds.sh, with EDS's address books "Personal" and "Work".
class GnomeImportTest : public DocumentTest {
 protected:
  void SetUp() override {
    if (::getenv("QB_EDS_SESSION") == nullptr) {
      GTEST_SKIP() << "no Evolution Data Server of the test's own";
    }
    DocumentTest::SetUp();
    // As the program does where it starts.
    ABEdsBackEnd::Register();
  }

  static std::size_t CardsIn(const std::string& book) {
    std::string error;
    ABEdsBackEnd backEnd(*ABStoreTarget::Parse("eds:" + book, error), {});
    std::vector<ABStoredCard> cards;
    EXPECT_TRUE(backEnd.List(cards)) << backEnd.LastError();
    return cards.size();
  }
};

// Chosen in the preferences, the address book gets the window's import and the success dialog
// names it.
TEST_F(GnomeImportTest, theWindowImportsIntoTheAddressBookThePreferencesName) {
  App().Preferences().Setting(ABPreferences::kImportInto, "GNOME");
  App().Preferences().Setting(ABPreferences::kImportIntoAddressBook, "Work");
  const std::size_t before = CardsIn("Work");

  ABImportWindow& window = NewWindow();
  const std::filesystem::path file =
      mDir.Write("people.csv", "First,Last\nAda,Lovelace\nAlan,Turing\nGrace,Hopper\n");
  window.LoadImportFile(file, TextEncoding::Utf8);
  window.MapField(0, RowOf(window, "FirstName"));
  window.MapField(1, RowOf(window, "LastName"));
  // Import from the plan, then "Don't View", the success dialog's second button.
  ABImportPlanWindow::SetNextAnswer(true);
  ABDialogs::SetNextAnswer(1);
  window.ImportRecords();
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"))
      << asked[0].informative.toStdString();
  EXPECT_TRUE(asked[0].informative.contains(
      QString::fromStdString(App().Language()->Text("ImportSuccessWhereGnome", {"Work"}))))
      << asked[0].informative.toStdString();
  // Four records: the range is every record, the header line too.
  EXPECT_EQ(CardsIn("Work"), before + 4);
}

}  // namespace
