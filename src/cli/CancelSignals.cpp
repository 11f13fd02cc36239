#include "cli/CancelSignals.h"

#include <atomic>

#include "import/ABImportFile.h"

namespace {

// Written from the signal handler, so they must be lock-free.
std::atomic<bool> gRequested{false};
std::atomic<ABImportFile*> gLoading{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<ABImportFile*>::is_always_lock_free);

extern "C" void OnCancelSignal(int) {
  gRequested.store(true);
  // ABImportFile::Cancel is safe in a signal handler: an atomic store and a write().
  if (ABImportFile* file = gLoading.load()) {
    file->Cancel();
  }
}

}  // namespace

CancelSignals::CancelSignals() {
  struct sigaction action {};
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  // Restart interrupted reads and writes: the work notices the flag at its next step, and a read
  // that waits for input is woken by the import file's Cancel.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &mOldInterrupt);
  sigaction(SIGTERM, &action, &mOldTerminate);
  sigaction(SIGHUP, &action, &mOldHangUp);
}

CancelSignals::~CancelSignals() {
  sigaction(SIGINT, &mOldInterrupt, nullptr);
  sigaction(SIGTERM, &mOldTerminate, nullptr);
  sigaction(SIGHUP, &mOldHangUp, nullptr);
}

bool CancelSignals::Requested() {
  return gRequested.load(std::memory_order_relaxed);
}

CancelSignals::Loading::Loading(ABImportFile& file) {
  gLoading.store(&file);
  // A signal that came before the store saw no file to cancel.
  if (gRequested.load()) {
    file.Cancel();
  }
}

CancelSignals::Loading::~Loading() {
  gLoading.store(nullptr);
}
