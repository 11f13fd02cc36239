#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// The sheets whose work is running, anywhere in the application. Whoever waits for all work to
// end (closing a window, quitting) asks here, without knowing what the work or the sheets are.
class ABRunningSheets final : public QObject {
  Q_OBJECT

 public:
  static ABRunningSheets& Instance();

  // `sheet` on `window` started work; `cancel` presses its Cancel.
  void Started(QWidget& sheet, QWidget* window, std::function<void()> cancel);
  // `sheet` stopped running: emits Ended with its window.
  void Stopped(QWidget& sheet);

  int Count() const { return static_cast<int>(mSheets.size()); }
  // The running sheet on a window, or none.
  QWidget* On(const QWidget* window) const;
  // Presses Cancel on the running sheet on a window; false when none runs there.
  bool Cancel(const QWidget* window);
  // Presses Cancel on every running sheet (closing and quitting).
  void CancelAll();

 signals:
  // A sheet on `window` (possibly already gone: null) stopped running.
  void Ended(QWidget* window);

 private:
  struct Sheet {
    QWidget* sheet = nullptr;
    QPointer<QWidget> window;
    std::function<void()> cancel;
  };

  std::vector<Sheet> mSheets;
};
