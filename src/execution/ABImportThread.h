#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "execution/ABWorker.h"
#include "import/ABProgressObserver.h"
#include "mapping/ABImportResult.h"

class ABAddressBook;
class ABMap;
class ABRecord;

// Imports records through a map into an address book on a worker thread. Each record is a step:
// the status reads "ImportImportingRecordStatus" (records before this one, total), the bar counts
// records; the saving phase shows "ImportSavingAddressBookStatus" with the bar unmeasured. Cancel
// stops after the current record, without saving; once saving has begun the save finishes.
// Records, map and address book must outlive the thread and stay unchanged while it is busy.
// A dry run that checks the records first reads "ImportCheckingRecordStatus" instead and saves
// nothing, so it has no saving phase.
class ABImportThread final : public ABWorker, public ABProgressObserver {
 public:
  enum class Purpose { Import, Check };

  ABImportThread(const std::vector<ABRecord>& records, const ABMap& map, ABAddressBook& addressBook,
                 ABProgressSink& progressWindow, Purpose purpose = Purpose::Import);
  ~ABImportThread() override;

  // What the import did: imported, cancelled or failed, with counts and reason. Read it once Busy
  // is false. Successful is true when it was imported or cancelled.
  const ABImportResult& Result() const { return mResult; }
  std::int64_t RecordCount() const { return mRecordCount.load(std::memory_order_acquire); }
  std::int64_t RecordIndex() const { return mRecordIndex.load(std::memory_order_acquire); }

  void Cancel() override;

  void ProgressEnded() override;
  void ProgressLength(std::int64_t count) override;
  void ProgressStarted() override {}
  bool ProgressStep(const ABRecord& item) override;

 protected:
  bool Work() override;

 private:
  const std::vector<ABRecord>& mRecords;
  const ABMap& mMap;
  ABAddressBook& mAddressBook;
  Purpose mPurpose;
  ABImportResult mResult;
  std::atomic<std::int64_t> mRecordCount{0};
  std::atomic<std::int64_t> mRecordIndex{0};
  // Set by Cancel; the import asks it besides each step, so a cancel is seen even between steps.
  std::atomic<bool> mCancelRequested{false};
};
