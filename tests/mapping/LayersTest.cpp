#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A place in the layers: a folder under src/, or the files of a folder whose names begin with a
// prefix (a back end that lives among the store's files), and the places its files may include
// from besides their own. A place may only name places above it in the table, so the arrows run
// one way.
struct Layer {
  std::string place;
  std::vector<std::string> includes;
};

// An include that breaks the layers on purpose, with the reason.
struct Exception {
  std::string file;
  std::string header;
  std::string reason;
};

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const std::vector<std::string> kStore = {"base", "import", "mapping", "addressbook/store"};
// Everything that goes into the core library, which the GNOME back end's library is not part of.
const std::vector<std::string> kCore =
    Joined(kStore, {"addressbook/store/ABCardDav", "addressbook/store/ABStoreFactory",
                    "addressbook", "execution", "app"});

// base → import → mapping → addressbook → execution and app → cli and ui, with the store below
// the address book that uses it and its back ends placed between them.
const std::vector<Layer> kLayers = {
    {"base", {}},
    {"import", {"base"}},
    {"mapping", {"base", "import"}},
    // People, groups, values, the vCard form and the vCard file and folder back ends.
    {"addressbook/store", {"base", "import", "mapping"}},
    // The CardDAV client and back end: only the factory opens them.
    {"addressbook/store/ABCardDav", kStore},
    {"addressbook/store/ABStoreFactory", Joined(kStore, {"addressbook/store/ABCardDav"})},
    // The GNOME address book: a library of its own that the programs link and the core does not.
    {"eds", Joined(kStore, {"addressbook/store/ABStoreFactory"})},
    {"addressbook",
     Joined(kStore, {"addressbook/store/ABCardDav", "addressbook/store/ABStoreFactory"})},
    // The workers take everything they need from the window that starts them.
    {"execution", Joined(kStore, {"addressbook/store/ABStoreFactory", "addressbook"})},
    {"app", Joined(kStore, {"addressbook/store/ABStoreFactory", "addressbook"})},
    {"cli", Joined(kCore, {"eds"})},
    // The desktop program: the application shell, then the controls and windows built on it.
    {"ui/splitter", {"base"}},
    {"ui/app", Joined(kCore, {"eds"})},
    {"ui/execution", Joined(kCore, {"ui/app"})},
    {"ui/importwindow", Joined(kCore, {"ui/app", "ui/execution", "ui/splitter"})},
    {"ui", Joined(kCore, {"eds", "ui/app", "ui/execution", "ui/splitter", "ui/importwindow"})},
};

const std::vector<Exception> kExceptions = {};

std::string Relative(const fs::path& path, const fs::path& source) {
  return path.lexically_relative(source).generic_string();
}

// The place of a file (a path relative to src/): the folder that holds it, or the longest prefix
// place of that folder that begins its name; empty when neither is in the table.
std::string PlaceOf(const std::string& file, const std::vector<Layer>& layers,
                    const std::set<std::string>& folders) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
  std::string best;
  for (const Layer& layer : layers) {
    const bool prefix = folders.count(layer.place) == 0 && file.rfind(layer.place, 0) == 0 &&
                        layer.place.size() > folder.size() + 1 &&
                        layer.place.compare(0, folder.size() + 1, folder + "/") == 0 &&
                        layer.place.find('/', folder.size() + 1) == std::string::npos;
    if ((layer.place == folder || prefix) && layer.place.size() > best.size()) {
      best = layer.place;
    }
  }
  return best;
}

// Every include of our own headers that runs against the table, every folder under `source` the
// table does not place, every place of the table that is gone, and every place that may include
// from below itself, one line each.
std::vector<std::string> LayerFaults(const fs::path& source, const std::vector<Layer>& layers,
                                     const std::vector<Exception>& exceptions) {
  std::vector<std::string> faults;
  std::set<std::string> placed;
  for (const Layer& layer : layers) {
    for (const std::string& included : layer.includes) {
      if (placed.count(included) == 0) {
        faults.push_back("table: " + layer.place + " may include " + included +
                         ", which is not above it");
      }
    }
    if (!placed.insert(layer.place).second) {
      faults.push_back("table: " + layer.place + " is placed twice");
    }
  }

  std::set<std::string> folders;
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_directory()) {
      folders.insert(Relative(entry.path(), source));
    } else if (entry.is_regular_file()) {
      files.push_back(Relative(entry.path(), source));
    }
  }
  std::sort(files.begin(), files.end());
  for (const std::string& folder : folders) {
    if (placed.count(folder) == 0) {
      faults.push_back("src/" + folder + ": a folder that has no place in the layers");
    }
  }
  std::set<std::string> used;
  for (const std::string& file : files) {
    const std::string place = PlaceOf(file, layers, folders);
    if (place.empty()) {
      faults.push_back("src/" + file + ": a file that has no place in the layers");
    }
    used.insert(place);
  }
  for (const Layer& layer : layers) {
    if (folders.count(layer.place) == 0 && used.count(layer.place) == 0) {
      faults.push_back("table: " + layer.place + " names no folder and no files");
    }
  }

  // Our headers by the folder they come from; quotes or angle brackets alike.
  const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  std::set<std::size_t> exceptionsUsed;
  for (const std::string& file : files) {
    const std::string place = PlaceOf(file, layers, folders);
    const auto layer = std::find_if(layers.begin(), layers.end(), [&](const Layer& candidate) {
      return candidate.place == place;
    });
    if (layer == layers.end()) {
      continue;
    }
    std::ifstream in(source / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) {
        continue;
      }
      const std::string header = match[1];
      const std::size_t slash = header.find('/');
      if (slash == std::string::npos || folders.count(header.substr(0, slash)) == 0) {
        continue;
      }
      const std::string target = PlaceOf(header, layers, folders);
      if (target == place || target.empty() ||
          std::count(layer->includes.begin(), layer->includes.end(), target) != 0) {
        continue;
      }
      const auto exception =
          std::find_if(exceptions.begin(), exceptions.end(), [&](const Exception& candidate) {
            return candidate.file == file && candidate.header == header;
          });
      if (exception != exceptions.end()) {
        exceptionsUsed.insert(static_cast<std::size_t>(exception - exceptions.begin()));
        continue;
      }
      faults.push_back("src/" + file + ":" + std::to_string(number) + ": " + place + " → " +
                       target + " (" + header + ")");
    }
  }
  for (std::size_t i = 0; i < exceptions.size(); ++i) {
    if (exceptionsUsed.count(i) == 0) {
      faults.push_back("exception no longer needed: " + exceptions[i].file + " → " +
                       exceptions[i].header);
    }
  }
  return faults;
}

TEST(LayersTest, everyIncludeRunsDownTheLayers) {
  const std::vector<std::string> faults =
      LayerFaults(fs::path(QB_SOURCE_DIR) / "src", kLayers, kExceptions);
  for (const std::string& fault : faults) {
    ADD_FAILURE() << fault;
  }
}

// The application registers how the concrete address book is made; every other layer asks
// ABAddressBook::ByName, so that a test or another program can register its own.
TEST(LayersTest, onlyTheApplicationMakesTheConcreteAddressBook) {
  const fs::path source = fs::path(QB_SOURCE_DIR) / "src";
  const std::set<std::string> allowed = {"app/ABApp.h", "app/ABApp.cpp"};
  const std::regex making(
      R"(\bAddressBookByName\b|make_(shared|unique)<ABAppleAddressBook>|new ABAppleAddressBook\b)");
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    ++files;
    const std::string file = Relative(entry.path(), source);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (allowed.count(file) == 0 && std::regex_search(line, making)) {
        ADD_FAILURE() << "src/" << file << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 100U);
}

TEST(LayersTest, shouldNameTheFileLineAndEdgeOfEachFault) {
  testsupport::TempDir dir;
  for (const char* folder : {"low", "high", "high/back", "side", "stray"}) {
    fs::create_directories(dir.Path() / folder);
  }
  dir.Write("low/Low.h", "#include <vector>\n#include \"low/Low.h\"\n");
  dir.Write("low/Up.cpp", "#include \"low/Low.h\"\n  #  include \"high/High.h\"\n");
  dir.Write("high/High.h", "#include \"low/Low.h\"\n#include <side/Side.h>\n");
  dir.Write("high/back/BackEnd.h", "#include \"high/High.h\"\n");
  dir.Write("high/BackOpener.cpp", "#include \"high/back/BackEnd.h\"\n");
  dir.Write("high/Allowed.cpp", "#include \"side/Side.h\"\n");
  dir.Write("side/Side.h", "#include \"low/Low.h\"\n#include \"generated/Version.h\"\n");
  const std::vector<Layer> layers = {
      {"low", {}},
      {"side", {"low"}},
      {"high", {"low", "high/back"}},
      {"high/back", {"low", "high"}},
      {"gone", {}},
  };
  const std::vector<Exception> exceptions = {{"high/Allowed.cpp", "side/Side.h", "a test"},
                                             {"low/Low.h", "high/High.h", "stale"}};
  const std::vector<std::string> expected = {
      "table: high may include high/back, which is not above it",
      "src/stray: a folder that has no place in the layers",
      "table: gone names no folder and no files",
      "src/high/High.h:2: high → side (side/Side.h)",
      "src/low/Up.cpp:2: low → high (high/High.h)",
      "exception no longer needed: low/Low.h → high/High.h",
  };
  EXPECT_EQ(LayerFaults(dir.Path(), layers, exceptions), expected);
}

}  // namespace
