#pragma once

#include <QColor>
#include <array>

class QPainter;

// The grip in the middle of a splitter bar: small grey bars or dimples, in greys that follow the
// window's state. The splitter keeps one and paints through it.
class SmartSplitterGrip final {
 public:
  // Brightness of the 5 x 5 pixels of a large dimple, row by row; negative leaves a pixel alone.
  using DimpleTable = std::array<double, 25>;

  // What the painter needs to know about the splitter and its window.
  struct State {
    bool vertical = true;
    // Window active and control enabled, or still opening: the normal greys.
    bool enabled = true;
    bool windowActive = true;
    bool opening = false;
  };

  SmartSplitterGrip();

  // The six greys and the two dimple tables for a normal or a textured window.
  void setColors(bool backgroundDark);
  void fillDimpleTables(bool backgroundDark);
  // The grip style of a handle type (0 to 4; any other draws no grip). Type 0 chooses by the
  // bar's thickness and length and by the window's style.
  void setHandleType(int type, bool backgroundDark, int thickness, int length);

  // Draws the grip around the centre of a bar of that size.
  void drawHandle(QPainter& painter, int width, int height, const State& state) const;
  void drawBar(QPainter& painter, int x, int y, const State& state) const;
  void drawDimple(QPainter& painter, int x, int y, const State& state) const;

  bool handleDimple() const { return mHandleDimple; }
  bool handleLarge() const { return mHandleLarge; }
  int handleCount() const { return mHandleCount; }
  QColor colorLight() const { return mColorLight; }
  QColor colorMedium() const { return mColorMedium; }
  QColor colorDark() const { return mColorDark; }
  QColor colorLightDisabled() const { return mColorLightDisabled; }
  QColor colorMediumDisabled() const { return mColorMediumDisabled; }
  QColor colorDarkDisabled() const { return mColorDarkDisabled; }
  const DimpleTable& dimplePixelValue() const { return mDimplePixelValue; }
  const DimpleTable& dimplePixelValueDisabled() const { return mDimplePixelValueDisabled; }
  bool backgroundDark() const { return mBackgroundDark; }

  // A grey of that brightness; above 1 is white, below 0 black.
  static QColor Grey(double brightness);

 private:
  bool mHandleDimple = false;
  bool mHandleLarge = false;
  int mHandleCount = 0;
  bool mBackgroundDark = false;
  QColor mColorLight;
  QColor mColorMedium;
  QColor mColorDark;
  QColor mColorLightDisabled;
  QColor mColorMediumDisabled;
  QColor mColorDarkDisabled;
  DimpleTable mDimplePixelValue{};
  DimpleTable mDimplePixelValueDisabled{};
};
