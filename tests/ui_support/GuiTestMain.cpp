// The main of every GUI test program: one QApplication on the offscreen platform for the whole
// program, the application state opened on preferences in a temporary folder, then GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <string_view>

#include "app/ABApp.h"
#include "import/FileTypes.h"
#include "support/TestSupport.h"
#include "ui_support/GuiTestSupport.h"

int main(int argc, char* argv[]) {
  // Before the QApplication: no display is needed, and none is touched.
  // An offscreen platform with options (a screen of a given size) is kept.
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string_view(platform).rfind("offscreen", 0) != 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  testsupport::TempDir home;
  ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home.Path() / "cache").c_str(), 1);

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  FileTypes::Initialize();
  App().Open(guitest::PreferencesFile());
  // The launch-time update check counts as done, so that no test window reaches the network when
  // it is first activated; the update-check tests set the flag back.
  App().Activated(true);

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Windows a test left open go before the application does.
  QList<QPointer<QWidget>> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    windows << widget;
  }
  for (const QPointer<QWidget>& widget : windows) {
    delete widget.data();
  }
  return result;
}
