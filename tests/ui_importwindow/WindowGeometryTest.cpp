// Every window opens within the screen's free area, also at double scale (the program run with
// QT_SCALE_FACTOR=2 on a 1280×900 screen by its own test entry).
#include <stdlib.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ImportWindowFixture.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABPreferencesWindow.h"
#include "ui/splitter/SmartSplitter.h"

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

TEST_F(WindowGeometryTest, aNewWindowOpensWithTheSizeAndSplitterTheLastClosedOneHad) {
  ABImportWindow& first = Open();
  // A size that fits the screen also at double scale.
  first.resize(610, 400);
  auto& splitter = Control<SmartSplitter>("Splitter");
  splitter.setPosition(splitter.position() + 30);
  const int place = splitter.position();
  const int fieldsWidth = Control<QWidget>("FieldList").width();
  ASSERT_TRUE(first.close());
  TearDown();

  ABImportWindow& second = Open();
  EXPECT_EQ(second.size(), QSize(610, 400));
  EXPECT_EQ(Control<SmartSplitter>("Splitter").position(), place);
  // The lists follow the splitter.
  EXPECT_EQ(Control<QWidget>("FieldList").width(), fieldsWidth);
  // Back to the layout's own size for the windows after this test.
  App().Preferences().Setting(ABPreferences::kImportWindowBounds, std::vector<std::int32_t>{});
}

}  // namespace
