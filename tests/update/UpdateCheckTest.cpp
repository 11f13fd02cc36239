// The update check's request and decisions against a real HTTP server on 127.0.0.1.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/ABSite.h"
#include "app/ABUpdateCheck.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"

namespace {

using Outcome = ABUpdateCheck::Outcome;

// One HttpServer over one TempDir serves the whole suite. Each test points the base address at it,
// and TearDown removes the version file and clears the address, so the next test starts with a
// 404.
class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sFolder = new testsupport::TempDir();
    sServer = new testsupport::HttpServer(sFolder->Path());
  }
  static void TearDownTestSuite() {
    delete sServer;
    delete sFolder;
  }
  void SetUp() override {
    ASSERT_TRUE(sServer->Running());
    UseBaseAddress(sServer->BaseAddress());
  }
  void TearDown() override {
    App().Preferences().Setting(ABSite::kBaseAddressSetting, "");
    std::filesystem::remove(sFolder->Path() / "latest_version.txt");
  }

  static void UseBaseAddress(const std::string& address) {
    App().Preferences().Setting(ABSite::kBaseAddressSetting, address);
  }
  static void Publish(const std::string& text) { sFolder->Write("latest_version.txt", text); }
  // VersionFileAddress is read from the base address setting at call time, so UseBaseAddress must
  // come first. The default time-out is 5 seconds.
  static ABHttpFetch::Reply Fetch(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return ABUpdateCheck::Fetch(ABUpdateCheck::VersionFileAddress(), timeout);
  }

  static testsupport::TempDir* sFolder;
  static testsupport::HttpServer* sServer;
};

testsupport::TempDir* UpdateCheckTest::sFolder = nullptr;
testsupport::HttpServer* UpdateCheckTest::sServer = nullptr;

// The base address ends with its own separator, since the file name is appended directly. The body
// comes back untouched, trailing newline included; Decide does the trimming.
TEST_F(UpdateCheckTest, fetchesTheVersionFileUnderTheBaseAddress) {
  Publish("2.1.1\n");
  EXPECT_EQ(ABUpdateCheck::VersionFileAddress(), sServer->BaseAddress() + "latest_version.txt");
  const ABHttpFetch::Reply reply = Fetch();
  EXPECT_TRUE(reply.Succeeded()) << reply.ErrorText;
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "2.1.1\n");
}

// A row with an empty publishedText leaves the published version unchecked.
struct Row {
  const char* name;
  const char* published;  // nullptr: no version file (404)
  const char* running;
  const char* ignored;
  bool explicitMode;
  Outcome expected;
  const char* publishedText;  // the published version's text form, for the dialogs
};

// The decision table, row by row, and the edge cases around it.
const Row kRows[] = {
    {"missingFileExplicit", nullptr, "2.0", "", true, Outcome::ServerUnreachable, ""},
    {"missingFileSilent", nullptr, "2.0", "", false, Outcome::Nothing, ""},
    {"newerExplicit", "2.1", "2.0", "", true, Outcome::NewerAvailable, "2.1"},
    {"newerExplicitEvenWhenIgnored", "2.1", "2.0", "2.1", true, Outcome::NewerAvailable, "2.1"},
    {"newerSilentNoneIgnored", "2.1", "2.0", "", false, Outcome::NewerAvailable, "2.1"},
    {"newerSilentOtherIgnored", "2.1.1", "2.0", "2.1", false, Outcome::NewerAvailable, "2.1.1"},
    {"newerSilentIgnored", "2.1", "2.0", "2.1", false, Outcome::Nothing, ""},
    {"newerSilentIgnoredAsLongForm", "2.1.0", "2.0", "2.1", false, Outcome::Nothing, ""},
    {"equalExplicit", "2.0", "2.0", "", true, Outcome::UpToDate, "2.0"},
    {"olderExplicit", "1.9.9", "2.0", "", true, Outcome::UpToDate, "1.9.9"},
    {"equalSilent", "2.0", "2.0", "", false, Outcome::Nothing, ""},
    {"olderSilent", "1.5", "2.0", "", false, Outcome::Nothing, ""},
    {"whiteSpaceAround", " \t2.1\r\n\n", "2.0", "", false, Outcome::NewerAvailable, "2.1"},
    {"finalAfterBeta", "2.0", "2.0b3", "", false, Outcome::NewerAvailable, "2.0"},
    {"betaOfTheRunningFinal", "2.0b3", "2.0", "", true, Outcome::UpToDate, "2.0b3"},
    {"tenAfterNine", "2.10", "2.9", "", false, Outcome::NewerAvailable, "2.10"},
    {"notAVersion", "<html>hello</html>", "1.0", "", true, Outcome::UpToDate, "0.0"},
    {"emptyExplicit", "", "2.0", "", true, Outcome::Nothing, ""},
    {"emptySilent", "", "2.0", "", false, Outcome::Nothing, ""},
};

// Each row removes the file first, so a nullptr row gets a 404 whatever the previous row
// published. The status check confirms the server state before the decision is judged. Among the
// rows: an ignored "2.1" also hides "2.1.0", 2.10 counts as newer than 2.9, a final release is
// newer than its own beta, a body that is not a version reads as 0.0 (up to date), and an empty
// body gives Nothing even when explicit.
TEST_F(UpdateCheckTest, followsTheDecisionTable) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(sFolder->Path() / "latest_version.txt");
    if (row.published) {
      Publish(row.published);
    }
    const ABHttpFetch::Reply reply = Fetch();
    EXPECT_EQ(reply.Status, row.published ? 200 : 404);
    const ABUpdateCheck::Decision decision =
        ABUpdateCheck::Decide(reply, LumoVersion(row.running), row.ignored, row.explicitMode);
    EXPECT_EQ(decision.Result, row.expected);
    // Only rows with a published text check it; rows with no usable version carry "".
    if (*row.publishedText) {
      EXPECT_EQ(decision.Published.Text(), row.publishedText);
    }
  }
}

// Nothing is published here, so the fetch gets the server's 404 page.
TEST_F(UpdateCheckTest, aNotFoundPageIsAFailedRequestNotAVersion) {
  // The server's 404 page has a body; it must not be read as version 0.0 ("up to date").
  const ABHttpFetch::Reply reply = Fetch();
  EXPECT_EQ(reply.Status, 404);
  EXPECT_FALSE(reply.Body.empty());
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", true).Result,
            Outcome::ServerUnreachable);
}

// The connection is refused, so no reply is received. An explicit check reports the server as
// unreachable, while a silent one says nothing.
TEST_F(UpdateCheckTest, aRefusedConnectionGetsNoReply) {
  UseBaseAddress(testsupport::RefusingAddress());
  const ABHttpFetch::Reply reply = Fetch();
  EXPECT_EQ(reply.Error, CURLE_COULDNT_CONNECT) << reply.ErrorText;
  EXPECT_FALSE(reply.Received());
  EXPECT_TRUE(reply.Body.empty());
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", true).Result,
            Outcome::ServerUnreachable);
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", false).Result, Outcome::Nothing);
}

// A 300 ms time-out keeps the test short. 290 leaves 10 ms of slack for rounding.
TEST_F(UpdateCheckTest, aServerThatNeverAnswersTimesOut) {
  testsupport::SilentServer silent;
  UseBaseAddress(silent.BaseAddress());
  const auto start = std::chrono::steady_clock::now();
  const ABHttpFetch::Reply reply = Fetch(std::chrono::milliseconds(300));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.Error, CURLE_OPERATION_TIMEDOUT) << reply.ErrorText;
  EXPECT_FALSE(reply.Received());
  // libcurl rounds its timers to the millisecond.
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", true).Result,
            Outcome::ServerUnreachable);
}

// The fetch is made directly with a 30 s time-out, and another thread cancels it after 100 ms. The
// 10 s bound shows Run returned on the cancel, not on the time-out. Joining before the checks
// ensures the thread is done with fetch before fetch goes out of scope.
TEST_F(UpdateCheckTest, cancelEndsAWaitingRequestAtOnce) {
  testsupport::SilentServer silent;
  UseBaseAddress(silent.BaseAddress());
  ABHttpFetch fetch(ABUpdateCheck::VersionFileAddress(), std::chrono::seconds(30));
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fetch.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  const ABHttpFetch::Reply reply = fetch.Run();
  canceller.join();
  EXPECT_TRUE(reply.Canceled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The application is leaving: nothing to tell, even in explicit mode.
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", true).Result, Outcome::Nothing);
}

TEST_F(UpdateCheckTest, anOversizedReplyIsRefused) {
  // One byte over the limit; any digit string would otherwise parse as a version.
  Publish(std::string(ABHttpFetch::kMaximumBody + 1, '9'));
  const ABHttpFetch::Reply reply = Fetch();
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(ABUpdateCheck::Decide(reply, LumoVersion("2.0"), "", false).Result, Outcome::Nothing);
}

// Uses its own ABPreferences in the test folder, so App()'s preferences stay untouched. Download
// leaves "1.9", Ignore stores 2.1.0 as "2.1", and Update Later clears it to "".
TEST_F(UpdateCheckTest, buttonsWriteTheIgnoredVersion) {
  ABPreferences preferences(sFolder->Path() / "prefs");
  preferences.Setting(ABPreferences::kIgnoredUpdateVersion, "1.9");
  ABUpdateCheck::Choose(ABUpdateCheck::Choice::Download, LumoVersion("2.1.0"), preferences);
  EXPECT_EQ(preferences.StringSetting(ABPreferences::kIgnoredUpdateVersion), "1.9");
  ABUpdateCheck::Choose(ABUpdateCheck::Choice::Ignore, LumoVersion("2.1.0"), preferences);
  EXPECT_EQ(preferences.StringSetting(ABPreferences::kIgnoredUpdateVersion), "2.1");
  ABUpdateCheck::Choose(ABUpdateCheck::Choice::UpdateLater, LumoVersion("2.1.0"), preferences);
  EXPECT_EQ(preferences.StringSetting(ABPreferences::kIgnoredUpdateVersion), "");
}

// Reads the site's version file from the source tree and strips trailing CR and LF only, so a
// stray space would still fail the comparison with the build's version text.
TEST(SiteTest, publishedVersionFileIsTheProjectsVersion) {
  std::string published =
      testsupport::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "site" / "latest_version.txt");
  while (!published.empty() && (published.back() == '\n' || published.back() == '\r')) {
    published.pop_back();
  }
  EXPECT_EQ(published, App().Version().Text())
      << "site/latest_version.txt must name the version that the build gives the program";
}

// Checks only that each page exists and has an opening and a closing html tag.
TEST(SiteTest, siteHasItsPagesInEveryLanguage) {
  const std::filesystem::path site = std::filesystem::path(QB_SOURCE_DIR) / "site";
  for (const char* page : {"index.html", "help.html", "help-nl.html", "help-fr.html"}) {
    const std::string text = testsupport::ReadFile(site / page);
    EXPECT_NE(text.find("<html"), std::string::npos) << page;
    EXPECT_NE(text.find("</html>"), std::string::npos) << page;
  }
}

}  // namespace
