/*
 * Hands the load to the file on the worker thread and turns its observer calls into sink updates;
 * Cancel goes to the file, while each step also answers with the sink's Canceled.
 */
#include "execution/ABLoadThread.h"

#include "execution/ABProgressSink.h"
#include "import/ABImportFile.h"

ABLoadThread::ABLoadThread(ABImportFile& importFile, ABProgressSink& progressWindow)
    : ABWorker(progressWindow), mImportFile(importFile) {}

ABLoadThread::~ABLoadThread() {
  StopBeforeDestruction();
}

void ABLoadThread::Cancel() {
  mImportFile.Cancel();
}

bool ABLoadThread::Work() {
  return mImportFile.Load(this);
}

void ABLoadThread::ProgressLength(std::int64_t count) {
  mRecordCount.store(count, std::memory_order_release);
  Sink().Maximum(count);
}

bool ABLoadThread::ProgressStep(const ABRecord& /*item*/) {
  // Only the worker thread writes the index, so a relaxed read suffices; the first record shows as
  // 1 against the announced total.
  const std::int64_t index = mRecordIndex.load(std::memory_order_relaxed) + 1;
  mRecordIndex.store(index, std::memory_order_release);
  ABProgressSink& sink = Sink();
  sink.Progress(index);
  sink.CountStatus(Texts(), "LoadLoadedRecordStatus", index,
                   mRecordCount.load(std::memory_order_relaxed));
  return sink.Canceled();
}

void ABLoadThread::ProgressEnded() {
  // Maximum 0 leaves the bar unmeasured once the records are in.
  Sink().Maximum(0);
}
