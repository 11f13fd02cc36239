/*
 * Tests the Preferences window's "Import into" section and the password dialog used for server
 * imports. The fixture saves and empties five import settings and resets the password window
 * before each test, and restores both afterwards. The tests cover each kind's own fields and
 * separately kept value, folders and files chosen through a dialog, labels in each language, the
 * password dialog's fields, and a password callback that an import thread calls while the GUI
 * thread shows the dialog.
 */
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "PrefsFixture.h"
#include "addressbook/store/ABStoreTarget.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "support/TestSupport.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABPasswordWindow.h"
#include "ui/app/ABPreferencesWindow.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

// The destructor restores mSaved[i] into kImportSettings[i], so this array and mSaved must stay in
// the same order.
constexpr const char* kImportSettings[] = {
    ABPreferences::kImportInto, ABPreferences::kImportIntoFolder, ABPreferences::kImportIntoFile,
    ABPreferences::kImportIntoAddress, ABPreferences::kImportIntoUserName};

class ImportIntoTest : public PrefsFixture {
 protected:
  ImportIntoTest() {
    for (const char* name : kImportSettings) {
      mSaved.push_back(App().Preferences().StringSetting(name));
      App().Preferences().Setting(name, "");
    }
    // Reset runs both here and in the destructor, so each test begins and ends with the password
    // window reset.
    ABPasswordWindow::Reset();
  }
  ~ImportIntoTest() override {
    for (std::size_t i = 0; i < mSaved.size(); ++i) {
      App().Preferences().Setting(kImportSettings[i], mSaved[i]);
    }
    ABPasswordWindow::Reset();
  }

  ABPreferencesWindow& Show() {
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("EditPreferences"));
    ABPreferencesWindow* window = ABPreferencesWindow::Instance();
    EXPECT_NE(window, nullptr);
    Activate(*window);
    return *window;
  }

  static std::string Setting(const char* name) { return App().Preferences().StringSetting(name); }

  std::vector<std::string> mSaved;
};

TEST_F(ImportIntoTest, shouldShowEachKindsFieldsAndKeepEachKindsValue) {
  struct Case {
    int row;
    const char* kind;
    const char* labelKey;
    const char* setting;
    const char* typed;
    bool server;
  };
  // Folder, at row 0, comes last because the pop-up starts on row 0. setCurrentIndex to the
  // current row emits no change, so listing it first would test nothing.
  const Case cases[] = {
      {1, "File", "PreferencesFileLabel", ABPreferences::kImportIntoFile, "/srv/all.vcf", false},
      {2, "CardDAV", "PreferencesAddressLabel", ABPreferences::kImportIntoAddress,
       "https://dav.example/", true},
      {0, "Folder", "PreferencesFolderLabel", ABPreferences::kImportIntoFolder, "/srv/contacts",
       false},
  };
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "ImportIntoPopup");
  auto& label = Control<QLabel>(window, "PlaceLabel");
  auto& field = Control<QLineEdit>(window, "PlaceField");
  auto& choose = Control<QPushButton>(window, "ChooseButton");
  auto& user = Control<QLineEdit>(window, "UserNameField");
  EXPECT_EQ(Control<QLabel>(window, "ImportIntoLabel").text(), Text("PreferencesImportIntoLabel"));
  ASSERT_EQ(popup.count(), 4);
  EXPECT_EQ(popup.currentIndex(), 0);
  EXPECT_EQ(popup.itemText(2), Text("PreferencesImportIntoServerChoice"));
  EXPECT_EQ(popup.itemText(3), Text("PreferencesImportIntoGnomeChoice"));
  // Opening writes nothing.
  EXPECT_EQ(Setting(ABPreferences::kImportInto), "");
  // The empty folder is the default one, which the field shows greyed.
  EXPECT_EQ(field.placeholderText(),
            QString::fromStdString(ABStoreTarget::DefaultFolder().path.string()));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    popup.setCurrentIndex(c.row);
    // Each row writes its kind's name into the import setting.
    EXPECT_EQ(Setting(ABPreferences::kImportInto), c.kind);
    EXPECT_EQ(label.text(), Text(c.labelKey));
    EXPECT_EQ(field.text(), "");
    // The Choose button appears only for local places. The user name field and the password note
    // appear only for a server.
    EXPECT_EQ(choose.isVisible(), !c.server);
    EXPECT_EQ(user.isVisible(), c.server);
    EXPECT_EQ(Control<QLabel>(window, "PasswordNote").isVisible(), c.server);
    QTest::keyClicks(&field, c.typed);
    // Typing writes the setting as the text changes, with no OK step.
    EXPECT_EQ(Setting(c.setting), c.typed);
  }

  // Back to each kind: its own value again, and the other kinds' values untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    popup.setCurrentIndex(c.row);
    // Each row reloads its own stored value into the shared field.
    EXPECT_EQ(field.text(), c.typed);
    for (const Case& other : cases) {
      EXPECT_EQ(Setting(other.setting), other.typed);
    }
  }

  // A window opened later shows the saved choice.
  popup.setCurrentIndex(2);
  QTest::keyClicks(&user, "anna");
  EXPECT_EQ(Setting(ABPreferences::kImportIntoUserName), "anna");
  // The import target is built from the kind, the address and the user name.
  EXPECT_EQ(App().Preferences().ImportTarget(),
            ABStoreTarget::CardDav("https://dav.example/", "anna"));
  CloseAndWait(&window);
  ABPreferencesWindow& again = Show();
  EXPECT_EQ(Control<QComboBox>(again, "ImportIntoPopup").currentIndex(), 2);
  EXPECT_EQ(Control<QLineEdit>(again, "PlaceField").text(), "https://dav.example/");
  EXPECT_EQ(Control<QLineEdit>(again, "UserNameField").text(), "anna");
  // Saving and loading a fresh ABPreferences from the file shows that the choice lasts on disk and
  // not only in memory.
  ASSERT_TRUE(App().SavePreferences());
  ABPreferences saved(guitest::PreferencesFile());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.ImportTarget(), ABStoreTarget::CardDav("https://dav.example/", "anna"));
}

TEST_F(ImportIntoTest, shouldPutTheChosenFolderOrFileInTheFieldAndKeepItOnCancel) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "ImportIntoPopup");
  auto& field = Control<QLineEdit>(window, "PlaceField");
  auto& choose = Control<QPushButton>(window, "ChooseButton");

  // SetNextFileName answers the next file dialog in advance. The empty name below acts as a cancel
  // and leaves the setting as it was.
  ABDialogs::SetNextFileName(folder);
  QTest::mouseClick(&choose, Qt::LeftButton);
  EXPECT_EQ(field.text(), folder);
  EXPECT_EQ(Setting(ABPreferences::kImportIntoFolder), dir.Path().string());
  ABDialogs::SetNextFileName("");
  QTest::mouseClick(&choose, Qt::LeftButton);
  EXPECT_EQ(Setting(ABPreferences::kImportIntoFolder), dir.Path().string());

  // A file chosen without the extension gets it.
  popup.setCurrentIndex(1);
  ABDialogs::SetNextFileName(folder + "/people");
  QTest::mouseClick(&choose, Qt::LeftButton);
  // The ".vcf" extension is added to a file name chosen without it.
  EXPECT_EQ(field.text(), folder + "/people.vcf");
  EXPECT_EQ(App().Preferences().ImportTarget(), ABStoreTarget::File(dir.Path() / "people.vcf"));
  // Choosing a file leaves the folder setting untouched.
  EXPECT_EQ(Setting(ABPreferences::kImportIntoFolder), dir.Path().string());
}

TEST_F(ImportIntoTest, shouldLabelTheSectionInEachLanguage) {
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "ImportIntoPopup");
  // Row 2 is the server choice, so the address and user name labels are shown and get translated.
  popup.setCurrentIndex(2);
  QStringList servers;
  for (const char* identifier : {"nl", "fr", "en"}) {
    SCOPED_TRACE(identifier);
    guitest::SwitchLanguage(identifier);
    EXPECT_EQ(Control<QLabel>(window, "ImportIntoLabel").text(),
              Text("PreferencesImportIntoLabel"));
    EXPECT_EQ(popup.itemText(0), Text("PreferencesImportIntoFolderChoice"));
    EXPECT_EQ(popup.currentText(), Text("PreferencesImportIntoServerChoice"));
    EXPECT_EQ(Control<QLabel>(window, "PlaceLabel").text(), Text("PreferencesAddressLabel"));
    EXPECT_EQ(Control<QLabel>(window, "UserNameLabel").text(), Text("PreferencesUserNameLabel"));
    EXPECT_EQ(Control<QPushButton>(window, "ChooseButton").text(), Text("PreferencesChooseButton"));
    servers << popup.currentText();
  }
  // Entries 0 and 2 are Dutch and English. A difference shows that the pop-up items were
  // translated again.
  EXPECT_NE(servers[0], servers[2]);
  // The switch rewrote no import setting.
  EXPECT_EQ(Setting(ABPreferences::kImportInto), "CardDAV");
  EXPECT_EQ(Setting(ABPreferences::kImportIntoAddress), "");
}

TEST_F(ImportIntoTest, shouldAskForThePasswordWithItHiddenAndRememberOnlyWhenTicked) {
  ABPasswordRequest request;
  request.address = "https://dav.example/anna/";
  request.user = "anna";
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again);
    // On the second pass the request is marked as a retry, and only then is the AgainNote shown.
    request.again = again;
    ABPasswordWindow dialog(nullptr, request);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), Text("PasswordTitle"));
    EXPECT_EQ(Control<QLabel>(dialog, "MessageText").text(),
              QString::fromStdString(App().Language()->Text(
                  "PasswordMessage", {"https://dav.example/anna/", "anna"})));
    EXPECT_EQ(Control<QLabel>(dialog, "AgainNote").isVisible(), again);
    auto& field = Control<QLineEdit>(dialog, "PasswordField");
    auto& remember = Control<QCheckBox>(dialog, "RememberBox");
    // Password echo mode hides the typed text.
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(remember.text(), Text("PasswordRememberBox"));
    EXPECT_FALSE(remember.isChecked());
    QTest::keyClicks(&field, "s3cret pass");
    // Given reads the field and the box as they are now, so it follows each change.
    EXPECT_EQ(dialog.Given().password, "s3cret pass");
    EXPECT_FALSE(dialog.Given().remember);
    remember.setChecked(true);
    EXPECT_TRUE(dialog.Given().remember);
    QTest::mouseClick(&Control<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// The import's thread asks; the dialog runs on the GUI thread while it waits. No secret service
// answers here, so every password comes from the dialog and nothing reaches the preferences.
TEST_F(ImportIntoTest, shouldAskOnTheGuiThreadForAnImportThreadAndGiveNoneOnCancel) {
  // The old bus address is saved and replaced with a socket path that does not exist in a
  // temporary folder, so no secret service can answer.
  const char* bus = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> oldBus = bus ? std::optional<std::string>(bus) : std::nullopt;
  testsupport::TempDir dir;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.Path() / "no-bus").string()).c_str(),
           1);

  const ABPasswordCallback callback =
      ABPasswordWindow::Callback(nullptr, ABStoreTarget::CardDav("https://dav.example/", "anna"));
  // Two answers are queued in order: the first gives a password and asks for it to be remembered,
  // and the second, nullopt, acts as a cancel.
  ABPasswordWindow::SetNextAnswer(ABPasswordWindow::Answer{"first", true});
  ABPasswordWindow::SetNextAnswer(std::nullopt);
  std::vector<std::optional<std::string>> given;
  std::atomic<bool> done{false};
  // The thread calls the callback twice, the second time as a retry. The callback returns only
  // once the dialog on the GUI thread has been answered.
  std::thread import([&] {
    ABPasswordRequest request;
    request.address = "https://dav.example/dav/addressbooks/anna/";
    request.user = "anna";
    given.push_back(callback(request));
    request.again = true;
    given.push_back(callback(request));
    done = true;
  });
  // The QTRY macro keeps processing events on the test's thread while it polls, which lets the
  // dialog run. join() follows only once done is set, so given is complete when it is read.
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
  import.join();
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0], std::optional<std::string>("first"));
  EXPECT_EQ(given[1], std::nullopt);
  // TakeAsked returns the requests the dialog was shown for, in order, with their retry flags.
  const std::vector<ABPasswordRequest> asked = ABPasswordWindow::TakeAsked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].address, "https://dav.example/dav/addressbooks/anna/");
  EXPECT_FALSE(asked[0].again);
  EXPECT_TRUE(asked[1].again);

  ASSERT_TRUE(App().SavePreferences());
  // Although remember was ticked, with no secret service the password must not reach the saved
  // preferences file.
  EXPECT_EQ(testsupport::ReadFile(guitest::PreferencesFile()).find("first"), std::string::npos);
  // Puts back the bus address saved at the start, or removes the variable if there was none.
  if (oldBus) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
