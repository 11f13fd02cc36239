/*
 * Keeps one journal file per import so that the import can be undone. Write names a new file by
 * UTC time and process id, and records the target key, the date, the import file and one
 * tab-separated line per created or merged card. List reads only the entry part of the journals
 * whose target key matches this back end's target. Undo picks one entry, reads its cards, compares
 * each with the back end's current version, and removes or restores it. It deletes the journal
 * only when no write failed.
 */
#include "addressbook/store/ABImportHistory.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>

#include "addressbook/store/ABStoreBackEnd.h"
#include "base/AtomicFile.h"
#include "base/FileIO.h"
#include "base/TabFields.h"

namespace {

// Journals of a few hundred thousand cards stay well below this.
constexpr off_t kLargestJournalBytes = off_t{1} << 31;

// Splits at every tab and unescapes each field. There is always at least one field, so fields[0]
// below exists even for an empty line. For example, "merged\tAnn\tu1\tv2\told" gives five fields.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(tabfields::Unescaped(line.substr(at, tab - at)));
    if (tab == std::string_view::npos) {
      return fields;
    }
    at = tab + 1;
  }
}

// Which address book a journal belongs to: several share the folder beside the preferences.
std::string TargetKey(const ABStoreTarget& target) {
  // The target's text and address book, each escaped and joined by a tab. This tells apart the
  // journals of different targets that share one folder.
  return tabfields::Escaped(target.Text()) + "\t" + tabfields::Escaped(target.addressBook);
}

struct Journal {
  ABImportHistory::Entry entry;
  std::string target;
  std::vector<ABImportHistory::Card> created;
  std::vector<ABImportHistory::Card> merged;
};

// Reads a journal; none when it is not one (or only its entry when `cards` is false).
std::optional<Journal> ReadJournal(const std::filesystem::path& path, bool cards) {
  // A file over the size limit, or one whose first line is not the heading, is not a journal.
  const std::optional<std::string> text = FileIO::ReadRegular(path, kLargestJournalBytes);
  if (!text || !text->starts_with(std::string(ABImportHistory::kHeading) + "\n")) {
    return std::nullopt;
  }
  Journal journal;
  // The id is the file name without its suffix, as Write named it.
  journal.entry.id = path.stem().string();
  std::size_t at = 0;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) {
      end = text->size();
    }
    const std::string_view line = std::string_view(*text).substr(at, end - at);
    at = end + 1;
    // The target line is kept whole, in its escaped form, so that List can compare it directly
    // with TargetKey. It skips Fields, which would split it at its own tab.
    if (line.starts_with("target\t")) {
      journal.target = std::string(line.substr(7));
      continue;
    }
    const std::vector<std::string> fields = Fields(line);
    // Lines of an unknown kind or with the wrong field count are skipped. The counts grow even
    // when cards are not kept, so List gets them without storing any cards.
    if (fields[0] == "date" && fields.size() == 2) {
      journal.entry.date = fields[1];
    } else if (fields[0] == "file" && fields.size() == 2) {
      journal.entry.file = fields[1];
    } else if (fields[0] == "created" && fields.size() == 4) {
      ++journal.entry.created;
      if (cards) {
        journal.created.push_back({fields[1], fields[2], fields[3], {}});
      }
    } else if (fields[0] == "merged" && fields.size() == 5) {
      ++journal.entry.merged;
      if (cards) {
        journal.merged.push_back({fields[1], fields[2], fields[3], fields[4]});
      }
    }
  }
  return journal;
}

}  // namespace

ABImportHistory::ABImportHistory(ABStoreBackEnd& backEnd, std::filesystem::path journalFolder)
    : mBackEnd(backEnd), mFolder(FolderFor(backEnd.Target(), journalFolder)) {}

// A folder target keeps its journals inside itself. File, CardDAV and GNOME targets use the folder
// given.
std::filesystem::path ABImportHistory::FolderFor(const ABStoreTarget& target,
                                                 const std::filesystem::path& journalFolder) {
  switch (target.kind) {
    case ABStoreTarget::Kind::Folder:
      return target.path / ".quillbrook" / "imports";
    case ABStoreTarget::Kind::File:
    case ABStoreTarget::Kind::CardDav:
    case ABStoreTarget::Kind::Gnome:
      break;
  }
  return journalFolder / "imports";
}

// A missing or unreadable folder ends the loop and returns what was read so far, possibly nothing.
// Hidden files and files with other suffixes are skipped.
std::vector<ABImportHistory::Entry> ABImportHistory::List() const {
  std::vector<Entry> entries;
  const std::string key = TargetKey(mBackEnd.Target());
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(mFolder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (path.extension() != kSuffix || path.filename().string().front() == '.') {
      continue;
    }
    if (std::optional<Journal> journal = ReadJournal(path, false);
        journal && journal->target == key) {
      entries.push_back(std::move(journal->entry));
    }
  }
  // Ids begin with the UTC stamp, so sorting them as text puts the oldest first.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.id < b.id; });
  return entries;
}

std::optional<std::string> ABImportHistory::Write(std::string_view importFile,
                                                  const std::vector<Card>& created,
                                                  const std::vector<Card>& merged,
                                                  KeyedText& error) const {
  // An import that changed nothing leaves no journal. The cleared error tells the caller this is
  // not a failure.
  if (created.empty() && merged.empty()) {
    error.clear();
    return std::nullopt;
  }
  std::error_code code;
  std::filesystem::create_directories(mFolder, code);
  if (code) {
    error = {"StoreFolderNotCreated", {mFolder.string(), code.message()}, {}};
    return std::nullopt;
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Only the microseconds within the current second go into the id's fraction.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch() %
                                                                            std::chrono::seconds(1))
                          .count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lldZ", static_cast<long long>(micros));
  // The id has the form "YYYYMMDDTHHMMSS.uuuuuuZ-PID". While a file with that name exists, "-1",
  // "-2" and so on are appended to the base instead. An error from exists also ends the search.
  std::string id = std::string(stamp) + fraction + "-" + std::to_string(getpid());
  for (int attempt = 1; std::filesystem::exists(mFolder / (id + std::string(kSuffix)), code);
       ++attempt) {
    id = std::string(stamp) + fraction + "-" + std::to_string(getpid()) + "-" +
         std::to_string(attempt);
  }
  // Each value passes through tabfields::Escaped, and Fields undoes this when reading. Created
  // lines hold name, UID and version; merged lines add the previous text.
  std::string text = std::string(kHeading) + "\ntarget\t" + TargetKey(mBackEnd.Target()) +
                     "\ndate\t" + date + "\nfile\t" + tabfields::Escaped(importFile) + "\n";
  for (const Card& card : created) {
    text += "created\t" + tabfields::Escaped(card.name) + "\t" + tabfields::Escaped(card.uid) +
            "\t" + tabfields::Escaped(card.version) + "\n";
  }
  for (const Card& card : merged) {
    text += "merged\t" + tabfields::Escaped(card.name) + "\t" + tabfields::Escaped(card.uid) +
            "\t" + tabfields::Escaped(card.version) + "\t" + tabfields::Escaped(card.previous) +
            "\n";
  }
  // AtomicFile::Write fills error itself when it fails.
  if (!AtomicFile::Write(mFolder / (id + std::string(kSuffix)), text, &error)) {
    return std::nullopt;
  }
  return id;
}

ABImportHistory::UndoResult ABImportHistory::Undo(std::string_view id) {
  UndoResult result;
  const std::vector<Entry> entries = List();
  // An empty id takes the last entry of the sorted list, which is the newest import.
  const auto found = id.empty() ? (entries.empty() ? entries.end() : entries.end() - 1)
                                : std::find_if(entries.begin(), entries.end(),
                                               [id](const Entry& entry) { return entry.id == id; });
  if (found == entries.end()) {
    result.error =
        id.empty()
            ? KeyedText{"UndoNoImport", {mBackEnd.Target().Place()}, {}}
            : KeyedText{"UndoNoImportNamed", {std::string(id), mBackEnd.Target().Place()}, {}};
    return result;
  }
  const std::filesystem::path path = mFolder / (found->id + std::string(kSuffix));
  const std::optional<Journal> journal = ReadJournal(path, true);
  if (!journal) {
    result.error = {"UndoJournalNotRead", {path.string()}, {}};
    return result;
  }
  result.entry = journal->entry;
  std::vector<ABStoredCard> held;
  if (!mBackEnd.List(held)) {
    result.error = mBackEnd.LastReason();
    return result;
  }
  // Maps the back end's cards by name to their current versions. If a name is listed twice,
  // emplace keeps its first version.
  std::map<std::string, std::string, std::less<>> versions;
  for (ABStoredCard& card : held) {
    versions.emplace(std::move(card.name), std::move(card.version));
  }
  bool failed = false;
  // For example, name "ann.vcf" with UID "ann" gives "ann", while name "x7" gives "x7 (ann)".
  const auto keep = [&result](const Card& card) {
    result.kept.push_back(card.name == card.uid || card.name == card.uid + ".vcf"
                              ? card.uid
                              : card.name + " (" + card.uid + ")");
  };
  const auto undo = [&](const Card& card, bool restore) {
    // A card no longer listed counts as missing. A card at a different version was changed after
    // the import and is left untouched.
    const auto now = versions.find(card.name);
    if (now == versions.end()) {
      ++result.missing;
      return;
    }
    if (now->second != card.version) {
      keep(card);
      return;
    }
    std::string version = card.version;
    if (restore ? mBackEnd.Replace(card.name, card.previous, version)
                : mBackEnd.Remove(card.name, version)) {
      ++(restore ? result.restored : result.removed);
      return;
    }
    // Changed between the listing and the write, or the write failed: either way it stays.
    keep(card);
    failed = true;
  };
  // Merged cards are put back before created cards are removed.
  for (const Card& card : journal->merged) {
    undo(card, true);
  }
  for (const Card& card : journal->created) {
    undo(card, false);
  }
  // A journal whose every card was settled is done; one with a failed write can be tried again.
  std::error_code ignored;
  // Kept or missing cards do not hold the journal back; only a failed write does. A failure to
  // remove the file is ignored.
  if (!failed) {
    std::filesystem::remove(path, ignored);
  }
  // done is true even when some cards were kept or missing; the counts tell what happened.
  result.done = true;
  return result;
}
