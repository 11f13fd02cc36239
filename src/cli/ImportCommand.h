#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

class ABImportFile;
class ABStore;
struct ABStoreTarget;
class ABMap;

// One run of quillbrook-import after its arguments were read: loads the import file and either
// prints its records or imports them through the map into the store, and answers the exit code.
class ImportCommand final {
 public:
  static constexpr int kExitSuccess = 0;
  static constexpr int kExitFailure = 1;
  static constexpr int kExitUsage = 2;
  static constexpr int kExitCancelled = 130;

  explicit ImportCommand(const CommandLine& commandLine);
  ImportCommand(const ImportCommand&) = delete;
  ImportCommand& operator=(const ImportCommand&) = delete;

  int Run();

 private:
  // Loads the file behind a progress bar; an exit code when the run ends here.
  int Load(ABImportFile& importFile);
  int PrintRecords(const ABImportFile& importFile);
  int Import(ABImportFile& importFile);
  // Loads the file and puts the mapping proposed from its column names into the map, saving it
  // when --write-map asks; an exit code other than success when the run ends here.
  int ProposeMap(ABImportFile& importFile, ABMap& map);
  // Moves the links of a map that names its columns to where the file's header has them; exit
  // code kExitUsage, with the missing names on standard error, when a named column is missing.
  int FollowColumns(const ABImportFile& importFile, ABMap& map);
  // Opens the store --store names (or the default folder), into `target`; with `create`, a
  // folder's missing levels are made. None with `error` set.
  std::shared_ptr<ABStore> OpenStore(ABStoreTarget& target, bool create, KeyedText& error);
  // OpenStore for the import journals, saying why when it cannot open.
  std::shared_ptr<ABStore> OpenHistoryStore(ABStoreTarget& target);
  // Beside the preferences: journals of servers' imports, and cards a failed import left there.
  static std::filesystem::path JournalFolder();
  int ListImports();
  int UndoImport();
  // Creates the store folder's missing levels, remembering them for RemoveCreatedFolders.
  bool CreateFolder(const std::filesystem::path& folder, KeyedText& error);
  // Removes the levels CreateFolder made, as far as they are still empty.
  void RemoveCreatedFolders();
  // Whether progress is drawn: on a terminal, unless --quiet.
  bool ShowProgress() const;

  const CommandLine& mCommandLine;
  std::vector<std::filesystem::path> mCreatedFolders;
};
