/*
 * Draws diagnostic marks for smart splitters on an overlay that covers its parent widget and lets
 * mouse events pass through. Drawing calls paint into an off-screen ARGB image that createP makes
 * lazily, and only while debugging is on. Boxes and labels also widen the bounding box of what has
 * been drawn, and paintEvent copies only that part of the image onto the widget. markSplitter and
 * markControl combine rectangles, lines and labelled boxes in set colours to show a splitter bar
 * with its limits and offsets, or a single control. A parent resize resizes the overlay, and the
 * next paint clears the stale marks.
 */
#include "ui/splitter/CanvasSmartSplitterDebugger.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ui/splitter/SmartSplitter.h"

namespace {

QFont LabelFont() {
  // The sans-serif hint lets a substitute be picked where the named family is missing.
  QFont font(QStringLiteral("Geneva"), 9, QFont::Bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

CanvasSmartSplitterDebugger::CanvasSmartSplitterDebugger(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("CanvasSmartSplitterDebugger"));
  // Anchored to all four edges: the overlay always covers its window.
  move(0, 0);
  if (parent != nullptr) {
    resize(parent->size());
    // Watching the parent's resizes keeps the overlay the parent's size from here on.
    parent->installEventFilter(this);
  }
  // Label box height; the text is drawn with its baseline 9 pixels below the box top.
  mBoxHeight = 11;
  mColor = QColor(0, 0, 0);
}

void CanvasSmartSplitterDebugger::setDebug(bool on) {
  mDebug = on;
  update();
}

// Returns true when there is no image, so callers stop; that covers debugging being off and a
// failed allocation. The image is the primary screen's size, or the parent's if larger, so a
// window resize does not need a new one.
bool CanvasSmartSplitterDebugger::createP() {
  if (mDebug && mLayer.isNull()) {
    QSize size(1, 1);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      size = screen->size();
    }
    // The screen may be smaller than the window on a virtual platform.
    size = size.expandedTo(parentWidget() != nullptr ? parentWidget()->size() : QSize());
    mLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A null image after construction means allocation failed; the warning is given only once,
    // through the Warning signal if anything is connected to it, otherwise through SmartSplitter's
    // own warning.
    if (!mLayer.isNull()) {
      mLayer.fill(Qt::transparent);
    } else if (!mAlreadyWarned) {
      mAlreadyWarned = true;
      const QString message = QStringLiteral(
          "CanvasSmartSplitterDebugger can not be initialized.   Not enough available memory.");
      if (isSignalConnected(QMetaMethod::fromSignal(&CanvasSmartSplitterDebugger::Warning))) {
        emit Warning(message, QString());
      } else {
        SmartSplitter::ShowWarning(*this, message, QString());
      }
    }
  }
  return mLayer.isNull();
}

void CanvasSmartSplitterDebugger::clearP() {
  if (createP()) {
    return;
  }
  QPainter painter(&mLayer);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.fillRect(QRect(0, 0, width(), height()), Qt::transparent);
  // Resets the bounds to an inverted box (for an 800×600 overlay, min 800 and 600, max 0), so
  // drawnBounds is empty until something is drawn.
  mMinXDrawn = width();
  mMinYDrawn = height();
  mMaxXDrawn = 0;
  mMaxYDrawn = 0;
  update();
}

QRect CanvasSmartSplitterDebugger::drawnBounds() const {
  if (mMaxXDrawn < mMinXDrawn || mMaxYDrawn < mMinYDrawn) {
    return {};
  }
  return QRect(QPoint(mMinXDrawn, mMinYDrawn), QPoint(mMaxXDrawn, mMaxYDrawn));
}

void CanvasSmartSplitterDebugger::SetColor(const QColor& color) {
  mColor = color;
}

void CanvasSmartSplitterDebugger::drawRect(int x, int y, int width, int height) {
  if (createP()) {
    return;
  }
  QPainter painter(&mLayer);
  // A 2-pixel pen centred on the outline reaches one pixel outside it, which is why the bounds
  // below are widened by one on each side.
  painter.setPen(QPen(mColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // Subtracting one keeps the outline within the given width and height.
  painter.drawRect(x, y, width - 1, height - 1);
  mMinXDrawn = std::min(mMinXDrawn, x - 1);
  mMinYDrawn = std::min(mMinYDrawn, y - 1);
  mMaxXDrawn = std::max(mMaxXDrawn, x + width + 1);
  mMaxYDrawn = std::max(mMaxYDrawn, y + height + 1);
  update();
}

// Lines do not widen the drawn bounds; only boxes and labels do, and paintEvent shows only what
// lies inside them.
void CanvasSmartSplitterDebugger::drawLine(int x1, int y1, int x2, int y2) {
  if (createP()) {
    return;
  }
  QPainter painter(&mLayer);
  painter.setPen(QPen(mColor, 2));
  painter.drawLine(x1, y1, x2, y2);
  update();
}

void CanvasSmartSplitterDebugger::drawX(const QRect& rect) {
  // The two diagonals stop two pixels short of the right and bottom edges, like the lines
  // markSplitter draws across a bar.
  drawLine(rect.left(), rect.top(), rect.left() + rect.width() - 2, rect.top() + rect.height() - 2);
  drawLine(rect.left(), rect.top() + rect.height() - 2, rect.left() + rect.width() - 2, rect.top());
}

// The overlay's coordinates of a container's top-left corner, found by mapping through their
// common window; no container, or the parent itself, gives (0, 0).
QPoint CanvasSmartSplitterDebugger::OriginOf(const QWidget* container) const {
  if (container == nullptr || parentWidget() == nullptr) {
    return {};
  }
  if (container == parentWidget()) {
    return {};
  }
  return mapFrom(container->window(), container->mapTo(container->window(), QPoint(0, 0)));
}

// A widget's geometry is relative to its own parent, so it is shifted by that parent's origin in
// the overlay.
QRect CanvasSmartSplitterDebugger::Mapped(const QWidget* widget) const {
  return widget->geometry().translated(OriginOf(widget->parentWidget()));
}

void CanvasSmartSplitterDebugger::drawBox(QWidget* control) {
  const QRect rect = Mapped(control);
  drawRect(rect.x(), rect.y(), rect.width(), rect.height());
  // A hidden control is boxed and crossed out.
  if (control->isHidden()) {
    drawX(rect);
  }
}

void CanvasSmartSplitterDebugger::markControl(QWidget* control) {
  if (control == nullptr) {
    return;
  }
  SetColor(QColor(200, 0, 0));
  drawBox(control);
}

void CanvasSmartSplitterDebugger::drawBoxedString(const QString& text, int x, int y,
                                                  int alignment) {
  if (createP()) {
    return;
  }
  const QFont font = LabelFont();
  // The two extra pixels give one pixel of margin on either side of the text.
  const int width = QFontMetrics(font).horizontalAdvance(text) + 2;
  int left = x;
  // Alignment 0 starts the box at x, 1 centres it on x, and 2 ends it at x; for a 60-pixel box at
  // x 100 the left edge is 100, 70 or 40.
  if (alignment == 1) {
    left = x - width / 2;
  } else if (alignment == 2) {
    left = x - width;
  }
  QPainter painter(&mLayer);
  painter.fillRect(left, y, width, mBoxHeight, mColor);
  painter.setFont(font);
  painter.setPen(QColor::fromRgbF(0.94F, 0.94F, 0.94F));
  painter.drawText(left + 1, y + 9, text);
  mMinXDrawn = std::min(mMinXDrawn, left);
  mMinYDrawn = std::min(mMinYDrawn, y);
  mMaxXDrawn = std::max(mMaxXDrawn, left + width);
  mMaxYDrawn = std::max(mMaxYDrawn, y + mBoxHeight);
  update();
}

void CanvasSmartSplitterDebugger::markSplitter(SmartSplitter* splitter, int minLimit, int maxLimit,
                                               bool vertical) {
  if (splitter == nullptr) {
    return;
  }
  const QPoint origin = OriginOf(splitter->parentWidget());
  const QRect bar = splitter->geometry().translated(origin);
  const int minOffset = splitter->MinLimitOffset();
  const int maxOffset = splitter->MaxLimitOffset();
  const QString minOffsetText = QStringLiteral("minLOffset=%1").arg(minOffset);
  const QString maxOffsetText = QStringLiteral("maxLOffset=%1").arg(maxOffset);

  SetColor(QColor(0, 150, 0));
  drawRect(bar.x(), bar.y(), bar.width(), bar.height());

  SetColor(QColor(0, 0, 150));
  QRect range;
  if (vertical) {
    const int middle = bar.y() + bar.height() / 2;
    // For a vertical splitter the limits are x positions, and the offsets pull the marked lines
    // inward; origin x 10, minLimit 50 and offset 5 put the line at x 65.
    const int minX = origin.x() + minLimit + minOffset;
    const int maxX = origin.x() + maxLimit - maxOffset;
    drawLine(minX, bar.top(), minX, bar.y() + bar.height() - 2);
    // The min label sits just above the bar's middle, starting at its line; the max label sits
    // just below, ending at its line, so the two cannot overlap.
    drawBoxedString(minOffsetText, minX, middle - mBoxHeight, 0);
    drawLine(maxX, bar.top(), maxX, bar.y() + bar.height() - 2);
    drawBoxedString(maxOffsetText, maxX, middle, 2);
    // The full limit range, without offsets, spans the bar's whole height.
    range = QRect(origin.x() + minLimit, bar.y(), maxLimit - minLimit, bar.height());
  } else {
    const int middle = bar.x() + bar.width() / 2;
    const int minY = origin.y() + minLimit + minOffset;
    const int maxY = origin.y() + maxLimit - maxOffset;
    drawLine(bar.left(), minY, bar.x() + bar.width() - 2, minY);
    drawBoxedString(minOffsetText, middle, minY, 1);
    drawLine(bar.left(), maxY, bar.x() + bar.width() - 2, maxY);
    drawBoxedString(maxOffsetText, middle, maxY - mBoxHeight + 2, 1);
    range = QRect(bar.x(), origin.y() + minLimit, bar.width(), maxLimit - minLimit);
  }

  SetColor(QColor(0, 150, 0));
  drawRect(range.x(), range.y(), range.width(), range.height());
  // A diagonal across the range box, starting 20 pixels in from its left edge and ending 22 pixels
  // before its right.
  drawLine(range.x() + 20, range.y(), range.x() + range.width() - 22,
           range.y() + range.height() - 2);
  // The labels go at opposite corners of the range box: min at the top left, max ending at the
  // bottom right.
  drawBoxedString(QStringLiteral("minLimit=%1").arg(minLimit), range.x(), range.y(), 0);
  drawBoxedString(QStringLiteral("maxLimit=%1").arg(maxLimit), range.x() + range.width(),
                  range.y() + range.height() - mBoxHeight, 2);
}

void CanvasSmartSplitterDebugger::paintEvent(QPaintEvent* /*event*/) {
  if (mDebug && !mLayer.isNull()) {
    // Only the drawn bounds, clipped to the widget, are copied from the image.
    const QRect drawn = drawnBounds().intersected(rect());
    if (!drawn.isEmpty()) {
      QPainter painter(this);
      painter.drawImage(drawn.topLeft(), mLayer, drawn);
    }
  }
  // A resized window makes the marks stale: they are cleared at the next paint.
  if (width() != mLastWidth || height() != mLastHeight) {
    // Without an image, clearP would go through createP and allocate one only to clear it, so it
    // is skipped.
    if (!mLayer.isNull()) {
      clearP();
    }
    mLastWidth = width();
    mLastHeight = height();
  }
}

bool CanvasSmartSplitterDebugger::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // Keeps the overlay covering the whole parent; the changed size then makes the next paint
    // clear the marks.
    setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
  }
  return QWidget::eventFilter(watched, event);
}
