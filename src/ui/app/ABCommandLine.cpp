/*
 * Sets up the program's command line: help, version, a hidden screenshot option that takes a PNG
 * path, and the files to open. AnswerHelpAndVersion is meant to run early, on raw arguments, and
 * Process later for the full check.
 */
#include "ui/app/ABCommandLine.h"

#include <QCoreApplication>

ABCommandLine::ABCommandLine()
    : mScreenshot(QStringLiteral("screenshot"),
                  QStringLiteral("Writes a picture of the window to PNG and quits."),
                  QStringLiteral("PNG")),
      mHelp(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")})),
      mVersion(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")})) {
  mParser.setApplicationDescription(
      QStringLiteral("Imports contacts from comma-separated or tab-delimited files into your "
                     "address book."));
  // The members are replaced by the parser's own options, so isSet tests exactly the options the
  // parser added.
  mHelp = mParser.addHelpOption();
  mVersion = mParser.addVersionOption();
  // Hidden, so help output never lists the screenshot option.
  mScreenshot.setFlags(QCommandLineOption::HiddenFromHelp);
  mParser.addOption(mScreenshot);
  mParser.addPositionalArgument(QStringLiteral("files"),
                                QStringLiteral("Map files (.map) or import files to open."),
                                QStringLiteral("[files...]"));
}

void ABCommandLine::AnswerHelpAndVersion(const QStringList& arguments) {
  // The toolkit's own options (-platform ...) are not known yet: only these two are looked at.
  mParser.parse(arguments);
  if (mParser.isSet(mHelp)) {
    // showHelp and showVersion print their text and end the program.
    mParser.showHelp(0);
  }
  if (mParser.isSet(mVersion)) {
    mParser.showVersion();
  }
}

void ABCommandLine::Process(const QStringList& arguments) {
  // process reports options it does not know, and a --help or --version given here, and ends the
  // program on them.
  mParser.process(arguments);
}
