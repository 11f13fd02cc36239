#include "addressbook/store/ABVCardBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/FileIO.h"

namespace {

constexpr std::string_view kCardSuffix = ".vcf";
// A lock file replaced this many times in a row means something else is at work in the folder.
constexpr int kLockAttempts = 100;

// A name of our own making: no path, not hidden (others' temporary files often are), a card.
bool IsCardName(std::string_view name) {
  return name.size() > kCardSuffix.size() && name.front() != '.' && name.ends_with(kCardSuffix) &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool IsTemporaryName(std::string_view name) {
  return name.front() != '.' && name.size() > ABVCardBatch::kTemporarySuffix.size() &&
         name.ends_with(ABVCardBatch::kTemporarySuffix);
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
  Unlock();
  if (mFolderFd >= 0) {
    close(mFolderFd);
  }
}

bool ABVCardBatch::Fail(std::string_view what, int error) {
  mLastError = std::string(what) + " in the folder \"" + mFolder.string() + "\"";
  if (error != 0) {
    mLastError += ": " + std::system_category().message(error);
  }
  return false;
}

bool ABVCardBatch::Open() {
  std::error_code error;
  std::filesystem::create_directories(mFolder, error);
  if (error) {
    mLastError = "Could not create the folder \"" + mFolder.string() + "\": " + error.message();
    return false;
  }
  mFolderFd = open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mFolderFd < 0) {
    return Fail("Could not open the folder for the cards", errno);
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
      return Fail("Could not open the lock file \"" + lockName + "\"", errno);
    }
    // Exclusive only when nobody else is writing, and only long enough to clear up: batches that
    // overlap never wait for one another's writing.
    if (FlockRetrying(mLockFd, LOCK_EX | LOCK_NB) == 0) {
      if (LockFileIsInTheFolder()) {
        RemoveLeftovers();
      }
    } else if (errno != EWOULDBLOCK) {
      const int error = errno;
      Unlock();
      return Fail("Could not lock the folder", error);
    }
    // Changing an exclusive lock to a shared one is not atomic, which is harmless: this batch has
    // written nothing yet, so a batch that clears up meanwhile finds nothing of it.
    if (FlockRetrying(mLockFd, LOCK_SH) != 0) {
      const int error = errno;
      Unlock();
      return Fail("Could not lock the folder", error);
    }
    if (LockFileIsInTheFolder()) {
      return true;
    }
    Unlock();
  }
  return Fail("Could not lock the folder", EAGAIN);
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
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name)) {
      continue;
    }
    struct stat status {};
    if (fstatat(mFolderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && unlinkat(mFolderFd, entry->d_name, 0) == 0) {
      ++mLeftoversRemoved;
    }
  }
  closedir(listing);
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
  mTemporaryName.assign(name);
  mTemporaryName.append(".tmp");
  return mTemporaryName.c_str();
}

bool ABVCardBatch::Add(std::string_view name, std::string_view content) {
  if (mLockFd < 0 || !IsCardName(name)) {
    return Fail("Could not write a card with the name \"" + std::string(name) + "\"", EINVAL);
  }
  const int fd = openat(mFolderFd, TemporaryName(name),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Fail("Could not create a card", errno);
  }
  AppendName(name);
  ++mCount;
  mFlushed = false;
  if (!FileIO::WriteAll(fd, content)) {
    const int error = errno;
    close(fd);
    return Fail("Could not write a card", error);
  }
  if (close(fd) != 0) {
    return Fail("Could not write a card", errno);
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

bool ABVCardBatch::Flush() {
  if (mLockFd < 0) {
    return Fail("Could not save the cards", EBADF);
  }
  if (syncfs(mFolderFd) != 0) {
    const int error = errno;
    Undo();
    return Fail("Could not flush the cards to disk", error);
  }
  mFlushed = true;
  return true;
}

bool ABVCardBatch::Commit() {
  if (mLockFd < 0) {
    return Fail("Could not save the cards", EBADF);
  }
  if (!mFlushed && !Flush()) {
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
      return Fail("A card named \"" + failed + "\" already exists", 0);
    }
    return Fail("Could not name the card \"" + failed + "\"", moveError);
  }
  if (fsync(mFolderFd) != 0) {
    const int error = errno;
    Undo();
    return Fail("Could not flush the folder to disk", error);
  }
  mCommitted = true;
  ForgetFiles();
  Unlock();
  return true;
}

void ABVCardBatch::Undo() {
  if (mFolderFd < 0) {
    return;
  }
  ForEachName([this](std::size_t index, const char* name) {
    unlinkat(mFolderFd, index < mMovedCount ? name : TemporaryName(name), 0);
    return true;
  });
  if (mCount > 0) {
    fsync(mFolderFd);
  }
  ForgetFiles();
}

void ABVCardBatch::ForgetFiles() {
  mNameBlocks.clear();
  mNameBlocks.shrink_to_fit();
  mCount = 0;
  mMovedCount = 0;
}
