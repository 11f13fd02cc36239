#include <QImage>
#include <QTest>
#include <vector>

#include "SplitterFixture.h"

namespace {

struct Pixel {
  int x;
  int y;
  // Brightness of the grey expected there; negative: the window's background.
  double grey;
};

struct GripCase {
  const char* name;
  QSize size;
  int handleType;
  std::vector<Pixel> pixels;
};

// The bar as the window shows it, with the window's background around the grip.
QImage Grab(QWidget& window, const SmartSplitter& splitter) {
  return window.grab(splitter.geometry()).toImage();
}

class SplitterGrip : public SplitterFixture, public ::testing::WithParamInterface<GripCase> {};

constexpr double kBackground = -1;
// Normal greys of a bar grip.
constexpr double kLight = 0.75;
constexpr double kMedium = 0.62;
constexpr double kDark = 0.55;

}  // namespace

// A bar 10 × 375 has its centre at (5, 187).
TEST_P(SplitterGrip, DrawsBarsAndDimplesAtTheirPixels) {
  const GripCase& c = GetParam();
  SmartSplitter* splitter = Splitter({100, 10, c.size.width(), c.size.height()});
  splitter->setHandleType(c.handleType);
  splitter->OpenSmartSplitter();
  Show();
  // The first paint in the active window ends the opening.
  QImage image = Grab(Window(), *splitter);
  ASSERT_FALSE(splitter->opening());
  image = Grab(Window(), *splitter);
  const QRgb background = Window().palette().color(QPalette::Window).rgb();
  for (const Pixel& pixel : c.pixels) {
    const QRgb expected = pixel.grey < 0 ? background : SmartSplitterGrip::Grey(pixel.grey).rgb();
    EXPECT_EQ(QColor(image.pixel(pixel.x, pixel.y)).name(), QColor(expected).name())
        << c.name << " at " << pixel.x << "," << pixel.y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handles, SplitterGrip,
    ::testing::Values(
        // Three small bars at −2, 0, 2, each a dark line from y − 5 to y + 5.
        GripCase{"SmallBars",
                 {10, 375},
                 1,
                 {{3, 182, kDark},
                  {3, 192, kDark},
                  {5, 187, kDark},
                  {7, 187, kDark},
                  {4, 187, kBackground},
                  {6, 187, kBackground},
                  {3, 181, kBackground},
                  {3, 193, kBackground}}},
        // Two large bars at −1 and 2: a light line, a medium one to its left, medium end ticks.
        GripCase{"LargeBars",
                 {10, 375},
                 2,
                 {{4, 187, kLight},
                  {3, 187, kMedium},
                  {7, 187, kLight},
                  {6, 187, kMedium},
                  {5, 187, kBackground},
                  {4, 178, kMedium},
                  {4, 196, kMedium},
                  {4, 177, kBackground},
                  {8, 187, kBackground}}},
        // Three small dimples at −6, 0 and 6 along the bar.
        GripCase{"SmallDimples",
                 {10, 375},
                 3,
                 {{5, 187, 0.3},
                  {4, 186, 0.8},
                  {4, 187, 0.44},
                  {5, 186, 0.44},
                  {5, 188, 0.6},
                  {6, 187, 0.6},
                  {6, 188, 0.8},
                  {5, 181, 0.3},
                  {5, 193, 0.3},
                  {5, 184, kBackground},
                  {5, 190, kBackground}}},
        // One large dimple at the centre from the enabled table scaled by 1.1; above 1 is white.
        GripCase{"LargeDimple",
                 {10, 375},
                 4,
                 {{3, 185, kBackground},
                  {4, 185, 0.49 * 1.1},
                  {5, 185, 0.09 * 1.1},
                  {4, 186, 0.02 * 1.1},
                  {5, 187, 0.64 * 1.1},
                  {5, 188, 1.0},
                  {6, 188, 1.0},
                  {7, 189, kBackground},
                  {4, 189, 0.75 * 1.1}}},
        // Type 0 on a normal window: three small bars at 10 wide, two large at 13, two small
        // below 10.
        GripCase{"AutomaticTen", {10, 375}, 0, {{3, 187, kDark}, {5, 187, kDark}, {7, 187, kDark}}},
        GripCase{"AutomaticThirteen",
                 {13, 375},
                 0,
                 {{5, 187, kLight}, {4, 187, kMedium}, {8, 187, kLight}, {7, 187, kMedium}}},
        GripCase{"AutomaticNine",
                 {9, 375},
                 0,
                 {{3, 187, kDark}, {5, 187, kDark}, {4, 187, kBackground}}},
        GripCase{"NoGrip",
                 {10, 375},
                 5,
                 {{3, 187, kBackground}, {5, 187, kBackground}, {7, 187, kBackground}}},
        // A horizontal bar 375 × 10: small bars lie along it at y −2, 0, 2.
        GripCase{"HorizontalSmallBars",
                 {375, 10},
                 1,
                 {{182, 3, kDark},
                  {192, 3, kDark},
                  {187, 5, kDark},
                  {187, 4, kBackground},
                  {181, 3, kBackground}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitterFixture, DisabledGripUsesTheLighterGreys) {
  SmartSplitter* bars = Splitter({100, 10, 10, 375}, "Bars");
  bars->setHandleType(1);
  SmartSplitter* dimple = Splitter({200, 10, 10, 375}, "Dimple");
  dimple->setHandleType(4);
  bars->OpenSmartSplitter();
  dimple->OpenSmartSplitter();
  Show();
  Grab(Window(), *bars);
  Grab(Window(), *dimple);
  EXPECT_EQ(QColor(Grab(Window(), *bars).pixel(5, 187)).rgb(), SmartSplitterGrip::Grey(0.55).rgb());
  bars->setEnabled(false);
  dimple->setEnabled(false);
  EXPECT_EQ(QColor(Grab(Window(), *bars).pixel(5, 187)).rgb(), SmartSplitterGrip::Grey(0.70).rgb());
  // Disabled dimple table: 62 % at row 1, column 2; 89 % × 1.1 at row 4, column 4.
  const QImage image = Grab(Window(), *dimple);
  EXPECT_EQ(QColor(image.pixel(4, 185)).rgb(), SmartSplitterGrip::Grey(0.62 * 1.1).rgb());
  EXPECT_EQ(QColor(image.pixel(6, 188)).rgb(), SmartSplitterGrip::Grey(0.89 * 1.1).rgb());
}

TEST_F(SplitterFixture, GripColoursFollowTheWindowStyle) {
  Window().setProperty("textured", true);
  SmartSplitter* splitter = Splitter({100, 10, 10, 375});
  splitter->OpenSmartSplitter();
  const SmartSplitterGrip& grip = splitter->grip();
  EXPECT_TRUE(grip.backgroundDark());
  EXPECT_EQ(grip.colorLight(), SmartSplitterGrip::Grey(0.58));
  EXPECT_EQ(grip.colorDarkDisabled(), SmartSplitterGrip::Grey(0.50));
  // Not scaled on a textured window; type 0 draws one large dimple there.
  EXPECT_DOUBLE_EQ(grip.dimplePixelValue()[18], 1.0);
  EXPECT_TRUE(grip.handleDimple());
  EXPECT_TRUE(grip.handleLarge());
  EXPECT_EQ(grip.handleCount(), 1);

  SmartSplitter* plain = Splitter({300, 10, 10, 375}, "Plain");
  Window().setProperty("textured", false);
  plain->OpenSmartSplitter();
  EXPECT_EQ(plain->grip().colorMedium(), SmartSplitterGrip::Grey(0.62));
  EXPECT_EQ(plain->grip().colorMediumDisabled(), SmartSplitterGrip::Grey(0.82));
  EXPECT_DOUBLE_EQ(plain->grip().dimplePixelValue()[18], 1.1);
  // The skipped corners stay negative.
  EXPECT_LT(plain->grip().dimplePixelValueDisabled()[0], 0);
}

TEST_F(SplitterFixture, ConcealedBarDrawsNothing) {
  SmartSplitter* splitter = Splitter({100, 10, 10, 375});
  splitter->setHandleType(1);
  splitter->OpenSmartSplitter();
  Show();
  splitter->setConceal(true);
  const QImage image = Grab(Window(), *splitter);
  const QColor background = Window().palette().color(QPalette::Window);
  EXPECT_EQ(QColor(image.pixel(5, 187)).rgb(), background.rgb());
  EXPECT_EQ(QColor(image.pixel(3, 187)).rgb(), background.rgb());
}

TEST_F(SplitterFixture, HollowBarWhileDraggingWithoutLiveDrag) {
  Scene();
  mSplitter->DisableLiveDrag(true);
  mSplitter->setHandleType(5);
  mSplitter->OpenSmartSplitter();
  Show();
  splittertest::Drag(*mSplitter, 40, false);
  const QImage image = Grab(Window(), *mSplitter);
  const QColor dark = SmartSplitterGrip::Grey(0.55);
  EXPECT_EQ(QColor(image.pixel(0, 100)).rgb(), dark.rgb());
  EXPECT_EQ(QColor(image.pixel(9, 100)).rgb(), dark.rgb());
  EXPECT_EQ(QColor(image.pixel(5, 0)).rgb(), dark.rgb());
  EXPECT_EQ(QColor(image.pixel(5, 299)).rgb(), dark.rgb());
  // Inside, the list it passes over shows through.
  EXPECT_NE(QColor(image.pixel(5, 100)).rgb(), dark.rgb());
  splittertest::Release(*mSplitter);
  const QImage after = Grab(Window(), *mSplitter);
  EXPECT_NE(QColor(after.pixel(0, 100)).rgb(), dark.rgb());
}
