#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/KeyedText.h"

// A small index of the cards of a store's folder, kept in its hidden folder so that finding the
// existing groups and the duplicates of an import does not read every card. Each card's entry
// holds its inode, size and change time, the version of its text, its category names and what
// duplicates are matched by. One listing of the folder and a stat of each card tell which entries
// are stale: a card added, removed, replaced through a rename or edited in place is read again,
// and only those. A card changed in the same clock tick as the index was written is read again
// too, as the change time cannot tell. The cards an import writes are entered without a stat: the
// inode from their open file, their size from what was written, and a change time not seen yet
// (their move into place changes it), which the next Refresh takes from its stat when the card
// has that inode and size and changed before the index was written. The file is written atomically
// and carries its own checksum; one that is damaged, foreign or of an older format is rebuilt.
class ABStoreIndex final {
 public:
  // Relative to the store's folder.
  static constexpr std::string_view kFileName = ".quillbrook/index";
  // The first line of the file, with the version of its format.
  static constexpr std::string_view kHeading = "Quillbrook store index 2";

  // The change time of a card entered from what was written, before any stat of it.
  static constexpr std::int64_t kChangeNotSeen = std::numeric_limits<std::int64_t>::min();

  struct Entry {
    std::string Name;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    // The change time in nanoseconds; kChangeNotSeen for a card entered as it was written.
    std::int64_t Changed = 0;
    // ABVCardBatch::ContentHash of the card's text.
    std::uint64_t Version = 0;
    std::vector<std::string> Categories;
    std::string Uid;
    // The name the address book shows.
    std::string FullName;
    // Trimmed and in lower case.
    std::vector<std::string> Emails;
    // In E.164 when written with a country code ("+31..."); any other number as written, as
    // the region it is read in is the importer's.
    std::vector<std::string> Phones;
    // The hash of every value (ABCardKeys::every).
    std::uint64_t Every = 0;

    // What the index keeps of a card's text (all but its name and file status); `version`, when
    // given, is the card's ContentHash worked out already.
    static Entry Of(std::string_view card, std::optional<std::uint64_t> version = std::nullopt);
  };
  // The entry of a card our own import just wrote, by card name, with its inode, size and
  // kChangeNotSeen: taken as it is (moved from), without a stat. None for any other card.
  using Known = std::function<Entry*(std::string_view name)>;

  explicit ABStoreIndex(std::filesystem::path folder);

  // Loads the index, checks it against one listing of the folder, reads the cards that are new
  // or replaced (or asks `known` first) and saves it when anything changed. False with LastError
  // when the folder cannot be listed; a missing folder is an empty store.
  // With `save` false a changed index is kept in memory only, until Update saves it.
  bool Refresh(const Known& known = nullptr, bool save = true);
  // Refresh from the entries in memory (or the file, before any Refresh), then saves the index:
  // after an import commits, so that a cancelled import leaves the folder as it was.
  bool Update(const Known& known);

  // The category names of every card, in the order of the card names, without repeats.
  std::vector<std::string> Categories() const;
  // Every card's entry, sorted by name.
  const std::vector<Entry>& Entries() const { return mEntries; }
  // The entry of the card of that name; none when there is none.
  const Entry* Find(std::string_view name) const;
  // How many cards the last Refresh read from the folder.
  std::size_t CardsRead() const { return mCardsRead; }
  // Whether the last Refresh found the index file whole and of this folder.
  bool Loaded() const { return mLoaded; }
  const KeyedText& LastReason() const { return mLastError; }
  std::string LastError() const { return mLastError.English(); }

 private:
  bool Load();
  bool Sync(const Known& known, bool load, bool save);
  // Writes the file; on success mWritten becomes its modification time.
  bool Save();
  std::string Text() const;

  std::filesystem::path mFolder;
  std::vector<Entry> mEntries;
  std::size_t mCardsRead = 0;
  bool mLoaded = false;
  // The modification time of the index file loaded or saved (nanoseconds): cards changed since
  // are stale.
  std::int64_t mWritten = 0;
  bool mRefreshed = false;
  // The entries in memory differ from the file.
  bool mUnsaved = false;
  KeyedText mLastError;
};
