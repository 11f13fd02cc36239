#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>

#include "execution/ABProgressSink.h"
#include "execution/ABProgressState.h"
#include "ui/app/LumoWindow.h"

class ABWorker;
class LumoLanguage;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress sheet: a window-modal dialog on the import window with a message, a progress bar
// (unmeasured while the maximum is 0), a status line and a Cancel button (Escape presses it).
// Workers write the state from their thread through ABProgressSink; the sheet shows the latest
// state at display rate and once more when the worker ends. A running sheet is listed in
// ABRunningSheets, for whoever waits for all work to end.
//
// Typical use from a window's handler:
//   ABProgressWindow sheet(this);
//   sheet.Message(...); sheet.Status(...);
//   ABLoadThread thread(*file, sheet);
//   const bool successful = sheet.Run(thread);   // shows the sheet, returns when the work ended
//   const bool canceled = sheet.Canceled();
//   sheet.close();
class ABProgressWindow final : public QDialog, public LumoWindow, public ABProgressSink {
  Q_OBJECT

 public:
  explicit ABProgressWindow(QWidget* parent);
  ~ABProgressWindow() override;

  // ABProgressSink: any thread. Message and the first Status are shown at once when called on the
  // user-interface thread before Run.
  void Message(const std::string& text) override;
  void Status(const std::string& text) override;
  void CountStatus(const ABStatusTexts& texts, std::string_view key, std::int64_t first,
                   std::int64_t second) override;
  void Progress(std::int64_t value) override;
  void Maximum(std::int64_t value) override;
  bool Canceled() const override { return mState.Canceled(); }

  // Shows the sheet (if hidden), starts the worker with the texts of the current language and
  // waits in a nested event loop that the worker's end finishes; other windows and the menus stay
  // live meanwhile. Returns the worker's Successful. The sheet stays open: the caller reads
  // Canceled and then closes it.
  bool Run(ABWorker& worker);
  // Presses Cancel: sets Canceled, disables the button and tells the running worker.
  void Cancel();
  // Shows the latest state now (the timer does it at display rate).
  void Refresh();
  // True while Run waits.
  bool Running() const { return mWorker != nullptr; }

  // Sheets whose Run is waiting, anywhere in the application.
  static int RunningCount();
  // The running sheet on a window, or none.
  static ABProgressWindow* RunningOn(const QWidget* window);
  // Presses Cancel on every running sheet (closing and quitting).
  static void CancelAll();

  // The latest state, as the sheet will show it (tests and benchmarks).
  ABProgressState::Snapshot State() const { return mState.Read(); }

 protected:
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void WorkerEnded();

  ABProgressState mState;
  std::uint64_t mShownGeneration = 0;
  ABWorker* mWorker = nullptr;
  bool mWorkerEnded = false;
  QPointer<QWidget> mParentWindow;
  QLabel* mMessage = nullptr;
  QProgressBar* mProgress = nullptr;
  QPushButton* mCancelButton = nullptr;
  QLabel* mStatus = nullptr;
  QTimer* mTimer = nullptr;
  class QEventLoop* mLoop = nullptr;
};
