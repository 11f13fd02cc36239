/*
 * Implements the store over a folder that keeps one vCard per `.vcf` file. Reads go through
 * VisitCardFiles, which lists the folder and reads each file its filter takes, up to a size limit.
 * A card's version is its content hash written as hex. Imports run through an ABVCardBatch that
 * Begin opens, Add feeds, and Commit flushes and then commits; Rollback drops it. While the folder
 * has an index, Add also keeps an entry and a name hash for each card, so UpdateIndex can bring
 * the index up to date after the commit without reading the cards back.
 */
#include "addressbook/store/ABVCardFolderBackEnd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABVCardBatch.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/AtomicFile.h"
#include "base/FileIO.h"

namespace {

// Larger files are not cards the store needs to read (photos aside, a card is a few kilobytes).
constexpr off_t kLargestCardBytes = 16 * 1024 * 1024;

// Always 16 lowercase hex digits, zero-padded, so versions of equal hashes compare equal as
// strings: hash 0xab gives "00000000000000ab". The buffer holds 17 characters to leave room for
// the terminating NUL.
std::string VersionOfHash(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string VersionOf(std::string_view content) {
  return VersionOfHash(ABVCardBatch::ContentHash(content));
}

// Takes "x.vcf" but rejects ".vcf" (only 4 characters), any name that starts with a dot, and any
// name with a slash or NUL, so a name from a caller cannot point outside the folder.
bool IsCardFileName(std::string_view name) {
  return name.size() > 4 && name.front() != '.' && name.ends_with(".vcf") &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

ABVCardFolderBackEnd::ABVCardFolderBackEnd(std::filesystem::path folder)
    : mTarget(ABStoreTarget::Folder(std::move(folder))) {}

ABVCardFolderBackEnd::~ABVCardFolderBackEnd() = default;

// Arguments are moved into mLastError, so the caller's vector is consumed. Always returns false,
// so callers can write `return Fail(...)`.
bool ABVCardFolderBackEnd::Fail(std::string key, std::vector<std::string> arguments, int error) {
  if (error != 0) {
    arguments.push_back(std::system_category().message(error));
  }
  mLastError = {std::move(key), std::move(arguments), {}};
  return false;
}

bool ABVCardFolderBackEnd::VisitCardFiles(
    const std::function<bool(const std::filesystem::path& path)>& wanted,
    const std::function<void(const std::filesystem::path& path, const std::string& content)>&
        visit) {
  mLastError.clear();
  std::error_code error;
  // The error_code overloads report listing failures through `error` rather than by throwing. A
  // missing folder counts as an empty one and succeeds.
  std::filesystem::directory_iterator entries(Folder(), error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) {
      return true;
    }
    return Fail("StoreFolderNotRead", {Folder().string()}, error.value());
  }
  // Iteration errors land in `error`, which is checked once after the loop.
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (!wanted(path)) {
      continue;
    }
    // A file that ReadRegular does not return, whether unreadable or over the size limit, is
    // skipped and does not fail the listing.
    if (const std::optional<std::string> content = FileIO::ReadRegular(path, kLargestCardBytes)) {
      visit(path, *content);
    }
  }
  if (error) {
    return Fail("StoreFolderNotRead", {Folder().string()}, error.value());
  }
  return true;
}

// Filters by extension alone, so unlike List and VisitCards it also reads hidden `.vcf` files.
bool ABVCardFolderBackEnd::ReadCards(const std::function<void(std::string_view card)>& visit) {
  return VisitCardFiles(
      [](const std::filesystem::path& path) { return path.extension() == ".vcf"; },
      [&visit](const std::filesystem::path&, const std::string& content) { visit(content); });
}

// Begin is a no-op while a batch is open. Notes from Open are kept even when it fails. mIndexed is
// set when an index is loaded or the index file exists; lstat means a link of that name also
// counts.
bool ABVCardFolderBackEnd::Begin() {
  if (mBatch) {
    return true;
  }
  auto batch = std::make_unique<ABVCardBatch>(Folder());
  const bool opened = batch->Open();
  mNotes.insert(mNotes.end(), batch->Notes().begin(), batch->Notes().end());
  if (!opened) {
    mLastError = batch->LastReason();
    return false;
  }
  mBatch = std::move(batch);
  // A folder with an index keeps it: the batch notes what its cards carry for the commit.
  struct stat status {};
  mIndexed = mIndex != nullptr ||
             lstat((Folder() / std::string(ABStoreIndex::kFileName)).c_str(), &status) == 0;
  mWrittenEntries.clear();
  mWrittenCards = {};
  mLastError.clear();
  return true;
}

// Builds a fresh index on each call and replaces any earlier one. It stays in mIndex, so
// UpdateIndex and VisitCardKeys reuse it. Refresh gets false here where VisitCardKeys passes true.
std::optional<std::vector<std::string>> ABVCardFolderBackEnd::KnownCategories() {
  mIndex = std::make_unique<ABStoreIndex>(Folder());
  if (!mIndex->Refresh(nullptr, false)) {
    mLastError = mIndex->LastReason();
    mIndex.reset();
    return std::nullopt;
  }
  return mIndex->Categories();
}

// The cancel callback is unused here; the batch is opened on the first Add if needed. The file
// name is the UID plus ".vcf". An inode is requested only when the index will need it.
ABStoreBackEnd::Result ABVCardFolderBackEnd::Add(std::string_view uid, std::string_view card,
                                                 const Canceled& /*canceled*/) {
  if (!mBatch && !Begin()) {
    return Result::Failed;
  }
  const std::string name = std::string(uid) + ".vcf";
  std::uint64_t inode = 0;
  if (!mBatch->Add(name, card, mIndexed ? &inode : nullptr)) {
    mLastError = mBatch->LastReason();
    return Result::Failed;
  }
  if (mIndexed) {
    // The pair stores the entry's position before emplace_back, so it points at the entry added on
    // the next line.
    mWrittenCards.emplace_back(ABVCardBatch::ContentHash(name),
                               static_cast<std::uint32_t>(mWrittenEntries.size()));
    ABStoreIndex::Entry& entry =
        mWrittenEntries.emplace_back(ABStoreIndex::Entry::Of(card, mBatch->LastHash()));
    entry.Inode = inode;
    entry.Size = card.size();
    entry.Changed = ABStoreIndex::kChangeNotSeen;
  }
  return Result::Done;
}

// Does nothing when the folder had no index at Begin. Sorting lets lower_bound find a name's hash.
// Searching for (hash, 0) lands on the first pair with that hash, and only that pair is checked.
void ABVCardFolderBackEnd::UpdateIndex() {
  if (!mIndexed) {
    return;
  }
  std::sort(mWrittenCards.begin(), mWrittenCards.end());
  if (!mIndex) {
    mIndex = std::make_unique<ABStoreIndex>(Folder());
  }
  // An index that cannot be brought up to date is rebuilt by the next reader; the import stands.
  mIndex->Update([this](std::string_view name) -> ABStoreIndex::Entry* {
    const std::uint64_t hash = ABVCardBatch::ContentHash(name);
    const auto at = std::lower_bound(mWrittenCards.begin(), mWrittenCards.end(),
                                     std::pair<std::uint64_t, std::uint32_t>(hash, 0));
    if (at == mWrittenCards.end() || at->first != hash) {
      return nullptr;
    }
    // Entered without a stat, so a name that only shares the hash must not pass for ours.
    ABStoreIndex::Entry& entry = mWrittenEntries[at->second];
    // Together these require name == Uid + ".vcf": for Uid "abc", only "abc.vcf" (7 = 3 + 4)
    // matches.
    const bool ours = name.size() == entry.Uid.size() + 4 && name.starts_with(entry.Uid) &&
                      name.ends_with(".vcf");
    return ours ? &entry : nullptr;
  });
}

std::size_t ABVCardFolderBackEnd::Count() const {
  return mBatch ? mBatch->Count() : 0;
}

// With no batch there is nothing to commit, and the result is Done. `stop` rolls back only when a
// cancel callback exists and reports true.
ABStoreBackEnd::Result ABVCardFolderBackEnd::Commit(const Canceled& canceled) {
  if (!mBatch) {
    return Result::Done;
  }
  const auto stop = [this, &canceled] {
    if (!canceled || !canceled()) {
      return false;
    }
    Rollback();
    return true;
  };
  if (!mBatch->Flush(canceled)) {
    // A canceled flush leaves no reason, since a cancel is not an error. Resetting the batch drops
    // it either way.
    const bool wasCanceled = mBatch->Canceled();
    mLastError = wasCanceled ? KeyedText() : mBatch->LastReason();
    mBatch.reset();
    return wasCanceled ? Result::Canceled : Result::Failed;
  }
  // The last moment a cancel can still leave nothing behind.
  if (stop()) {
    return Result::Canceled;
  }
  if (!mBatch->Commit()) {
    mLastError = mBatch->LastReason();
    mBatch.reset();
    return Result::Failed;
  }
  // The batch is dropped before the index update, and the index state is cleared so the next Begin
  // recomputes it.
  mBatch.reset();
  UpdateIndex();
  mIndexed = false;
  mWrittenEntries.clear();
  mWrittenCards = {};
  mLastError.clear();
  return Result::Done;
}

// A batch that did not commit removes every file it wrote when it closes.
void ABVCardFolderBackEnd::Rollback() {
  // Dropping the batch is what discards its files.
  mBatch.reset();
  mIndexed = false;
  mWrittenEntries.clear();
  mWrittenCards = {};
  mLastError.clear();
}

// The output is cleared first, so a failed listing never leaves stale cards in it.
bool ABVCardFolderBackEnd::List(std::vector<ABStoredCard>& cards) {
  cards.clear();
  return VisitCardFiles(
      [](const std::filesystem::path& path) { return IsCardFileName(path.filename().string()); },
      [&cards](const std::filesystem::path& path, const std::string& content) {
        cards.push_back({path.filename().string(), VersionOf(content)});
      });
}

bool ABVCardFolderBackEnd::VisitCards(
    const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) {
  return VisitCardFiles(
      [](const std::filesystem::path& path) { return IsCardFileName(path.filename().string()); },
      [&visit](const std::filesystem::path& path, const std::string& content) {
        visit({path.filename().string(), VersionOf(content)}, content);
      });
}

std::optional<std::string> ABVCardFolderBackEnd::VersionOfHash(std::uint64_t hash) const {
  return ::VersionOfHash(hash);
}

// Reuses the index from KnownCategories when present. Every entry is reported from the index
// alone, and the version comes from the stored hash, so no card file is read here.
std::optional<bool> ABVCardFolderBackEnd::VisitCardKeys(
    const std::function<void(const ABStoredCard& card, ABCardKeys&& keys)>& visit) {
  mLastError.clear();
  if (!mIndex) {
    mIndex = std::make_unique<ABStoreIndex>(Folder());
  }
  // The index is only a cache of the cards: saving it spares the next check reading them all.
  if (!mIndex->Refresh(nullptr, true)) {
    mLastError = mIndex->LastReason();
    mIndex.reset();
    return false;
  }
  for (const ABStoreIndex::Entry& entry : mIndex->Entries()) {
    ABCardKeys keys;
    keys.uid = entry.Uid;
    keys.name = entry.FullName;
    keys.emails = entry.Emails;
    keys.phones = entry.Phones;
    keys.nameKey = ABCardKeys::NameKey(entry.FullName);
    keys.every = entry.Every;
    visit({entry.Name, ::VersionOfHash(entry.Version)}, std::move(keys));
  }
  return true;
}

// An empty path signals failure; callers check `path.empty()` before using it.
std::filesystem::path ABVCardFolderBackEnd::CardPath(std::string_view name) {
  if (!IsCardFileName(name)) {
    Fail("StoreNoCardNamed", {std::string(name), Folder().string()}, 0);
    return {};
  }
  return Folder() / std::string(name);
}

// `version` is written only on success, with the same hex hash that List reports, so it can be
// passed back to Replace or Remove.
std::optional<std::string> ABVCardFolderBackEnd::Read(std::string_view name, std::string& version) {
  mLastError.clear();
  const std::filesystem::path path = CardPath(name);
  if (path.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> content = FileIO::ReadRegular(path, kLargestCardBytes);
  if (!content) {
    Fail("StoreCardNotRead", {path.string()}, errno);
    return std::nullopt;
  }
  version = VersionOf(*content);
  return content;
}

// Read fills `current` with the file's present version. A mismatch means the file changed since
// the caller read it, so nothing is written. On success `version` becomes the new content's
// version, ready for the next change.
bool ABVCardFolderBackEnd::Replace(std::string_view name, std::string_view card,
                                   std::string& version) {
  std::string current;
  if (!Read(name, current)) {
    return false;
  }
  if (current != version) {
    return Fail("StoreCardChanged", {(Folder() / std::string(name)).string()}, 0);
  }
  if (!AtomicFile::Write(Folder() / std::string(name), card, &mLastError)) {
    return false;
  }
  version = VersionOf(card);
  return true;
}

// The same version check as Replace guards the unlink.
bool ABVCardFolderBackEnd::Remove(std::string_view name, std::string_view version) {
  std::string current;
  if (!Read(name, current)) {
    return false;
  }
  if (current != version) {
    return Fail("StoreCardChanged", {(Folder() / std::string(name)).string()}, 0);
  }
  const std::filesystem::path path = Folder() / std::string(name);
  if (unlink(path.c_str()) != 0) {
    return Fail("StoreCardNotRemoved", {path.string()}, errno);
  }
  return true;
}

std::vector<ABStoreNote> ABVCardFolderBackEnd::TakeNotes() {
  return std::exchange(mNotes, {});
}
