/*
 * Small helpers for tests: a temporary folder that removes itself, file reading and writing,
 * fixture paths, line splitting, a khard configuration file, a multi-part contains check, a store
 * over a vCard folder, and a scoped override of XDG_DATA_HOME that restores the earlier value when
 * it goes out of scope.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"

namespace testsupport {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillbrook-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's own
  // mutable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  mPath = pattern;
}

TempDir::~TempDir() {
  // Errors go into an ignored code, so the destructor never throws.
  std::error_code ignored;
  // Tests may leave folders read-only on purpose; give them back their write bits first.
  for (auto it = std::filesystem::recursive_directory_iterator(mPath, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iterator yields only entries below mPath, so the root needs its own call.
  std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(mPath, ignored);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path path = mPath / std::filesystem::path(std::string(name));
  // Binary mode keeps bytes unchanged; an existing file of that name is truncated.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path Fixture(std::string_view relative) {
  return std::filesystem::path(QB_TESTS_DIR) / std::filesystem::path(std::string(relative));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Newlines are dropped, a final newline adds no empty line, and "a\n\nb" gives "a", "", "b".
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::filesystem::path CardReader() {
  return Fixture("support/read_cards.py");
}

std::string KhardConfig(const TempDir& dir, const std::filesystem::path& store) {
  // One address book, "imported", over `store`; /bin/false as editors keeps khard from opening
  // anything. Returns the file's path.
  return dir
      .Write("khard.conf", "[addressbooks]\n[[imported]]\npath = " + store.string() +
                               "\n[general]\ndebug = no\ndefault_action = list\n"
                               "editor = /bin/false\nmerge_editor = /bin/false\n"
                               "[contact table]\ndisplay = first_name\n"
                               "localize_dates = no\n[vcard]\nskip_unparsable = no\n")
      .string();
}

void ExpectContains(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    // EXPECT rather than ASSERT, so every missing part is reported, not just the first.
    EXPECT_NE(text.find(part), std::string::npos) << "missing «" << part << "» in\n" << text;
  }
}

std::shared_ptr<ABStore> FolderStore(const std::filesystem::path& folder) {
  return std::make_shared<ABStore>(std::make_unique<ABVCardFolderBackEnd>(folder),
                                   SystemInfo::GmtOffsetSeconds());
}

DataHomeOverride::DataHomeOverride(const std::filesystem::path& data) {
  // An unset variable leaves mSaved empty, so the destructor unsets it instead of setting it to an
  // empty value.
  if (const char* saved = getenv("XDG_DATA_HOME")) {
    mSaved = saved;
  }
  // Made absolute so the value stays right when the working folder changes.
  setenv("XDG_DATA_HOME", std::filesystem::absolute(data).c_str(), 1);
}

DataHomeOverride::~DataHomeOverride() {
  if (mSaved) {
    setenv("XDG_DATA_HOME", mSaved->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

std::filesystem::path DataHomeOverride::ContactsFolder(const std::filesystem::path& data) {
  return std::filesystem::absolute(data) / "quillbrook" / "contacts";
}

}  // namespace testsupport
