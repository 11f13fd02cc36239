#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/KeyedText.h"
#include "mapping/ABImportPlan.h"

// What an import did, for callers that show more than a Boolean: the window and the command line
// turn the reason code and its arguments into their own texts.
struct ABImportResult {
  enum class Outcome { Imported, Cancelled, Failed };
  enum class Reason {
    None,
    // A record could not be turned into a person; arguments: the record's 1-based number in the
    // file, and what failed.
    RecordFailed,
    // The group could not be found or made; arguments: the group's name.
    GroupFailed,
    // The store could not be saved; arguments: the store's folder, and the store's reason.
    SaveFailed,
    // The contacts held could not be read to look for duplicates; arguments: the store's place,
    // and the store's reason.
    ReadFailed,
    // Something unexpected stopped the import; arguments: its description.
    Unexpected,
  };

  // A date column whose numeric dates could be read day first or month first, and that no value
  // settled: its dates were read in the language's order, which is only a guess.
  struct GuessedDateOrder {
    // 1-based column number in the import file.
    std::size_t column = 0;
    // "dmy" (day first) or "mdy" (month first): the order the column was read in.
    std::string order;
    friend bool operator==(const GuessedDateOrder&, const GuessedDateOrder&) = default;
  };

  // What failed, as a strings key and its arguments, each a field ID shown by the field's name,
  // so the reason reads in the language it is shown in; the English stays in `arguments`.
  using KeyedText = ::KeyedText;

  Outcome outcome = Outcome::Imported;
  Reason reason = Reason::None;
  std::vector<std::string> arguments;
  // For RecordFailed: argument 2 as a key, or an empty key.
  KeyedText reasonText;
  // For SaveFailed and ReadFailed: the store's reason, which argument 2 holds in English.
  KeyedText storeReason;
  // People saved to the store (on a failure, those before the failing record when the save of
  // them succeeded, with the failing record's person when only its group membership was refused;
  // after a cancel, none).
  std::size_t imported = 0;
  // Records in the range that were skipped because every mapped value was empty.
  std::size_t skipped = 0;
  // Records in the resolved range: none means the range held no record, so nothing was imported
  // for that reason rather than because every record was empty.
  std::size_t inRange = 0;
  // The 0-based index in the file of the record that failed, when reason is RecordFailed.
  std::size_t failedRecord = 0;

  // The date columns read in a guessed order, by column number.
  std::vector<GuessedDateOrder> dateOrderGuesses;

  // What became of each record of the range, when the import checked for duplicates (or ran dry):
  // empty otherwise.
  ABImportPlan plan;
  // True when the import ran dry: the plan says what it would do, nothing was written.
  bool dryRun = false;
  // Contacts that a merge changed (also counted in the plan).
  std::size_t merged = 0;
  // The id of the journal the import left for undoing it; empty when it changed nothing or kept
  // no journal.
  std::string journalId;
  // Why the import that changed something could not leave its journal; empty when it did.
  KeyedText journalError;

  bool Succeeded() const { return outcome == Outcome::Imported; }
  // An import that ran to its end and made no contact: not a success to report as one.
  bool NothingImported() const { return Succeeded() && imported == 0; }
};
