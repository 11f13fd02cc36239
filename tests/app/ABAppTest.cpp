/*
 * Tests the application object ABApp: the English it speaks before any preferences are opened, the
 * order of its three languages, how a language setting picks a language, and where first-launch
 * preferences are written. Listeners hear each language switch through Subscription handles. The
 * tests trace which listeners hear which switch as handles end, move, are replaced, are created
 * during a notification, or outlive the app. Two global tests check that App() is one object and
 * that the core reads it, not a test's own ABApp.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "app/ABApp.h"
#include "mapping/ABAddressBook.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

class ABAppTest : public ::testing::Test {
 protected:
  // Keeps every default path inside the temporary folder.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", mDir.Path().c_str(), 1); }
  // Removed again so the variable does not leak into later tests that build their own default
  // paths.
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // Writes a minimal preferences file naming the given language and returns its path for Open.
  std::filesystem::path PreferencesWithLanguage(std::string_view language) const {
    return mDir.Write("prefs.xml", "<Preferences Version=\"\"><Language>" + std::string(language) +
                                       "</Language></Preferences>");
  }

  TempDir mDir;
};

TEST_F(ABAppTest, shouldSpeakEnglishBeforeOpenWithoutTouchingAnyFile) {
  ABApp app;
  ASSERT_NE(app.Language(), nullptr);
  EXPECT_EQ(app.Language()->Identifier(), "en");
  EXPECT_TRUE(app.Language()->Loaded());
  EXPECT_EQ(app.Language()->Text("CancelButton"), "Cancel");
  EXPECT_EQ(app.Preferences().StringSetting(ABPreferences::kLanguage), "en");
  // Before Open there is no preferences file, so saving reports false and the folder must stay
  // empty.
  EXPECT_FALSE(app.SavePreferences());
  EXPECT_TRUE(std::filesystem::is_empty(mDir.Path()));
}

TEST_F(ABAppTest, shouldHoldDutchEnglishAndFrenchInThatOrder) {
  ABApp app;
  std::vector<std::pair<std::string, std::string>> languages;
  for (const auto& language : app.Languages()) {
    languages.emplace_back(language->Identifier(), language->Name());
    EXPECT_FALSE(language->Content().empty());
    EXPECT_FALSE(language->AboutText().empty());
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nl", "Nederlands"}, {"en", "English"}, {"fr", "Français"}};
  EXPECT_EQ(languages, expected);
}

TEST_F(ABAppTest, shouldSelectTheLanguageTheSettingNamesAndEnglishOtherwise) {
  struct SelectionCase {
    std::string setting;
    std::string language;
    std::string settingAfter;
  };
  // The setting matches an identifier ignoring case and keeps its own spelling: NL selects nl and
  // stays NL. An unknown de or a padded " nl" falls back to en, and the setting is rewritten to
  // en.
  const std::vector<SelectionCase> cases = {
      {"de", "en", "en"}, {"NL", "nl", "NL"}, {"fr", "fr", "fr"},
      {"FR", "fr", "FR"}, {"en", "en", "en"}, {" nl", "en", "en"},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE("setting \"" + c.setting + "\"");
    ABApp app;
    app.Open(PreferencesWithLanguage(c.setting));
    EXPECT_EQ(app.Language()->Identifier(), c.language);
    EXPECT_EQ(app.Preferences().StringSetting(ABPreferences::kLanguage), c.settingAfter);
  }
}

TEST_F(ABAppTest, shouldRunInEnglishOnFirstLaunchAndWriteThePreferencesAtQuit) {
  const std::filesystem::path file = mDir.Path() / "Quillbrook" / "Quillbrook Preferences";
  ABApp app;
  app.Open();
  EXPECT_EQ(app.Preferences().File(), file);
  EXPECT_EQ(app.Language()->Identifier(), "en");
  EXPECT_TRUE(app.Preferences().BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch));
  // Open does not write the file; only the save does.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(app.SavePreferences());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ABAppTest, shouldStoreTheNewLanguageAndTellListenersOfEverySwitch) {
  ABApp app;
  std::vector<std::string> heard;
  const ABApp::Subscription subscription = app.OnLanguageChanged(
      [&heard](const LumoLanguage& language) { heard.push_back(language.Identifier()); });
  app.Open(PreferencesWithLanguage("nl"));
  // FR selects fr, but unlike a setting read from the file, a switch stores the identifier fr.
  // Language(nullptr) then changes nothing and tells no one, so the listener hears only nl and fr.
  app.Language(app.LanguageByIdentifier("FR"));
  app.Language(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"nl", "fr"}));
  EXPECT_EQ(app.Language()->Identifier(), "fr");
  EXPECT_EQ(app.Preferences().StringSetting(ABPreferences::kLanguage), "fr");
  EXPECT_EQ(app.Language()->Text("CancelButton"), "Annuler");
  EXPECT_EQ(app.LanguageByIdentifier("de"), nullptr);
}

TEST_F(ABAppTest, shouldNeverCallAListenerWhoseSubscriptionEnded) {
  ABApp app;
  std::vector<std::string> heard;
  auto listener = [&heard](std::string name) {
    return [&heard, name](const LumoLanguage& language) {
      heard.push_back(name + ":" + language.Identifier());
    };
  };
  // Trace: closed hears nl and ends when its scope closes. reset and replaced both end before fr,
  // replaced through the assignment. kept passes to moved, and assigning an empty handle to kept
  // ends nothing. So fr reaches only kept, through moved, and replacement.
  ABApp::Subscription kept = app.OnLanguageChanged(listener("kept"));
  {
    const ABApp::Subscription closed = app.OnLanguageChanged(listener("closed"));
    app.Language(app.LanguageByIdentifier("nl"));
  }
  ABApp::Subscription reset = app.OnLanguageChanged(listener("reset"));
  reset.Reset();
  ABApp::Subscription replaced = app.OnLanguageChanged(listener("replaced"));
  replaced = app.OnLanguageChanged(listener("replacement"));
  // Moving hands the subscription over; the moved-from handle ends nothing.
  ABApp::Subscription moved = std::move(kept);
  kept = ABApp::Subscription();
  EXPECT_FALSE(reset.Active());
  EXPECT_TRUE(moved.Active());
  app.Language(app.LanguageByIdentifier("fr"));
  EXPECT_EQ(heard, (std::vector<std::string>{"kept:nl", "closed:nl", "kept:fr", "replacement:fr"}));
}

TEST_F(ABAppTest, shouldLetAListenerEndSubscriptionsWhileTheSwitchIsNotifying) {
  ABApp app;
  std::vector<std::string> heard;
  // The first listener closes the second "window" and its own; the second is not called, and
  // the first, whose function object ends its subscription, runs to its end safely.
  auto second = std::make_unique<ABApp::Subscription>();
  auto first = std::make_unique<ABApp::Subscription>();
  const std::string name = "first";
  *first = app.OnLanguageChanged([&, name](const LumoLanguage& language) {
    second.reset();
    first.reset();
    heard.push_back(name + ":" + language.Identifier());
  });
  *second = app.OnLanguageChanged([&heard](const LumoLanguage& language) {
    heard.push_back("second:" + language.Identifier());
  });
  const ABApp::Subscription third = app.OnLanguageChanged([&heard](const LumoLanguage& language) {
    heard.push_back("third:" + language.Identifier());
  });
  // On nl, first ends both subscriptions, so second is skipped while third still runs; on en only
  // third is left. name is captured by value, so the closure still reads it after its own
  // subscription has ended.
  app.Language(app.LanguageByIdentifier("nl"));
  app.Language(app.LanguageByIdentifier("en"));
  EXPECT_EQ(heard, (std::vector<std::string>{"first:nl", "third:nl", "third:en"}));
}

TEST_F(ABAppTest, shouldHearTheNextSwitchOnlyWhenSubscribedDuringANotification) {
  ABApp app;
  std::vector<std::string> heard;
  ABApp::Subscription late;
  ABApp::Subscription early = app.OnLanguageChanged([&](const LumoLanguage& language) {
    heard.push_back("early:" + language.Identifier());
    if (!late.Active()) {
      // late is subscribed while nl is being told, so it misses nl and hears fr; the Active check
      // keeps early from subscribing it twice.
      late = app.OnLanguageChanged(
          [&heard](const LumoLanguage& l) { heard.push_back("late:" + l.Identifier()); });
    }
  });
  app.Language(app.LanguageByIdentifier("nl"));
  app.Language(app.LanguageByIdentifier("fr"));
  EXPECT_EQ(heard, (std::vector<std::string>{"early:nl", "early:fr", "late:fr"}));
}

TEST_F(ABAppTest, shouldLetASubscriptionOutliveTheApplication) {
  auto app = std::make_unique<ABApp>();
  int calls = 0;
  ABApp::Subscription subscription =
      app->OnLanguageChanged([&calls](const LumoLanguage&) { ++calls; });
  app->Language(app->LanguageByIdentifier("nl"));
  // Ending the app ends the subscription, and the later Reset must do nothing.
  app.reset();
  EXPECT_FALSE(subscription.Active());
  subscription.Reset();
  EXPECT_EQ(calls, 1);
}

TEST_F(ABAppTest, shouldLetOtherThreadsReadTheLanguageDuringSwitches) {
  ABApp app;
  std::atomic<bool> done{false};
  std::atomic<int> emptyTexts{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (app.Language()->Text("OKButton").empty()) {
        ++emptyTexts;
      }
    }
  });
  // Cycles through every language 300 times while the reader thread keeps asking for a text; the
  // test expects no read to come back empty.
  for (int i = 0; i < 300; ++i) {
    app.Language(app.Languages()[static_cast<std::size_t>(i) % app.Languages().size()]);
  }
  done = true;
  reader.join();
  EXPECT_EQ(emptyTexts.load(), 0);
}

TEST_F(ABAppTest, shouldGiveANewAddressBookWhateverTheName) {
  ABApp app;
  // Any name, known or not, gives a non-null book, and each call gives a new one.
  const auto first = app.AddressBookByName("Apple Address Book");
  const auto second = app.AddressBookByName("anything");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
}

// A test's own ABApp must not become what the core asks for its language and address books:
// once it is gone, the core would read a destroyed object.
TEST(ABAppGlobalTest, shouldLeaveTheCoreWithTheOneApplicationObject) {
  // Starts from English so the check does not depend on earlier tests that used App().
  App().Language(App().LanguageByIdentifier("en"));
  {
    ABApp other;
    other.Language(other.LanguageByIdentifier("fr"));
  }
  EXPECT_EQ(ABAppleAddressBook::CurrentLanguage().identifier, "en");
  EXPECT_EQ(ABAppleAddressBook::CurrentLanguage().Text("CancelButton"), "Cancel");
  // Switches made on App() reach the core; English is restored afterwards for later tests.
  App().Language(App().LanguageByIdentifier("nl"));
  EXPECT_EQ(ABAppleAddressBook::CurrentLanguage().identifier, "nl");
  App().Language(App().LanguageByIdentifier("en"));
  EXPECT_NE(
      std::dynamic_pointer_cast<ABAppleAddressBook>(ABAddressBook::ByName("Apple Address Book")),
      nullptr);
}

TEST(ABAppGlobalTest, shouldReturnTheOneApplicationObject) {
  EXPECT_EQ(&App(), &App());
}

}  // namespace
