#pragma once

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>

class ABMap;
class QWidget;

// The desktop side of the application object: start-up, documents, the window list and quit.
// The shared state (version, languages, preferences) is the core's App().
class ABApplication final : public QObject {
  Q_OBJECT

 public:
  // How document windows are made; main wires in the import window, tests their own windows.
  // Every function returns a new top-level window that is a LumoWindow, not yet shown.
  struct DocumentWindows {
    // A window on a new, empty mapping.
    std::function<QWidget*()> newMapping;
    // A window on a mapping that has loaded from its file.
    std::function<QWidget*(std::unique_ptr<ABMap> map)> openMap;
    // A window on a new mapping that loads the import file (CSV or tab-delimited) once shown.
    std::function<QWidget*(const std::filesystem::path& importFile)> openImportFile;
  };

  explicit ABApplication(DocumentWindows windows, QObject* parent = nullptr);
  ~ABApplication() override;

  // The running controller, or null.
  static ABApplication* Instance();

  // Start-up: file types, App().Open with the preferences file (the default one when empty), the
  // menu bar, already in the current language. The application's menu handlers are attached when
  // the controller is made.
  void Start(const std::filesystem::path& preferencesFile = {});
  // The documents of the command line: map files open as mappings, CSV and tab-delimited files as
  // new mappings loading them; none opens one new mapping.
  void OpenDocuments(const QStringList& files);

  // FileNewMapping: a new window on a new mapping, shown.
  QWidget* NewMapping();
  // FileOpenMapping: asks for a map file and opens it.
  void OpenMapping();
  // One document: a map file opens in a new window ("An error occurred while loading the map."
  // when it does not load, and null); a CSV or tab-delimited file opens a new mapping loading it.
  QWidget* OpenDocument(const std::filesystem::path& file);
  // True for a file named .map or one whose text begins as XML does.
  static bool LooksLikeMapFile(const std::filesystem::path& file);

  // The open document windows, in the order they opened.
  QList<QWidget*> Windows() const;

  // FileQuit: cancels running work and waits for it, closes the windows (each may ask to save and
  // may refuse), saves the preferences and leaves the event loop. False when a window refused.
  // While work is still ending it returns false and quits once the work has ended.
  bool Quit();
  // True from a Quit that waits for work to end until it goes on: message boxes are then answered
  // unseen.
  bool QuitPending() const { return mQuitPending; }

 private:
  QWidget* Adopt(QWidget* window);
  void AddApplicationHandlers();
  void WorkEnded();

  DocumentWindows mWindowMakers;
  QList<QWidget*> mWindows;
  bool mQuitPending = false;
};
