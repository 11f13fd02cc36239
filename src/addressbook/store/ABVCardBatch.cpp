#include "addressbook/store/ABVCardBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "base/FileIO.h"

namespace {

constexpr std::string_view kCardSuffix = ".vcf";
// From this many files on, a batch that is undone removes them with kRemovalThreads threads.
constexpr std::size_t kSharedRemovalCount = 1000;
constexpr std::size_t kRemovalThreads = 4;
// A lock file replaced this many times in a row means something else is at work in the folder.
constexpr int kLockAttempts = 100;

constexpr std::string_view kJournalSuffix = ".journal";

// A name of our own making: no path, not hidden (others' temporary files often are), a card, and
// no control character, so that it fits on a line of the journal.
bool IsCardName(std::string_view name) {
  return name.size() > kCardSuffix.size() && name.front() != '.' && name.ends_with(kCardSuffix) &&
         name.find('/') == std::string_view::npos &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Only the temporary files of our batches: ".quillbrook-" + a card name + ".tmp".
bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(ABVCardBatch::kTemporaryPrefix) ||
      !name.ends_with(ABVCardBatch::kTemporarySuffix)) {
    return false;
  }
  name.remove_prefix(ABVCardBatch::kTemporaryPrefix.size());
  name.remove_suffix(std::string_view(".tmp").size());
  return IsCardName(name);
}

// The hash of a regular file's content, read without following a link; none when it is missing
// or not a regular file.
std::optional<std::uint64_t> FileHash(int folderFd, const std::string& name) {
  const int fd =
      openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = read(fd, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      close(fd);
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  return ABVCardBatch::ContentHash(content);
}

std::string HashText(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The fields of a journal line, split at tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) {
      return fields;
    }
    at = tab + 1;
  }
}

bool SyncFolder(int dirFd) {
  return fsync(dirFd) == 0;
}

int FlockRetrying(int fd, int operation) {
  int result = 0;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

ABVCardBatch::ABVCardBatch(std::filesystem::path folder) : mFolder(std::move(folder)) {}

ABVCardBatch::~ABVCardBatch() {
  if (!mCommitted) {
    Undo();
  }
  if (mSync.joinable()) {
    mSync.join();
  }
  Unlock();
  if (mFolderFd >= 0) {
    close(mFolderFd);
  }
}

bool ABVCardBatch::Fail(std::string key, std::vector<std::string> arguments, int error) {
  arguments.insert(arguments.begin(), mFolder.string());
  if (error != 0) {
    arguments.push_back(std::system_category().message(error));
  }
  mLastError = {std::move(key), std::move(arguments), {}};
  return false;
}

bool ABVCardBatch::Open() {
  std::error_code error;
  std::filesystem::create_directories(mFolder, error);
  if (error) {
    return Fail("StoreFolderNotCreated", {}, error.value());
  }
  mFolderFd = open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mFolderFd < 0) {
    return Fail("StoreFolderNotOpened", {}, errno);
  }
  return Lock();
}

bool ABVCardBatch::Lock() {
  const std::string lockName(kLockName);
  // Another batch may remove the lock file between our open and our lock; then the lock we got
  // protects nothing and we start again on the new file.
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    mLockFd = openat(mFolderFd, lockName.c_str(),
                     O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (mLockFd < 0) {
      return Fail("StoreLockFileNotOpened", {lockName}, errno);
    }
    // Exclusive only when nobody else is writing, and only long enough to clear up: batches that
    // overlap never wait for one another's writing.
    if (FlockRetrying(mLockFd, LOCK_EX | LOCK_NB) == 0) {
      if (LockFileIsInTheFolder()) {
        SettleJournals();
        RemoveLeftovers();
      }
    } else if (errno != EWOULDBLOCK) {
      const int error = errno;
      Unlock();
      return Fail("StoreFolderNotLocked", {}, error);
    }
    // Changing an exclusive lock to a shared one is not atomic, which is harmless: this batch has
    // written nothing yet, so a batch that clears up meanwhile finds nothing of it.
    if (FlockRetrying(mLockFd, LOCK_SH) != 0) {
      const int error = errno;
      Unlock();
      return Fail("StoreFolderNotLocked", {}, error);
    }
    if (LockFileIsInTheFolder()) {
      return true;
    }
    Unlock();
  }
  return Fail("StoreFolderNotLocked", {}, EAGAIN);
}

// A lock on a lock file that is no longer the folder's protects nothing.
bool ABVCardBatch::LockFileIsInTheFolder() const {
  struct stat held {};
  struct stat named {};
  return fstat(mLockFd, &held) == 0 &&
         fstatat(mFolderFd, std::string(kLockName).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Runs while this batch holds the lock exclusively: every live batch holds it shared, so any
// temporary file here belongs to a batch that was killed.
void ABVCardBatch::RemoveLeftovers() {
  const int listFd = openat(mFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) {
    return;
  }
  DIR* listing = fdopendir(listFd);
  if (listing == nullptr) {
    close(listFd);
    return;
  }
  std::size_t removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name)) {
      continue;
    }
    struct stat status {};
    if (fstatat(mFolderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && unlinkat(mFolderFd, entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  closedir(listing);
  if (removed > 0) {
    mNotes.push_back({ABStoreNote::Kind::TemporaryFilesRemoved, mFolder.string(), removed, {}});
  }
}

void ABVCardBatch::Unlock() {
  if (mLockFd < 0) {
    return;
  }
  // The last batch out takes the lock file away, so a folder that nobody writes holds only cards.
  // Batches that wait for it find it gone once they have it and start again on a new one.
  if (FlockRetrying(mLockFd, LOCK_EX | LOCK_NB) == 0 && LockFileIsInTheFolder()) {
    unlinkat(mFolderFd, std::string(kLockName).c_str(), 0);
  }
  close(mLockFd);
  mLockFd = -1;
}

void ABVCardBatch::AppendName(std::string_view name) {
  if (mNameBlocks.empty() ||
      mNameBlocks.back().capacity() - mNameBlocks.back().size() < name.size() + 1) {
    std::string& block = mNameBlocks.emplace_back();
    block.reserve(std::max(kNameBlockBytes, name.size() + 1));
  }
  std::string& block = mNameBlocks.back();
  block.append(name);
  block.push_back('\0');
}

template <typename Visit>
void ABVCardBatch::ForEachName(Visit visit) const {
  std::size_t index = 0;
  for (const std::string& block : mNameBlocks) {
    for (std::size_t at = 0; at < block.size();) {
      const char* name = block.c_str() + at;
      if (!visit(index++, name)) {
        return;
      }
      at += std::strlen(name) + 1;
    }
  }
}

const char* ABVCardBatch::TemporaryName(std::string_view name) {
  mTemporaryName.assign(kTemporaryPrefix);
  mTemporaryName.append(name);
  mTemporaryName.append(".tmp");
  return mTemporaryName.c_str();
}

std::uint64_t ABVCardBatch::ContentHash(std::string_view content) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : content) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  return hash;
}

bool ABVCardBatch::Add(std::string_view name, std::string_view content, std::uint64_t* inode) {
  if (mLockFd < 0 || !IsCardName(name)) {
    return Fail("StoreCardNameInvalid", {std::string(name)}, EINVAL);
  }
  const int fd = openat(mFolderFd, TemporaryName(name),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Fail("StoreCardNotCreated", {}, errno);
  }
  AppendName(name);
  mHashes.push_back(ContentHash(content));
  ++mCount;
  mFlushed = false;
  if (!FileIO::WriteAll(fd, content)) {
    const int error = errno;
    close(fd);
    return Fail("StoreCardNotWritten", {}, error);
  }
  if (inode != nullptr) {
    // From the open file: a stat by name after the move would cost a lookup in a large folder.
    struct stat status {};
    *inode = fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
  }
  if (close(fd) != 0) {
    return Fail("StoreCardNotWritten", {}, errno);
  }
  return true;
}

bool ABVCardBatch::MoveNoReplace(const char* from, const char* to) {
  if (renameat2(mFolderFd, from, mFolderFd, to, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
  return MoveByLink(mFolderFd, from, to);
}

bool ABVCardBatch::MoveByLink(int folderFd, const std::string& from, const std::string& to) {
  if (linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) {
    return false;
  }
  if (unlinkat(folderFd, from.c_str(), 0) != 0) {
    const int error = errno;
    unlinkat(folderFd, to.c_str(), 0);
    errno = error;
    return false;
  }
  return true;
}

bool ABVCardBatch::Flush(const std::function<bool()>& canceled) {
  if (mLockFd < 0) {
    return Fail("StoreCardsNotSaved", {}, EBADF);
  }
  mCanceled = false;
  int error = 0;
  if (!canceled) {
    error = syncfs(mFolderFd) == 0 ? 0 : errno;
  } else {
    // The sync runs beside the cancel checks, on a descriptor of its own that outlives a cancel.
    const int syncFd = dup(mFolderFd);
    if (syncFd < 0) {
      return Fail("StoreCardsNotFlushed", {}, errno);
    }
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    mSync = std::thread([syncFd, done] {
      const int syncError = syncfs(syncFd) == 0 ? 0 : errno;
      close(syncFd);
      done->set_value(syncError);
    });
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (canceled()) {
        mCanceled = true;
        Undo();
        mLastError.clear();
        return false;
      }
    }
    mSync.join();
    error = result.get();
  }
  if (error != 0) {
    Undo();
    return Fail("StoreCardsNotFlushed", {}, error);
  }
  mFlushed = true;
  return true;
}

bool ABVCardBatch::Commit() {
  if (mLockFd < 0) {
    return Fail("StoreCardsNotSaved", {}, EBADF);
  }
  if (!mFlushed && !Flush()) {
    return false;
  }
  // The journal is durable before the first card gets its name, so a kill from here on leaves
  // enough to finish the batch or undo it.
  if (mCount > 0 && !WriteJournal()) {
    const KeyedText error = mLastError;
    Undo();
    mLastError = error;
    return false;
  }
  int moveError = 0;
  std::string failed;
  ForEachName([&](std::size_t index, const char* name) {
    if (index < mMovedCount) {
      return true;
    }
    if (!MoveNoReplace(TemporaryName(name), name)) {
      moveError = errno;
      failed = name;
      return false;
    }
    mMovedCount = index + 1;
    return true;
  });
  if (!failed.empty()) {
    Undo();
    if (moveError == EEXIST) {
      return Fail("StoreCardExists", {failed}, 0);
    }
    return Fail("StoreCardNotNamed", {failed}, moveError);
  }
  if (fsync(mFolderFd) != 0) {
    const int error = errno;
    Undo();
    return Fail("StoreFolderNotFlushed", {}, error);
  }
  MarkJournalDone();
  mCommitted = true;
  ForgetFiles();
  Unlock();
  return true;
}

void ABVCardBatch::Undo() {
  if (mFolderFd < 0) {
    return;
  }
  // Each file on the disk costs a wait for the disk to free it; several threads overlap those
  // waits (about five times faster for cards that were synced).
  const std::size_t shares = mCount >= kSharedRemovalCount ? kRemovalThreads : 1;
  const auto removeShare = [this, shares](std::size_t share) {
    std::string temporary;
    ForEachName([&](std::size_t index, const char* name) {
      if (index % shares != share) {
        return true;
      }
      if (index < mMovedCount) {
        unlinkat(mFolderFd, name, 0);
      } else {
        temporary.assign(kTemporaryPrefix);
        temporary.append(name);
        temporary.append(".tmp");
        unlinkat(mFolderFd, temporary.c_str(), 0);
      }
      return true;
    });
  };
  std::vector<std::thread> helpers;
  std::size_t share = 1;
  try {
    for (; share < shares; ++share) {
      helpers.emplace_back(removeShare, share);
    }
  } catch (const std::system_error&) {
    // No thread to be had: this one removes the shares left.
  }
  for (std::size_t left = share; left < shares; ++left) {
    removeShare(left);
  }
  removeShare(0);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (mCount > 0) {
    fsync(mFolderFd);
  }
  RemoveJournal();
  ForgetFiles();
}

void ABVCardBatch::ForgetFiles() {
  mNameBlocks.clear();
  mNameBlocks.shrink_to_fit();
  mHashes.clear();
  mHashes.shrink_to_fit();
  mCount = 0;
  mMovedCount = 0;
}

// The journal: a heading, the folder, when it was written, the hash used, one line per file
// ("card", hash of its content, its name, its temporary name), then "named" with the count once
// every line is there. "done" follows once all the files have their names.
bool ABVCardBatch::WriteJournal() {
  const std::string folder(kJournalFolder);
  const std::string parent = folder.substr(0, folder.find('/'));
  for (const std::string& level : {parent, folder}) {
    if (mkdirat(mFolderFd, level.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail("StoreJournalNotCreated", {}, errno);
    }
  }
  const int journalsFd = openat(mFolderFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (journalsFd < 0) {
    return Fail("StoreJournalNotCreated", {}, errno);
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  char started[32];
  std::strftime(started, sizeof started, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string base = std::string(stamp) + "-" + std::to_string(getpid());
  int fd = -1;
  std::string name;
  for (int attempt = 0; fd < 0 && attempt < kLockAttempts; ++attempt) {
    name = base + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + std::string(kJournalSuffix);
    fd = openat(journalsFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                0600);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int error = errno;
    close(journalsFd);
    return Fail("StoreJournalNotCreated", {}, error);
  }
  mJournalName = folder + "/" + name;
  std::string text = std::string(kJournalHeading) + "\nfolder\t" + mFolder.string() +
                     "\nstarted\t" + started + "\nhash\tfnv1a-64\n";
  bool written = true;
  ForEachName([&](std::size_t index, const char* cardName) {
    text += "card\t" + HashText(mHashes[index]) + "\t" + cardName + "\t" + TemporaryName(cardName) +
            "\n";
    if (text.size() >= kNameBlockBytes) {
      written = FileIO::WriteAll(fd, text);
      text.clear();
    }
    return written;
  });
  text += "named\t" + std::to_string(mCount) + "\n";
  if (!written || !FileIO::WriteAll(fd, text) || fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    close(journalsFd);
    return Fail("StoreJournalNotWritten", {}, error);
  }
  close(fd);
  // The journal's name, and the folders made for it, must last as long as the journal does.
  const bool synced = SyncFolder(journalsFd) && SyncFolder(mFolderFd);
  const int error = errno;
  close(journalsFd);
  if (!synced) {
    return Fail("StoreJournalNotFlushed", {}, error);
  }
  return true;
}

// Without the mark a later run would find every card complete and only confirm the import, so a
// failure here loses nothing.
void ABVCardBatch::MarkJournalDone() {
  if (mJournalName.empty()) {
    return;
  }
  const int fd = openat(mFolderFd, mJournalName.c_str(),
                        O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    return;
  }
  if (FileIO::WriteAll(fd, "done\t" + std::to_string(mCount) + "\n")) {
    fsync(fd);
  }
  close(fd);
}

// A batch undone leaves nothing to finish or undo later, nor the folders made for its journal when
// no other journal is there.
void ABVCardBatch::RemoveJournal() {
  if (mJournalName.empty()) {
    return;
  }
  if (unlinkat(mFolderFd, mJournalName.c_str(), 0) == 0) {
    const std::string folder(kJournalFolder);
    if (unlinkat(mFolderFd, folder.c_str(), AT_REMOVEDIR) == 0) {
      unlinkat(mFolderFd, folder.substr(0, folder.find('/')).c_str(), AT_REMOVEDIR);
      SyncFolder(mFolderFd);
    } else if (const int journalsFd =
                   openat(mFolderFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
               journalsFd >= 0) {
      SyncFolder(journalsFd);
      close(journalsFd);
    }
  }
  mJournalName.clear();
}

// Runs while this batch holds the lock exclusively, so every unfinished journal is a killed
// batch's.
void ABVCardBatch::SettleJournals() {
  const int journalsFd = openat(mFolderFd, std::string(kJournalFolder).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (journalsFd < 0) {
    return;
  }
  DIR* listing = fdopendir(journalsFd);
  if (listing == nullptr) {
    close(journalsFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() > kJournalSuffix.size() && name.front() != '.' &&
        name.ends_with(kJournalSuffix)) {
      names.emplace_back(name);
    }
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    SettleJournal(std::string(kJournalFolder) + "/" + name);
  }
}

// Finishes a killed batch whose every card is complete, under its name or its temporary name, and
// undoes it otherwise; the journal of a finished batch stays, marked done.
bool ABVCardBatch::SettleNamedCards(const std::string& journal,
                                    const std::vector<JournalCard>& cards) {
  enum class Where { Nowhere, Temporary, Named };
  std::vector<Where> where(cards.size(), Where::Nowhere);
  // A move by link that was cut short leaves both names.
  std::vector<bool> temporaryLeft(cards.size(), false);
  bool complete = true;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::optional<std::uint64_t> temporary = FileHash(mFolderFd, cards[i].temporary);
    temporaryLeft[i] = temporary.has_value();
    if (FileHash(mFolderFd, cards[i].name) == cards[i].hash) {
      where[i] = Where::Named;
    } else if (temporary == cards[i].hash) {
      where[i] = Where::Temporary;
    } else {
      complete = false;
    }
  }
  std::size_t moved = 0;
  for (std::size_t i = 0; complete && i < cards.size(); ++i) {
    if (where[i] != Where::Temporary) {
      continue;
    }
    if (!MoveNoReplace(cards[i].temporary.c_str(), cards[i].name.c_str())) {
      complete = false;
      break;
    }
    where[i] = Where::Named;
    temporaryLeft[i] = false;
    ++moved;
  }
  std::size_t removed = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (temporaryLeft[i]) {
      unlinkat(mFolderFd, cards[i].temporary.c_str(), 0);
    }
    // Some card is lost: those that have their names go, so that none of the import stays.
    if (!complete && where[i] == Where::Named &&
        unlinkat(mFolderFd, cards[i].name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  if (!SyncFolder(mFolderFd)) {
    complete = false;
  }
  if (!complete) {
    mNotes.push_back({ABStoreNote::Kind::ImportUndone, mFolder.string(), removed, {}});
    return false;
  }
  const int fd = openat(mFolderFd, journal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    if (FileIO::WriteAll(fd, "done\t" + std::to_string(cards.size()) + "\nfinished\t" +
                                 std::to_string(moved) + "\n")) {
      fsync(fd);
    }
    close(fd);
  }
  mNotes.push_back({ABStoreNote::Kind::ImportFinished, mFolder.string(), cards.size(), {}});
  return true;
}

void ABVCardBatch::SettleJournal(const std::string& name) {
  std::string text;
  {
    const int fd = openat(mFolderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
      return;
    }
    // A finished journal ends with its "done" line: only its tail is read.
    char buffer[64 * 1024];
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
      const off_t tailSize = std::min<off_t>(status.st_size, 64);
      const ssize_t got =
          pread(fd, buffer, static_cast<std::size_t>(tailSize), status.st_size - tailSize);
      if (got > 0 && std::string_view(buffer, static_cast<std::size_t>(got)).find("\ndone\t") !=
                         std::string_view::npos) {
        close(fd);
        return;
      }
    }
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
  }
  if (!text.starts_with(std::string(kJournalHeading) + "\n")) {
    return;
  }
  std::vector<JournalCard> cards;
  bool named = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      // A line cut off by the kill that wrote it.
      break;
    }
    const std::vector<std::string_view> fields =
        Fields(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (fields[0] == "done") {
      return;
    }
    if (fields[0] == "card" && fields.size() == 4 && IsCardName(fields[2]) &&
        IsTemporaryName(fields[3])) {
      cards.push_back({std::strtoull(std::string(fields[1]).c_str(), nullptr, 16),
                       std::string(fields[2]), std::string(fields[3])});
    } else if (fields[0] == "named" && fields.size() == 2 &&
               fields[1] == std::to_string(cards.size())) {
      named = true;
    }
  }
  // Before "named" no card had its name yet: its temporary files go with the leftovers.
  if (named && SettleNamedCards(name, cards)) {
    return;
  }
  SyncFolder(mFolderFd);
  unlinkat(mFolderFd, name.c_str(), 0);
}
