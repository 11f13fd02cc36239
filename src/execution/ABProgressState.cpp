/*
 * Each write stores its newest value, then bumps the generation, so a reader that polls Generation
 * knows when to Read. The texts share one mutex and the numbers are lone atomics. CountStatus
 * keeps only the key and its numbers, and Read builds the text from them.
 */
#include "execution/ABProgressState.h"

void ABProgressState::Message(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mTextMutex);
    mMessage = text;
  }
  Touch();
}

void ABProgressState::Status(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mTextMutex);
    mStatus = text;
    // Clearing the key makes Read show this text rather than an older count status.
    mCountKey.store(nullptr, std::memory_order_release);
  }
  Touch();
}

void ABProgressState::CountStatus(const ABStatusTexts& texts, std::string_view key,
                                  std::int64_t first, std::int64_t second) {
  // The numbers before the key, so a reader that sees the key sees numbers of this step or later.
  mCountFirst.store(first, std::memory_order_release);
  mCountSecond.store(second, std::memory_order_release);
  // Keys are compared by address, so repeated steps with one literal cost only two stores; a new
  // literal stores its texts and length under the mutex.
  if (mCountKey.load(std::memory_order_acquire) != key.data()) {
    std::lock_guard<std::mutex> lock(mTextMutex);
    mCountTexts = texts;
    mCountKeyLength.store(key.size(), std::memory_order_release);
    mCountKey.store(key.data(), std::memory_order_release);
  }
  Touch();
}

void ABProgressState::Progress(std::int64_t value) {
  mProgress.store(value, std::memory_order_release);
  Touch();
}

void ABProgressState::Maximum(std::int64_t value) {
  mMaximum.store(value, std::memory_order_release);
  Touch();
}

bool ABProgressState::Cancel() {
  // The exchange lets only the first Cancel touch the generation and return true.
  const bool was = mCanceled.exchange(true, std::memory_order_acq_rel);
  if (!was) {
    Touch();
  }
  return !was;
}

ABProgressState::Snapshot ABProgressState::Read() const {
  Snapshot snapshot;
  // The generation first: a change that lands while we copy makes the next read differ again.
  snapshot.generation = mGeneration.load(std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> lock(mTextMutex);
    snapshot.message = mMessage;
    const char* key = mCountKey.load(std::memory_order_acquire);
    if (key) {
      const std::string_view keyText(key, mCountKeyLength.load(std::memory_order_acquire));
      snapshot.status =
          mCountTexts
              ? mCountTexts(keyText, {std::to_string(mCountFirst.load(std::memory_order_acquire)),
                                      std::to_string(mCountSecond.load(std::memory_order_acquire))})
              : std::string();
    } else {
      snapshot.status = mStatus;
    }
  }
  snapshot.progress = mProgress.load(std::memory_order_acquire);
  snapshot.maximum = mMaximum.load(std::memory_order_acquire);
  snapshot.canceled = mCanceled.load(std::memory_order_acquire);
  return snapshot;
}
