#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <memory>

#include "app/ABApp.h"
#include "eds/ABEdsBackEnd.h"
#include "mapping/ABMap.h"
#include "ui/Screenshot.h"
#include "ui/app/ABApplication.h"
#include "ui/importwindow/ABImportWindow.h"

int main(int argc, char* argv[]) {
  ABEdsBackEnd::Register();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quillbrook");
  QApplication::setApplicationVersion(QString::fromStdString(App().Version().Text()));
  QApplication::setWindowIcon(QIcon(":/icons/quillbrook.svg"));

  ABApplication::DocumentWindows windows;
  windows.newMapping = [] { return new ABImportWindow(); };
  windows.openMap = [](std::unique_ptr<ABMap> map) { return new ABImportWindow(std::move(map)); };
  windows.openImportFile = [](const std::filesystem::path& file) {
    auto* window = new ABImportWindow();
    // Loads once the window is on screen, so the progress sheet has a window to sit on.
    QMetaObject::invokeMethod(
        window, [window, file] { window->LoadImportFile(file, TextEncoding::System); },
        Qt::QueuedConnection);
    return window;
  };
  ABApplication controller(std::move(windows));
  QStringList documents = QApplication::arguments();
  documents.removeFirst();
  // scripts/screenshot.sh remakes the README's picture: --screenshot PNG PREFERENCES MAP FILE.
  if (documents.size() == 5 && documents.front() == QLatin1String("--screenshot")) {
    controller.Start(documents[2].toStdString());
    return TakeScreenshot(controller, documents[1], documents[3], documents[4]);
  }
  controller.Start();
  controller.OpenDocuments(documents);

  const int result = QApplication::exec();
  // At quit, after the windows have closed; a failure is ignored.
  App().SavePreferences();
  return result;
}
