#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "addressbook/store/ABImportHistory.h"
#include "execution/ABWorker.h"

class ABStoreBackEnd;

// Takes back one import of a back end's address book on a worker thread: a server answers at its
// own pace, and the sheet keeps the window alive meanwhile. The bar stays unmeasured; undo runs to
// its end once begun, so that no journal is left half settled.
class ABUndoThread final : public ABWorker {
 public:
  // The back end must outlive the thread. An empty id takes back the most recent import.
  ABUndoThread(ABStoreBackEnd& backEnd, std::filesystem::path journalFolder, std::string id,
               ABProgressSink& progressWindow);
  ~ABUndoThread() override;

  // What undo did; read it once Busy is false.
  const ABImportHistory::UndoResult& Result() const { return mResult; }
  // The cards undo kept as the user knows them: each one's formatted name, read from the card,
  // or the name undo gave it when the card has none.
  const std::vector<std::string>& KeptNames() const { return mKeptNames; }

 protected:
  bool Work() override;

 private:
  ABStoreBackEnd& mBackEnd;
  std::filesystem::path mJournalFolder;
  std::string mId;
  ABImportHistory::UndoResult mResult;
  std::vector<std::string> mKeptNames;
};
