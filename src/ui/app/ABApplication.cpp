#include "ui/app/ABApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <string_view>

#include "app/ABApp.h"
#include "import/FileTypes.h"
#include "mapping/ABMap.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABPreferencesWindow.h"
#include "ui/app/ABRunningSheets.h"
#include "ui/app/ABUpdateChecker.h"
#include "ui/app/LumoWindow.h"

namespace {

ABApplication* gInstance = nullptr;

// The fixed message of a map file that does not load.
constexpr const char* kMapLoadError = "An error occurred while loading the map.";

}  // namespace

ABApplication::ABApplication(DocumentWindows windows, QObject* parent)
    : QObject(parent), mWindowMakers(std::move(windows)) {
  gInstance = this;
  AddApplicationHandlers();
  connect(&ABRunningSheets::Instance(), &ABRunningSheets::Ended, this, &ABApplication::WorkEnded);
}

void ABApplication::WorkEnded() {
  if (mQuitPending && ABRunningSheets::Instance().Count() == 0) {
    // Once the handler that waited has returned to the event loop.
    QTimer::singleShot(0, this, [this] {
      if (mQuitPending) {
        Quit();
      }
    });
  }
}

ABApplication::~ABApplication() {
  if (gInstance == this) {
    gInstance = nullptr;
  }
}

ABApplication* ABApplication::Instance() {
  return gInstance;
}

void ABApplication::Start(const std::filesystem::path& preferencesFile) {
  FileTypes::Initialize();
  App().Open(preferencesFile);
  // Built after the switch to the preferred language, so it starts in that language.
  ABMenuBar::Instance();
  // Windows close one by one through Quit; the last one closing does not end the program before
  // the preferences are saved.
  qApp->setQuitOnLastWindowClosed(true);
}

void ABApplication::AddApplicationHandlers() {
  ABMenuBar& menuBar = ABMenuBar::Instance();
  // Through Instance: the menu bar outlives any one controller.
  menuBar.AddApplicationHandler("FileNewMapping", [] {
    if (ABApplication* application = Instance()) {
      application->NewMapping();
    }
    return true;
  });
  menuBar.AddApplicationHandler("FileOpenMapping", [] {
    if (ABApplication* application = Instance()) {
      application->OpenMapping();
    }
    return true;
  });
  menuBar.AddApplicationHandler("FileQuit", [] {
    if (ABApplication* application = Instance()) {
      application->Quit();
    }
    return true;
  });
  menuBar.AddApplicationHandler("EditPreferences", [] {
    ABPreferencesWindow::ShowWindow();
    return true;
  });
  menuBar.AddApplicationHandler("HelpAboutQuillbrook", [] {
    ABAboutWindow::ShowWindow();
    return true;
  });
  menuBar.AddApplicationHandler("HelpQuillbrookHelp", [] {
    ABAboutWindow::OpenHelpPage();
    return true;
  });
  menuBar.AddApplicationHandler("HelpSendEmail", [] {
    ABAboutWindow::SendSupportEmail();
    return true;
  });
  menuBar.AddApplicationHandler("HelpCheckforUpdate", [] {
    ABUpdateChecker::CheckForUpdate(true);
    return true;
  });
  // The frontmost window closes itself when it has no handler of its own.
  menuBar.AddApplicationHandler("FileClose", [] {
    if (LumoWindow* window = LumoWindow::Frontmost()) {
      window->Window().close();
      return true;
    }
    return false;
  });
}

void ABApplication::OpenDocuments(const QStringList& files) {
  if (files.isEmpty()) {
    NewMapping();
    return;
  }
  for (const QString& file : files) {
    OpenDocument(std::filesystem::path(file.toStdString()));
  }
}

QWidget* ABApplication::NewMapping() {
  if (!mWindowMakers.newMapping) {
    return nullptr;
  }
  return Adopt(mWindowMakers.newMapping());
}

void ABApplication::OpenMapping() {
  QWidget* parent = QApplication::activeWindow();
  const QString file =
      ABDialogs::OpenFile(parent, QString::fromStdString(App().Language()->Text("MenuOpenMapping")),
                          {&FileTypes::MapFile()});
  if (!file.isEmpty()) {
    OpenDocument(std::filesystem::path(file.toStdString()));
  }
}

// Map files are XML; what the file manager hands over besides them (.csv, .tsv, .txt, an export
// without an extension) is an import file. A map saved under another name still opens as one.
bool ABApplication::LooksLikeMapFile(const std::filesystem::path& file) {
  if (FileTypes::MapFile().Matches(file)) {
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text[start] == '<';
}

QWidget* ABApplication::OpenDocument(const std::filesystem::path& file) {
  if (!LooksLikeMapFile(file)) {
    if (!mWindowMakers.openImportFile) {
      return nullptr;
    }
    return Adopt(mWindowMakers.openImportFile(file));
  }
  // A map already open is brought forward instead of opened twice.
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, error);
  for (QWidget* window : mWindows) {
    const QString open = window->windowFilePath();
    if (!open.isEmpty() && std::filesystem::weakly_canonical(open.toStdString(), error) == wanted) {
      window->show();
      window->raise();
      window->activateWindow();
      return window;
    }
  }
  auto map = std::make_unique<ABMap>(file);
  if (!map->Load() || !mWindowMakers.openMap) {
    ABDialogs::Message(nullptr, ABDialogs::Icon::Stop, kMapLoadError);
    return nullptr;
  }
  return Adopt(mWindowMakers.openMap(std::move(map)));
}

QWidget* ABApplication::Adopt(QWidget* window) {
  if (!window) {
    return nullptr;
  }
  window->setAttribute(Qt::WA_DeleteOnClose);
  mWindows.append(window);
  connect(window, &QObject::destroyed, this, [this, window] { mWindows.removeAll(window); });
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

QList<QWidget*> ABApplication::Windows() const {
  return mWindows;
}

bool ABApplication::Quit() {
  if (ABRunningSheets::Instance().Count() > 0) {
    // The handlers that wait for the work sit below this one on the stack: cancel the work, let
    // them return, then quit.
    mQuitPending = true;
    ABRunningSheets::Instance().CancelAll();
    return false;
  }
  mQuitPending = false;
  // Every window, in the order they opened; one that refuses stops the quit.
  const QList<QWidget*> windows = mWindows;
  for (QWidget* window : windows) {
    QPointer<QWidget> guard(window);
    if (guard && guard->isVisible() && !guard->close()) {
      return false;
    }
  }
  App().SavePreferences();
  // Does nothing without a running event loop (exit would leave later nested loops ending at once).
  QCoreApplication::quit();
  return true;
}
