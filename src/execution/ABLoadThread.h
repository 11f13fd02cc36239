#pragma once

#include <atomic>
#include <cstdint>

#include "execution/ABWorker.h"
#include "import/ABProgressObserver.h"

class ABImportFile;

// Loads an import file on a worker thread, reporting each record to the progress sink: the bar
// counts records, the status reads "LoadLoadedRecordStatus" (record, total), and Cancel stops the
// load at its next record (a stopped load still succeeds; tell it apart by the sink's Canceled).
// The file must outlive the thread.
class ABLoadThread final : public ABWorker, public ABProgressObserver {
 public:
  ABLoadThread(ABImportFile& importFile, ABProgressSink& progressWindow);
  ~ABLoadThread() override;

  ABImportFile& ImportFile() const { return mImportFile; }
  // The total the load reported, and the records loaded so far.
  std::int64_t RecordCount() const { return mRecordCount.load(std::memory_order_acquire); }
  std::int64_t RecordIndex() const { return mRecordIndex.load(std::memory_order_acquire); }

  // Also wakes a read that blocks (a pipe, a slow disk).
  void Cancel() override;

  void ProgressEnded() override;
  void ProgressLength(std::int64_t count) override;
  void ProgressStarted() override {}
  bool ProgressStep(const ABRecord& item) override;

 protected:
  bool Work() override;

 private:
  ABImportFile& mImportFile;
  std::atomic<std::int64_t> mRecordCount{0};
  std::atomic<std::int64_t> mRecordIndex{0};
};
