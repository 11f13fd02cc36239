#include "execution/ABUndoThread.h"

#include "execution/ABProgressSink.h"

ABUndoThread::ABUndoThread(ABStoreBackEnd& backEnd, std::filesystem::path journalFolder,
                           std::string id, ABProgressSink& progressWindow)
    : ABWorker(progressWindow),
      mBackEnd(backEnd),
      mJournalFolder(std::move(journalFolder)),
      mId(std::move(id)) {}

ABUndoThread::~ABUndoThread() {
  StopBeforeDestruction();
}

bool ABUndoThread::Work() {
  Sink().Maximum(0);
  ABImportHistory history(mBackEnd, mJournalFolder);
  mResult = history.Undo(mId);
  return mResult.done;
}
