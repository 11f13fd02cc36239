#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "execution/ABProgressSink.h"

// The latest state of a progress display, written by a worker and read by whoever shows it at its
// own pace. Writes only store the newest values (no queue grows with the number of records), so a
// worker that reports 600 000 steps costs the display nothing until it looks. Thread-safe.
class ABProgressState final : public ABProgressSink {
 public:
  // One consistent copy of everything the display shows.
  struct Snapshot {
    std::string message;
    std::string status;
    std::int64_t progress = 0;
    std::int64_t maximum = 0;
    bool canceled = false;
    // Grows with every change; a reader that saw the same number has nothing new to show.
    std::uint64_t generation = 0;
  };

  ABProgressState() = default;
  ABProgressState(const ABProgressState&) = delete;
  ABProgressState& operator=(const ABProgressState&) = delete;

  void Message(const std::string& text) override;
  void Status(const std::string& text) override;
  // Keeps the key, the numbers and the texts; Read builds the text.
  void CountStatus(const ABStatusTexts& texts, std::string_view key, std::int64_t first,
                   std::int64_t second) override;
  void Progress(std::int64_t value) override;
  void Maximum(std::int64_t value) override;
  bool Canceled() const override { return mCanceled.load(std::memory_order_acquire); }

  // Sets Canceled (the Cancel button's action); false when it was set already.
  bool Cancel();
  // The latest state. Cheap enough to call at display rate.
  Snapshot Read() const;
  // The generation of the latest change, without copying the texts.
  std::uint64_t Generation() const { return mGeneration.load(std::memory_order_acquire); }

 private:
  void Touch() { mGeneration.fetch_add(1, std::memory_order_acq_rel); }

  mutable std::mutex mTextMutex;
  std::string mMessage;
  std::string mStatus;
  // Set when the latest status came from CountStatus: its key (a literal), the texts it is
  // looked up in (under mTextMutex) and its numbers.
  std::atomic<const char*> mCountKey{nullptr};
  ABStatusTexts mCountTexts;
  std::atomic<std::size_t> mCountKeyLength{0};
  std::atomic<std::int64_t> mCountFirst{0};
  std::atomic<std::int64_t> mCountSecond{0};
  std::atomic<std::int64_t> mProgress{0};
  std::atomic<std::int64_t> mMaximum{0};
  std::atomic<bool> mCanceled{false};
  std::atomic<std::uint64_t> mGeneration{0};
};
