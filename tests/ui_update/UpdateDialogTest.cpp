// The update check of the desktop application against a real HTTP server on 127.0.0.1: the
// dialogs, their buttons, the menu command and the launch-time check.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/ABSite.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "ui/app/ABApplication.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABUpdateChecker.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

// Overload of guitest::Text for keys with placeholders. The current language fills them from the
// arguments in order, so the tests compare whole dialog strings and not fragments.
QString Text(const char* key, const std::vector<std::string>& arguments) {
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

// A fake xdg-open first on PATH that writes what it was asked to open into a log.
class Opener final {
 public:
  // Writes a shell script named xdg-open into dir/bin and puts that folder first on PATH, so any
  // opener call made by the application finds this script before the system's. The script appends
  // its first argument and a newline to opened.log.
  explicit Opener(const testsupport::TempDir& dir) : mLog(dir.Path() / "opened.log") {
    const std::filesystem::path bin = dir.Path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << mLog.string() << "'\n";
    // Without execute permission the shell could not run the script and nothing would reach the
    // log.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = ::getenv("PATH");
    // An unset PATH is kept as an empty string, so the destructor sets PATH to empty rather than
    // removing it.
    mPreviousPath = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + mPreviousPath).c_str(), 1);
  }
  // Restores PATH. The TempDir holding the script must outlive this object, which is why tests
  // declare it first.
  ~Opener() { ::setenv("PATH", mPreviousPath.c_str(), 1); }
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;

  // The log once the detached opener has written it (or after a while, empty).
  std::string Opened() const {
    // The opener runs detached and may write after Dispatch has returned, so this polls up to 200
    // times at 25 ms, about 5 seconds, until the log has something in it.
    for (int i = 0; i < 200 && testsupport::ReadFile(mLog).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return testsupport::ReadFile(mLog);
  }

 private:
  std::filesystem::path mLog;
  std::string mPreviousPath;
};

// The whole suite shares one TempDir served by one HttpServer and one ABApplication. Each test
// starts with an empty dialog recorder, the base address pointing at the server, no ignored
// version, the launch check on and no version file, so the server answers 404 until a test
// publishes.
class UpdateDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server serves this folder, so the folder is made first and, in TearDownTestSuite,
    // deleted last.
    sFolder = new testsupport::TempDir();
    sServer = new testsupport::HttpServer(sFolder->Path());
    // The handlers of the menu commands are attached with the controller.
    sApplication = new ABApplication(ABApplication::DocumentWindows{});
  }
  static void TearDownTestSuite() {
    delete sApplication;
    delete sServer;
    delete sFolder;
  }
  // The expected dialog texts put "1.0" in as the running version, so the run stops here if the
  // build's version differs.
  void SetUp() override {
    ASSERT_TRUE(sServer->Running());
    ABDialogs::Reset();
    UseBaseAddress(sServer->BaseAddress());
    App().Preferences().Setting(ABPreferences::kIgnoredUpdateVersion, "");
    App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, true);
    // Removes a version file left by an earlier test, so "missing file" tests really get a 404.
    std::filesystem::remove(sFolder->Path() / "latest_version.txt");
    ASSERT_EQ(App().Version().Text(), "1.0");
  }
  // main marks the launch-time check as done. Setting the flag back keeps later window
  // activations, in this suite or others, from checking again.
  void TearDown() override {
    ABDialogs::Reset();
    App().Preferences().Setting(ABSite::kBaseAddressSetting, "");
    App().Preferences().Setting(ABPreferences::kIgnoredUpdateVersion, "");
    App().Activated(true);
  }

  static void UseBaseAddress(const std::string& address) {
    App().Preferences().Setting(ABSite::kBaseAddressSetting, address);
  }
  // Whatever is written here is what the server returns for latest_version.txt, byte for byte.
  static void Publish(const std::string& text) { sFolder->Write("latest_version.txt", text); }
  static std::string Ignored() {
    return App().Preferences().StringSetting(ABPreferences::kIgnoredUpdateVersion);
  }
  // Help ▸ Check for Update….
  static void ChooseCheckForUpdate() {
    // Dispatch returns false when no handler takes the command. The handlers exist only because
    // SetUpTestSuite made the ABApplication.
    ASSERT_TRUE(ABMenuBar::Instance().Dispatch(QStringLiteral("HelpCheckforUpdate")));
  }

  // Activation is asynchronous even offscreen. The launch-time check hangs on activation, so the
  // tests wait until the window is really active.
  static void ShowAndActivate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The button order is what SetNextAnswer's index selects: 0 Download, 1 Update Later, 2 Ignore.
  static void ExpectNewerDialog(const ABDialogs::Asked& asked, const std::string& published) {
    EXPECT_EQ(asked.icon, ABDialogs::Icon::None);
    EXPECT_EQ(asked.message, Text("CheckForUpdateNewerAvailableMessage"));
    EXPECT_EQ(asked.informative,
              Text("CheckForUpdateNewerAvailableExplanation", {"1.0", published}));
    EXPECT_EQ(asked.buttons,
              QStringList({Text("CheckForUpdateDownload"), Text("CheckForUpdateUpdateLater"),
                           Text("CheckForUpdateIgnore")}));
  }
  // Expects exactly one recorded dialog, with a caution icon and only an OK button.
  static void ExpectUnreachableDialog(const std::vector<ABDialogs::Asked>& asked) {
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
    EXPECT_EQ(asked[0].message, Text("CheckForUpdateServerUnreachableMessage"));
    EXPECT_EQ(asked[0].informative, Text("CheckForUpdateServerUnreachableExplanation"));
    EXPECT_EQ(asked[0].buttons, QStringList({Text("OKButton")}));
  }

  static testsupport::TempDir* sFolder;
  static testsupport::HttpServer* sServer;
  static ABApplication* sApplication;
};

testsupport::TempDir* UpdateDialogTest::sFolder = nullptr;
testsupport::HttpServer* UpdateDialogTest::sServer = nullptr;
ABApplication* UpdateDialogTest::sApplication = nullptr;

TEST_F(UpdateDialogTest, menuCommandOffersANewerVersionAndDownloadOpensTheSite) {
  testsupport::TempDir bin;
  const Opener opener(bin);
  Publish("1.1\n");
  App().Preferences().Setting(ABPreferences::kIgnoredUpdateVersion, "1.1");
  ABDialogs::SetNextAnswer(0);
  ChooseCheckForUpdate();
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  // Explicit: offered even though this version is ignored.
  ExpectNewerDialog(asked[0], "1.1");
  EXPECT_EQ(opener.Opened(), sServer->BaseAddress() + "\n");
  EXPECT_EQ(Ignored(), "1.1");
}

// Answer 2 picks Ignore. The published "1.1.0" is stored in its short text form "1.1". Later,
// answer 1 (Update Later) on an explicit check clears it back to empty.
TEST_F(UpdateDialogTest, ignoreStoresThePublishedVersionAndLaterClearsIt) {
  Publish("1.1.0");
  ABDialogs::SetNextAnswer(2);
  ChooseCheckForUpdate();
  ASSERT_EQ(ABDialogs::TakeAsked().size(), 1u);
  EXPECT_EQ(Ignored(), "1.1");
  // It reaches the preferences file at quit.
  ASSERT_TRUE(App().SavePreferences());
  EXPECT_NE(testsupport::ReadFile(guitest::PreferencesFile())
                .find("<IgnoredUpdateVersion>1.1</IgnoredUpdateVersion>"),
            std::string::npos);

  // The silent check keeps quiet about it; the menu command still offers it.
  ABUpdateChecker::CheckForUpdate(false);
  // The ignored "1.1" matches the published "1.1.0" as versions, so the silent check shows
  // nothing.
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  ABDialogs::SetNextAnswer(1);
  ChooseCheckForUpdate();
  ASSERT_EQ(ABDialogs::TakeAsked().size(), 1u);
  EXPECT_EQ(Ignored(), "");
}

// The silent check shows a dialog only for a newer version that is not ignored. "1.0b3" is not
// newer than the running 1.0, the spaces and newline around " 1.1 " are trimmed, and an empty file
// says nothing.
TEST_F(UpdateDialogTest, silentCheckSpeaksOnlyOfNewerVersionsNotIgnored) {
  const struct {
    const char* published;
    const char* ignored;
    bool shown;
  } cases[] = {
      {"1.1", "", true},  {"1.1", "1.1", false}, {"1.1.1", "1.1", true}, {"1.0", "", false},
      {"0.9", "", false}, {"1.0b3", "", false},  {" 1.1 \n", "", true},  {"", "", false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.published);
    Publish(item.published);
    App().Preferences().Setting(ABPreferences::kIgnoredUpdateVersion, item.ignored);
    // Answer 1, Update Later, so any dialog shown writes nothing that lasts: the next case sets
    // the ignored version again anyway.
    ABDialogs::SetNextAnswer(1);
    ABUpdateChecker::CheckForUpdate(false);
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    EXPECT_EQ(asked.size(), item.shown ? 1u : 0u);
    // Clears both the recorder and any answer not used, so a case with no dialog leaves nothing
    // for the next one.
    ABDialogs::Reset();
  }
}

// "1.0.0" equals the running 1.0, and the beta and the older version are not newer. All four get
// the up-to-date dialog, which names the running version.
TEST_F(UpdateDialogTest, explicitCheckSaysUpToDate) {
  for (const char* published : {"1.0", "1.0.0", "1.0b3", "0.9.9"}) {
    SCOPED_TRACE(published);
    Publish(published);
    ABDialogs::SetNextAnswer(0);
    ChooseCheckForUpdate();
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::None);
    EXPECT_EQ(asked[0].message, Text("CheckForUpdateCopyUpToDateMessage"));
    EXPECT_EQ(asked[0].informative, Text("CheckForUpdateCopyUpToDateExplanation", {"1.0"}));
    EXPECT_EQ(asked[0].buttons, QStringList({Text("OKButton")}));
  }
}

TEST_F(UpdateDialogTest, aMissingFileOrARefusedConnectionIsUnreachableOnlyWhenAsked) {
  // The first address is the live server with no version file (a 404); the second refuses the
  // connection. Both fail the same way.
  for (const std::string& address : {sServer->BaseAddress(), testsupport::RefusingAddress()}) {
    SCOPED_TRACE(address);
    UseBaseAddress(address);
    ABDialogs::SetNextAnswer(0);
    ChooseCheckForUpdate();
    ExpectUnreachableDialog(ABDialogs::TakeAsked());
    // Clears the explicit check's dialog first, so the empty result below belongs to the silent
    // check alone.
    ABDialogs::Reset();
    ABUpdateChecker::CheckForUpdate(false);
    EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  }
}

// The wait on a server that never answers runs the event loop, which keeps the timer firing. At
// tick 3 (about 300 ms) the check is still running and the user asks from the menu. The silent
// check alone would say nothing, yet exactly one unreachable dialog follows the time-out.
TEST_F(UpdateDialogTest, aServerThatNeverAnswersTimesOutWhileTheApplicationStaysLive) {
  testsupport::SilentServer silent;
  UseBaseAddress(silent.BaseAddress());
  int ticks = 0;
  bool runningDuringWait = false;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (ticks == 3) {
      runningDuringWait = ABUpdateChecker::Running();
      // The user asks while the launch-time check waits: the answer comes, once.
      ABMenuBar::Instance().Dispatch(QStringLiteral("HelpCheckforUpdate"));
    }
  });
  timer.start();
  ABDialogs::SetNextAnswer(0);
  QElapsedTimer clock;
  clock.start();
  ABUpdateChecker::CheckForUpdate(false);
  const qint64 elapsed = clock.elapsed();
  timer.stop();
  EXPECT_TRUE(runningDuringWait);
  EXPECT_FALSE(ABUpdateChecker::Running());
  // The time-out is 5 seconds; the timer kept firing all along.
  EXPECT_GE(elapsed, 4900);
  EXPECT_GE(ticks, 30);
  ExpectUnreachableDialog(ABDialogs::TakeAsked());
}

// Activated(false) marks the launch-time check as not yet done for this run. Activating the first
// window sets the flag, and the check follows later from the event loop.
TEST_F(UpdateDialogTest, firstActivationOfAnImportWindowChecksOncePerRun) {
  Publish("1.1");
  App().Activated(false);
  ABDialogs::SetNextAnswer(1);
  std::vector<ABDialogs::Asked> asked;
  // TakeAsked empties the recorder, so each poll moves what it found into asked, where it is kept
  // across polls.
  const auto askedOnce = [&asked] {
    for (ABDialogs::Asked& one : ABDialogs::TakeAsked()) {
      asked.push_back(std::move(one));
    }
    return !asked.empty();
  };
  auto first = std::make_unique<ABImportWindow>();
  ShowAndActivate(*first);
  EXPECT_TRUE(App().Activated());
  // The check runs from the event loop once the activation is over.
  ASSERT_TRUE(QTest::qWaitFor(askedOnce, 5000));
  ASSERT_EQ(asked.size(), 1u);
  ExpectNewerDialog(asked[0], "1.1");

  // Later activations, of this window or another, do not check again.
  asked.clear();
  auto second = std::make_unique<ABImportWindow>();
  ShowAndActivate(*second);
  ShowAndActivate(*first);
  // A 300 ms wait that is expected to run out without any dialog.
  EXPECT_FALSE(QTest::qWaitFor(askedOnce, 300));
  second.reset();

  // With the setting off nothing is checked at launch.
  App().Activated(false);
  // With the launch check off, activation still sets the flag but queues no check.
  App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, false);
  auto third = std::make_unique<ABImportWindow>();
  ShowAndActivate(*third);
  EXPECT_TRUE(App().Activated());
  EXPECT_FALSE(QTest::qWaitFor(askedOnce, 300));
}

}  // namespace
