#pragma once

#include <QPoint>
#include <QSize>

class QPainter;

// The four icons of the mapping list, drawn from our own SVG resources: loaded on first use and
// rendered once per display scale, so they stay crisp on any screen.
class ABListIcons final {
 public:
  enum class Icon { Minus, Plus, RemoveMapping, PopupArrow };

  ABListIcons() = delete;

  // The icon's size in layout pixels.
  static QSize Size(Icon icon);
  // Draws the icon with its top left corner at `topLeft`, at the painter's display scale.
  static void Draw(QPainter& painter, Icon icon, QPoint topLeft);
};
