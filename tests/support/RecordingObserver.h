#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"

namespace testsupport {

// Writes down every call in order: "started", "length N", "step FIRST" (the record's first
// field), "ended". Asks to stop at step number stopAt (never when 0).
class RecordingObserver final : public ABProgressObserver {
 public:
  explicit RecordingObserver(std::size_t stopAt = 0) : mStopAt(stopAt) {}

  bool ProgressStep(const ABRecord& item) override {
    mCalls.push_back("step " + (item.FieldCount() > 0 ? std::string(item.Field(0)) : ""));
    return ++mSteps == mStopAt;
  }
  void ProgressLength(std::int64_t count) override {
    mLength = count;
    mCalls.push_back("length " + std::to_string(count));
  }
  void ProgressEnded() override { mCalls.push_back("ended"); }
  void ProgressStarted() override { mCalls.push_back("started"); }

  const std::vector<std::string>& Calls() const { return mCalls; }
  // The calls without the steps, and the steps' number.
  std::vector<std::string> CallsButSteps() const {
    std::vector<std::string> calls;
    for (const std::string& call : mCalls) {
      if (!call.starts_with("step ")) {
        calls.push_back(call);
      }
    }
    return calls;
  }
  std::size_t Steps() const { return mSteps; }
  // The length reported; -1 before any.
  std::int64_t Length() const { return mLength; }

 private:
  std::size_t mStopAt;
  std::size_t mSteps = 0;
  std::int64_t mLength = -1;
  std::vector<std::string> mCalls;
};

}  // namespace testsupport
