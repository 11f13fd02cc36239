#include "execution/ABWorker.h"

#include <utility>

ABWorker::ABWorker(ABProgressSink& sink) : mSink(sink) {}

ABWorker::~ABWorker() {
  Wait();
}

void ABWorker::Run(Completion onFinished) {
  if (mStarted) {
    return;
  }
  mStarted = true;
  mBusy.store(true, std::memory_order_release);
  mThread = std::thread(&ABWorker::Body, this, std::move(onFinished));
}

void ABWorker::Wait() {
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
