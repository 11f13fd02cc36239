/*
 * Keeps an address book as one vCard file: reads split its text into cards by BEGIN/END lines, and
 * each card is known by its UID and a version that is the hex of its content hash. An import calls
 * Begin, Add and Commit in that order: Begin copies the file's bytes to a locked temporary beside
 * the file it resolves to, Add appends cards through a buffer, and Commit syncs the temporary and
 * renames it over the file only if that file still has the identity Begin recorded. Rollback,
 * Discard and the destructor remove a temporary that did not commit. Replace and Remove check a
 * card's version, splice the text and rewrite the whole file only if it still reads as before.
 */
#include "addressbook/store/ABVCardFileBackEnd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "addressbook/store/ABVCardBatch.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/AtomicFile.h"
#include "base/CaseInsensitive.h"
#include "base/FileIO.h"

namespace {

// Tries for a temporary file of our own before giving up.
constexpr int kLockAttempts = 100;
// The random part of a temporary file's name, as AtomicFile makes it.
constexpr std::size_t kRandomLength = 8;

// Cards are written in pieces of about this size, so that a large import holds little.
constexpr std::size_t kBufferBytes = 256 * 1024;

// Always 16 lowercase hex digits, zero-padded (17 bytes leave room for the NUL): a hash of 0x2a
// gives "000000000000002a", so versions compare as plain strings.
std::string VersionOfHash(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The version of a card's exact text, line ends included, so any changed byte gives another
// version.
std::string VersionOf(std::string_view content) {
  return VersionOfHash(ABVCardBatch::ContentHash(content));
}

// One number for the modification time, exact to the nanosecond: 1 second and 500000000 ns give
// 1500000000.
std::int64_t ModifiedNanoseconds(const struct stat& status) {
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// The line without its line end and surrounding blanks.
std::string_view Trimmed(std::string_view line) {
  // Trailing CR, LF, space and tab go, but only space and tab lead, so "  END:VCARD\r\n" becomes
  // "END:VCARD".
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  return line;
}

// The UID of one card's text; empty when it has none or is not understood.
std::string UidOf(std::string_view card) {
  // Only the first card the reader finds counts, and within it the first UID property.
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(card);
  if (!cards || cards->empty()) {
    return {};
  }
  for (const ABVCardProperty& property : cards->front()) {
    if (property.Is("UID")) {
      return property.Text();
    }
  }
  return {};
}

}  // namespace

ABVCardFileBackEnd::ABVCardFileBackEnd(std::filesystem::path file)
    : mTarget(ABStoreTarget::File(std::move(file))) {}

ABVCardFileBackEnd::~ABVCardFileBackEnd() {
  Rollback();
}

// The file's path is always the first argument, then `more` in order, then the system's text for
// `error`; always returns false so callers can return it directly.
bool ABVCardFileBackEnd::Fail(std::string key, int error, std::vector<std::string> more) {
  std::vector<std::string> arguments{File().string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  if (error != 0) {
    arguments.push_back(std::system_category().message(error));
  }
  mLastError = {std::move(key), std::move(arguments), {}};
  return false;
}

// Each span runs from the first byte of a BEGIN:VCARD line to just past the line end of its
// matching END:VCARD, so "BEGIN:VCARD\nUID:a\nEND:VCARD\n" gives {0, 28}.
std::vector<ABVCardFileBackEnd::Span> ABVCardFileBackEnd::CardSpans(std::string_view text) {
  std::vector<Span> spans;
  int depth = 0;
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = Trimmed(text.substr(at, end - at));
    if (caseinsensitive::Equal(line, "BEGIN:VCARD")) {
      // Nested BEGIN lines only deepen the count, so an embedded card stays inside its outer span;
      // an END with no open BEGIN is ignored, and a card never closed yields no span.
      if (depth++ == 0) {
        begin = at;
      }
    } else if (caseinsensitive::Equal(line, "END:VCARD") && depth > 0) {
      if (--depth == 0) {
        spans.push_back({begin, end});
      }
    }
    at = end;
  }
  return spans;
}

// A missing file is not an error: it returns true with `exists` false and `content` empty.
bool ABVCardFileBackEnd::ReadFile(std::string& content, bool& exists) {
  content.clear();
  exists = false;
  // O_NONBLOCK keeps opening a FIFO from hanging; the S_ISREG check below then rejects it.
  const int fd = open(File().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      return true;
    }
    return Fail("StoreFileNotRead", errno);
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return Fail("StoreFileNotRegular", 0);
  }
  exists = true;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      close(fd);
      return Fail("StoreFileNotRead", error);
    }
    if (got == 0) {
      break;
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

bool ABVCardFileBackEnd::ReadCards(const std::function<void(std::string_view card)>& visit) {
  mLastError.clear();
  std::string content;
  bool exists = false;
  if (!ReadFile(content, exists)) {
    return false;
  }
  const std::string_view text(content);
  for (const Span& span : CardSpans(text)) {
    visit(text.substr(span.begin, span.end - span.begin));
  }
  return true;
}

// Does nothing when an import is already open, so every Add may call it.
bool ABVCardFileBackEnd::Begin() {
  if (mFd >= 0) {
    return true;
  }
  mLastError.clear();
  // Replacing a link would cut it off from the file it names, so the file it names is replaced.
  mResolved = AtomicFile::FollowLinks(File());
  if (mResolved.empty()) {
    return Fail("StoreFileLinkNotFollowed", errno);
  }
  std::filesystem::path folder = mResolved.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  // Device, inode, size, mtime and permission bits are kept so Commit can tell whether the file
  // changed meanwhile and give the new file the old bits.
  mExisted = false;
  const int source = open(mResolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (source < 0 && errno != ENOENT) {
    return Fail("StoreFileNotRead", errno);
  }
  if (source >= 0) {
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(source);
      return Fail("StoreFileNotRegular", 0);
    }
    mExisted = true;
    mDevice = status.st_dev;
    mInode = status.st_ino;
    mSize = status.st_size;
    mModified = ModifiedNanoseconds(status);
    mMode = status.st_mode & 07777;
  }
  // Removed before our own temporary is made, so this import's file can never be taken for a
  // leftover here.
  RemoveLeftovers(folder);
  mFd = CreateLockedTemporary(folder);
  if (mFd < 0) {
    const int error = errno;
    if (source >= 0) {
      close(source);
    }
    return Fail("StoreFileNotCreated", error, {folder.string()});
  }
  // The file's own bytes first, exactly as they are.
  bool copied = true;
  // Starts as a line end so a missing or empty file gets no separator.
  char lastByte = '\n';
  if (source >= 0) {
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t got = read(source, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        copied = got == 0;
        break;
      }
      lastByte = chunk[got - 1];
      if (!FileIO::WriteAll(mFd, std::string_view(chunk, static_cast<std::size_t>(got)))) {
        copied = false;
        break;
      }
    }
    // Saved around close so a failed read or write still reports its own errno to Fail.
    const int error = errno;
    close(source);
    errno = error;
  }
  if (!copied) {
    const int error = errno;
    Discard();
    return Fail("StoreFileNotCopied", error);
  }
  // A card starts on a line of its own, even after a file whose last line has no line end.
  if (lastByte != '\n') {
    mBuffer = "\r\n";
  }
  mCount = 0;
  return true;
}

// Returns the descriptor of a temporary held under an exclusive lock, with its name in mTemporary.
int ABVCardFileBackEnd::CreateLockedTemporary(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = AtomicFile::CreateTemporary(folder, mResolved, mTemporary, kTemporaryTag);
    if (fd < 0) {
      return fd;
    }
    // Held to the end, so that another import knows the file is in use; one that another import
    // took for a leftover and removed before we held it is made again.
    struct stat status {};
    // A link count of 0 means another import's RemoveLeftovers unlinked it between creation and
    // locking, so another is made.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0 && status.st_nlink > 0) {
      return fd;
    }
    close(fd);
  }
  // After kLockAttempts tries that all lost the race, the caller sees EAGAIN.
  errno = EAGAIN;
  return -1;
}

void ABVCardFileBackEnd::RemoveLeftovers(const std::filesystem::path& folder) {
  // For "cards.vcf" the leftovers look like ".cards.vcf." + kTemporaryTag + 8 random characters +
  // ".tmp".
  const std::string prefix = "." + mResolved.filename().string() + "." + std::string(kTemporaryTag);
  std::error_code error;
  std::size_t removed = 0;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // An exact length check, so names that only share the prefix are passed by.
    if (name.size() != prefix.size() + kRandomLength + 4 || !name.starts_with(prefix) ||
        !name.ends_with(".tmp")) {
      continue;
    }
    // O_NOFOLLOW keeps a symbolic link of that name from being opened and unlinked as a leftover.
    const int fd = open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Only a file no running import holds: that of an import that was killed.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(it->path().c_str()) == 0) {
      ++removed;
    }
    close(fd);
  }
  if (removed > 0) {
    // One note for the file, carrying how many leftovers were removed.
    mNotes.push_back({ABStoreNote::Kind::FileKeptTemporaryRemoved, File().string(), removed, {}});
  }
}

// On failure the buffer is kept and the caller discards the import.
bool ABVCardFileBackEnd::FlushBuffer() {
  if (!mBuffer.empty() && !FileIO::WriteAll(mFd, mBuffer)) {
    return Fail("StoreFileNotWritten", errno);
  }
  mBuffer.clear();
  return true;
}

// The first card opens the import; a card is appended as given, with no separator added.
ABStoreBackEnd::Result ABVCardFileBackEnd::Add(std::string_view /*uid*/, std::string_view card,
                                               const Canceled& /*canceled*/) {
  if (mFd < 0 && !Begin()) {
    return Result::Failed;
  }
  mBuffer.append(card);
  ++mCount;
  // Once the buffer holds kBufferBytes or more it is written out, and a write failure ends the
  // whole import.
  if (mBuffer.size() >= kBufferBytes && !FlushBuffer()) {
    Discard();
    return Result::Failed;
  }
  return Result::Done;
}

// Returns Done when no import is open; a cancel at any check rolls back and returns Canceled.
ABStoreBackEnd::Result ABVCardFileBackEnd::Commit(const Canceled& canceled) {
  if (mFd < 0) {
    return Result::Done;
  }
  if (mCount == 0) {
    // Nothing new: the file stays as it was, not even rewritten.
    Rollback();
    return Result::Done;
  }
  // True only when a cancel was asked for, and then the import is already rolled back.
  const auto stop = [this, &canceled] {
    if (!canceled || !canceled()) {
      return false;
    }
    Rollback();
    return true;
  };
  if (!FlushBuffer()) {
    Discard();
    return Result::Failed;
  }
  if (stop()) {
    return Result::Canceled;
  }
  // Only an existing file's permission bits are copied; a new file keeps the temporary's mode.
  if (mExisted && fchmod(mFd, mMode) != 0) {
    const int error = errno;
    Discard();
    Fail("StoreFileNotWritten", error);
    return Result::Failed;
  }
  // The content is made durable before the rename, so the file's name never points at bytes not
  // yet on the disk.
  if (fsync(mFd) != 0) {
    const int error = errno;
    Discard();
    Fail("StoreFileNotWritten", error);
    return Result::Failed;
  }
  if (stop()) {
    return Result::Canceled;
  }
  std::filesystem::path folder = mResolved.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  // Two imports into one file wait for each other here, and the second sees the first's change.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    while (flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  struct stat status {};
  // Compared while the folder lock is held; any difference in existence, device, inode, size or
  // nanosecond mtime means another writer changed the file, and its change would be lost.
  const bool existsNow = stat(mResolved.c_str(), &status) == 0;
  const bool unchanged =
      existsNow == mExisted &&
      (!existsNow || (status.st_dev == mDevice && status.st_ino == mInode &&
                      status.st_size == mSize && ModifiedNanoseconds(status) == mModified));
  bool renamed = false;
  int error = 0;
  if (unchanged) {
    // errno is taken right after the rename, before the folder's close can change it.
    renamed = rename(mTemporary.c_str(), mResolved.c_str()) == 0;
    error = errno;
  }
  if (folderFd >= 0) {
    if (renamed) {
      // The folder is synced only after a rename, so the new name is durable.
      fsync(folderFd);
    }
    close(folderFd);
  }
  // The folder lock is released by the close above before either failure is reported.
  if (!unchanged) {
    Discard();
    Fail("StoreFileChangedDuringImport", 0);
    return Result::Failed;
  }
  if (!renamed) {
    Discard();
    Fail("StoreFileNotReplaced", error);
    return Result::Failed;
  }
  // Closed only now: its lock kept other imports from taking it for a leftover until it had its
  // name.
  close(mFd);
  mFd = -1;
  mTemporary.clear();
  mCount = 0;
  mLastError.clear();
  return Result::Done;
}

// Unlike Discard, also clears the last error.
void ABVCardFileBackEnd::Rollback() {
  Discard();
  mLastError.clear();
}

// Keeps mLastError, so Commit and Begin can call Discard and then Fail in either order.
void ABVCardFileBackEnd::Discard() {
  if (mFd >= 0) {
    close(mFd);
    mFd = -1;
  }
  if (!mTemporary.empty()) {
    unlink(mTemporary.c_str());
    mTemporary.clear();
  }
  mBuffer = std::string();
  mCount = 0;
}

// Cards without a UID are left out, as VisitCards passes them by.
bool ABVCardFileBackEnd::List(std::vector<ABStoredCard>& cards) {
  cards.clear();
  return VisitCards(
      [&cards](const ABStoredCard& card, std::string_view) { cards.push_back(card); });
}

// Each card with a UID is visited with its UID, its version and its exact text, in file order.
bool ABVCardFileBackEnd::VisitCards(
    const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) {
  mLastError.clear();
  std::string content;
  bool exists = false;
  if (!ReadFile(content, exists)) {
    return false;
  }
  const std::string_view text(content);
  for (const Span& span : CardSpans(text)) {
    const std::string_view card = text.substr(span.begin, span.end - span.begin);
    std::string uid = UidOf(card);
    if (!uid.empty()) {
      visit({std::move(uid), VersionOf(card)}, card);
    }
  }
  return true;
}

// Qualified with :: because this member's name hides the free function.
std::optional<std::string> ABVCardFileBackEnd::VersionOfHash(std::uint64_t hash) const {
  return ::VersionOfHash(hash);
}

// The first card whose UID equals `name` exactly wins; when none does it fails naming the UID.
bool ABVCardFileBackEnd::FindCard(std::string_view name, const std::string& content, Span& span) {
  const std::string_view text(content);
  for (const Span& each : CardSpans(text)) {
    if (UidOf(text.substr(each.begin, each.end - each.begin)) == name) {
      span = each;
      return true;
    }
  }
  return Fail("StoreFileNoCardWithUid", 0, {std::string(name)});
}

// Returns a copy of the card's text and sets `version` to match it, for a later Replace or Remove.
std::optional<std::string> ABVCardFileBackEnd::Read(std::string_view name, std::string& version) {
  mLastError.clear();
  std::string content;
  bool exists = false;
  Span span{};
  if (!ReadFile(content, exists) || !FindCard(name, content, span)) {
    return std::nullopt;
  }
  std::string card = content.substr(span.begin, span.end - span.begin);
  version = VersionOf(card);
  return card;
}

// The whole file is read again and must equal `expected` byte for byte, or nothing is written.
bool ABVCardFileBackEnd::Rewrite(const std::string& expected, const std::string& content) {
  std::string now;
  bool exists = false;
  if (!ReadFile(now, exists)) {
    return false;
  }
  if (now != expected) {
    return Fail("StoreFileChanged", 0);
  }
  if (!AtomicFile::Write(File(), content, &mLastError)) {
    return false;
  }
  return true;
}

// `version` is read as the version the card must still have and, on success, set to the new card's
// version.
bool ABVCardFileBackEnd::Replace(std::string_view name, std::string_view card,
                                 std::string& version) {
  if (!Substitute(name, version, card)) {
    return false;
  }
  version = VersionOf(card);
  return true;
}

// Substitutes empty text, so the card's bytes through its END line's line end are cut and the text
// between cards stays.
bool ABVCardFileBackEnd::Remove(std::string_view name, std::string_view version) {
  return Substitute(name, version, {});
}

// Fails when the card's current text hashes to another version than the one given.
bool ABVCardFileBackEnd::Substitute(std::string_view name, std::string_view version,
                                    std::string_view card) {
  mLastError.clear();
  std::string content;
  bool exists = false;
  Span span{};
  if (!ReadFile(content, exists) || !FindCard(name, content, span)) {
    return false;
  }
  if (VersionOf(std::string_view(content).substr(span.begin, span.end - span.begin)) != version) {
    return Fail("StoreFileCardChanged", 0, {std::string(name)});
  }
  // The text before the span, then the new card, then everything from the span's end: a card at
  // {0, 28} replaced by 30 bytes grows the file by 2.
  std::string changed = content.substr(0, span.begin);
  changed.append(card);
  changed.append(content, span.end);
  return Rewrite(content, changed);
}
