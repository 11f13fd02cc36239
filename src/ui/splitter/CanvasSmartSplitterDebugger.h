#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class SmartSplitter;

// A transparent overlay over a whole window that shows how a splitter sees its world: the
// splitter, its range, offsets and limits in green and blue with labelled values, and each
// attached control boxed in red, crossed out when hidden. A development aid: it draws only while
// a splitter in the window has switched it on (SmartSplitter::setDebug).
class CanvasSmartSplitterDebugger final : public QWidget {
  Q_OBJECT

 public:
  // Covers `parent` and follows its size; passes every mouse event through.
  explicit CanvasSmartSplitterDebugger(QWidget* parent);

  // Erases the layer.
  void clearP();
  // Boxes the control in red; crosses it out when it is hidden.
  void markControl(QWidget* control);
  // The splitter's box, its offsets and its range between the two limits (in the splitter's
  // parent's coordinates).
  void markSplitter(SmartSplitter* splitter, int minLimit, int maxLimit, bool vertical);
  // A filled box in the current colour with the text in light grey; alignment 0 puts its left
  // edge at x, 1 centres it on x, 2 puts its right edge at x.
  void drawBoxedString(const QString& text, int x, int y, int alignment);
  void drawX(const QRect& rect);
  void drawBox(QWidget* control);
  void drawLine(int x1, int y1, int x2, int y2);
  void drawRect(int x, int y, int width, int height);
  // Makes the layer when drawing is on and there is none; true when there is no layer.
  bool createP();

  bool debug() const { return mDebug; }
  void setDebug(bool on);
  int boxHeight() const { return mBoxHeight; }
  // What was drawn since the last clearing (empty when nothing).
  QRect drawnBounds() const;
  const QImage& layer() const { return mLayer; }

 signals:
  // The overlay could not make its layer; without a receiver it is shown by
  // SmartSplitter::ShowWarning.
  void Warning(const QString& message, const QString& informative);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A rectangle of a widget in this overlay's coordinates.
  QRect Mapped(const QWidget* widget) const;
  QPoint OriginOf(const QWidget* container) const;
  void SetColor(const QColor& color);

  QImage mLayer;
  bool mDebug = false;
  int mLastWidth = 0;
  int mLastHeight = 0;
  int mBoxHeight = 11;
  int mMinXDrawn = 0;
  int mMinYDrawn = 0;
  int mMaxXDrawn = 0;
  int mMaxYDrawn = 0;
  bool mAlreadyWarned = false;
  QColor mColor;
};
