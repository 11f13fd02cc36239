#pragma once

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

// Controls that keep their whole text but paint what does not fit cut with "…", and then show
// the whole text as their tip (unless they were given a tip of their own).

class ABElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ABElidedLabel(QWidget* parent, Qt::TextElideMode mode = Qt::ElideRight);
  // The text as painted at the current width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Qt::TextElideMode mMode;
};

class ABElidedToolButton final : public QToolButton {
  Q_OBJECT

 public:
  explicit ABElidedToolButton(QWidget* parent);
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

class ABElidedComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit ABElidedComboBox(QWidget* parent);
  QString ShownText() const;
  // The width that shows the widest item whole.
  int WidthForItems() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};
