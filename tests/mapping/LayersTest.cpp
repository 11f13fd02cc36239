#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The folders our own headers come from in an include line, or empty for a system header.
std::string IncludedFolder(const std::string& line) {
  const std::string prefix = "#include \"";
  if (line.rfind(prefix, 0) != 0) {
    return {};
  }
  const std::size_t slash = line.find('/', prefix.size());
  return slash == std::string::npos ? std::string()
                                    : line.substr(prefix.size(), slash - prefix.size());
}

// Each core folder may include only the folders below it, so the arrows run one way:
// base, then import, then mapping, then addressbook (its store included).
TEST(LayersTest, coreFoldersIncludeOnlyTheFoldersBelowThem) {
  const std::map<std::string, std::vector<std::string>> allowed = {
      {"base", {"base"}},
      {"import", {"base", "import"}},
      {"mapping", {"base", "import", "mapping"}},
      {"addressbook", {"base", "import", "mapping", "addressbook"}},
  };
  const std::filesystem::path source = std::filesystem::path(QB_SOURCE_DIR) / "src";
  int filesRead = 0;
  for (const auto& [folder, folders] : allowed) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
      if (!entry.is_regular_file()) {
        continue;
      }
      std::ifstream in(entry.path());
      ++filesRead;
      std::string line;
      while (std::getline(in, line)) {
        const std::string included = IncludedFolder(line);
        if (!included.empty()) {
          EXPECT_NE(std::find(folders.begin(), folders.end(), included), folders.end())
              << entry.path() << ": " << line;
        }
      }
    }
  }
  EXPECT_GT(filesRead, 20);
}

}  // namespace
