#pragma once

#include <QWidget>

class ABImportWindow;

// The tile of the column being carried, following the pointer. It lets every click through to
// the control beneath it.
class ABFloater final : public QWidget {
  Q_OBJECT

 public:
  ABFloater(ABImportWindow& window, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ABImportWindow& mWindow;
};
