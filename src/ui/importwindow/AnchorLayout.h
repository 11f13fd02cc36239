#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

// Keeps child widgets at fixed pixel positions designed for one container size, each keeping
// its distance to the container edges it is anchored to; a widget anchored to two opposite
// edges stretches. It re-lays the children whenever the container is resized. Each widget
// carries its edges in the dynamic property "anchorEdges", for controls that read anchors.
class AnchorLayout final : public QObject {
  Q_OBJECT

 public:
  enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

  AnchorLayout(QWidget* container, QSize designSize);

  // Places `widget` at `geometry` (for the design size) and anchors it to `edges`.
  void Add(QWidget* widget, QRect geometry, int edges);
  // Gives `widget` a new design geometry and places it there.
  void Reshape(QWidget* widget, QRect geometry);
  // Places every widget for the container's current size.
  void Relayout();
  // Takes the widget's current geometry as its place from now on (after something else, such as
  // a splitter, moved it), so that the next re-layout keeps it.
  void Rebase(QWidget* widget);
  // The same with the geometry the widget was meant to have, which may be narrower than nothing.
  void Rebase(QWidget* widget, QRect current);
  // Called after every re-layout that a resize of the container caused.
  void SetAfterRelayout(std::function<void()> callback) { mAfterRelayout = std::move(callback); }
  // The inverse of Place: the design geometry that gives `current` at a container size.
  static QRect Unplace(QRect current, int edges, QSize designSize, QSize size);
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
  std::function<void()> mAfterRelayout;
};
