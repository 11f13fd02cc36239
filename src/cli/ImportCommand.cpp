/*
 * Carries out one parsed command line and answers one of the kExit codes. Run sends listing and
 * undoing to the store's history, prints the records as JSON lines for --records, and otherwise
 * imports. An import builds its map from a map file or from the file's header, loads the file
 * behind a progress bar, moves named columns to where the header has them, applies the run's range
 * and group, opens the store and hands the records to the address book. Folders made for a folder
 * or file store are remembered and removed again, as far as empty, when the run fails, is
 * cancelled, is a dry run or imports nothing.
 */
#include "cli/ImportCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/ABHeaderMapper.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABImportHistory.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreFactory.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoPreferences.h"
#include "cli/CancelSignals.h"
#include "cli/JsonRecordWriter.h"
#include "cli/LoadNotices.h"
#include "cli/MapWarnings.h"
#include "cli/ProgressBar.h"
#include "cli/ServerPassword.h"
#include "cli/TerminalText.h"
#include "import/ABImportFile.h"
#include "import/TextEncoding.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "%s\n", TerminalText(text).c_str());
}

std::string Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return App().Language()->Text(key, arguments);
}

// What an import did or would do, in the current language.
std::string Summary(const ABImportPlan& plan) {
  return plan.Summary([](std::string_view key, const std::vector<std::string>& arguments) {
    return App().Language()->Text(key, arguments);
  });
}

// A count with the text of `key` + "One" or + "Many"; French counts none as one.
std::string Counted(const std::string& key, std::size_t count) {
  // A count of 1 always takes the "One" text; a count of 0 takes "One" only in French. For
  // example, 0 with key "PlanCreated" reads "PlanCreatedOne" in French and "PlanCreatedMany"
  // elsewhere.
  const bool one = count == 1 || (count == 0 && App().Language()->Identifier() == "fr");
  return Text((key + (one ? "One" : "Many")).c_str(), {std::to_string(count)});
}

// A reason the core gave, in the current language.
std::string Reason(const KeyedText& reason) {
  return ReasonText(reason, *App().Language());
}

// The path as the user means it, to open and to show: absolute, without "." and ".." levels
// (read as the shell reads them) and without a final separator.
std::filesystem::path PlainPath(const std::filesystem::path& path) {
  std::error_code ignored;
  // lexically_normal works on the text alone: "/a/./b/../c" becomes "/a/c" without looking at the
  // disk.
  std::filesystem::path plain = std::filesystem::absolute(path, ignored).lexically_normal();
  // A normalized "/x/y/" keeps an empty filename, so it is cut to "/x/y"; the root itself has no
  // filename either and stays as it is.
  if (!plain.has_filename() && plain != plain.root_path()) {
    plain = plain.parent_path();
  }
  return plain;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

ImportCommand::ImportCommand(const CommandLine& commandLine) : mCommandLine(commandLine) {}

bool ImportCommand::ShowProgress() const {
  // Progress goes to standard error, so it is drawn only when that is a terminal; a redirected
  // standard error gets none.
  return !mCommandLine.Quiet() && isatty(STDERR_FILENO) == 1;
}

int ImportCommand::Run() {
  // Listing and undoing read only the store's history, so they are chosen before the import file
  // is set up.
  if (mCommandLine.ListImports()) {
    return ListImports();
  }
  if (mCommandLine.Undo()) {
    return UndoImport();
  }
  const CancelSignals cancelSignals;
  TextEncoding encoding = TextEncoding::System;
  ParseTextEncoding(mCommandLine.EncodingName(), encoding);
  ABImportFile importFile(mCommandLine.ImportFile(), encoding);
  importFile.DetectEncoding(mCommandLine.DetectEncoding());
  // Without --separator the comma is set; detection, when --separator auto asked for it, is
  // switched on separately below.
  importFile.Separator(mCommandLine.Separator().value_or(','));
  importFile.DetectSeparator(mCommandLine.DetectSeparator());
  // A separator given on the command line wins over the one a "sep=" line names.
  importFile.KeepSeparator(mCommandLine.Separator().has_value());
  importFile.Sheet(mCommandLine.Sheet());
  if (mCommandLine.Records()) {
    // A failed load's exit code is passed on unchanged; the records are printed only after a
    // successful load.
    const int loaded = Load(importFile);
    return loaded != kExitSuccess ? loaded : PrintRecords(importFile);
  }
  return Import(importFile);
}

std::filesystem::path ImportCommand::JournalFolder() {
  return PlainPath(LumoPreferences::ConfigurationFolder() / "Quillbrook");
}

std::shared_ptr<ABStore> ImportCommand::OpenStore(ABStoreTarget& target, bool create,
                                                  KeyedText& error) {
  // Without --store the default vCard folder is used; target is filled in either way, so callers
  // can name its place in messages.
  target = mCommandLine.Store().value_or(ABStoreTarget::DefaultFolder());
  if (target.kind == ABStoreTarget::Kind::Folder || target.kind == ABStoreTarget::Kind::File) {
    target.path = PlainPath(target.path);
    // A file's folder is made as a folder store is, and removed again when nothing went in.
    const std::filesystem::path folder =
        target.kind == ABStoreTarget::Kind::Folder ? target.path : target.path.parent_path();
    // Only an import passes create; listing and undoing open a store that should already exist and
    // make no folders.
    if (create && !CreateFolder(folder, error)) {
      return nullptr;
    }
  }
  ABStoreOptions options;
  options.gmtOffsetSeconds = SystemInfo::GmtOffsetSeconds();
  if (target.kind == ABStoreTarget::Kind::CardDav) {
    target.addressBook = mCommandLine.AddressBook().value_or(std::string());
    options.password = ServerPassword::Callback(mCommandLine.PasswordCommand());
    options.caFile = mCommandLine.CaFile().value_or(std::filesystem::path());
    // Beside the preferences: cards a failed import could not remove from a server.
    options.journalFolder = JournalFolder();
  }
  if (target.kind == ABStoreTarget::Kind::Gnome) {
    // Beside the preferences: the cards of each import, until it ends, for a killed one's undo.
    options.journalFolder = JournalFolder();
  }
  std::shared_ptr<ABStore> store = ABStoreFactory::Open(target, options, error);
  // A store that does not open takes back the folders CreateFolder just made for it.
  if (!store) {
    RemoveCreatedFolders();
  }
  return store;
}

std::shared_ptr<ABStore> ImportCommand::OpenHistoryStore(ABStoreTarget& target) {
  KeyedText error;
  // create is false: the history is only read, so a missing store folder is never made here.
  std::shared_ptr<ABStore> store = OpenStore(target, false, error);
  if (!store) {
    PrintError(Text("CliErrorOccurred"));
    PrintError(Reason(error));
  }
  return store;
}

int ImportCommand::ListImports() {
  ABStoreTarget target;
  const std::shared_ptr<ABStore> store = OpenHistoryStore(target);
  if (!store) {
    return kExitFailure;
  }
  // Each entry prints as one tab-separated line: id, date, file, then the created and merged
  // counts.
  const ABImportHistory history(store->BackEnd(), JournalFolder());
  const std::vector<ABImportHistory::Entry> entries = history.List();
  // An empty history is only a message on standard error; the exit code still depends just on the
  // flush.
  if (entries.empty()) {
    PrintError(Text("CliNothingToUndo", {target.Place()}));
  }
  for (const ABImportHistory::Entry& entry : entries) {
    std::printf("%s\n", TerminalText(entry.id + "\t" + entry.date + "\t" + entry.file + "\t" +
                                     Counted("PlanCreated", entry.created) + ", " +
                                     Counted("PlanMerged", entry.merged))
                            .c_str());
  }
  // A write error on standard output, seen when it is flushed, turns the run into a failure.
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

int ImportCommand::UndoImport() {
  ABStoreTarget target;
  const std::shared_ptr<ABStore> store = OpenHistoryStore(target);
  if (!store) {
    return kExitFailure;
  }
  ABImportHistory history(store->BackEnd(), JournalFolder());
  // Without an id the empty text goes to Undo; the entry it actually took back returns in
  // undone.entry for the message.
  const ABImportHistory::UndoResult undone = history.Undo(mCommandLine.UndoId().value_or(""));
  if (!undone.done) {
    PrintError(Reason(undone.error) + ".");
    return kExitFailure;
  }
  std::string counts = Counted("CliUndoDeleted", undone.removed) + ", " +
                       Counted("CliUndoRestored", undone.restored);
  // Cards already gone are counted only when there are some, so the usual line has just the
  // deleted and restored counts.
  if (undone.missing > 0) {
    counts += ", " + Counted("CliUndoGone", undone.missing);
  }
  std::printf(
      "%s\n",
      TerminalText(Text("CliUndone", {undone.entry.file, undone.entry.id, target.Place(), counts}))
          .c_str());
  if (!undone.kept.empty()) {
    std::string names;
    // Kept names are joined with commas: kept {"x", "y"} gives "x, y" with the Many text and the
    // count 2.
    for (const std::string& name : undone.kept) {
      names += (names.empty() ? "" : ", ") + name;
    }
    PrintError(Text(undone.kept.size() == 1 ? "CliUndoKeptOne" : "CliUndoKeptMany",
                    {std::to_string(undone.kept.size()), names}));
  }
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

int ImportCommand::Load(ABImportFile& importFile) {
  ProgressBar progress(
      ShowProgress() ? stderr : nullptr, Text("LoadLoadingOperationMessage", {importFile.Name()}),
      Text("LoadCountingRecordsStatus"), [](std::int64_t done, std::int64_t total) {
        return Text("LoadLoadedRecordStatus", {std::to_string(done), std::to_string(total)});
      });
  bool loaded = false;
  {
    // The inner scope ends the Loading guard as soon as Load returns, before the bar is finished
    // and the result checked.
    const CancelSignals::Loading cancelOnSignal(importFile);
    loaded = importFile.Load(&progress);
  }
  progress.Finish();
  // Cancellation is checked first, so a cancelled load exits with kExitCancelled whatever Load
  // answered.
  if (progress.Stopped() || importFile.LastError().code == ABLoadError::Code::Cancelled) {
    PrintError(Text("CliCancelledNothingSaved"));
    return kExitCancelled;
  }
  // A file that does not load is a usage error: its name, then the loader's reason in the current
  // language.
  if (!loaded) {
    PrintError(Text("CliFileNotLoaded", {importFile.Name()}));
    PrintError(LoadErrorText(importFile.LastError(), *App().Language()));
    return kExitUsage;
  }
  // Notices about the loaded file are printed but never stop the run.
  for (const std::string& notice : LoadNotices::Find(importFile)) {
    PrintError(notice);
  }
  if (importFile.RecordCount() == 0) {
    PrintError(Text("CliFileNoRecords", {importFile.Name()}));
    return kExitUsage;
  }
  return kExitSuccess;
}

int ImportCommand::PrintRecords(const ABImportFile& importFile) {
  // The writer writes to the descriptor itself, so whatever stdio still holds goes out first.
  std::fflush(stdout);
  JsonRecordWriter writer(STDOUT_FILENO);
  for (const ABRecord& record : importFile.Records()) {
    writer.Write(record);
  }
  // Flush answers false once any write to the descriptor has failed, so one check after the loop
  // covers every record.
  if (!writer.Flush()) {
    PrintError(Text("CliErrorOccurred"));
    PrintError(Text("CliRecordsNotWritten"));
    return kExitFailure;
  }
  return kExitSuccess;
}

bool ImportCommand::CreateFolder(const std::filesystem::path& folder, KeyedText& error) {
  std::vector<std::filesystem::path> missing;
  std::error_code code;
  // Walks up from the folder until a level exists, stopping at the root. For /a/b/c with only /a
  // present, missing holds /a/b/c then /a/b, and the loop below makes /a/b first.
  for (std::filesystem::path level = folder; !level.empty() && level != level.root_path();
       level = level.parent_path()) {
    if (std::filesystem::exists(level, code)) {
      break;
    }
    missing.push_back(level);
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    // create_directory answers false without an error when the level exists already; only a set
    // error code fails. Every level past that check goes into mCreatedFolders.
    if (!std::filesystem::create_directory(*level, code) && code) {
      error = {"CliFolderNotCreated", {folder.string(), code.message()}, {}};
      RemoveCreatedFolders();
      return false;
    }
    mCreatedFolders.push_back(*level);
  }
  // Catches a last level that exists as something other than a folder, such as a file at that
  // path.
  if (!std::filesystem::is_directory(folder, code)) {
    error = {"CliStoreNotFolder", {folder.string()}, {}};
    return false;
  }
  return true;
}

void ImportCommand::RemoveCreatedFolders() {
  std::error_code ignored;
  // Newest first, so each child goes before its parent. The walk stops at the first level remove()
  // leaves, and the list is cleared either way, so no level is tried twice.
  for (auto level = mCreatedFolders.rbegin(); level != mCreatedFolders.rend(); ++level) {
    // remove() deletes a folder only when it is empty.
    if (!std::filesystem::remove(*level, ignored)) {
      break;
    }
  }
  mCreatedFolders.clear();
}

int ImportCommand::ProposeMap(ABImportFile& importFile, ABMap& map) {
  if (const int loaded = Load(importFile); loaded != kExitSuccess) {
    return loaded;
  }
  const std::vector<ABRecord>& records = importFile.Records();
  // FindHeader picks the record holding the column names; the record after it, when there is one,
  // is given to Propose as well.
  const std::size_t headerIndex = ABHeaderMapper::FindHeader(records, *map.AddressBook);
  const ABRecord& header = records[headerIndex];
  const ABHeaderProposal proposal = ABHeaderMapper::Propose(
      header, *map.AddressBook,
      headerIndex + 1 < records.size() ? &records[headerIndex + 1] : nullptr);
  // Counted from 1 for the user: a header at index 2 is reported as record 3.
  if (headerIndex > 0) {
    PrintError(Text("CliHeaderInRecord", {std::to_string(headerIndex + 1)}));
  }
  std::fputs(TerminalText(ABHeaderMapper::Report(proposal, header)).c_str(), stderr);
  // No column matched a known field, so there is nothing to import: a usage error.
  if (proposal.links.empty()) {
    PrintError(Text("CliNoKnownColumn", {importFile.Name()}));
    return kExitUsage;
  }
  ABHeaderMapper::Apply(proposal, map, headerIndex);
  // A saved map knows its columns by name, so it can follow them to another file of the export.
  map.NameColumns(header);
  // The saved map holds what this run was told: its range and group too.
  if (const auto& range = mCommandLine.RangeOverride()) {
    map.RangeStart = range->Start;
    map.RangeEnd = range->End;
  }
  if (const auto& group = mCommandLine.GroupOverride()) {
    map.Group = *group;
  }
  if (const auto& file = mCommandLine.WriteMapFile()) {
    // The keyed reason is shown when the map has one; otherwise its plain LastError text.
    if (!map.SaveAs(*file)) {
      PrintError(Text("CliMapNotSaved"));
      PrintError(map.LastErrorText().empty() ? map.LastError() : Reason(map.LastErrorText()));
      return kExitFailure;
    }
    PrintError(Text("CliMapSaved", {file->string()}));
  }
  return kExitSuccess;
}

int ImportCommand::FollowColumns(const ABImportFile& importFile, ABMap& map) {
  // HeaderIndex is given the record count, so the header's position depends on the loaded file.
  const ABRecord& header = importFile.Records()[map.HeaderIndex(importFile.RecordCount())];
  const ABMap::ColumnChanges changes = map.FollowColumns(header);
  if (!changes.missing.empty()) {
    std::string names;
    for (const std::string& name : changes.missing) {
      // Every missing name is quoted and comma-joined, for example "Email", "Phone", and the run
      // stops.
      names += (names.empty() ? "" : ", ") + Quoted(name);
    }
    PrintError(Text("CliColumnsMissing", {importFile.Name(), names}));
    PrintError(Text("CliMapAnew"));
    return kExitUsage;
  }
  for (const ABMap::ColumnMove& move : changes.moved) {
    // Moves are shown counted from 1, the new place first: a move from index 3 to index 5 passes
    // "6" and then "4".
    PrintError(Text("CliColumnMoved",
                    {move.name, std::to_string(move.to + 1), std::to_string(move.from + 1)}));
  }
  return kExitSuccess;
}

int ImportCommand::Import(ABImportFile& importFile) {
  // --write-map alone also proposes from the header, saves the map and ends without importing;
  // --map-from-header goes on to import with the proposed map.
  const bool byHeader = mCommandLine.MapFromHeader() || mCommandLine.WriteMapFile();
  ABMap map(byHeader ? std::filesystem::path() : *mCommandLine.MapFile());
  if (byHeader) {
    // The book the application registered, as a map file names it.
    map.AddressBook = ABAddressBook::ByName("Apple Address Book");
    if (const int proposed = ProposeMap(importFile, map); proposed != kExitSuccess) {
      return proposed;
    }
    if (!mCommandLine.MapFromHeader()) {
      return kExitSuccess;
    }
  } else if (!map.Load() || !map.AddressBook) {
    // The map first: a wrong map is reported before a long load.
    PrintError(Text("CliMapLoadFailed"));
    // The keyed reason comes first, then the plain text; when both are empty, as when the map
    // loaded but its AddressBook stayed null, the unknown address book text is shown.
    const ABMap::ErrorText& reason = map.LastErrorText();
    const std::string text =
        reason.key.empty() ? map.LastError() : Text(reason.key.c_str(), reason.arguments);
    PrintError(text.empty() ? Text("MapErrorUnknownAddressBook") : text);
    return kExitUsage;
  }
  if (const auto& order = mCommandLine.DateOrder()) {
    // Only an ABAppleAddressBook takes --date-order; with any other book the option has no effect.
    if (auto* book = dynamic_cast<ABAppleAddressBook*>(map.AddressBook.get())) {
      book->DateOrderOverride(*order);
    }
  }
  // The header route loaded the file in ProposeMap already; with a map file it is loaded only now,
  // after the map proved usable.
  if (!byHeader) {
    if (const int loaded = Load(importFile); loaded != kExitSuccess) {
      return loaded;
    }
    // The header is the record before the map's own range, whatever range this run imports.
    if (const int followed = FollowColumns(importFile, map); followed != kExitSuccess) {
      return followed;
    }
  }
  // Applied only after FollowColumns used the map's own range; on the header route this repeats
  // what ProposeMap set.
  if (const auto& range = mCommandLine.RangeOverride()) {
    map.RangeStart = range->Start;
    map.RangeEnd = range->End;
  }
  if (const auto& group = mCommandLine.GroupOverride()) {
    map.Group = *group;
  }
  // The import goes on: a link the address book cannot use is ignored, as in the window.
  for (const std::string& warning : MapWarnings::Find(map, importFile.FieldCount())) {
    PrintError(warning);
  }

  ABStoreTarget target;
  KeyedText error;
  // create is true: the import may make the store's folders, which the failure, cancel, dry-run
  // and nothing-imported paths below take back.
  const std::shared_ptr<ABStore> store = OpenStore(target, true, error);
  if (!store) {
    PrintError(Text("CliErrorOccurred"));
    PrintError(Reason(error));
    return kExitFailure;
  }
  // The store and the duplicate options reach only an ABAppleAddressBook; duplicates are checked
  // whenever --report is given, and Add is the mode without --duplicates.
  if (auto* book = dynamic_cast<ABAppleAddressBook*>(map.AddressBook.get())) {
    book->SetStore(store);
    ABAppleAddressBook::DuplicateOptions duplicates;
    duplicates.mode = mCommandLine.Duplicates().value_or(ABDuplicateMode::Add);
    duplicates.check = mCommandLine.ReportFile().has_value();
    duplicates.dryRun = mCommandLine.DryRun();
    duplicates.phoneRegion = mCommandLine.PhoneRegion();
    duplicates.importFile = importFile.Name();
    duplicates.journalFolder = JournalFolder();
    book->SetDuplicateOptions(std::move(duplicates));
  }

  // The step status lags one record behind: at step 5 of 20 it reads 4 of 20.
  ProgressBar progress(
      ShowProgress() ? stderr : nullptr,
      Text("ImportImportingOperationMessage", {importFile.Name()}),
      Text("ImportPreparingImportStatus"),
      [](std::int64_t done, std::int64_t total) {
        // As in the application: a step shows the records imported before the current one.
        return Text("ImportImportingRecordStatus",
                    {std::to_string(done - 1), std::to_string(total)});
      },
      Text("ImportSavingAddressBookStatus"));
  progress.SetCancellingStatus(Text("ImportCancellingStatus"));
  ABImportResult result;
  // On an exception the bar is finished and the made folders removed before it is rethrown
  // unchanged.
  try {
    result = map.AddressBook->ImportWithResult(importFile.Records(), map, &progress,
                                               [&progress] { return progress.CancelRequested(); });
  } catch (...) {
    progress.Finish();
    RemoveCreatedFolders();
    throw;
  }
  progress.Finish();
  // What the store settled of earlier, killed imports, whatever became of this one.
  for (const ABStoreNote& note : store->TakeNotes()) {
    PrintError(StoreNoteText(note, *App().Language()));
  }
  // The report tells what became of each record, also when the import stopped at one.
  if (const auto& report = mCommandLine.ReportFile();
      report && result.outcome != ABImportResult::Outcome::Cancelled && !progress.Stopped()) {
    // A report that cannot be written is only a message; the exit code still comes from the
    // import.
    if (KeyedText reportError; !result.plan.WriteCsv(*report, reportError)) {
      PrintError(Text("CliReportNotWritten", {Reason(reportError)}));
    }
  }
  // A journal that could not be written is reported but does not change the outcome.
  if (!result.journalError.empty()) {
    PrintError(Text("CliJournalNotWritten", {Reason(result.journalError)}));
  }
  // Tested before failure: a run the user stopped exits with kExitCancelled even when the result
  // says Failed.
  if (result.outcome == ABImportResult::Outcome::Cancelled || progress.Stopped()) {
    RemoveCreatedFolders();
    PrintError(Text("CliCancelledNothingSaved"));
    return kExitCancelled;
  }
  if (result.outcome == ABImportResult::Outcome::Failed) {
    // A folder that now holds the cards saved before a failing record stays.
    RemoveCreatedFolders();
    PrintError(Text("CliErrorOccurred"));
    PrintError(ImportResultText(result, *App().Language()));
    return kExitFailure;
  }
  for (const std::string& note : DateOrderGuessTexts(result, *App().Language())) {
    PrintError(note);
  }
  // A dry run writes nothing, so any folder it made is removed; the summary says what the import
  // would do.
  if (result.dryRun) {
    RemoveCreatedFolders();
    std::printf("%s\n",
                TerminalText(Text("CliDryRun", {target.Place(), Summary(result.plan)})).c_str());
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
  }
  // Skips and merges count as handling: 0 created with 3 skipped still reaches the success line
  // instead of "no contact imported".
  const bool duplicatesHandled =
      result.plan.Count(ABPlanAction::Skip) + result.plan.Count(ABPlanAction::Merge) > 0;
  if (result.NothingImported() && !duplicatesHandled) {
    RemoveCreatedFolders();
    PrintError(Text("CliNoContactImported"));
    // An inRange of 0 means the range selected no record, so the file's record count is shown;
    // otherwise every record in range was empty.
    if (result.inRange == 0) {
      const std::size_t records = importFile.RecordCount();
      PrintError(Text(records == 1 ? "CliRangeNoRecordsOne" : "CliRangeNoRecordsMany",
                      {std::to_string(records)}));
    } else {
      PrintError(Text("CliRangeAllEmpty"));
    }
    return kExitFailure;
  }
  const std::size_t count = result.imported;
  // With duplicates looked for, the counts of every action say what the import did.
  std::string line = !result.plan.rows.empty() ? Text("CliImportedInto", {target.Place()})
                     : count == 1
                         ? Text("CliImportedOne", {target.Place()})
                         : Text("CliImportedMany", {std::to_string(count), target.Place()});
  if (!map.Group.empty()) {
    line = Text("CliImportedGroup", {line, map.Group});
  }
  if (!result.plan.rows.empty()) {
    // Every action counted: created, skipped, merged, empty, possible duplicates, failed.
    line = Text("CliImportedSummary", {line, Summary(result.plan)});
  } else if (result.skipped > 0) {
    line = result.skipped == 1 ? Text("CliSkippedOne", {line})
                               : Text("CliSkippedMany", {line, std::to_string(result.skipped)});
  }
  std::printf("%s.\n", TerminalText(line).c_str());
  // A merge whose contact changed meanwhile was not written: named at its record, nothing lost.
  const std::size_t failed = result.plan.Count(ABPlanAction::Fail);
  // Each failed merge is named with its record number and reason; any such row makes the exit code
  // a failure even though the summary was printed.
  for (const ABPlanRow& row : result.plan.rows) {
    if (row.action == ABPlanAction::Fail) {
      PrintError(Text("CliRecordNotMerged", {std::to_string(row.record), row.name,
                                             PlanReasonText(row, *App().Language())}));
    }
  }
  // Success needs both a clean flush of standard output and no failed merge.
  return std::fflush(stdout) == 0 && failed == 0 ? kExitSuccess : kExitFailure;
}
