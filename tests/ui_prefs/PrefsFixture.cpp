/*
 * Builds the application controller with three document-window factories that each return an
 * ABImportWindow (empty, from a map, or for a path, which is not used), plus the helpers the
 * preferences tests share. Construction and destruction both reset ABDialogs; destruction also
 * deletes every visible top-level window and switches the language back to English.
 */
#include "PrefsFixture.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/ABApp.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_support/GuiTestSupport.h"

PrefsFixture::PrefsFixture()
    : mApplication(ABApplication::DocumentWindows{
          [] { return new ABImportWindow(); },
          [](std::unique_ptr<ABMap> map) { return new ABImportWindow(std::move(map)); },
          [](const std::filesystem::path&) { return new ABImportWindow(); }}) {
  ABDialogs::Reset();
}

PrefsFixture::~PrefsFixture() {
  QList<QPointer<QWidget>> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow() && widget->isVisible()) {
      windows << widget;
    }
  }
  // If deleting one window also deletes another, the other's QPointer turns null, and deleting
  // null does nothing.
  for (const QPointer<QWidget>& window : windows) {
    delete window.data();
  }
  guitest::SwitchLanguage("en");
  ABDialogs::Reset();
}

void PrefsFixture::Activate(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QApplication::processEvents();
}

void PrefsFixture::CloseAndWait(QPointer<QWidget> window) {
  ASSERT_FALSE(window.isNull());
  window->close();
  EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isNull(); }));
}

int PrefsFixture::CountWindows(const QString& objectName) {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    count += widget->objectName() == objectName ? 1 : 0;
  }
  return count;
}

QAction& PrefsFixture::Item(const char* name) {
  QAction* item = ABMenuBar::Instance().Item(name);
  EXPECT_NE(item, nullptr) << name;
  return *item;
}
