#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small index of the cards of a store's folder, kept in its hidden folder so that finding the
// existing groups does not read every card. Each card's entry holds the inode the folder listing
// gave it, its category names, and room for its e-mail addresses and phone numbers. One listing
// of the folder (names and inodes, no per-card stat) tells which entries are stale: a card added,
// removed, or replaced through a rename (a new inode) is read again, and only those. The file is
// written atomically and carries its own checksum; one that is damaged or foreign is rebuilt.
class ABStoreIndex final {
 public:
  // Relative to the store's folder.
  static constexpr std::string_view kFileName = ".quillbrook/index";
  // The first line of the file, with the version of its format.
  static constexpr std::string_view kHeading = "Quillbrook store index 1";

  struct Entry {
    std::string Name;
    std::uint64_t Inode = 0;
    std::vector<std::string> Categories;
    std::vector<std::string> Emails;
    std::vector<std::string> Phones;
  };
  // The categories of a card our own import just wrote, by card name; none for any other card.
  using Known = std::function<const std::vector<std::string>*(std::string_view name)>;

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
  const std::string& LastError() const { return mLastError; }

 private:
  bool Load();
  bool Sync(const Known& known, bool load, bool save);
  bool Save() const;
  std::string Text() const;

  std::filesystem::path mFolder;
  std::vector<Entry> mEntries;
  std::size_t mCardsRead = 0;
  bool mLoaded = false;
  bool mRefreshed = false;
  // The entries in memory differ from the file.
  bool mUnsaved = false;
  std::string mLastError;
};
