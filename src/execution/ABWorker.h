#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "execution/ABStatusTexts.h"

class ABProgressSink;

// A background job behind a progress sheet, run once on its own thread. The window calls Run and
// then waits (ABProgressWindow::Run does both) until Busy is false; Successful then holds the
// result. The worker never waits for the user interface: it reports through the sink, whose
// implementations only keep the latest state.
class ABWorker {
 public:
  // Called on the worker thread once the work has ended and Busy is false.
  using Completion = std::function<void()>;

  virtual ~ABWorker();
  ABWorker(const ABWorker&) = delete;
  ABWorker& operator=(const ABWorker&) = delete;

  // Sets Busy, then starts the thread; Busy is therefore true when Run returns. The worker's
  // status texts come from `texts`, the language at the start. A worker runs once: a second call
  // does nothing.
  void Run(ABStatusTexts texts, Completion onFinished = {});
  // True from Run until the work has ended. A reader that sees false also sees the final
  // Successful (and whatever else the work wrote).
  bool Busy() const { return mBusy.load(std::memory_order_acquire); }
  bool Successful() const { return mSuccessful.load(std::memory_order_acquire); }
  // Waits until the thread has ended; returns at once when it never ran.
  void Wait();
  // Asks the work to stop as soon as it can, besides the sink's Canceled flag that the work reads
  // at its next step (a load blocked in a read wakes up). Any thread; the sheet's Cancel calls it.
  virtual void Cancel() {}

  ABProgressSink& Sink() const { return mSink; }

 protected:
  explicit ABWorker(ABProgressSink& sink);
  // The thread body; its result becomes Successful. An exception counts as a failure.
  virtual bool Work() = 0;
  // The status texts the worker was started with.
  const ABStatusTexts& Texts() const { return mTexts; }
  // The text of a key in those texts; empty without texts.
  std::string Text(std::string_view key, const std::vector<std::string>& arguments = {}) const;
  // Subclasses call it first thing in their destructor, so the body never runs on a half-destroyed
  // object.
  void StopBeforeDestruction() { Wait(); }

 private:
  void Body(Completion onFinished);

  ABProgressSink& mSink;
  // Set by Run before the thread starts, only read afterwards.
  ABStatusTexts mTexts;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mSuccessful{false};
  bool mStarted = false;
  std::thread mThread;
};
