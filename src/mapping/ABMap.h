#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/KeyedText.h"
#include "mapping/ABDuplicateMode.h"
#include "mapping/ABMapLink.h"

class ABAddressBook;
class ABRecord;

// A mapping: links from catalogue fields to import columns, the record range and group to
// import with, the map file it belongs to, its format version and the address book it targets.
class ABMap final {
 public:
  // The records an import takes: `count` records from index `first` of the file.
  struct RecordRange {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // A new mapping for an address book.
  explicit ABMap(std::shared_ptr<ABAddressBook> addressBook);
  // A mapping to be read from a map file with Load.
  explicit ABMap(std::filesystem::path file);
  ABMap(const ABMap&) = delete;
  ABMap& operator=(const ABMap&) = delete;

  // The first link for a field identifier, compared without regard to case, or none.
  ABMapLink::Pointer Link(std::string_view name) const;
  void AppendLink(ABMapLink::Pointer link);
  std::size_t LinkCount() const { return mLinks.size(); }
  const ABMapLink::Pointer& Link(std::size_t index) const { return mLinks.at(index); }
  // Every link for a field identifier, in map order.
  std::vector<ABMapLink::Pointer> Links(std::string_view name) const;
  void DeleteAllLinks() { mLinks.clear(); }

  // Reads the mapping from File; false when the file is missing, malformed or not a map.
  bool Load();
  // Writes the mapping to File through a temporary file, so a failed save keeps the old file.
  bool Save();
  // Sets File, also when the writing then fails, and saves.
  bool SaveAs(std::filesystem::path file);
  // Why the last Load or Save failed, for callers that show more than the fixed message.
  const std::string& LastError() const { return mLastError; }
  // Why the last Load or Save failed as a strings key and its arguments, so it can be shown in
  // any language; an empty key when LastError has no key.
  using ErrorText = KeyedText;
  const ErrorText& LastErrorText() const { return mLastErrorText; }

  const std::optional<std::filesystem::path>& File() const { return mFile; }
  const std::string& Version() const { return mVersion; }

  // Where a map that knows its columns' names finds them in a file: the links that followed a
  // name to another column, and the names the file's header does not have.
  struct ColumnMove {
    std::string name;
    int from = -1;
    int to = -1;
  };
  struct ColumnChanges {
    std::vector<ColumnMove> moved;
    std::vector<std::string> missing;
    bool Changed() const { return !moved.empty() || !missing.empty(); }
  };

  // The record that holds the column names for this map's range: the one before RangeStart, or
  // the first when the range starts at the first record or past the last.
  std::size_t HeaderIndex(std::size_t recordCount) const;
  // Gives every link the header's name of the columns it reads, so that a saved map can follow
  // them to another file of the same export.
  void NameColumns(const ABRecord& header);
  // Moves every link whose named column is elsewhere in the header to that column; a name the
  // header lacks leaves its link where it is and is reported missing. Links without names stay.
  ColumnChanges FollowColumns(const ABRecord& header);

  // The range resolved against a file of `recordCount` records: a start below 0 is the first
  // record, an end of -1 or beyond the last record is the last one; an end before the start
  // takes nothing.
  RecordRange ResolvedRange(std::size_t recordCount) const;

  int RangeStart = 0;
  int RangeEnd = -1;
  std::string Group;
  std::shared_ptr<ABAddressBook> AddressBook;
  // What the user chose to do with duplicates when this map was last used; none when never asked.
  std::optional<ABDuplicateMode> Duplicates;
  // The import file this map was last used with; empty when none. The map file keeps it relative
  // to its own folder, so that a folder holding both can move; read back, it is that folder's.
  std::filesystem::path ImportFile;

 private:
  std::vector<ABMapLink::Pointer> mLinks;
  std::optional<std::filesystem::path> mFile;
  std::string mVersion = "2.0";
  std::string mLastError;
  ErrorText mLastErrorText;

  // Records why Load failed, in English and as a key; false.
  bool LoadFailed(std::string english, std::string key, std::vector<std::string> arguments = {});
};
