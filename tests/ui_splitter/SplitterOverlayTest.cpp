#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "SplitterFixture.h"
#include "ui/splitter/CanvasSmartSplitterDebugger.h"

namespace {

const QRgb kRed = qRgb(200, 0, 0);
const QRgb kGreen = qRgb(0, 150, 0);
const QRgb kBlue = qRgb(0, 0, 150);

// The colour of the overlay's layer at a point, without its transparency.
QRgb At(const CanvasSmartSplitterDebugger& overlay, int x, int y) {
  const QRgb pixel = overlay.layer().pixel(x, y);
  return qAlpha(pixel) == 0 ? 0 : (pixel | 0xff000000U);
}

// Whether the colour is at the point or one pixel around it (lines are two pixels wide).
bool Near(const CanvasSmartSplitterDebugger& overlay, int x, int y, QRgb colour) {
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (At(overlay, x + dx, y + dy) == colour) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

TEST_F(SplitterFixture, OverlayDrawsNothingWithoutDebug) {
  auto* overlay = new CanvasSmartSplitterDebugger(&Window());
  Scene();
  mSplitter->OpenSmartSplitter();
  Show();
  splittertest::Drag(*mSplitter, 40);
  EXPECT_EQ(mSplitter->debugCanvas(), nullptr);
  EXPECT_FALSE(overlay->debug());
  EXPECT_TRUE(overlay->layer().isNull());
}

TEST_F(SplitterFixture, OverlayMarksTheSplitterItsRangeAndItsControls) {
  auto* overlay = new CanvasSmartSplitterDebugger(&Window());
  Scene();
  mSplitter->setDebug(true);
  mSplitter->OpenSmartSplitter();
  Show();
  ASSERT_EQ(mSplitter->debugCanvas(), overlay);
  EXPECT_TRUE(overlay->debug());
  EXPECT_EQ(overlay->geometry(), QRect(0, 0, 600, 400));
  // A fixed left list is covered, and so hidden, once the bar moves left.
  mSplitter->setAttachedControlShouldResize(mLeft, false);
  splittertest::Drag(*mSplitter, -50);
  ASSERT_FALSE(mLeft->isVisible());
  ASSERT_FALSE(overlay->layer().isNull());
  // The splitter's box in green at its new place, its range from 10 to 580 in green.
  EXPECT_TRUE(Near(*overlay, 130, 200, kGreen));
  EXPECT_TRUE(Near(*overlay, 10, 200, kGreen));
  EXPECT_TRUE(Near(*overlay, 580, 200, kGreen));
  // The offsets' lines in blue at 10 + 86 and 580 − 86.
  EXPECT_TRUE(Near(*overlay, 96, 60, kBlue));
  EXPECT_TRUE(Near(*overlay, 494, 60, kBlue));
  // The maximum offset's label is a blue box that ends at its line.
  int blue = 0;
  for (int x = 400; x < 493; ++x) {
    blue += At(*overlay, x, 175) == kBlue ? 1 : 0;
  }
  EXPECT_GT(blue, 20);
  // The right list boxed in red, the hidden left one crossed out.
  EXPECT_TRUE(Near(*overlay, 140, 100, kRed));
  EXPECT_TRUE(Near(*overlay, 20, 100, kRed));
  // Its diagonals run from (20, 20) to (178, 318) and from (20, 318) to (178, 20).
  EXPECT_TRUE(Near(*overlay, 99, 169, kRed));
  EXPECT_TRUE(Near(*overlay, 60, 95, kRed));
  EXPECT_TRUE(Near(*overlay, 60, 243, kRed));

  // A resized window clears the marks at the next paint.
  Window().resize(700, 400);
  overlay->grab();
  EXPECT_TRUE(overlay->drawnBounds().isEmpty());
  EXPECT_EQ(At(*overlay, 140, 100), 0U);

  mSplitter->setDebug(false);
  EXPECT_EQ(mSplitter->debugCanvas(), nullptr);
  EXPECT_FALSE(overlay->debug());
}

TEST_F(SplitterFixture, DebugWithoutAnOverlaySaysSoEvenWithoutWarnings) {
  Scene();
  mSplitter->OpenSmartSplitter();
  ASSERT_FALSE(mSplitter->showWarningsDialogs());
  QSignalSpy warnings(mSplitter, &SmartSplitter::Warning);
  mSplitter->setDebug(true);
  ASSERT_EQ(warnings.count(), 1);
  EXPECT_EQ(warnings.at(0).at(0).toString(),
            QStringLiteral("SmartSplitter 'Splitter' needs a CanvasSmartSplitterDebugger to be "
                           "present in the window for debug mode to work."));
  EXPECT_EQ(mSplitter->debugCanvas(), nullptr);
}
