#include "ui/importwindow/ABColumnTile.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/importwindow/ABListIcons.h"

namespace {

const QColor kEmptyFill(0xFF, 0xFF, 0xFF);
const QColor kFill(0xEE, 0xEE, 0xEE);
const QColor kFrame(0x7F, 0x7F, 0x7F);
// Dark enough to read on the tile's grey (WCAG AA).
const QColor kNumber(0x66, 0x66, 0x66);
const QChar kEllipsis(0x2026);

QFont Helvetica(int pixels) {
  QFont font(QStringLiteral("Helvetica"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

int Baseline(int height, const QFontMetrics& metrics) {
  return (height - metrics.ascent()) / 2 + metrics.ascent();
}

// The number of UTF-16 units of the value's first `points` code points.
qsizetype PrefixLength(const QString& value, qsizetype points) {
  qsizetype units = 0;
  for (qsizetype i = 0; i < points && units < value.size(); ++i) {
    units += value.at(units).isHighSurrogate() && units + 1 < value.size() ? 2 : 1;
  }
  return units;
}

}  // namespace

QFont ABColumnTile::NumberFont() {
  return Helvetica(9);
}

QFont ABColumnTile::ValueFont() {
  return Helvetica(11);
}

QString ABColumnTile::Shorten(const QString& value, int room, const QFontMetrics& metrics) {
  // Measuring a huge value whole would stall painting; a prefix of this many characters is
  // already wider than any room, so what is drawn does not change.
  qsizetype cap = 2 * static_cast<qsizetype>(room > 0 ? room : 0) + 8;
  const bool cut = value.size() > cap;
  if (cut && value.at(cap - 1).isHighSurrogate()) {
    --cap;
  }
  const QString text = cut ? value.left(cap) : value;
  if (!cut && metrics.horizontalAdvance(value) <= room) {
    return value;
  }
  // Dropping one character at a time until "prefix…" fits gives the longest such prefix; found
  // by halving, since a longer prefix is never narrower.
  const qsizetype points = text.toUcs4().size();
  qsizetype low = 0;
  qsizetype high = cut ? points : points - 1;
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.left(PrefixLength(text, middle)) + kEllipsis) <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return text.left(PrefixLength(text, low)) + kEllipsis;
}

ABColumnTile::Layout ABColumnTile::Arrange(QSize size, int column, bool removable,
                                           std::optional<std::string_view> value) {
  Layout layout;
  const int width = size.width();
  const int height = size.height();
  layout.Box = QRect(0, 1, width - 4, height - 2);
  layout.Empty = column == -1;
  if (layout.Empty) {
    return layout;
  }
  const QFontMetrics numberMetrics(NumberFont());
  layout.Number = QString::number(column + 1);
  layout.NumberBaseline = Baseline(height, numberMetrics);
  const int left = 4 + numberMetrics.horizontalAdvance(layout.Number) + 4;
  int margin = 7;
  if (removable) {
    const QSize icon = ABListIcons::Size(ABListIcons::Icon::RemoveMapping);
    layout.HasIcon = true;
    layout.IconRect = QRect(QPoint(width - 7 - icon.width(), (height - icon.height()) / 2), icon);
    margin = icon.width() + 11;
  }
  layout.Room = width - margin - left;
  if (!value) {
    return layout;
  }
  const QFontMetrics valueMetrics(ValueFont());
  // Only a prefix of a very long value can show; its width puts x at `left` either way.
  const std::size_t capBytes = 4 * (2 * static_cast<std::size_t>(std::max(width, 0)) + 16);
  const bool cut = value->size() > capBytes;
  const std::string_view shown = cut ? value->substr(0, capBytes) : *value;
  const QString whole = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  layout.HasValue = true;
  const int wholeWidth = cut ? width : valueMetrics.horizontalAdvance(whole);
  layout.ValueX = std::max((width - 4 - wholeWidth) / 2, left);
  layout.Value = whole.isEmpty() ? whole : Shorten(whole, layout.Room, valueMetrics);
  // Names such as "Address 1 - City" differ at their end: that part stays when it fits.
  const qsizetype dash = whole.lastIndexOf(QStringLiteral(" - "));
  if (layout.Value != whole && dash > 0 && !cut) {
    const QString end = whole.mid(dash + 3);
    const int endWidth = valueMetrics.horizontalAdvance(end);
    if (!end.isEmpty() && endWidth + valueMetrics.horizontalAdvance(kEllipsis) <= layout.Room) {
      layout.Value = Shorten(whole.left(dash + 3), layout.Room - endWidth, valueMetrics) + end;
    }
  }
  layout.ValueBaseline = Baseline(height, valueMetrics);
  return layout;
}

void ABColumnTile::Paint(QPainter& painter, const QRect& rect, int column, bool removable,
                         std::optional<std::string_view> value) {
  const Layout layout = Arrange(rect.size(), column, removable, value);
  painter.save();
  painter.translate(rect.topLeft());
  painter.setClipRect(QRect(QPoint(0, 0), rect.size()));
  painter.setRenderHint(QPainter::Antialiasing);
  // Half-pixel inset so that the one-pixel frame falls on whole pixels.
  const QRectF box = QRectF(layout.Box).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(kFrame, 1));
  painter.setBrush(layout.Empty ? kEmptyFill : kFill);
  painter.drawRoundedRect(box, 5.5, 5.5);
  if (!layout.Empty) {
    painter.setFont(NumberFont());
    painter.setPen(kNumber);
    painter.drawText(QPoint(layout.NumberX, layout.NumberBaseline), layout.Number);
    if (layout.HasIcon) {
      ABListIcons::Draw(painter, ABListIcons::Icon::RemoveMapping, layout.IconRect.topLeft());
    }
    if (layout.HasValue && !layout.Value.isEmpty()) {
      painter.setFont(ValueFont());
      painter.setPen(Qt::black);
      painter.drawText(QPoint(layout.ValueX, layout.ValueBaseline), layout.Value);
    }
  }
  painter.restore();
}
