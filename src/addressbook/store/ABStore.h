#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABStoreGroup.h"
#include "addressbook/store/ABStoreNote.h"
#include "addressbook/store/ABStorePerson.h"

class ABUuidGenerator;
class ABVCardWriter;

// The address-book store: people and groups, written as vCards into its back end (a folder, a
// file, a server). New people stay pending until Save commits them all at once: in memory, or,
// once WritePending has written their cards ahead, in the back end's batch. Used by one thread
// at a time.
class ABStore final {
 public:
  // A store over the back end; nothing is touched until it is needed. The offset of local time
  // from GMT (seconds, east positive) dates the cards.
  ABStore(std::unique_ptr<ABStoreBackEnd> backEnd, std::int32_t gmtOffsetSeconds);
  ~ABStore();
  ABStore(const ABStore&) = delete;
  ABStore& operator=(const ABStore&) = delete;

  // Where the store's cards go.
  const ABStoreTarget& Target() const { return mBackEnd->Target(); }
  ABStoreBackEnd& BackEnd() { return *mBackEnd; }

  // A new person, not in the store yet.
  std::shared_ptr<ABStorePerson> CreatePerson();
  // A new group, not in the store yet.
  std::shared_ptr<ABStoreGroup> CreateGroup();
  // Adds a person or group that is in no store yet; a person stays pending until Save.
  bool AddRecord(const std::shared_ptr<ABStoreRecord>& record);
  // Makes a pending person of this store a member of a group of this store.
  bool AddMember(const std::shared_ptr<ABStoreGroup>& group,
                 const std::shared_ptr<ABStorePerson>& person);
  // Groups whose GroupName equals the name exactly: first those already in the back end (the
  // categories of its cards, read on first use), then those added.
  std::vector<std::shared_ptr<ABStoreGroup>> GroupsNamed(std::string_view name);

  // How a save that can be cancelled ended.
  enum class SaveResult { Saved, Canceled, Failed };

  // Discards the store's unsaved changes when it goes out of scope, on every way out (a failure,
  // a cancel, an exception), unless Dismiss was called: an operation that adds people and then
  // gives up leaves none behind for a later save to write. The store must outlive the guard.
  class PendingGuard final {
   public:
    explicit PendingGuard(ABStore& store) : mStore(&store) {}
    ~PendingGuard() {
      if (mStore != nullptr) {
        mStore->DiscardUnsavedChanges();
      }
    }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

    // Keeps the unsaved changes (after a successful save there are none left to discard).
    void Dismiss() { mStore = nullptr; }

   private:
    ABStore* mStore;
  };

  bool HasUnsavedChanges() const;
  // Writes the card of every pending person held in memory to the back end's batch now, with the
  // groups it joined as they are named now, and lets go of the person: an import of a million
  // people holds one at a time. A written person can no longer change or join a group, and its
  // UniqueId is set, but it stays pending (unsaved) until Save commits it. False with LastError
  // on failure; the unsaved changes are then discarded, as after a failed save. `canceled`, when
  // given, may stop a back end that waits (a server): then false with LastError empty.
  bool WritePending(const std::function<bool()>& canceled = nullptr);
  // Writes every pending person as a new card, all or nothing; false with LastError on failure.
  // Whatever the result, nothing stays pending: a failed save discards the unsaved changes, so no
  // later save can write the same people again.
  bool Save();
  // Save that stops while it writes the cards when `canceled` answers true (asked once per card it
  // writes, once before the one sync and once more before the cards get their names): then
  // nothing is saved, the cards written ahead are removed, the unsaved changes are discarded and
  // LastError is empty. Once the cards start getting their names the save runs to its end.
  // Without `canceled` the same as Save.
  SaveResult Save(const std::function<bool()>& canceled);
  // Drops every pending person and membership and the groups added since the last save.
  void DiscardUnsavedChanges();
  // What the store's back end found and settled that the user should hear of (an import that was
  // killed, finished or undone); taking them empties the list.
  std::vector<ABStoreNote> TakeNotes();
  // Why the last Save or read of the back end failed; empty after a success. In English from
  // LastError.
  const KeyedText& LastReason() const { return mLastError; }
  std::string LastError() const { return mLastError.English(); }
  // The people not saved yet: those held in memory and those whose cards are written ahead.
  std::size_t PendingCount() const { return mPending.size() + mWrittenCount; }
  // The pending people held in memory (not written ahead).
  std::size_t HeldCount() const { return mPending.size(); }

  // The card the person held in memory (not written ahead yet) would get under that UID, with the
  // groups it joined; empty when none is held. For comparing it with the cards held.
  std::string HeldCard(std::string_view uid) const;
  // The UID of the last card written ahead by WritePending.
  const std::string& LastWrittenUid() const { return mLastWrittenUid; }
  // Drops the people held in memory, not the cards written ahead nor the groups: a duplicate that
  // an import leaves out.
  void DropHeld();

  // A card of the last batch: its UID and the hash of the text written (as ABVCardBatch hashes).
  struct WrittenCard {
    std::string uid;
    std::uint64_t hash = 0;
  };
  // The cards the last save committed, in the order written; taking them empties the list.
  std::vector<WrittenCard> TakeSavedCards();

  // Replaces the random UUIDs of new cards (tests that need known file names).
  void SetUniqueIdSource(std::function<std::string()> source);

 private:
  void ReadBackEndGroups();
  SaveResult WriteCards(const std::function<bool()>& canceled);
  bool OpenBatch();
  // Adds the person's card to the back end's batch under a new unique id.
  ABStoreBackEnd::Result WriteCard(const ABStorePerson& person, std::string& uid,
                                   const std::function<bool()>& canceled);
  void CloseBatch();
  std::string NextUniqueId();

  std::unique_ptr<ABStoreBackEnd> mBackEnd;
  std::int32_t mGmtOffsetSeconds;
  std::vector<std::shared_ptr<ABStorePerson>> mPending;
  // True from the first card written until the save commits or the changes are discarded; the
  // back end's rollback removes every card of the batch on every other way out.
  bool mBatchOpen = false;
  // One writer per batch, so that every card of a save has the same revision time.
  std::unique_ptr<ABVCardWriter> mWriter;
  std::size_t mWrittenCount = 0;
  std::vector<std::string> mCategories;
  std::string mCard;
  std::vector<std::shared_ptr<ABStoreGroup>> mGroups;
  std::size_t mUnsavedGroupCount = 0;
  bool mBackEndRead = false;
  KeyedText mLastError;
  std::vector<ABStoreNote> mNotes;
  std::vector<WrittenCard> mWrittenCards;
  std::vector<WrittenCard> mSavedCards;
  std::string mLastWrittenUid;
  std::function<std::string()> mUniqueIdSource;
  std::unique_ptr<ABUuidGenerator> mUuids;
};
