#include "execution/ABImportThread.h"

#include "execution/ABProgressSink.h"
#include "mapping/ABAddressBook.h"

ABImportThread::ABImportThread(const std::vector<ABRecord>& records, const ABMap& map,
                               ABAddressBook& addressBook, ABProgressSink& progressWindow,
                               Purpose purpose)
    : ABWorker(progressWindow),
      mRecords(records),
      mMap(map),
      mAddressBook(addressBook),
      mPurpose(purpose) {}

ABImportThread::~ABImportThread() {
  StopBeforeDestruction();
}

void ABImportThread::Cancel() {
  mCancelRequested.store(true, std::memory_order_release);
}

bool ABImportThread::Work() {
  // Cancel also reaches the save while it writes the cards; only the final renames, once begun,
  // run to the end, so nothing is ever half saved.
  mResult = mAddressBook.ImportWithResult(mRecords, mMap, this, [this] {
    return Sink().Canceled() || mCancelRequested.load(std::memory_order_acquire);
  });
  // A cancel is not an error: the import reports true and saved nothing.
  return mResult.outcome != ABImportResult::Outcome::Failed;
}

void ABImportThread::ProgressLength(std::int64_t count) {
  mRecordCount.store(count, std::memory_order_release);
  Sink().Maximum(count);
}

bool ABImportThread::ProgressStep(const ABRecord& /*item*/) {
  // The status counts the records imported before this one; the bar includes it.
  const std::int64_t before = mRecordIndex.load(std::memory_order_relaxed);
  mRecordIndex.store(before + 1, std::memory_order_release);
  ABProgressSink& sink = Sink();
  sink.Progress(before + 1);
  sink.CountStatus(
      Texts(),
      mPurpose == Purpose::Check ? "ImportCheckingRecordStatus" : "ImportImportingRecordStatus",
      before, mRecordCount.load(std::memory_order_relaxed));
  return sink.Canceled() || mCancelRequested.load(std::memory_order_acquire);
}

void ABImportThread::ProgressEnded() {
  if (mPurpose == Purpose::Check) {
    return;
  }
  ABProgressSink& sink = Sink();
  sink.Maximum(0);
  sink.Status(Text("ImportSavingAddressBookStatus"));
}
