#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ABStore;

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  // Writes the bytes to a file of that name inside the folder and returns its path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path mPath;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A fixture file below tests/.
std::filesystem::path Fixture(std::string_view relative);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The script that prints the cards of a vCard folder as python3-vobject reads them: every
// property (FOLDER), or one JSON object per card (--summary FOLDER).
std::filesystem::path CardReader();

// Writes khard.conf into the folder, naming the vCard folder as khard's one address book, and
// returns its path.
std::string KhardConfig(const TempDir& dir, const std::filesystem::path& store);

// Expects each part somewhere in the text, naming those that are missing.
void ExpectContains(const std::string& text, const std::vector<std::string>& parts);

// A store on the vCard folder with the GMT offset the machine (or a test's override) has now.
std::shared_ptr<ABStore> FolderStore(const std::filesystem::path& folder);

// Points $XDG_DATA_HOME at a folder while it lives, so that imports with no store chosen go to
// DATA/quillbrook/contacts; the old value comes back on destruction.
class DataHomeOverride final {
 public:
  explicit DataHomeOverride(const std::filesystem::path& data);
  ~DataHomeOverride();
  DataHomeOverride(const DataHomeOverride&) = delete;
  DataHomeOverride& operator=(const DataHomeOverride&) = delete;

  // The default vCard folder under the data folder.
  static std::filesystem::path ContactsFolder(const std::filesystem::path& data);

 private:
  std::optional<std::string> mSaved;
};

}  // namespace testsupport
