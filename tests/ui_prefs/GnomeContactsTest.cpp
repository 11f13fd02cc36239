/*
 * Tests the GNOME Contacts row of the Preferences window's "Import into" pop-up. One test runs
 * only when QB_EDS_SESSION marks the test's own Evolution Data Server session. It checks that the
 * server's address books are offered, that the chosen one becomes the import target, and that a
 * later window restores it. The other test runs only without that session. It clears the bus and
 * display variables and points the runtime folder at an empty temporary one, then expects the row
 * disabled with an explaining note. The fixture empties both import settings first and writes them
 * back afterwards.
 */
#include <stdlib.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <optional>
#include <string>
#include <vector>

#include "PrefsFixture.h"
#include "addressbook/store/ABStoreTarget.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "support/TestSupport.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABPreferencesWindow.h"
#include "ui/app/ABStoreChoice.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

// Row index of the GNOME Contacts choice, counted from zero. It is used both to select the row and
// to read its enabled flag.
constexpr int kGnomeRow = 3;

// The "Import into" choice of GNOME Contacts. With EDS it runs under tests/eds/run_eds.sh, which
// gives the address books "Personal" and "Work"; without, in a process kept from any session bus.
class GnomeContactsTest : public PrefsFixture {
 protected:
  // Saves and then empties both settings, so each test starts with no choice made. The destructor
  // writes the saved values back.
  GnomeContactsTest() {
    for (const char* name : {ABPreferences::kImportInto, ABPreferences::kImportIntoAddressBook}) {
      mSaved.emplace_back(name, App().Preferences().StringSetting(name));
      App().Preferences().Setting(name, "");
    }
  }
  ~GnomeContactsTest() override {
    for (const auto& [name, value] : mSaved) {
      App().Preferences().Setting(name, value);
    }
  }

  ABPreferencesWindow& Show() {
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("EditPreferences"));
    ABPreferencesWindow* window = ABPreferencesWindow::Instance();
    EXPECT_NE(window, nullptr);
    Activate(*window);
    return *window;
  }

  static bool GnomeRowEnabled(QComboBox& popup) {
    auto* model = qobject_cast<QStandardItemModel*>(popup.model());
    // Only a QStandardItemModel gives items with their own enabled flag here. Any other model
    // reads as disabled.
    return model != nullptr && model->item(kGnomeRow)->isEnabled();
  }

  std::vector<std::pair<const char*, std::string>> mSaved;
};

TEST_F(GnomeContactsTest, shouldOfferEdssAddressBooksAndKeepTheOneChosen) {
  if (::getenv("QB_EDS_SESSION") == nullptr) {
    GTEST_SKIP() << "no Evolution Data Server of the test's own";
  }
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "ImportIntoPopup");
  auto& books = Control<QComboBox>(window, "AddressBookPopup");
  ASSERT_TRUE(GnomeRowEnabled(popup));
  EXPECT_FALSE(Control<QLabel>(window, "GnomeNote").isVisible());
  popup.setCurrentIndex(kGnomeRow);
  // Choosing the row writes the setting at once, with no OK step.
  EXPECT_EQ(App().Preferences().StringSetting(ABPreferences::kImportInto), "GNOME");
  EXPECT_EQ(Control<QLabel>(window, "PlaceLabel").text(), Text("PreferencesAddressBookLabel"));
  EXPECT_TRUE(books.isVisible());
  EXPECT_FALSE(Control<QLineEdit>(window, "PlaceField").isVisible());
  ASSERT_EQ(books.count(), 2);
  EXPECT_EQ(books.itemText(0), "Personal");
  EXPECT_EQ(books.itemText(1), "Work");
  EXPECT_EQ(books.currentIndex(), 0);

  books.setCurrentIndex(1);
  std::string error;
  // Choosing the second book makes the import target the one parsed from "eds:Work".
  EXPECT_EQ(App().Preferences().ImportTarget(), ABStoreTarget::Parse("eds:Work", error));
  EXPECT_EQ(ABStoreChoice::WhereText(*App().Preferences().ImportTarget()),
            QString::fromStdString(App().Language()->Text("ImportSuccessWhereGnome", {"Work"})));
  // Closing and reopening shows that the choice is read back from the preferences and not kept by
  // the old window.
  CloseAndWait(&window);
  ABPreferencesWindow& again = Show();
  EXPECT_EQ(Control<QComboBox>(again, "ImportIntoPopup").currentIndex(), kGnomeRow);
  EXPECT_EQ(Control<QComboBox>(again, "AddressBookPopup").currentText(), "Work");

  // The built-in address book is "eds:", named after EDS's own name for it.
  Control<QComboBox>(again, "AddressBookPopup").setCurrentIndex(0);
  EXPECT_EQ(App().Preferences().ImportTarget(), ABStoreTarget::Parse("eds:", error));
  EXPECT_EQ(
      ABStoreChoice::WhereText(*App().Preferences().ImportTarget()),
      QString::fromStdString(App().Language()->Text("ImportSuccessWhereGnome", {"Personal"})));
}

TEST_F(GnomeContactsTest, shouldTurnTheChoiceOffWithTheReasonWithoutEds) {
  if (::getenv("QB_EDS_SESSION") != nullptr) {
    GTEST_SKIP() << "Evolution Data Server answers in this session";
  }
  // These changes are made before Show, so the window's check for the server finds no bus to reach
  // it through.
  testsupport::TempDir runtime;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "ImportIntoPopup");
  auto& note = Control<QLabel>(window, "GnomeNote");
  EXPECT_FALSE(GnomeRowEnabled(popup));
  EXPECT_TRUE(note.isVisible());
  EXPECT_EQ(note.text(), Text("PreferencesGnomeUnavailableNote"));
  // The tooltip gives the cause, and it must name D-Bus.
  EXPECT_NE(note.toolTip().indexOf("D-Bus"), -1) << note.toolTip().toStdString();
  // The server's own note has that place.
  popup.setCurrentIndex(2);
  EXPECT_FALSE(note.isVisible());
}

}  // namespace
