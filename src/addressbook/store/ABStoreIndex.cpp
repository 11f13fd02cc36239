/*
 * Keeps an index of a card folder: for each .vcf file its inode, size, change time, content hash,
 * categories and duplicate keys, so a later pass reads only the cards that changed. Text writes
 * one tab-separated line per entry, with escaped values and a closing line carrying the entry
 * count and a hash of everything before it; Load accepts only a file that matches exactly. Sync
 * lists the folder, merges the sorted names with the sorted entries, keeps unchanged entries,
 * takes entries of cards just written from `known` and reads the rest with Entry::Of. When
 * anything changed it saves through a temporary file and a rename.
 */
#include "addressbook/store/ABStoreIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABVCardBatch.h"
#include "base/FileIO.h"

namespace {

// Larger files are not cards the store needs to read (photos aside, a card is a few kilobytes).
constexpr off_t kLargestCardBytes = 16 * 1024 * 1024;
// Past this the index file is not ours: a hundred thousand cards make a few megabytes.
constexpr off_t kLargestIndexBytes = 1024 * 1024 * 1024;
constexpr std::string_view kHexDigits = "0123456789abcdef";

// A card's file name as the store reads it: it ends in ".vcf" and has a name before that.
bool IsCardName(std::string_view name) {
  // Exactly ".vcf" is too short: a name must come before the extension.
  return name.size() > 4 && name.ends_with(".vcf");
}

// Values are written with tabs, newlines, commas and backslashes as \xHH, so a line splits safely.
void AppendEscaped(std::string& text, std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and newline fall below 0x20, so no field holds a separator. Example: ',' (0x2c) is
    // written as \x2c.
    if (byte < 0x20 || byte == 0x7f || c == '\\' || c == ',') {
      text += "\\x";
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0xf];
    } else {
      text += c;
    }
  }
}

int HexValue(char c) {
  // Only lowercase digits are accepted, matching what AppendEscaped and Hex write.
  const std::size_t at = kHexDigits.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::optional<std::string> Unescaped(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    // Every backslash must start exactly \x and two lowercase hex digits; any other use fails the
    // whole value. Example: a\x2cb reads back as a,b.
    if (i + 3 >= value.size() || value[i + 1] != 'x' || HexValue(value[i + 2]) < 0 ||
        HexValue(value[i + 3]) < 0) {
      return std::nullopt;
    }
    text += static_cast<char>(HexValue(value[i + 2]) * 16 + HexValue(value[i + 3]));
    i += 3;
  }
  return text;
}

void AppendList(std::string& text, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    AppendEscaped(text, values[i]);
  }
}

std::optional<std::vector<std::string>> ParseList(std::string_view field) {
  std::vector<std::string> values;
  while (!field.empty()) {
    // An empty field gives an empty list; a field without a comma gives one value.
    const std::size_t comma = field.find(',');
    std::optional<std::string> value = Unescaped(field.substr(0, comma));
    if (!value) {
      return std::nullopt;
    }
    values.push_back(std::move(*value));
    field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
  }
  return values;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // When no tab is left, tab - start is huge and substr stops at the end, so the last field is
    // the rest of the line; a line always gives at least one field.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

std::string Hex(std::uint64_t value) {
  char text[17];
  // Always 16 zero-padded lowercase digits plus the terminating NUL, which the 17-byte buffer
  // holds.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

template <typename Number>
bool ParseNumber(std::string_view field, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  // The whole field must be consumed: "12x", a leading space or an empty field fail.
  return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

std::int64_t ChangeTime(const struct stat& status) {
  // Change time in nanoseconds, the unit mWritten uses, so the two compare directly.
  return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
}

}  // namespace

ABStoreIndex::ABStoreIndex(std::filesystem::path folder) : mFolder(std::move(folder)) {}

std::string ABStoreIndex::Text() const {
  std::string text = std::string(kHeading) + "\nfolder\t";
  AppendEscaped(text, mFolder.string());
  text += '\n';
  for (const Entry& entry : mEntries) {
    text += "card\t";
    AppendEscaped(text, entry.Name);
    // Twelve fields in all, the count Load requires.
    text += '\t' + std::to_string(entry.Inode) + '\t' + std::to_string(entry.Size) + '\t' +
            std::to_string(entry.Changed) + '\t' + Hex(entry.Version) + '\t';
    AppendList(text, entry.Categories);
    text += '\t';
    AppendEscaped(text, entry.Uid);
    text += '\t';
    AppendEscaped(text, entry.FullName);
    text += '\t';
    AppendList(text, entry.Emails);
    text += '\t';
    AppendList(text, entry.Phones);
    text += '\t' + Hex(entry.Every) + '\n';
  }
  // The checksum covers every line before it, so a cut or edited file is never trusted.
  text += "end\t" + std::to_string(mEntries.size()) + '\t' + Hex(ABVCardBatch::ContentHash(text)) +
          '\n';
  return text;
}

const ABStoreIndex::Entry* ABStoreIndex::Find(std::string_view name) const {
  // Binary search, valid only because Load and Sync keep mEntries sorted by Name.
  const auto at =
      std::lower_bound(mEntries.begin(), mEntries.end(), name,
                       [](const Entry& entry, std::string_view key) { return entry.Name < key; });
  return at != mEntries.end() && at->Name == name ? &*at : nullptr;
}

bool ABStoreIndex::Load() {
  mEntries.clear();
  const std::optional<std::string> text =
      FileIO::ReadRegular(mFolder / std::string(kFileName), kLargestIndexBytes);
  // A file cut off mid-line has no final newline and is refused at once.
  if (!text || text->empty() || text->back() != '\n') {
    return false;
  }
  // The search starts before the final newline, so it finds the start of the last line.
  const std::size_t endAt = text->rfind("\nend\t", text->size() - 2);
  if (endAt == std::string::npos) {
    return false;
  }
  const std::string_view body = std::string_view(*text).substr(0, endAt + 1);
  const std::vector<std::string_view> end =
      SplitTabs(std::string_view(*text).substr(endAt + 1, text->size() - endAt - 2));
  // The hash covers the body up to and including the newline before the end line, the same text
  // Text hashed.
  if (end.size() != 3 || end[2] != Hex(ABVCardBatch::ContentHash(body))) {
    return false;
  }
  std::string expectedStart = std::string(kHeading) + "\nfolder\t";
  AppendEscaped(expectedStart, mFolder.string());
  expectedStart += '\n';
  // An index written for another folder fails here.
  if (!body.starts_with(expectedStart)) {
    return false;
  }
  std::string_view rest = body.substr(expectedStart.size());
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    const std::vector<std::string_view> fields = SplitTabs(rest.substr(0, newline));
    rest = rest.substr(newline + 1);
    // The body ends in a newline, so every line is whole and the loop never sees a missing one.
    if (fields.size() != 12 || fields[0] != "card") {
      mEntries.clear();
      return false;
    }
    std::optional<std::string> name = Unescaped(fields[1]);
    Entry entry;
    std::optional<std::vector<std::string>> categories = ParseList(fields[6]);
    std::optional<std::string> uid = Unescaped(fields[7]);
    std::optional<std::string> fullName = Unescaped(fields[8]);
    std::optional<std::vector<std::string>> emails = ParseList(fields[9]);
    std::optional<std::vector<std::string>> phones = ParseList(fields[10]);
    if (!name || !ParseNumber(fields[2], entry.Inode) || !ParseNumber(fields[3], entry.Size) ||
        !ParseNumber(fields[4], entry.Changed) || !ParseNumber(fields[5], entry.Version, 16) ||
        !ParseNumber(fields[11], entry.Every, 16) || !categories || !uid || !fullName || !emails ||
        !phones) {
      mEntries.clear();
      return false;
    }
    entry.Categories = std::move(*categories);
    entry.Uid = std::move(*uid);
    entry.FullName = std::move(*fullName);
    entry.Emails = std::move(*emails);
    entry.Phones = std::move(*phones);
    entry.Name = std::move(*name);
    // Written sorted, without repeats; anything else was not written by us.
    if (!mEntries.empty() && !(mEntries.back().Name < entry.Name)) {
      mEntries.clear();
      return false;
    }
    mEntries.push_back(std::move(entry));
  }
  // The count in the end line must match the lines parsed, as a second check against a cut file.
  if (end[1] != std::to_string(mEntries.size())) {
    mEntries.clear();
    return false;
  }
  struct stat status {};
  if (stat((mFolder / std::string(kFileName)).c_str(), &status) != 0) {
    mEntries.clear();
    return false;
  }
  // The index's own modification time; Sync trusts only card change times earlier than it.
  mWritten = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return true;
}

ABStoreIndex::Entry ABStoreIndex::Entry::Of(std::string_view card,
                                            std::optional<std::uint64_t> version) {
  // Numbers with a country code read the same in every region; the others are kept as written.
  thread_local ABPhoneNumbers phones("US");
  Entry entry;
  ABCardKeys keys = ABCardKeys::Of(card, phones, true, &entry.Categories);
  entry.Version = version ? *version : ABVCardBatch::ContentHash(card);
  entry.Uid = std::move(keys.uid);
  entry.FullName = std::move(keys.name);
  entry.Emails = std::move(keys.emails);
  entry.Phones = std::move(keys.phones);
  entry.Every = keys.every;
  return entry;
}

bool ABStoreIndex::Save() {
  const std::filesystem::path path = mFolder / std::string(kFileName);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return false;
  }
  // A name of this process's own, then a rename: readers see the old index or the new, whole.
  const std::filesystem::path temporary =
      path.parent_path() / (".index-" + std::to_string(getpid()) + ".tmp");
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return false;
  }
  const std::string text = Text();
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t wrote = write(fd, text.data() + written, text.size() - written);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    // Zero bytes or an error ends the loop; the short count then fails the save below.
    if (wrote <= 0) {
      break;
    }
    written += static_cast<std::size_t>(wrote);
  }
  // Moving the file into place leaves its modification time as it is.
  struct stat status {};
  // Taken before close, so mWritten is the time of the file that the rename puts in place.
  const bool statted = fstat(fd, &status) == 0;
  const bool closed = close(fd) == 0;
  if (written != text.size() || !statted || !closed ||
      rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  mWritten = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return true;
}

bool ABStoreIndex::Refresh(const Known& known, bool save) {
  return Sync(known, true, save);
}

bool ABStoreIndex::Update(const Known& known) {
  // Update reads the file only until a sync succeeds; after that it trusts the entries in memory.
  return Sync(known, !mRefreshed, true);
}

bool ABStoreIndex::Sync(const Known& known, bool load, bool save) {
  mCardsRead = 0;
  mLastError.clear();
  if (load) {
    mWritten = 0;
    // A failed load leaves mUnsaved set, so whatever this sync finds is saved.
    mLoaded = Load();
    mUnsaved = !mLoaded;
  }
  DIR* listing = opendir(mFolder.c_str());
  if (listing == nullptr) {
    const int error = errno;
    mEntries.clear();
    // A folder not made yet holds no cards, which is a success with no entries.
    if (error == ENOENT) {
      return true;
    }
    mLastError = {
        "StoreFolderNotRead", {mFolder.string(), std::generic_category().message(error)}, {}};
    return false;
  }
  // The folder's cards by name, then matched against the entries, which are sorted too.
  std::vector<std::string> cards;
  cards.reserve(mEntries.size() + 16);
  int error = 0;
  while (true) {
    errno = 0;
    const dirent* item = readdir(listing);
    if (item == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = item->d_name;
    if (IsCardName(name)) {
      cards.emplace_back(name);
    }
  }
  std::sort(cards.begin(), cards.end());
  std::vector<Entry> fresh;
  fresh.reserve(cards.size());
  // Unequal counts mean a card came or went; a removed card is never copied into fresh, so its
  // entry is dropped.
  bool changed = mUnsaved || cards.size() != mEntries.size();
  auto old = mEntries.begin();
  for (std::string& name : cards) {
    // Entries before this name belong to cards no longer in the folder and are skipped.
    while (old != mEntries.end() && old->Name < name) {
      ++old;
    }
    // A card this import wrote a moment ago: what the next Refresh checks it by is known.
    if (Entry* written = known ? known(name) : nullptr) {
      changed = true;
      // The entry is moved out of what `known` returned, so each is used once.
      Entry entry = std::move(*written);
      entry.Name = std::move(name);
      fresh.push_back(std::move(entry));
      continue;
    }
    struct stat status {};
    if (fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since the listing.
      changed = true;
      continue;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::int64_t changedAt = ChangeTime(status);
    if (old != mEntries.end() && old->Name == name && old->Inode == status.st_ino &&
        old->Size == size) {
      // A change time at or after the index's write could be an edit made after the entry was
      // taken, so such a card is read again.
      if (old->Changed == changedAt && (mWritten == 0 || changedAt < mWritten)) {
        fresh.push_back(std::move(*old));
        ++old;
        continue;
      }
      // Entered as it was written: unchanged when it changed last before the index was written.
      if (old->Changed == kChangeNotSeen && mWritten != 0 && changedAt < mWritten) {
        old->Changed = changedAt;
        fresh.push_back(std::move(*old));
        ++old;
        continue;
      }
    }
    // New, replaced or edited: its old entry, if any, says nothing of it.
    changed = true;
    Entry entry;
    ++mCardsRead;
    // When no text comes back (a file too large or not regular), the entry keeps only its file
    // facts, and the card is not read again until they change.
    if (const std::optional<std::string> content =
            FileIO::ReadRegular(mFolder / name, kLargestCardBytes)) {
      entry = Entry::Of(*content);
    }
    entry.Inode = status.st_ino;
    entry.Size = size;
    entry.Changed = changedAt;
    entry.Name = std::move(name);
    fresh.push_back(std::move(entry));
  }
  closedir(listing);
  // Entries are replaced before a listing error is reported, but neither mRefreshed nor the file
  // is updated then.
  mEntries = std::move(fresh);
  if (error != 0) {
    mLastError = {
        "StoreFolderNotRead", {mFolder.string(), std::generic_category().message(error)}, {}};
    return false;
  }
  // The index only spares work: a store that cannot hold it is read in full next time.
  mRefreshed = true;
  mUnsaved = changed;
  if (changed && save) {
    // A failed save keeps mUnsaved set, so the next sync writes the index even when nothing
    // changed.
    mUnsaved = !Save();
  }
  return true;
}

std::vector<std::string> ABStoreIndex::Categories() const {
  std::vector<std::string> categories;
  std::unordered_set<std::string_view> seen;
  for (const Entry& entry : mEntries) {
    for (const std::string& category : entry.Categories) {
      // The views point into mEntries, which does not change during the loop; each category is
      // kept once, in first-seen order over the name-sorted entries.
      if (seen.insert(category).second) {
        categories.push_back(category);
      }
    }
  }
  return categories;
}
