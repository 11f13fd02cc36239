#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "app/ABApp.h"

class ABMenuBar;
class LumoLanguage;
class QObject;
class QWidget;

// The base of every window of the application, beside its Qt widget class:
//   class ABImportWindow final : public QMainWindow, public LumoWindow { ... };
// The subclass's constructor ends with OpenWindow(), which raises Open, then SetLanguage with the
// current language, and from then on SetLanguage again at every language switch. A window that is
// a QMainWindow gets the application's menu bar (document windows: put the controls into the
// central widget, so the Part's pixel positions are those of the content below the menu bar).
//
// Menu commands reach the frontmost LumoWindow first (through the handlers it added by item name),
// then the application. Closing (close box, FileClose, quit) asks CanClose first; while work runs
// on the window's progress sheet, a close cancels the work, waits for it, and then closes.
class LumoWindow {
 public:
  using MenuHandler = std::function<bool()>;

  explicit LumoWindow(QWidget& window);
  virtual ~LumoWindow();
  LumoWindow(const LumoWindow&) = delete;
  LumoWindow& operator=(const LumoWindow&) = delete;

  QWidget& Window() const { return mWindow; }

  // Raises Open, then Localize with the application's current language, and subscribes to the
  // language switch. Call once, at the end of the most derived constructor.
  void OpenWindow();
  // Raises SetLanguage (the application calls it at every switch).
  void Localize(const LumoLanguage& language);

  // Attaches a handler to a menu item by name (any case); it returns true when it handled the
  // command. An item with a handler here is enabled while this window is frontmost.
  void AddMenuHandler(const QString& itemName, MenuHandler handler);
  bool HandlesMenuItem(const QString& itemName) const;
  // Runs this window's handler for the item; false when it has none or it did not handle it.
  bool HandleMenuCommand(const QString& itemName);
  // The window's menu-enabling step, run while it is frontmost, after the menu bar has enabled
  // the items someone handles: disable what does not apply now (menuBar.Enable(name, false)).
  virtual void EnableMenuItems(ABMenuBar& menuBar);

  // Asked before the window closes; false keeps it open (the user cancelled the save question).
  virtual bool CanClose() { return true; }
  // True once the window has decided to close (also while it waits for its work to end): message
  // boxes on it are answered with their cancel button without being shown.
  bool Closing() const { return mClosing; }

  // The LumoWindow of a widget's window (the widget itself or its top-level window), or none.
  static LumoWindow* Of(const QWidget* widget);
  // The active window's LumoWindow, or none.
  static LumoWindow* Frontmost();

 protected:
  // Subclass events: Open replaces the widget's own open; SetLanguage sets every visible text.
  virtual void Open() {}
  virtual void SetLanguage(const LumoLanguage& /*language*/) {}

 private:
  friend class LumoWindowFilter;
  // Decides about a close event; false refuses it.
  bool AcceptClose();

  QWidget& mWindow;
  // Keyed by the item name in lower case.
  std::map<QString, MenuHandler> mMenuHandlers;
  QObject* mFilter = nullptr;
  // Ends the language listening when the window goes.
  ABApp::Subscription mLanguageSubscription;
  bool mOpened = false;
  bool mClosing = false;
  bool mCloseWhenIdle = false;
};
