/*
 * Run starts Body on one thread; Body runs Work, stores its result before clearing Busy, then
 * calls the completion.
 */
#include "execution/ABWorker.h"

#include <utility>

ABWorker::ABWorker(ABProgressSink& sink) : mSink(sink) {}

ABWorker::~ABWorker() {
  // By now a subclass's part is destroyed, hence its own earlier wait.
  Wait();
}

void ABWorker::Run(ABStatusTexts texts, Completion onFinished) {
  if (mStarted) {
    return;
  }
  mStarted = true;
  mTexts = std::move(texts);
  mBusy.store(true, std::memory_order_release);
  mThread = std::thread(&ABWorker::Body, this, std::move(onFinished));
}

std::string ABWorker::Text(std::string_view key, const std::vector<std::string>& arguments) const {
  return mTexts ? mTexts(key, arguments) : std::string();
}

void ABWorker::Wait() {
  // A completion running on the worker thread cannot join itself, so that case is skipped.
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) {
    mThread.join();
  }
}

void ABWorker::Body(Completion onFinished) {
  bool successful = false;
  try {
    successful = Work();
  } catch (...) {
    successful = false;
  }
  mSuccessful.store(successful, std::memory_order_release);
  mBusy.store(false, std::memory_order_release);
  if (onFinished) {
    onFinished();
  }
}
