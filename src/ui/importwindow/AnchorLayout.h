#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Keeps child widgets at fixed pixel positions designed for one container size, each keeping
// its distance to the container edges it is anchored to; a widget anchored to two opposite
// edges stretches. It re-lays the children whenever the container is resized.
class AnchorLayout final : public QObject {
  Q_OBJECT

 public:
  enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

  AnchorLayout(QWidget* container, QSize designSize);

  // Places `widget` at `geometry` (for the design size) and anchors it to `edges`.
  void Add(QWidget* widget, QRect geometry, int edges);
  // Places every widget for the container's current size.
  void Relayout();
  // The geometry a widget gets for a container size.
  static QRect Place(QRect geometry, int edges, QSize designSize, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QRect geometry;
    int edges = 0;
  };

  QWidget* mContainer;
  QSize mDesignSize;
  std::vector<Item> mItems;
};
