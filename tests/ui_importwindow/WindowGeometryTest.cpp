// Every window opens within the screen's free area, also at double scale (the program run with
// QT_SCALE_FACTOR=2 on a 1280×900 screen by its own test entry).
#include <stdlib.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ImportWindowFixture.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABPreferencesWindow.h"

namespace {

class WindowGeometryTest : public ImportWindowFixture {
 protected:
  static void ExpectWithinScreen(QWidget& window) {
    const QRect available = window.screen()->availableGeometry();
    SCOPED_TRACE(window.objectName().toStdString());
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << "window " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << ", screen "
        << available.width() << "x" << available.height();
  }
};

TEST_F(WindowGeometryTest, everyWindowOpensWithinTheScreensFreeArea) {
  if (const char* scale = ::getenv("QT_SCALE_FACTOR"); scale && std::string(scale) == "2") {
    // The run really is at double scale.
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  }
  ABImportWindow& window = Open();
  ExpectWithinScreen(window);
  // The buttons at the bottom are on the screen too.
  QWidget& import = Control<QWidget>("ImportButton");
  EXPECT_TRUE(window.rect().contains(QRect(import.mapTo(&window, QPoint(0, 0)), import.size())));
  EXPECT_GE(window.width(), window.minimumWidth());

  QPointer<QWidget> about = ABAboutWindow::ShowWindow();
  ExpectWithinScreen(*about);
  about->close();
  QWidget* preferences = ABPreferencesWindow::ShowWindow();
  ExpectWithinScreen(*preferences);
  preferences->close();
}

TEST_F(WindowGeometryTest, theAboutBoxAndThePreferencesOpenOverTheWindowInFront) {
  ABImportWindow& window = Open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QPoint centre = window.frameGeometry().center();
  for (const bool about : {true, false}) {
    SCOPED_TRACE(about ? "About" : "Preferences");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPointer<QWidget> shown = about ? static_cast<QWidget*>(ABAboutWindow::ShowWindow())
                                    : static_cast<QWidget*>(ABPreferencesWindow::ShowWindow());
    EXPECT_LE((shown->frameGeometry().center() - centre).manhattanLength(), 4)
        << shown->frameGeometry().center().x() << "," << shown->frameGeometry().center().y();
    shown->close();
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return shown.isNull(); }));
  }
}

}  // namespace
