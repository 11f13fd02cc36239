#include "ui/app/ABWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// What a window manager's frame usually takes: a title bar and thin borders.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 36;

QRect FreeArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The frame's extra size: known once the window is shown, else the usual one.
QSize FrameExtra(const QWidget& window) {
  const QSize known = window.frameGeometry().size() - window.geometry().size();
  return window.isVisible() ? known : QSize(kFrameWidth, kFrameHeight);
}

QPoint Inside(QPoint topLeft, QSize frame, const QRect& area) {
  const int x =
      std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  const int y =
      std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  return {x, y};
}

}  // namespace

void ABWindowPlacement::FitIntoScreen(QWidget& window) {
  const QRect area = FreeArea(window);
  if (area.isEmpty()) {
    return;
  }
  const QSize extra = FrameExtra(window);
  const QSize room = area.size() - extra;
  const QSize least = window.minimumSize().boundedTo(room);
  window.setMinimumSize(least);
  window.resize(window.size().boundedTo(room).expandedTo(least));
  window.move(Inside(window.pos(), window.size() + extra, area));
}

void ABWindowPlacement::CentreOn(QWidget& window, const QWidget& parent) {
  const QWidget& over = *parent.window();
  const QRect area = FreeArea(over);
  // Not shown yet: its frame will be as its parent's, from the same window manager.
  const QSize extra = window.isVisible() ? FrameExtra(window)
                                         : over.frameGeometry().size() - over.geometry().size();
  const QPoint centre = over.frameGeometry().center();
  const QSize frame = window.size() + extra;
  const QPoint topLeft(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
  window.move(area.isEmpty() ? topLeft : Inside(topLeft, frame, area));
}
