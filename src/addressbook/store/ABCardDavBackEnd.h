#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/store/ABCardDavClient.h"
#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABStoreOptions.h"

class ABUuidGenerator;

// An address book on a CardDAV server. Each card of a batch is uploaded as it is added (several
// in flight), never replacing one the server holds; a batch that does not commit deletes every
// card it created. A card that cannot be deleted (the server gone) is remembered in a journal in
// the options' journal folder, and the next batch into that address book deletes it first.
class ABCardDavBackEnd final : public ABStoreBackEnd {
 public:
  // The journal of cards left on servers, in the journal folder.
  static constexpr const char* kJournalName = "carddav-leftovers";
  static constexpr const char* kJournalHeading = "Quillbrook CardDAV leftovers 1";
  // Each batch names every card in a file of its own before the card leaves, and holds a lock on
  // it until the batch ends; a file nobody holds is what a killed import left.
  static constexpr const char* kRunPrefix = "carddav-run-";
  // The cards read from a server, each at its ETag, so that the next run fetches only the changed.
  static constexpr const char* kCacheHeading = "Quillbrook CardDAV cache 1";

  ABCardDavBackEnd(ABStoreTarget target, const ABStoreOptions& options);
  ~ABCardDavBackEnd() override;
  ABCardDavBackEnd(const ABCardDavBackEnd&) = delete;
  ABCardDavBackEnd& operator=(const ABCardDavBackEnd&) = delete;

  const ABStoreTarget& Target() const override { return mTarget; }
  bool ReadCards(const std::function<void(std::string_view card)>& visit) override;
  bool Begin() override;
  Result Add(std::string_view uid, std::string_view card, const Canceled& canceled) override;
  std::size_t Count() const override { return mCount; }
  Result Commit(const Canceled& canceled) override;
  void Rollback() override;
  bool List(std::vector<ABStoredCard>& cards) override;
  // One PROPFIND for the ETags, then addressbook-multiget for the cards not in the cache of the
  // journal folder at that ETag; the cache keeps them for the next run.
  bool VisitCards(
      const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) override;
  std::optional<std::string> Read(std::string_view name, std::string& version) override;
  bool Replace(std::string_view name, std::string_view card, std::string& version) override;
  bool Remove(std::string_view name, std::string_view version) override;
  std::vector<ABStoreNote> TakeNotes() override;
  const KeyedText& LastReason() const override { return mLastError; }

  // The address book the batch went to, once found (for the user: "Contacts" was made).
  const std::string& AddressBookAddress() const { return mClient.AddressBookAddress(); }
  // Any thread: stops the requests in flight; the batch is then rolled back.
  void Cancel() { mClient.Cancel(); }

 private:
  bool Open();
  std::filesystem::path JournalFile() const;
  // Deletes the cards the journal names for this address book; keeps those still there.
  void SettleJournal();
  // Rewrites the journal: the other address books' lines, then `cards` of this one.
  bool WriteJournal(const std::vector<ABCardDavClient::Created>& cards);
  // Deletes the cards of batches whose import was killed.
  void SettleKilledRuns();
  void OpenRun();
  void NoteInRun(const std::string& href);
  void CloseRun();
  Result Failed();

  ABStoreTarget mTarget;
  std::filesystem::path mJournalFolder;
  ABCardDavClient mClient;
  int mRunFd = -1;
  std::filesystem::path mRunFile;
  bool mOpen = false;
  bool mInBatch = false;
  std::size_t mCount = 0;
  std::unique_ptr<ABUuidGenerator> mUuids;
  // The cache of the address book's cards by ETag, in the journal folder; empty without one.
  std::filesystem::path CacheFile() const;
  // A note in the back end's own words.
  void Note(KeyedText sentence);
  std::vector<ABStoreNote> mNotes;
  KeyedText mLastError;
};
