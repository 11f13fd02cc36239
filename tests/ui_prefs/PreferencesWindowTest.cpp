/*
 * Tests the preferences window as reached through the menu command: its fixed layout and texts,
 * that one window exists at a time, that choosing a language from its popup switches every window
 * and menu at once, that the update checkbox shows its setting as stored and writes it when
 * clicked, that each change is written to the preferences file straight away, with caution dialogs
 * in the newly chosen language when it cannot be, and that Ctrl+W closes only the window in front.
 * The fixture records the language and update settings when it is built and puts the update
 * setting back when it is destroyed.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PrefsFixture.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABPreferencesWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

class PreferencesWindowTest : public PrefsFixture {
 protected:
  PreferencesWindowTest() {
    mLanguage = App().Preferences().StringSetting(ABPreferences::kLanguage);
    mCheck = App().Preferences().StringSetting(ABPreferences::kCheckForUpdateAtLaunch);
  }
  // Several tests change the update setting, so the value read in the constructor is written back
  // here.
  ~PreferencesWindowTest() override {
    App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, mCheck);
  }

  // Going through the "EditPreferences" menu command tests the dispatch as well; Instance then
  // gives the one window, and Activate waits until it is active.
  ABPreferencesWindow& Show() {
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("EditPreferences"));
    ABPreferencesWindow* window = ABPreferencesWindow::Instance();
    EXPECT_NE(window, nullptr);
    Activate(*window);
    return *window;
  }

  std::string mLanguage;
  std::string mCheck;
};

TEST_F(PreferencesWindowTest, shouldShowTheControlsInTheirPlacesWithTheLanguagesAndTheCurrentOne) {
  ABPreferencesWindow& window = Show();
  // A minimum size equal to the maximum size means the window cannot be resized.
  EXPECT_EQ(window.size(), QSize(440, 226));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.windowTitle(), Text("PreferencesTitle"));
  auto& label = Control<QLabel>(window, "StaticText1");
  auto& popup = Control<QComboBox>(window, "PopupMenu1");
  auto& box = Control<QCheckBox>(window, "Checkbox1");
  EXPECT_EQ(label.geometry(), QRect(20, 15, 80, 20));
  EXPECT_EQ(popup.geometry(), QRect(112, 14, 140, 20));
  EXPECT_EQ(box.geometry(), QRect(20, 47, 285, 20));
  EXPECT_EQ(label.text(), Text("PreferencesLanguageLabel"));
  EXPECT_EQ(box.text(), Text("PreferencesCheckForUpdatesAtLaunchBox"));
  // Three languages in this order; each item's data is the identifier that LanguageByIdentifier
  // takes, and index 1, English, is current because the fixture leaves the language English.
  ASSERT_EQ(popup.count(), 3);
  EXPECT_EQ(popup.itemText(0), "Nederlands");
  EXPECT_EQ(popup.itemText(1), "English");
  EXPECT_EQ(popup.itemText(2), QString::fromUtf8("Français"));
  EXPECT_EQ(popup.itemData(0).toString(), "nl");
  EXPECT_EQ(popup.itemData(2).toString(), "fr");
  EXPECT_EQ(popup.currentIndex(), 1);
  EXPECT_FALSE(window.Adjusting());
}

TEST_F(PreferencesWindowTest, shouldBringTheOneWindowForwardWhenAskedForAgain) {
  ABPreferencesWindow& window = Show();
  // A QPointer turns null once the window is deleted, which the close check further down relies
  // on.
  QPointer<QWidget> first = &window;
  QWidget* document = mApplication.NewMapping();
  Activate(*document);
  ASSERT_EQ(QApplication::activeWindow(), document);

  // Asked for again while a document window is in front, the command brings the existing window
  // forward instead of making a second one, as the count by object name confirms.
  EXPECT_TRUE(ABMenuBar::Instance().Dispatch("EditPreferences"));
  EXPECT_EQ(ABPreferencesWindow::Instance(), first.data());
  EXPECT_TRUE(QTest::qWaitForWindowActive(first.data()));
  EXPECT_EQ(CountWindows("PreferencesWindow"), 1);

  // Closed, the command makes a new one.
  CloseAndWait(first);
  // Once closed and deleted, no instance remains, so the next command builds a new window.
  EXPECT_EQ(ABPreferencesWindow::Instance(), nullptr);
  ABPreferencesWindow& second = Show();
  EXPECT_EQ(&second, ABPreferencesWindow::Instance());
  EXPECT_EQ(CountWindows("PreferencesWindow"), 1);
}

TEST_F(PreferencesWindowTest, shouldSwitchTheWholeApplicationLiveWhenALanguageIsChosen) {
  QWidget* document = mApplication.NewMapping();
  ASSERT_NE(document, nullptr);
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "PopupMenu1");
  // Focus lets the key clicks move the combobox's selection.
  popup.setFocus();

  // One row up from English: Dutch.
  QTest::keyClick(&popup, Qt::Key_Up);
  // Key_Up from index 1 selects index 0, Dutch; the change alone switches the language everywhere
  // and stores "nl" in the setting.
  ASSERT_EQ(popup.currentText(), "Nederlands");
  EXPECT_EQ(App().Language()->Identifier(), "nl");
  EXPECT_EQ(App().Preferences().StringSetting(ABPreferences::kLanguage), "nl");
  const LumoLanguage& dutch = *App().LanguageByIdentifier("nl");
  EXPECT_EQ(window.windowTitle(), QString::fromStdString(dutch.Text("PreferencesTitle")));
  EXPECT_EQ(Control<QLabel>(window, "StaticText1").text(),
            QString::fromStdString(dutch.Text("PreferencesLanguageLabel")));
  EXPECT_EQ(Control<QCheckBox>(window, "Checkbox1").text(),
            QString::fromStdString(dutch.Text("PreferencesCheckForUpdatesAtLaunchBox")));
  // Menu items and the document's title follow the switch too; "[*]" is Qt's placeholder for the
  // modified mark in a window title.
  EXPECT_EQ(Item("EditPreferences").text(), QString::fromStdString(dutch.Text("MenuPreferences")));
  EXPECT_EQ(Item("FileChooseImportFileUTF8").text(),
            QString::fromStdString(dutch.Text("MenuChooseImportFileUTF8")));
  EXPECT_EQ(document->windowTitle(),
            QString::fromStdString(dutch.Text("Untitled")) + QStringLiteral("[*]"));
  // Without different Dutch and English texts, the checks above would pass even if nothing had
  // switched.
  EXPECT_NE(dutch.Text("PreferencesTitle"),
            App().LanguageByIdentifier("en")->Text("PreferencesTitle"));

  // Two rows down: French, and the choice reaches the preferences file.
  QTest::keyClick(&popup, Qt::Key_Down);
  // Two rows down from index 0 lands on index 2, French.
  QTest::keyClick(&popup, Qt::Key_Down);
  EXPECT_EQ(App().Language()->Identifier(), "fr");
  EXPECT_EQ(window.windowTitle(), Text("PreferencesTitle"));
  EXPECT_EQ(document->windowTitle(), Text("Untitled") + QStringLiteral("[*]"));
  // Loading a fresh ABPreferences from the saved file shows the choice reached the disk, not just
  // memory.
  ASSERT_TRUE(App().SavePreferences());
  ABPreferences saved(guitest::PreferencesFile());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.StringSetting(ABPreferences::kLanguage), "fr");
}

TEST_F(PreferencesWindowTest, shouldShowTheCurrentLanguageWithoutRewritingTheSetting) {
  // The stored value "FR" is in capitals; showing the window selects Français by the current
  // language and leaves "FR" as it was.
  guitest::SwitchLanguage("fr");
  App().Preferences().Setting(ABPreferences::kLanguage, "FR");
  ABPreferencesWindow& window = Show();
  auto& popup = Control<QComboBox>(window, "PopupMenu1");
  EXPECT_EQ(popup.currentText(), QString::fromUtf8("Français"));
  EXPECT_EQ(App().Preferences().StringSetting(ABPreferences::kLanguage), "FR");

  // A switch made elsewhere shows in the open window and is not written back by it.
  guitest::SwitchLanguage("nl");
  EXPECT_EQ(popup.currentText(), "Nederlands");
  EXPECT_EQ(App().Language()->Identifier(), "nl");
  EXPECT_EQ(window.windowTitle(), Text("PreferencesTitle"));
}

TEST_F(PreferencesWindowTest, shouldShowTheUpdateSettingWithoutChangingItAndWriteItWhenClicked) {
  struct Case {
    const char* stored;
    bool checked;
  };
  // "false" and "" show unchecked and "TRUE" shows checked, and in each case the stored string is
  // the same after the window is shown.
  for (const Case& c : {Case{"false", false}, Case{"TRUE", true}, Case{"", false}}) {
    SCOPED_TRACE(c.stored);
    App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, c.stored);
    ABPreferencesWindow& window = Show();
    auto& box = Control<QCheckBox>(window, "Checkbox1");
    EXPECT_EQ(box.isChecked(), c.checked);
    EXPECT_EQ(App().Preferences().StringSetting(ABPreferences::kCheckForUpdateAtLaunch), c.stored);
    CloseAndWait(&window);
  }

  ABPreferencesWindow& window = Show();
  auto& box = Control<QCheckBox>(window, "Checkbox1");
  // Clicking at x = 8, halfway down, hits the box's indicator. The last case stored "", so the box
  // starts unchecked and this click checks it, then the next click writes "false".
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
  ASSERT_TRUE(box.isChecked());
  EXPECT_TRUE(App().Preferences().BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch));
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
  EXPECT_EQ(App().Preferences().StringSetting(ABPreferences::kCheckForUpdateAtLaunch), "false");
  ASSERT_TRUE(App().SavePreferences());
  ABPreferences saved(guitest::PreferencesFile());
  ASSERT_TRUE(saved.Load());
  EXPECT_FALSE(saved.BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch));
}

TEST_F(PreferencesWindowTest, shouldWriteEveryChangeToThePreferencesFileAtOnce) {
  guitest::EnglishAfterwards english;
  ABPreferencesWindow& window = Show();
  auto& box = Control<QCheckBox>(window, "Checkbox1");
  // One click flips the stored state, and the file read back without SavePreferences already holds
  // the flipped value, so the click saved at once.
  const bool checked = box.isChecked();
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
  {
    ABPreferences saved(guitest::PreferencesFile());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch), !checked);
  }
  auto& popup = Control<QComboBox>(window, "PopupMenu1");
  // Setting the index from code triggers the same language change and save as a choice made by the
  // user.
  popup.setCurrentIndex(popup.findData(QStringLiteral("fr")));
  ABPreferences saved(guitest::PreferencesFile());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.StringSetting(ABPreferences::kLanguage), "fr");
  CloseAndWait(&window);
}

TEST_F(PreferencesWindowTest, shouldSayInTheChosenLanguageWhyAChangeCouldNotBeSaved) {
  guitest::EnglishAfterwards english;
  const testsupport::TempDir dir;
  // Because "blocker" is a regular file, the folder "blocker/Quillbrook" cannot be created; the
  // directory made next sits where a preferences file should be, so that path is not a regular
  // file.
  dir.Write("blocker", "a regular file");
  std::filesystem::create_directories(dir.Path() / "folder" / "Quillbrook Preferences");
  struct Case {
    std::filesystem::path File;
    std::string Key;
    // Where the file or its folder would be; the system's own words follow it, if any.
    std::filesystem::path Place;
  };
  const std::vector<Case> cases = {
      {dir.Path() / "blocker" / "Quillbrook" / "Quillbrook Preferences", "FileErrorCreateFolder",
       dir.Path() / "blocker" / "Quillbrook"},
      {dir.Path() / "folder" / "Quillbrook Preferences", "FileErrorNotRegular",
       dir.Path() / "folder" / "Quillbrook Preferences"},
  };
  const LumoLanguage& englishTexts = *App().LanguageByIdentifier("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    // Points the application's preferences at the unusable path; the real file is opened again
    // after the loop.
    App().Open(c.File);
    ABPreferencesWindow& window = Show();
    auto& popup = Control<QComboBox>(window, "PopupMenu1");
    auto& box = Control<QCheckBox>(window, "Checkbox1");
    // TakeAsked discards earlier records, then one answer is queued for each failed save: the
    // language switch and the checkbox click.
    ABDialogs::TakeAsked();
    ABDialogs::SetNextAnswer(0);
    ABDialogs::SetNextAnswer(0);
    // The language switch and the update setting each try to save at once.
    popup.setCurrentIndex(popup.findData(QStringLiteral("fr")));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    EXPECT_EQ(App().Language()->Identifier(), "fr");
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 2U);
    const LumoLanguage& french = *App().LanguageByIdentifier("fr");
    for (const ABDialogs::Asked& message : asked) {
      EXPECT_EQ(message.icon, ABDialogs::Icon::Caution);
      EXPECT_EQ(message.message.toStdString(), french.Text("PreferencesNotSavedMessage"));
      const std::string informative = message.informative.toStdString();
      const std::string explanation = french.Text("PreferencesNotSavedExplanation", {"~"});
      // The explanation is rendered with "~" as its argument, so the part before "~" is the fixed
      // French text that the informative text must begin with.
      EXPECT_TRUE(informative.starts_with(explanation.substr(0, explanation.find('~'))))
          << informative;
      const std::size_t place = informative.find(c.Place.string());
      ASSERT_NE(place, std::string::npos) << informative;
      // Up to the system's own words, which come after the place and its colon.
      const std::size_t colon = informative.find(":", place + c.Place.string().size());
      const std::string sentence =
          testsupport::Without(informative.substr(0, colon), {c.Place.string()}) +
          (colon == std::string::npos ? "" : ":");
      // With the place removed, the sentence may contain no word from the English explanation or
      // the English error text, "quillbrook" aside, which proves the whole message was translated.
      EXPECT_EQ(testsupport::EnglishWordsIn(sentence,
                                            englishTexts.Text("PreferencesNotSavedExplanation") +
                                                " " + englishTexts.Text(c.Key),
                                            {"quillbrook"}),
                std::set<std::string>())
          << informative;
    }
    CloseAndWait(&window);
  }
  App().Open(guitest::PreferencesFile());
}

TEST_F(PreferencesWindowTest, shouldCloseTheFrontmostOfTheTwoWindowsWithCtrlW) {
  // Each window in front in turn; with no document window, so its own shortcut does it.
  for (const bool aboutInFront : {true, false}) {
    SCOPED_TRACE(aboutInFront);
    QPointer<QWidget> preferences = &Show();
    ASSERT_TRUE(ABMenuBar::Instance().Dispatch("HelpAboutQuillbrook"));
    QPointer<QWidget> about = ABAboutWindow::Instance();
    ASSERT_FALSE(about.isNull());
    Activate(aboutInFront ? *about : *preferences);
    QPointer<QWidget> front = aboutInFront ? about : preferences;
    QPointer<QWidget> back = aboutInFront ? preferences : about;

    // Ctrl+W closes only the front window; the back one stays visible, then closes with its own
    // Ctrl+W once it is activated.
    QTest::keyClick(front.data(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&front] { return front.isNull(); }));
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(back->isVisible());
    Activate(*back);
    QTest::keyClick(back.data(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&back] { return back.isNull(); }));
  }
}

TEST_F(PreferencesWindowTest, shouldLeaveADocumentWindowOpenWhenCtrlWClosesThePreferences) {
  QPointer<QWidget> document = mApplication.NewMapping();
  QPointer<QWidget> window = &Show();
  // With a document window open, Ctrl+W on the preferences window closes that window and leaves
  // the document open.
  QTest::keyClick(window.data(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isNull(); }));
  ASSERT_FALSE(document.isNull());
  EXPECT_TRUE(document->isVisible());
}

}  // namespace
