#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABStoreOptions.h"

// libebook's contact, named here without its headers so that GLib stays inside this library (the
// reserved name is libebook's own).
typedef struct _EContact EContact;  // NOLINT(bugprone-reserved-identifier)

// An address book of Evolution Data Server, the GNOME desktop's: the built-in one ("eds:") or one
// by its display name ("eds:NAME"). The cards of a batch are handed to EDS in groups, each stored
// all or nothing; a batch that does not commit removes every card it added. Each batch names its
// cards in a run file of the journal folder before they leave, so the next batch into that
// address book removes what a killed import left. GLib stays inside this library.
class ABEdsBackEnd final : public ABStoreBackEnd {
 public:
  // A batch's cards go to EDS this many at a time.
  static constexpr std::size_t kGroupSize = 250;
  // Each batch's run file, held locked until the batch ends; one nobody holds was killed.
  static constexpr const char* kRunPrefix = "eds-run-";

  ABEdsBackEnd(ABStoreTarget target, const ABStoreOptions& options);
  ~ABEdsBackEnd() override;
  ABEdsBackEnd(const ABEdsBackEnd&) = delete;
  ABEdsBackEnd& operator=(const ABEdsBackEnd&) = delete;

  // Makes "eds:" targets open this back end in the program that calls it, at its start.
  static void Register();
  // The display names of EDS's address books, the built-in one first; none with `error` set
  // when EDS cannot be reached.
  static std::optional<std::vector<std::string>> AddressBooks(KeyedText& error);

  const ABStoreTarget& Target() const override { return mTarget; }
  bool ReadCards(const std::function<void(std::string_view card)>& visit) override;
  bool Begin() override;
  Result Add(std::string_view uid, std::string_view card, const Canceled& canceled) override;
  std::size_t Count() const override { return mCount; }
  Result Commit(const Canceled& canceled) override;
  void Rollback() override;
  bool List(std::vector<ABStoredCard>& cards) override;
  // The versions of the cards a local address book stored as they were sent come from their text;
  // the others are read back, only those.
  bool ListCommitted(std::vector<ABStoredCard>& cards) override;
  // Every card with its version in one query, not a read per card.
  bool VisitCards(
      const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) override;
  // A contact of EDS is known by its UID.
  std::string NewCardName(std::string_view uid) const override { return std::string(uid); }
  std::optional<std::string> Read(std::string_view name, std::string& version) override;
  bool Replace(std::string_view name, std::string_view card, std::string& version) override;
  bool Remove(std::string_view name, std::string_view version) override;
  std::vector<ABStoreNote> TakeNotes() override;
  const KeyedText& LastReason() const override { return mLastError; }

 private:
  struct Connection;
  struct Card {
    std::string uid;
    std::string text;
    // The version the card gets when the address book stores it as it is sent.
    std::optional<std::string> version;
  };

  bool Open();
  // Calls `visit` with every contact of the address book, fetched in one query; `failedKey` is
  // the reason's key when the query fails.
  bool ForEachContact(const char* failedKey, const std::function<void(EContact* contact)>& visit);
  // Hands the waiting cards to the sender, which gives them to EDS in one call while the next
  // group is made.
  Result SendGroup(const Canceled& canceled);
  // The sender's thread.
  void SendGroups();
  // Until the groups handed over are stored; false when one failed.
  bool WaitForGroups();
  // Rolls the batch back after a failed group.
  Result SendFailed();
  void SettleKilledRuns();
  void OpenRun();
  void NoteInRun(const std::vector<std::string>& uids);
  // Ends the run: its file is removed, or kept for the next batch when cards stayed behind.
  void CloseRun(bool keep = false);
  bool RemoveUids(const std::vector<std::string>& uids);
  // Calls `visit` with each contact of those UIDs that the address book holds.
  bool ForEachContactOf(const std::vector<std::string>& uids,
                        const std::function<void(EContact* contact)>& visit);
  void Note(KeyedText sentence);

  ABStoreTarget mTarget;
  std::filesystem::path mJournalFolder;
  std::unique_ptr<Connection> mConnection;
  int mRunFd = -1;
  std::filesystem::path mRunFile;
  bool mInBatch = false;
  std::size_t mCount = 0;
  std::vector<Card> mWaiting;
  // What this batch added, under the UIDs EDS gave; the sender adds to it. Of those, the versions
  // known from the cards' text, and the UIDs of the cards to be read back for theirs.
  std::vector<std::string> mAdded;
  std::vector<ABStoredCard> mAddedVersions;
  std::vector<std::string> mAddedUnknown;
  // The same of the last batch committed, for ListCommitted.
  std::vector<ABStoredCard> mCommitted;
  std::vector<std::string> mCommittedUnknown;
  // The sender and the group waiting for it, with what became of the groups sent.
  std::thread mSender;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::optional<std::vector<Card>> mQueued;
  bool mSending = false;
  bool mSendFailed = false;
  bool mStopping = false;
  std::string mSendError;
  // Lines of the run file come from both threads.
  std::mutex mRunMutex;
  std::vector<ABStoreNote> mNotes;
  KeyedText mLastError;
};
