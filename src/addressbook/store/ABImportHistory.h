#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABStoreTarget.h"

class ABStoreBackEnd;

// The imports into one address book that can be taken back, each by the journal it left: the
// cards it created (name, UID and the version written) and the cards it merged into (with their
// text from before). An import that changed nothing leaves no journal. Journals of a folder live
// in its hidden folder; those of a .vcf file, a server or the GNOME address book in the journal
// folder given (beside the preferences), so that no hidden folder appears beside a file.
class ABImportHistory final {
 public:
  // The suffix of a journal file; the folder's own batch journals end otherwise.
  static constexpr std::string_view kSuffix = ".undo";
  // The first line of every journal, with the version of its format.
  static constexpr std::string_view kHeading = "Quillbrook undo journal 1";

  // One import that can be undone.
  struct Entry {
    // Unique among the address book's imports, sortable by time: "20261213T014500Z-1234".
    std::string id;
    // When it ran, "2026-12-13T01:45:00Z" (UTC).
    std::string date;
    // The import file's name.
    std::string file;
    std::size_t created = 0;
    std::size_t merged = 0;
  };

  // A card an import created or merged into, as its journal keeps it.
  struct Card {
    // The back end's name of the card.
    std::string name;
    std::string uid;
    // The version the import left it at: only a card still at it is undone.
    std::string version;
    // For a merge: the whole card before it, which undo puts back.
    std::string previous;
  };

  // What undo did.
  struct UndoResult {
    bool done = false;
    // The journal undone.
    Entry entry;
    // Created cards deleted, merged cards put back as they were.
    std::size_t removed = 0;
    std::size_t restored = 0;
    // Cards changed since the import, left as they are: "NAME (UID)" each.
    std::vector<std::string> kept;
    // Cards already gone.
    std::size_t missing = 0;
    // Why undo failed (no import to undo, a server that failed); empty when done.
    KeyedText error;
  };

  // The history of the back end's address book; `journalFolder` for servers and EDS.
  ABImportHistory(ABStoreBackEnd& backEnd, std::filesystem::path journalFolder);

  // The folder holding the journals of a target.
  static std::filesystem::path FolderFor(const ABStoreTarget& target,
                                         const std::filesystem::path& journalFolder);

  // Every import that can be undone, oldest first.
  std::vector<Entry> List() const;
  // Takes back the import with that id, or the most recent one when the id is empty: created
  // cards still as written are deleted, merged cards still as merged get their old text back,
  // changed cards are kept and named. The journal goes once nothing of it is left to try again.
  UndoResult Undo(std::string_view id = {});

  // Writes the journal of an import that changed something; its id, or none with `error` set.
  std::optional<std::string> Write(std::string_view importFile, const std::vector<Card>& created,
                                   const std::vector<Card>& merged, KeyedText& error) const;

 private:
  ABStoreBackEnd& mBackEnd;
  std::filesystem::path mFolder;
};
