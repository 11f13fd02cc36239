/*
 * Builds the greys and dimple brightness tables that a splitter grip paints with, picks a grip
 * style from a handle type, and draws small bars or dimples around the centre of the bar.
 * setColors and fillDimpleTables fill that state for a light or a dark background, and the
 * constructor calls both for a light one. setHandleType sets the dimple, large and count flags.
 * drawHandle reads those flags to space its repeats, then calls drawBar or drawDimple once per
 * grip. The normal greys apply while the window is active and the control enabled, or while the
 * splitter is still opening.
 */
#include "ui/splitter/SmartSplitterGrip.h"

#include <QPainter>
#include <algorithm>

namespace {

// Percentages of a large dimple's pixels, row by row; −1 skips a pixel.
constexpr std::array<int, 25> kDimpleEnabled = {-1,  49, 9,  48, -1, 48, 2,  22, 29,
                                                56,  11, 37, 64, 75, 65, 57, 64, 100,
                                                100, 83, -1, 75, 96, 84, -1};
constexpr std::array<int, 25> kDimpleDisabled = {-1, 62, 42, 62, -1, 61, 38, 48, 51, 65, 44, 57, 71,
                                                 76, 72, 67, 70, 88, 89, 80, -1, 77, 87, 81, -1};

// Each percentage becomes a fraction of 1 times the factor, so 100 with factor 1.1 gives 1.1,
// which Grey clamps to white. A −1 entry stays negative (−0.011), so drawDimple still skips that
// pixel.
SmartSplitterGrip::DimpleTable Scaled(const std::array<int, 25>& percentages, double factor) {
  SmartSplitterGrip::DimpleTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = percentages[i] / 100.0 * factor;
  }
  return table;
}

}  // namespace

SmartSplitterGrip::SmartSplitterGrip() {
  setColors(false);
  fillDimpleTables(false);
}

QColor SmartSplitterGrip::Grey(double brightness) {
  // Clamping is what lets the 1.1-scaled table values above 1 come out as plain white.
  const double value = std::clamp(brightness, 0.0, 1.0);
  return QColor::fromRgbF(static_cast<float>(value), static_cast<float>(value),
                          static_cast<float>(value));
}

void SmartSplitterGrip::setColors(bool backgroundDark) {
  mBackgroundDark = backgroundDark;
  mColorLight = Grey(backgroundDark ? 0.58 : 0.75);
  mColorLightDisabled = Grey(backgroundDark ? 0.63 : 0.87);
  mColorMedium = Grey(backgroundDark ? 0.50 : 0.62);
  mColorMediumDisabled = Grey(backgroundDark ? 0.55 : 0.82);
  mColorDark = Grey(backgroundDark ? 0.42 : 0.55);
  mColorDarkDisabled = Grey(backgroundDark ? 0.50 : 0.70);
}

void SmartSplitterGrip::fillDimpleTables(bool backgroundDark) {
  // A textured window is darker already; the normal one lifts the dimple by a tenth.
  const double factor = backgroundDark ? 1.0 : 1.1;
  mDimplePixelValue = Scaled(kDimpleEnabled, factor);
  mDimplePixelValueDisabled = Scaled(kDimpleDisabled, factor);
}

void SmartSplitterGrip::setHandleType(int type, bool backgroundDark, int thickness, int length) {
  // Type 0 chooses for itself. On a dark background it uses dimples, one large dimple once the bar
  // is at least 6 thick and longer than 20. Otherwise it uses bars: two large ones from 13 thick
  // and longer than 120, two small ones when thinner than 10, else three small ones.
  switch (type) {
    case 0:
      mHandleDimple = backgroundDark;
      mHandleLarge = false;
      mHandleCount = 3;
      if (mHandleDimple) {
        if (thickness >= 6 && length > 20) {
          mHandleLarge = true;
          mHandleCount = 1;
        }
      } else if (thickness >= 13 && length > 120) {
        mHandleLarge = true;
        mHandleCount = 2;
      } else if (thickness < 10) {
        mHandleCount = 2;
      }
      break;
    case 1:
      mHandleDimple = false;
      mHandleLarge = false;
      mHandleCount = 3;
      break;
    case 2:
      mHandleDimple = false;
      mHandleLarge = true;
      mHandleCount = 2;
      break;
    case 3:
      mHandleDimple = true;
      mHandleLarge = false;
      mHandleCount = 3;
      break;
    case 4:
      mHandleDimple = true;
      mHandleLarge = true;
      mHandleCount = 1;
      break;
    default:
      // A count of 0 makes drawHandle return at once; the dimple and large flags keep their
      // earlier values.
      mHandleCount = 0;
      break;
  }
}

void SmartSplitterGrip::drawHandle(QPainter& painter, int width, int height,
                                   const State& state) const {
  const int centreX = width / 2;
  const int centreY = height / 2;
  if (mHandleCount <= 0) {
    return;
  }
  // Offsets along the loop: three small grips at −e·2, 0, e·2; f is truncated at every step.
  const double step = mHandleDimple ? (mHandleLarge ? 5.0 : 3.0) : (mHandleLarge ? 1.5 : 1.0);
  const double last = mHandleCount * step;
  for (int f = static_cast<int>(step - last); f <= last; f = static_cast<int>(f + 2 * step)) {
    if (mHandleDimple) {
      if (state.vertical) {
        drawDimple(painter, centreX, centreY - f, state);
      } else {
        drawDimple(painter, centreX - f, centreY, state);
      }
    } else if (state.vertical) {
      drawBar(painter, centreX + f, centreY, state);
    } else {
      drawBar(painter, centreX, centreY + f, state);
    }
  }
}

void SmartSplitterGrip::drawBar(QPainter& painter, int x, int y, const State& state) const {
  const bool normal = (state.windowActive && state.enabled) || state.opening;
  const QColor light = normal ? mColorLight : mColorLightDisabled;
  const QColor medium = normal ? mColorMedium : mColorMediumDisabled;
  const QColor dark = normal ? mColorDark : mColorDarkDisabled;
  // Half the line length: a small bar spans 11 pixels, a large one 19.
  const int g = mHandleLarge ? 9 : 5;
  painter.save();
  // Without antialiasing, the cosmetic pen (width 0) lands each line on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto line = [&painter](const QColor& color, int x1, int y1, int x2, int y2) {
    painter.setPen(QPen(color, 0));
    painter.drawLine(QPoint(x1, y1), QPoint(x2, y2));
  };
  if (!mHandleLarge) {
    if (state.vertical) {
      line(dark, x, y - g, x, y + g);
    } else {
      line(dark, x - g, y, x + g, y);
    }
  } else if (state.vertical) {
    // A large bar is a light line with a medium line one pixel to its left (or above), and medium
    // end caps join the two lines.
    line(light, x, y - g, x, y + g);
    line(medium, x - 1, y - g, x - 1, y + g);
    line(medium, x - 1, y - g, x, y - g);
    line(medium, x - 1, y + g, x, y + g);
  } else {
    line(light, x - g, y, x + g, y);
    line(medium, x - g, y - 1, x + g, y - 1);
    line(medium, x - g, y - 1, x - g, y);
    line(medium, x + g, y - 1, x + g, y);
  }
  painter.restore();
}

void SmartSplitterGrip::drawDimple(QPainter& painter, int x, int y, const State& state) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (mHandleLarge) {
    const bool normal = (state.windowActive && state.enabled) || state.opening;
    const DimpleTable& table = normal ? mDimplePixelValue : mDimplePixelValueDisabled;
    // Row i and column j land at x − 3 + j and y − 3 + i, so the 5 × 5 block covers x − 2 to x +
    // 2, centred on the point.
    for (int i = 1; i <= 5; ++i) {
      for (int j = 1; j <= 5; ++j) {
        const double value = table[static_cast<std::size_t>((i - 1) * 5 + (j - 1))];
        if (value >= 0) {
          painter.fillRect(x - 3 + j, y - 3 + i, 1, 1, Grey(value));
        }
      }
    }
  } else {
    // A small dimple is lifted 0.2 brighter when the window is inactive but the control enabled,
    // or while opening. Grey clamps any sum above 1.
    const double c = ((!state.windowActive && state.enabled) || state.opening) ? 0.2 : 0.0;
    // The dimple is a 3 × 3 light square with a dark top-left diagonal, a medium bottom-right
    // diagonal and a darkest centre pixel.
    painter.fillRect(x - 1, y - 1, 3, 3, Grey((mBackgroundDark ? 0.68 : 0.8) + c));
    painter.setPen(QPen(Grey(0.44 + c), 0));
    painter.drawLine(QPoint(x - 1, y), QPoint(x, y - 1));
    painter.setPen(QPen(Grey(0.6 + c), 0));
    painter.drawLine(QPoint(x, y + 1), QPoint(x + 1, y));
    painter.fillRect(x, y, 1, 1, Grey(0.3 + c));
  }
  painter.restore();
}
