// The program's own command line: --help and --version answer on the terminal, without a display,
// and an unknown option is refused instead of being opened as a file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/ABApp.h"

namespace {

// exitCode stays -1 when the process did not exit normally, so a crash never counts as success.
struct Finished {
  int exitCode = -1;
  QString output;
  QString errors;
};

// Runs the built program with every display variable removed and waits up to 30 seconds for it.
Finished Quillbrook(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No display at all: the answers must not need one.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QB_BINARY_DIR "/quillbrook"), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLineTest, helpAndVersionAnswerWithoutADisplay) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Finished run = Quillbrook({QString::fromLatin1(option)});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Usage:"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("--version")));
    // The help text mentions --version but does not mention --screenshot.
    EXPECT_FALSE(run.output.contains(QStringLiteral("--screenshot")));
  }
  for (const char* option : {"--version", "-v"}) {
    SCOPED_TRACE(option);
    const Finished run = Quillbrook({QString::fromLatin1(option)});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Version prints exactly one line: the program name and the version text, with surrounding
    // white space trimmed.
    EXPECT_EQ(run.output.trimmed(),
              QStringLiteral("Quillbrook ") + QString::fromStdString(App().Version().Text()));
  }
}

TEST(CommandLineTest, anUnknownOptionIsRefusedNotOpened) {
  // The option must be named in the error output and the exit code must be non-zero.
  const Finished run = Quillbrook(
      {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--frobnicate")});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("frobnicate"))) << run.errors.toStdString();
}

}  // namespace
