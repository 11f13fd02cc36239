/*
 * Places registered child widgets from geometries designed for one container size, shifting or
 * stretching each by how much the container has grown or shrunk. Place turns a design geometry
 * into the geometry for a size. Unplace does the reverse, so a widget moved by something else can
 * be re-based. The event filter on the container runs Relayout on every resize, then the optional
 * callback.
 */
#include "ui/importwindow/AnchorLayout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container), mContainer(container), mDesignSize(designSize) {
  // This filter is what triggers re-layout on resize; parenting to the container ties the layout's
  // lifetime to it.
  container->installEventFilter(this);
}

void AnchorLayout::Add(QWidget* widget, QRect geometry, int edges) {
  mItems.push_back({widget, geometry, edges});
  widget->setProperty("anchorEdges", edges);
  widget->setGeometry(Place(geometry, edges, mDesignSize, mContainer->size()));
}

QRect AnchorLayout::Place(QRect geometry, int edges, QSize designSize, QSize size) {
  // Example: design 400×300 and container 500×350 give dx 100 and dy 50. A widget anchored
  // Left|Right at width 200 becomes 300 wide, one anchored Right alone moves 100 to the right, and
  // Left alone leaves it in place.
  const int dx = size.width() - designSize.width();
  const int dy = size.height() - designSize.height();
  int x = geometry.x();
  int y = geometry.y();
  int width = geometry.width();
  int height = geometry.height();
  if ((edges & Right) != 0) {
    if ((edges & Left) != 0) {
      width += dx;
    } else {
      x += dx;
    }
  }
  if ((edges & Bottom) != 0) {
    if ((edges & Top) != 0) {
      height += dy;
    } else {
      y += dy;
    }
  }
  // Shrinking below the design size can make a stretched width or height negative; Place clamps it
  // to 0, while Unplace does not clamp.
  return {x, y, std::max(width, 0), std::max(height, 0)};
}

QRect AnchorLayout::Unplace(QRect current, int edges, QSize designSize, QSize size) {
  const int dx = size.width() - designSize.width();
  const int dy = size.height() - designSize.height();
  QRect geometry = current;
  if ((edges & Right) != 0) {
    if ((edges & Left) != 0) {
      geometry.setWidth(current.width() - dx);
    } else {
      geometry.moveLeft(current.x() - dx);
    }
  }
  if ((edges & Bottom) != 0) {
    if ((edges & Top) != 0) {
      geometry.setHeight(current.height() - dy);
    } else {
      geometry.moveTop(current.y() - dy);
    }
  }
  return geometry;
}

void AnchorLayout::Rebase(QWidget* widget) {
  Rebase(widget, widget->geometry());
}

void AnchorLayout::Rebase(QWidget* widget, QRect current) {
  for (Item& item : mItems) {
    if (item.widget == widget) {
      // Every entry for the widget is updated, should it have been added more than once.
      item.geometry = Unplace(current, item.edges, mDesignSize, mContainer->size());
    }
  }
}

void AnchorLayout::Reshape(QWidget* widget, QRect geometry) {
  for (Item& item : mItems) {
    if (item.widget == widget) {
      item.geometry = geometry;
      widget->setGeometry(Place(geometry, item.edges, mDesignSize, mContainer->size()));
    }
  }
}

void AnchorLayout::Relayout() {
  for (const Item& item : mItems) {
    // A QPointer turns null once its widget is deleted, so deleted widgets are skipped, though
    // their entries stay.
    if (item.widget) {
      item.widget->setGeometry(Place(item.geometry, item.edges, mDesignSize, mContainer->size()));
    }
  }
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mContainer && event->type() == QEvent::Resize) {
    Relayout();
    if (mAfterRelayout) {
      mAfterRelayout();
    }
  }
  // The base result is returned, so the resize still reaches the container.
  return QObject::eventFilter(watched, event);
}
