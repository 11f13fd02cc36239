#include "ui/app/LumoWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include "app/ABApp.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABRunningSheets.h"

// Watches the window's events for the base class: close, activation.
class LumoWindowFilter final : public QObject {
 public:
  explicit LumoWindowFilter(LumoWindow& owner) : QObject(&owner.Window()), mOwner(owner) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &mOwner.Window()) {
      return false;
    }
    switch (event->type()) {
      case QEvent::Close:
        if (!mOwner.AcceptClose()) {
          event->ignore();
          return true;
        }
        return false;
      case QEvent::WindowActivate:
        // Queued: the active window changes after this event.
        QTimer::singleShot(0, &ABMenuBar::Instance(),
                           [] { ABMenuBar::Instance().UpdateEnabling(); });
        return false;
      default:
        return false;
    }
  }

 private:
  LumoWindow& mOwner;
};

LumoWindow::LumoWindow(QWidget& window) : mWindow(window) {
  mFilter = new LumoWindowFilter(*this);
  mWindow.installEventFilter(mFilter);
  QObject::connect(
      &ABRunningSheets::Instance(), &ABRunningSheets::Ended, mFilter, [this](QWidget* ended) {
        if (ended != &mWindow || !mCloseWhenIdle || ABRunningSheets::Instance().On(&mWindow)) {
          return;
        }
        // After the handler that waited has gone back to the event loop.
        QTimer::singleShot(0, mFilter, [this] {
          mCloseWhenIdle = false;
          mWindow.close();
        });
      });
}

LumoWindow::~LumoWindow() {
  // The widget outlives this base and would still send its last events to the filter.
  delete mFilter;
}

void LumoWindow::OpenWindow() {
  if (mOpened) {
    return;
  }
  mOpened = true;
  if (auto* mainWindow = dynamic_cast<QMainWindow*>(&mWindow)) {
    ABMenuBar::Instance().AttachTo(*mainWindow);
  }
  Open();
  Localize(*App().Language());
  mLanguageSubscription =
      App().OnLanguageChanged([this](const LumoLanguage& language) { Localize(language); });
}

void LumoWindow::Localize(const LumoLanguage& language) {
  SetLanguage(language);
}

void LumoWindow::AddMenuHandler(const QString& itemName, MenuHandler handler) {
  mMenuHandlers[itemName.toLower()] = std::move(handler);
}

bool LumoWindow::HandlesMenuItem(const QString& itemName) const {
  return mMenuHandlers.count(itemName.toLower()) != 0;
}

bool LumoWindow::HandleMenuCommand(const QString& itemName) {
  const auto found = mMenuHandlers.find(itemName.toLower());
  if (found == mMenuHandlers.end() || !found->second) {
    return false;
  }
  // By copy: the handler may close and delete this window.
  const MenuHandler handler = found->second;
  return handler();
}

void LumoWindow::EnableMenuItems(ABMenuBar& /*menuBar*/) {}

LumoWindow* LumoWindow::Of(const QWidget* widget) {
  if (!widget) {
    return nullptr;
  }
  if (auto* window = dynamic_cast<LumoWindow*>(const_cast<QWidget*>(widget))) {
    return window;
  }
  return dynamic_cast<LumoWindow*>(widget->window());
}

LumoWindow* LumoWindow::Frontmost() {
  return Of(QApplication::activeWindow());
}

bool LumoWindow::AcceptClose() {
  // Work on this window's sheet: stop it, let its handler finish, then close for real.
  ABRunningSheets& running = ABRunningSheets::Instance();
  if (QWidget* sheet = running.On(&mWindow); sheet && sheet != &mWindow) {
    mClosing = true;
    mCloseWhenIdle = true;
    running.Cancel(&mWindow);
    return false;
  }
  // Not Closing while it asks: the save question must be shown.
  mClosing = false;
  if (!CanClose()) {
    return false;
  }
  mClosing = true;
  return true;
}
