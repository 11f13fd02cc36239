#include "SplitterFixture.h"

#include <QTest>

void SplitterFixture::SetUp() {
  mWindow = std::make_unique<QWidget>();
  mWindow->setObjectName(QStringLiteral("TestWindow"));
  mWindow->resize(600, 400);
}

void SplitterFixture::TearDown() {
  mWindow.reset();
}

void SplitterFixture::Show() {
  mWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
  mWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mWindow.get()));
}

QListWidget* SplitterFixture::List(const QRect& geometry, const char* name) {
  auto* list = new QListWidget(mWindow.get());
  list->setObjectName(QString::fromLatin1(name));
  list->setGeometry(geometry);
  return list;
}

SmartSplitter* SplitterFixture::Splitter(const QRect& geometry, const char* name) {
  auto* splitter = new SmartSplitter(mWindow.get());
  splitter->setObjectName(QString::fromLatin1(name));
  splitter->setGeometry(geometry);
  return splitter;
}

void SplitterFixture::Scene() {
  mLeft = List({20, 20, 160, 300}, "Left");
  mSplitter = Splitter({180, 20, 10, 300});
  mRight = List({190, 20, 390, 300}, "Right");
}

namespace splittertest {

namespace {

QPoint Middle(const SmartSplitter& splitter) {
  return {splitter.width() / 2, splitter.height() / 2};
}

// The pointer's place in the window while the drag started at `start` has gone `distance`.
QPoint Along(const SmartSplitter& splitter, QPoint start, int distance) {
  return splitter.isVertical() ? start + QPoint(distance, 0) : start + QPoint(0, distance);
}

}  // namespace

void Drag(SmartSplitter& splitter, int distance, bool release) {
  QWidget* window = splitter.window();
  const QPoint start = splitter.mapTo(window, Middle(splitter));
  QTest::mousePress(&splitter, Qt::LeftButton, {}, Middle(splitter));
  // The pressed bar has the mouse wherever the pointer goes: the moves go to it, in its own
  // coordinates, which change as it moves.
  for (const int step : {distance / 2, distance}) {
    QTest::mouseMove(&splitter, splitter.mapFrom(window, Along(splitter, start, step)));
  }
  if (release) {
    QTest::mouseRelease(&splitter, Qt::LeftButton, {},
                        splitter.mapFrom(window, Along(splitter, start, distance)));
  }
}

void Release(SmartSplitter& splitter) {
  QTest::mouseRelease(&splitter, Qt::LeftButton, {}, Middle(splitter));
}

}  // namespace splittertest
