#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>
#include <string_view>

class QPainter;

// A column tile: the rounded box that shows an import column's number and its value in the
// previewed record, in the field list, in the mapping list's column cells and in the floater.
class ABColumnTile final {
 public:
  // Where everything of one tile goes, in the tile's own coordinates.
  struct Layout {
    bool Empty = true;
    QRect Box;
    QString Number;
    int NumberX = 4;
    int NumberBaseline = 0;
    bool HasIcon = false;
    QRect IconRect;
    bool HasValue = false;
    QString Value;
    int ValueX = 0;
    int ValueBaseline = 0;
    // The room for the value: the tile's width less the number and the right margin.
    int Room = 0;
  };

  ABColumnTile() = delete;

  static QFont NumberFont();
  static QFont ValueFont();

  // The layout of a tile of `size` for a column (-1: an empty slot); `value` is the column's
  // value in the previewed record, none when no import file is loaded.
  static Layout Arrange(QSize size, int column, bool removable,
                        std::optional<std::string_view> value);
  // Paints the tile into `rect`.
  static void Paint(QPainter& painter, const QRect& rect, int column, bool removable,
                    std::optional<std::string_view> value);
  // The value as drawn in `room` pixels: whole when it fits, else shortened one character at a
  // time and ended with "…", down to "…" alone.
  static QString Shorten(const QString& value, int room, const QFontMetrics& metrics);
};
