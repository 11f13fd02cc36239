#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABImportHistory.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "base/KeyedText.h"
#include "mapping/ABDuplicateMode.h"
#include "mapping/ABImportPlan.h"

class ABStore;
class ABStoreBackEnd;

// Decides, record by record, what an import does with the contacts the store holds already:
// each record's card is looked up among the cards read at the start and the records before it,
// and is created, skipped, merged or flagged as a possible duplicate. Merges are written after
// the new cards are saved, each only if its card is unchanged since it was read.
class ABImportPlanner final {
 public:
  ABImportPlanner(ABDuplicateMode mode, std::string phoneRegion);
  ABImportPlanner(const ABImportPlanner&) = delete;
  ABImportPlanner& operator=(const ABImportPlanner&) = delete;

  // Reads every card the back end holds; false with `error` set when it cannot.
  bool ReadCards(ABStoreBackEnd& backEnd, KeyedText& error);
  // How many cards ReadCards found.
  std::size_t CardCount() const { return mCardCount; }

  // The row of a record (numbered from 1) whose card, written under any UID, is `card`. The
  // action says what becomes of the record's person: Create writes it, Skip and Merge drop it.
  ABPlanRow Decide(std::size_t record, std::string_view card);
  // The UID the last record decided Create got once written, for the records after it.
  void Created(std::string_view uid);

  // Writes the merges into the back end after the save: each card is read again and replaced
  // only if unchanged since it was first read (and since then). A merge that cannot be written
  // turns its rows into failures with the reason; the card stays as it was. Fills `merged` with
  // what undo needs of the cards held, `createdVersions` with the new version of each card this
  // import created and then merged into (by UID); answers how many cards changed. Without
  // `write` (a dry run) nothing is replaced: the rows only learn which merges add nothing.
  std::size_t WriteMerges(ABStoreBackEnd& backEnd, ABImportPlan& plan,
                          std::vector<ABImportHistory::Card>& merged,
                          std::unordered_map<std::string, std::string>& createdVersions,
                          bool write = true);

  ABPhoneNumbers& Phones() { return mPhones; }

 private:
  // A card held, or a record of this import that makes a contact.
  struct Target {
    std::string name;
    std::string uid;
    // The version read (a card held); empty for a card this import creates.
    std::string version;
    // The record that makes it (numbered from 1); 0 for a card held.
    std::size_t record = 0;
    // The cards of the records to merge into it, and the plan rows they are.
    std::vector<std::string> merges;
    std::vector<std::size_t> rows;
  };

  ABDuplicateMode mMode;
  ABPhoneNumbers mPhones;
  std::vector<Target> mTargets;
  ABDuplicateIndex mHeld;
  ABDuplicateIndex mImported;
  std::size_t mCardCount = 0;
  std::size_t mRowCount = 0;
  // The target the last record made, awaiting its UID.
  std::size_t mLastCreated = 0;
  bool mAwaitingUid = false;
};
