#include "ui/execution/ABProgressWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "execution/ABWorker.h"
#include "ui/app/ABRunningSheets.h"

namespace {

// About a display frame: often enough to look live, rare enough to cost the worker nothing.
constexpr int kRefreshMilliseconds = 16;

// The current language's texts, held for as long as the worker may look them up.
ABStatusTexts CurrentTexts() {
  const std::shared_ptr<LumoLanguage> language = App().Language();
  return [language](std::string_view key, const std::vector<std::string>& arguments) {
    return language->Text(key, arguments);
  };
}

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

}  // namespace

ABProgressWindow::ABProgressWindow(QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr), LumoWindow(static_cast<QDialog&>(*this)) {
  mParentWindow = parentWidget();
  setObjectName("ProgressWindow");
  setWindowModality(Qt::WindowModal);
  setFixedSize(400, 115);
  setSizeGripEnabled(false);

  mMessage = new QLabel(this);
  mMessage->setObjectName("Message");
  mMessage->setGeometry(20, 14, 360, 20);
  mMessage->setTextFormat(Qt::PlainText);

  mProgress = new QProgressBar(this);
  mProgress->setObjectName("Progress");
  mProgress->setGeometry(20, 47, 258, 18);
  mProgress->setTextVisible(false);

  mCancelButton = new QPushButton(this);
  mCancelButton->setObjectName("CancelButton");
  mCancelButton->setGeometry(290, 46, 90, 20);
  mCancelButton->setAutoDefault(false);
  connect(mCancelButton, &QPushButton::clicked, this, &ABProgressWindow::Cancel);

  mStatus = new QLabel(this);
  mStatus->setObjectName("Status");
  mStatus->setGeometry(20, 78, 360, 17);
  mStatus->setTextFormat(Qt::PlainText);
  QFont small = mStatus->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  mStatus->setFont(small);

  mTimer = new QTimer(this);
  mTimer->setInterval(kRefreshMilliseconds);
  connect(mTimer, &QTimer::timeout, this, &ABProgressWindow::Refresh);

  OpenWindow();
}

ABProgressWindow::~ABProgressWindow() {
  // A sheet destroyed while its worker runs would leave the worker writing to freed memory.
  if (mWorker) {
    mWorker->Cancel();
    mWorker->Wait();
  }
}

void ABProgressWindow::Open() {
  mState.Message({});
  mState.Maximum(0);
  mState.Progress(0);
  mState.Status({});
  Refresh();
}

void ABProgressWindow::SetLanguage(const LumoLanguage& language) {
  mCancelButton->setText(QString::fromStdString(language.Text("CancelButton")));
}

void ABProgressWindow::Message(const std::string& text) {
  mState.Message(text);
}

void ABProgressWindow::Status(const std::string& text) {
  mState.Status(text);
}

void ABProgressWindow::CountStatus(const ABStatusTexts& texts, std::string_view key,
                                   std::int64_t first, std::int64_t second) {
  mState.CountStatus(texts, key, first, second);
}

void ABProgressWindow::Progress(std::int64_t value) {
  mState.Progress(value);
}

void ABProgressWindow::Maximum(std::int64_t value) {
  mState.Maximum(value);
}

void ABProgressWindow::Refresh() {
  if (mState.Generation() == mShownGeneration && mShownGeneration != 0) {
    return;
  }
  const ABProgressState::Snapshot state = mState.Read();
  mShownGeneration = state.generation;
  mMessage->setText(QString::fromStdString(state.message));
  mStatus->setText(QString::fromStdString(state.status));
  if (state.maximum <= 0) {
    // Both 0: the bar shows activity without a measure.
    mProgress->setRange(0, 0);
  } else {
    mProgress->setRange(0, ClampToInt(state.maximum));
    mProgress->setValue(ClampToInt(std::min(state.progress, state.maximum)));
  }
  mCancelButton->setEnabled(!state.canceled);
}

void ABProgressWindow::Cancel() {
  if (!mState.Cancel()) {
    return;
  }
  mCancelButton->setEnabled(false);
  if (mWorker) {
    mWorker->Cancel();
  }
}

bool ABProgressWindow::Run(ABWorker& worker) {
  if (mWorker) {
    return false;
  }
  Refresh();
  if (!isVisible()) {
    open();
  }
  mWorker = &worker;
  mWorkerEnded = false;
  ABRunningSheets::Instance().Started(*this, mParentWindow, [this] { Cancel(); });
  QEventLoop loop;
  mLoop = &loop;
  mTimer->start();
  // The worker's last act: hand the end to this thread. Queued, so it also arrives when the
  // worker ends before the loop has started.
  worker.Run(CurrentTexts(), [this] {
    QMetaObject::invokeMethod(this, &ABProgressWindow::WorkerEnded, Qt::QueuedConnection);
  });
  // A cancel pressed before the worker existed still reaches it.
  if (mState.Canceled()) {
    worker.Cancel();
  }
  if (!mWorkerEnded) {
    loop.exec();
  }
  mLoop = nullptr;
  // The loop also ends when the application leaves its event loops: stop the work then, rather
  // than wait for it unseen.
  if (!mWorkerEnded) {
    Cancel();
  }
  mTimer->stop();
  worker.Wait();
  mWorker = nullptr;
  Refresh();
  ABRunningSheets::Instance().Stopped(*this);
  return worker.Successful();
}

void ABProgressWindow::WorkerEnded() {
  mWorkerEnded = true;
  if (mLoop) {
    mLoop->quit();
  }
}

void ABProgressWindow::reject() {
  // Escape presses Cancel; the sheet closes when the work has ended.
  if (mWorker) {
    Cancel();
    return;
  }
  QDialog::reject();
}

void ABProgressWindow::closeEvent(QCloseEvent* event) {
  if (mWorker) {
    Cancel();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

int ABProgressWindow::RunningCount() {
  return ABRunningSheets::Instance().Count();
}

ABProgressWindow* ABProgressWindow::RunningOn(const QWidget* window) {
  return qobject_cast<ABProgressWindow*>(ABRunningSheets::Instance().On(window));
}

void ABProgressWindow::CancelAll() {
  ABRunningSheets::Instance().CancelAll();
}
