#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>
#include <memory>

#include "app/ABApp.h"
#include "eds/ABEdsBackEnd.h"
#include "mapping/ABMap.h"
#include "ui/Screenshot.h"
#include "ui/app/ABApplication.h"
#include "ui/app/ABCommandLine.h"
#include "ui/importwindow/ABImportWindow.h"

namespace {

void NameTheProgram() {
  QCoreApplication::setApplicationName("Quillbrook");
  QCoreApplication::setApplicationVersion(QString::fromStdString(App().Version().Text()));
}

}  // namespace

int main(int argc, char* argv[]) {
  ABEdsBackEnd::Register();
  ABCommandLine commandLine;
  {
    // --help and --version answer on a terminal without a display.
    QCoreApplication terminal(argc, argv);
    NameTheProgram();
    commandLine.AnswerHelpAndVersion(QCoreApplication::arguments());
  }
  QApplication application(argc, argv);
  NameTheProgram();
  // Window titles read "name — Quillbrook" on desktops that add the program's name.
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillbrook"));
  commandLine.Process(QApplication::arguments());
  QApplication::setWindowIcon(QIcon(":/icons/quillbrook.svg"));

  ABApplication::DocumentWindows windows;
  windows.newMapping = [] { return new ABImportWindow(); };
  windows.openMap = [](std::unique_ptr<ABMap> map) {
    auto* window = new ABImportWindow(std::move(map));
    // Asked once the window is on screen, over it: load the file the map was saved with?
    QMetaObject::invokeMethod(
        window, [window] { window->OfferImportFile(); }, Qt::QueuedConnection);
    return window;
  };
  windows.openImportFile = [](const std::filesystem::path& file) {
    auto* window = new ABImportWindow();
    // Loads once the window is on screen, so the progress sheet has a window to sit on.
    QMetaObject::invokeMethod(
        window, [window, file] { window->LoadImportFile(file, TextEncoding::System); },
        Qt::QueuedConnection);
    return window;
  };
  ABApplication controller(std::move(windows));
  const QStringList documents = commandLine.Files();
  // scripts/screenshot.sh remakes the README's picture: --screenshot PNG PREFERENCES MAP FILE.
  if (!commandLine.Screenshot().isEmpty() && documents.size() == 3) {
    controller.Start(documents[0].toStdString());
    return TakeScreenshot(controller, commandLine.Screenshot(), documents[1], documents[2]);
  }
  controller.Start();
  controller.OpenDocuments(documents);

  const int result = QApplication::exec();
  // At quit, after the windows have closed; a failure is ignored.
  App().SavePreferences();
  return result;
}
