#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

// The program's command line: map and import files to open, --help and --version, and the
// hidden --screenshot PNG that remakes the README's picture.
class ABCommandLine final {
 public:
  ABCommandLine();

  // Answers --help and --version and exits, before anything needs a display.
  void AnswerHelpAndVersion(const QStringList& arguments);
  // Reads the arguments that the QApplication left; exits with a message on an unknown option.
  void Process(const QStringList& arguments);

  QStringList Files() const { return mParser.positionalArguments(); }
  // The picture to write, empty unless --screenshot was given.
  QString Screenshot() const { return mParser.value(mScreenshot); }

 private:
  QCommandLineParser mParser;
  QCommandLineOption mScreenshot;
  QCommandLineOption mHelp;
  QCommandLineOption mVersion;
};
