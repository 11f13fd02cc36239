/*
 * Tests the Help menu commands that pass an address to the desktop opener: the help page for each
 * base-address setting and each language, the support mail, and the caution shown when no opener
 * can be started. The fixture puts a fake xdg-open first on PATH, and that script writes its
 * arguments to a file. OpenedWith waits for the file, reads it and removes it, so each command is
 * checked on its own. The fixture restores PATH, the base-address setting and the application name
 * afterwards.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <string>

#include "PrefsFixture.h"
#include "app/ABApp.h"
#include "app/ABSite.h"
#include "support/TestSupport.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using testsupport::TempDir;

// A fake desktop opener first on PATH: it writes its arguments, one a line, to a file, which it
// renames into place so that the test never reads half of it.
class FakeOpenerTest : public PrefsFixture {
 protected:
  FakeOpenerTest() {
    const char* path = ::getenv("PATH");
    // An unset PATH is kept as an empty string, and that is what the destructor sets back.
    mPath = path ? path : "";
    mArguments = mDir.Path() / "arguments";
    const std::filesystem::path bin = mDir.Path() / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path opener = bin / "xdg-open";
    // printf '%s\n' "$@" writes each argument on its own line, so a single address reads back as
    // that address followed by "\n".
    mDir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                   (mDir.Path() / "arguments.part").string() + "\" && mv \"" +
                                   (mDir.Path() / "arguments.part").string() + "\" \"" +
                                   mArguments.string() + "\"\n");
    ::chmod(opener.c_str(), 0755);
    ::setenv("PATH", (bin.string() + ":" + mPath).c_str(), 1);
    // Saved so that the destructor can restore the setting the tests change.
    mBaseAddress = App().Preferences().StringSetting(ABSite::kBaseAddressSetting);
    mName = QCoreApplication::applicationName();
  }
  ~FakeOpenerTest() override {
    ::setenv("PATH", mPath.c_str(), 1);
    App().Preferences().Setting(ABSite::kBaseAddressSetting, mBaseAddress);
    QCoreApplication::setApplicationName(mName);
  }

  // What the opener was started with, after a command; empty when it did not run in time.
  std::string OpenedWith() {
    // The opener is a separate process, so the file can appear some time after Dispatch returns.
    // The wait allows up to 10 seconds, and the empty result on timeout then fails the caller's
    // comparison.
    if (!QTest::qWaitFor([this] { return std::filesystem::exists(mArguments); }, 10000)) {
      return {};
    }
    const std::string arguments = testsupport::ReadFile(mArguments);
    // Removing the file makes the next call wait for a new run instead of reading this one again.
    std::filesystem::remove(mArguments);
    return arguments;
  }

  TempDir mDir;
  std::filesystem::path mArguments;
  std::string mPath;
  std::string mBaseAddress;
  QString mName;
};

TEST_F(FakeOpenerTest, shouldOpenTheHelpPageUnderTheBaseAddressOrItsReplacement) {
  struct Case {
    const char* setting;
    const char* address;
  };
  // A base address with or without a trailing slash gets exactly one slash before help.html, and
  // an empty setting keeps the default site.
  const Case cases[] = {
      {"", "https://quillbrook.org/help.html"},
      {"http://127.0.0.1:8080/mirror/", "http://127.0.0.1:8080/mirror/help.html"},
      {"http://mirror.example/quillbrook", "http://mirror.example/quillbrook/help.html"},
      // Only web addresses replace the site: nothing local reaches the browser.
      {"file:///etc/", "https://quillbrook.org/help.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    App().Preferences().Setting(ABSite::kBaseAddressSetting, c.setting);
    // The address is checked both as computed and as it reached the opener, one line ending in a
    // newline.
    EXPECT_EQ(ABSite::HelpAddress(), c.address);
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpQuillbrookHelp"));
    EXPECT_EQ(OpenedWith(), std::string(c.address) + "\n");
  }
  // No dialog was raised while every open succeeded.
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

TEST_F(FakeOpenerTest, shouldOpenTheHelpPageOfTheCurrentLanguageAlsoByF1) {
  guitest::EnglishAfterwards english;
  App().Preferences().Setting(ABSite::kBaseAddressSetting, "");
  struct Case {
    const char* language;
    const char* address;
  };
  const Case cases[] = {
      {"en", "https://quillbrook.org/help.html"},
      {"nl", "https://quillbrook.org/help-nl.html"},
      {"fr", "https://quillbrook.org/help-fr.html"},
  };
  // Opened directly and activated, so the F1 key press below goes to a window that has focus.
  QPointer<QWidget> box = ABAboutWindow::ShowWindow();
  Activate(*box);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    guitest::SwitchLanguage(c.language);
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpQuillbrookHelp"));
    EXPECT_EQ(OpenedWith(), std::string(c.address) + "\n");
    // F1, the desktop's help key, does the same.
    QTest::keyClick(box.data(), Qt::Key_F1);
    EXPECT_EQ(OpenedWith(), std::string(c.address) + "\n");
  }
  CloseAndWait(box);
}

TEST_F(FakeOpenerTest, shouldStartAMailToSupportWithTheProgramNameAndVersionInTheSubject) {
  const std::string version = App().Version().Text();
  QCoreApplication::setApplicationName("Quillbrook");
  EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpSendEmail"));
  // The name and version are joined by a space, escaped as %20.
  EXPECT_EQ(OpenedWith(), "mailto:support@quillbrook.org?subject=Quillbrook%20" + version + "\n");

  // Every space of the name, and the characters that would end the subject or add a header.
  QCoreApplication::setApplicationName("Quill  brook & Co #2");
  EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpSendEmail"));
  // Two spaces give two %20, "&" becomes %26 and "#" becomes %23.
  EXPECT_EQ(OpenedWith(),
            "mailto:support@quillbrook.org?subject=Quill%20%20brook%20%26%20Co%20%232%20" +
                version + "\n");
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

TEST_F(FakeOpenerTest, shouldComposeTheSupportAddressWithEveryUnsafeCharacterEscaped) {
  struct Case {
    const char* name;
    const char* version;
    const char* address;
  };
  // In "100%?a=b", "%" becomes %25, "?" becomes %3F and "=" becomes %3D. "ö" is escaped as its two
  // UTF-8 bytes. An empty name and version still leave the joining space as %20.
  const Case cases[] = {
      {"Quillbrook", "2.1.1", "mailto:support@quillbrook.org?subject=Quillbrook%202.1.1"},
      {"Quill brook  Importer", "2.2b3",
       "mailto:support@quillbrook.org?subject=Quill%20brook%20%20Importer%202.2b3"},
      {"Quill brook", "2.0 beta",
       "mailto:support@quillbrook.org?subject=Quill%20brook%202.0%20beta"},
      {"100%?a=b", "1.0", "mailto:support@quillbrook.org?subject=100%25%3Fa%3Db%201.0"},
      {"Quillbröok", "1.0", "mailto:support@quillbrook.org?subject=Quillbr%C3%B6ok%201.0"},
      {"", "", "mailto:support@quillbrook.org?subject=%20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ABSite::SupportMailAddress(c.name, c.version), c.address);
  }
}

TEST_F(FakeOpenerTest, shouldSayWhenThereIsNoOpenerToStart) {
  ::setenv("PATH", (mDir.Path() / "empty").c_str(), 1);
  for (const char* command : {"HelpQuillbrookHelp", "HelpSendEmail"}) {
    SCOPED_TRACE(command);
    // Answers the dialog in advance, so the command does not wait for a click.
    ABDialogs::SetNextAnswer(0);
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch(command));
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
    EXPECT_EQ(asked[0].message, guitest::Text("HelpOpenFailedMessage"));
    // The informative text carries the address that failed to open: a mailto: address for the mail
    // command and help.html for the help command.
    EXPECT_TRUE(asked[0].informative.contains(
        std::string(command) == "HelpSendEmail" ? "mailto:" : "help.html"));
  }
}

}  // namespace
