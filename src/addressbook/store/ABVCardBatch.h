#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "addressbook/store/ABStoreNote.h"
#include "base/KeyedText.h"

// Writes a batch of new files into a folder, all or nothing, and never replaces or edits a file
// that is there: each file goes to a temporary name of our own (".quillbrook-NAME.tmp"), one
// sync of the file system makes them all durable, a journal listing every file is made durable,
// then each moves to its name only if that name is free, the folder is synced and the journal is
// marked done. A batch that does not commit removes everything it wrote.
//
// Batches on one folder, in this process or another, share the folder's lock file: each holds it
// shared from Open to its end, so a batch that gets it exclusively knows that no batch is writing.
// It then settles what killed batches left: a journal whose files were all complete is finished,
// any other is undone, and stray temporary files of ours are removed.
class ABVCardBatch final {
 public:
  // Not a card (it does not end in ".vcf"), so readers of the vCard folder pass it by.
  static constexpr std::string_view kLockName = ".quillbrook.lock";
  // What every temporary file of a batch begins and ends with; other writers' files never match.
  static constexpr std::string_view kTemporaryPrefix = ".quillbrook-";
  static constexpr std::string_view kTemporarySuffix = ".vcf.tmp";
  // The hidden folder of the store where each committed batch leaves its journal.
  static constexpr std::string_view kJournalFolder = ".quillbrook/imports";
  // The first line of every journal, with the version of its format.
  static constexpr std::string_view kJournalHeading = "Quillbrook import journal 1";

  explicit ABVCardBatch(std::filesystem::path folder);
  ~ABVCardBatch();
  ABVCardBatch(const ABVCardBatch&) = delete;
  ABVCardBatch& operator=(const ABVCardBatch&) = delete;

  // Creates the folder when it is missing, opens and locks it, and removes what killed batches
  // left when no other batch is at work.
  bool Open();
  // Writes the content, with one write, to the temporary file of a new file of that name; the
  // name must end in ".vcf". The batch keeps only the name, so that the files of a batch may be
  // written long before it commits without their contents staying in memory. `inode`, when
  // given, gets the file's inode (0 when it cannot be had), which its move to its name keeps.
  bool Add(std::string_view name, std::string_view content, std::uint64_t* inode = nullptr);
  // The content hash of the file added last.
  std::uint64_t LastHash() const { return mHashes.empty() ? 0 : mHashes.back(); }
  // How many files were added and not yet committed or undone.
  std::size_t Count() const { return mCount; }
  // Makes everything added durable; Commit does it when it was not done. On failure undoes the
  // batch. `canceled`, when given, is asked while the disk works: when it answers true the batch
  // is undone at once, without waiting for the disk (files not on the disk yet go fastest), and
  // Flush returns false with Canceled() true and LastError empty.
  bool Flush(const std::function<bool()>& canceled = nullptr);
  // True when the last Flush stopped on a cancel.
  bool Canceled() const { return mCanceled; }
  // Moves every file to its name and syncs the folder; on failure undoes the batch.
  bool Commit();
  // Why the last step failed, naming the folder; in English from LastError.
  const KeyedText& LastReason() const { return mLastError; }
  std::string LastError() const { return mLastError.English(); }
  // What Open did with the journals and files of killed batches, one sentence each.
  const std::vector<ABStoreNote>& Notes() const { return mNotes; }
  // The journal of the committed batch, relative to the folder; empty before Commit.
  const std::string& JournalName() const { return mJournalName; }
  // The hash the journal records for a file's content (64-bit FNV-1a).
  static std::uint64_t ContentHash(std::string_view content);

  // Moves a file within a folder by a hard link and an unlink, which also refuses a name that
  // exists: for file systems without RENAME_NOREPLACE. False with errno set.
  static bool MoveByLink(int folderFd, const std::string& from, const std::string& to);

 private:
  // Fails with the reason `key`, whose arguments are the folder, `arguments`, and the system's
  // text for `error` unless it is 0.
  bool Fail(std::string key, std::vector<std::string> arguments, int error);
  bool Lock();
  bool LockFileIsInTheFolder() const;
  void RemoveLeftovers();
  void SettleJournals();
  struct JournalCard {
    std::uint64_t hash;
    std::string name;
    std::string temporary;
  };
  void SettleJournal(const std::string& name);
  bool SettleNamedCards(const std::string& journal, const std::vector<JournalCard>& cards);
  bool WriteJournal();
  void MarkJournalDone();
  void RemoveJournal();
  void AppendName(std::string_view name);
  // Calls visit(index, name) for every file added, in the order added.
  template <typename Visit>
  void ForEachName(Visit visit) const;
  // The temporary name of a file, in a buffer reused from call to call.
  const char* TemporaryName(std::string_view name);
  bool MoveNoReplace(const char* from, const char* to);
  void Undo();
  void ForgetFiles();
  void Unlock();

  std::filesystem::path mFolder;
  int mFolderFd = -1;
  int mLockFd = -1;
  // The names of the files added, each ending in a NUL, packed into blocks of kNameBlockBytes:
  // tens of bytes a file, and no block is ever copied as the batch grows.
  static constexpr std::size_t kNameBlockBytes = 64 * 1024;
  std::vector<std::string> mNameBlocks;
  // The content hash of each file, in the order added.
  std::vector<std::uint64_t> mHashes;
  std::size_t mCount = 0;
  // The files before this index, in the order added, have moved to their names.
  std::size_t mMovedCount = 0;
  std::string mTemporaryName;
  bool mFlushed = false;
  bool mCanceled = false;
  // The sync a cancel stopped waiting for; it ends on its own and is joined by the destructor.
  std::thread mSync;
  bool mCommitted = false;
  std::vector<ABStoreNote> mNotes;
  std::string mJournalName;
  KeyedText mLastError;
};
