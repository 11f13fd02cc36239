/*
 * Runs the import history's undo on the worker thread, then reads each kept card from the back end
 * to show its formatted name.
 */
#include "execution/ABUndoThread.h"

#include <optional>
#include <string_view>

#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABVCardReader.h"
#include "execution/ABProgressSink.h"

namespace {

// The FN of the first card of a text; empty when there is none.
std::string FormattedName(std::string_view text) {
  // Only the first card is searched; text that yields no cards gives an empty name.
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(text);
  if (!cards || cards->empty()) {
    return {};
  }
  for (const ABVCardProperty& property : cards->front()) {
    if (property.Is("FN")) {
      return property.Text();
    }
  }
  return {};
}

}  // namespace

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
  // Undo reports no steps, so the bar only shows activity.
  Sink().Maximum(0);
  ABImportHistory history(mBackEnd, mJournalFolder);
  mResult = history.Undo(mId);
  for (const std::string& kept : mResult.kept) {
    // Undo names a card "NAME (UID)", or by its UID alone when its name is the UID's.
    std::vector<std::string> names;
    // The last " (" splits, so "Ann (x1)" is looked up as "Ann"; "x1" is tried as "x1.vcf", then
    // "x1".
    const std::size_t open = kept.rfind(" (");
    if (!kept.empty() && kept.back() == ')' && open != std::string::npos) {
      names.push_back(kept.substr(0, open));
    } else {
      names = {kept + ".vcf", kept};
    }
    std::string shown;
    for (const std::string& name : names) {
      std::string version;
      // The first readable name decides, even when its card has no FN.
      if (const std::optional<std::string> text = mBackEnd.Read(name, version)) {
        shown = FormattedName(*text);
        break;
      }
    }
    mKeptNames.push_back(shown.empty() ? kept : shown);
  }
  // The kept names are filled whether undo succeeded or not.
  return mResult.done;
}
