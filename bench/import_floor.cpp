// The import into a vCard folder beside the bare file-system protocol it uses, in the same run:
// the floor writes the very cards the import wrote, as the store does (a temporary file each with
// O_EXCL and one write, one syncfs, renameat2 with RENAME_NOREPLACE, one fsync of the folder), so
// the ratio floor/import tells how close the import comes to what the file system allows.
// Then, from a child process per size, the peak memory of imports of different sizes: what the
// import adds to the loaded records must not grow with the number of people.
//
// QB_BENCH_PEOPLE sets the records of the timed runs (default 100000), QB_BENCH_ROUNDS the rounds
// of each (default 3), QB_BENCH_PEAK_PEOPLE the sizes of the memory runs (default
// "100000,1000000"), QB_BENCH_LARGE_MAP_ROWS the rows of the larger large-map run (default 8),
// QB_BENCH_FOLDER the folder to work in (default: a new one under /tmp).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ImportFixture.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "base/FileIO.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using benchimport::CountingObserver;
using benchimport::Link;
using benchimport::MakeMap;
using benchimport::MakeRecords;

std::size_t EnvironmentNumber(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atol(text) > 0 ? static_cast<std::size_t>(std::atol(text))
                                                : fallback;
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Removes a folder of many files and flushes the removal, so that it is not part of the next
// run's one sync.
void RemoveAndSync(const fs::path& folder, const fs::path& root) {
  fs::remove_all(folder);
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

bool Import(const std::vector<ABRecord>& records, const ABMap& map, const fs::path& folder) {
  const auto store = std::make_shared<ABStore>(std::make_unique<ABVCardFolderBackEnd>(folder),
                                               SystemInfo::GmtOffsetSeconds());
  if (auto* book = dynamic_cast<ABAppleAddressBook*>(map.AddressBook.get())) {
    book->SetStore(store);
  }
  CountingObserver observer;
  const bool imported = map.AddressBook->Import(records, map, &observer);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", store->LastError().c_str());
  }
  return imported;
}

struct Card {
  std::string name;
  std::string bytes;
};

std::vector<Card> ReadCards(const fs::path& folder) {
  std::vector<Card> cards;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    cards.push_back({entry.path().filename().string(), bytes.str()});
  }
  return cards;
}

// The store's protocol and nothing else: the cards' bytes are ready in memory.
bool Floor(const std::vector<Card>& cards, const fs::path& folder) {
  fs::create_directories(folder);
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return false;
  }
  bool ok = true;
  std::string temporary;
  for (const Card& card : cards) {
    temporary = card.name + ".tmp";
    const int fd = openat(folderFd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    ok = ok && fd >= 0 && FileIO::WriteAll(fd, card.bytes);
    ok = ok && close(fd) == 0;
  }
  ok = ok && syncfs(folderFd) == 0;
  for (const Card& card : cards) {
    temporary = card.name + ".tmp";
    ok = ok &&
         renameat2(folderFd, temporary.c_str(), folderFd, card.name.c_str(), RENAME_NOREPLACE) == 0;
  }
  ok = ok && fsync(folderFd) == 0;
  close(folderFd);
  return ok;
}

// The processor seconds of this process so far, in user space and in the kernel.
struct ProcessorSeconds {
  double user = 0;
  double system = 0;
};

ProcessorSeconds ProcessorNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What an import in a child process measured: the resident memory before it and its peak (in
// kilobytes), and its seconds.
struct ChildImport {
  double beforeKB;
  double peakKB;
  double seconds;
};

using ImportInput = std::pair<std::vector<ABRecord>, std::unique_ptr<ABMap>>;

// Makes the records and the map in a child process, so that one import's memory does not mask
// another's, imports them into folder and removes it; none when the import failed.
std::optional<ChildImport> ImportInChild(const std::function<ImportInput()>& make,
                                         const fs::path& folder, const fs::path& root) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const ImportInput input = make();
    const long before = ResidentKilobytes();
    const Clock::time_point start = Clock::now();
    const bool imported = Import(input.first, *input.second, folder);
    const double seconds = Seconds(Clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double result[4] = {imported ? 1.0 : 0.0, static_cast<double>(before),
                              static_cast<double>(usage.ru_maxrss), seconds};
    const ssize_t ignored = write(channel[1], result, sizeof result);
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  double result[4] = {0, 0, 0, 0};
  const ssize_t got = read(channel[0], result, sizeof result);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  RemoveAndSync(folder, root);
  if (got != sizeof result || result[0] != 1) {
    return std::nullopt;
  }
  return ChildImport{result[1], result[2], result[3]};
}

// Imports `people` records in a child process; prints the resident memory of the records and
// the peak of the import.
void MeasurePeak(std::size_t people, const fs::path& root) {
  const auto measured =
      ImportInChild([people] { return ImportInput(MakeRecords(people), MakeMap()); },
                    root / ("peak-" + std::to_string(people)), root);
  if (!measured) {
    std::printf("%zu people: the import failed in the child process\n", people);
    return;
  }
  const double peakMB = measured->peakKB * 1024 / 1e6;
  const double recordsMB = measured->beforeKB * 1024 / 1e6;
  const double importMB = peakMB - recordsMB;
  std::printf(
      "%9zu people: peak %7.1f MB, of it the loaded records %7.1f MB and the import %6.1f MB "
      "(%5.0f bytes a person); import %.2f s, %.0f people/s\n",
      people, peakMB, recordsMB, importMB, importMB * 1e6 / static_cast<double>(people),
      measured->seconds, static_cast<double>(people) / measured->seconds);
  std::fflush(stdout);
}

// A map of `links` phone links, each to its own column, over `rows` records that fill every
// column: each person gets `links` phones. Imported in a child process; prints the peak memory
// over the records and the time a row takes.
void MeasureLargeMap(std::size_t rows, std::size_t links, const fs::path& root) {
  const auto make = [rows, links] {
    std::vector<ABRecord> records;
    std::vector<std::string> fields(links);
    std::vector<std::string_view> views(links);
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < links; ++column) {
        fields[column] = std::to_string(row * links + column);
        views[column] = fields[column];
      }
      records.emplace_back(std::span<const std::string_view>(views));
    }
    auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
    map->AppendLink(Link("FirstName", 0));
    for (std::size_t column = 0; column < links; ++column) {
      map->AppendLink(
          Link("Phone", static_cast<int>(column), column % 2 == 0 ? "LabelWork" : "Fax"));
    }
    return ImportInput(std::move(records), std::move(map));
  };
  const auto measured = ImportInChild(make, root / "large-map", root);
  if (!measured) {
    std::printf("large map: the import failed in the child process\n");
    return;
  }
  const double importMB = (measured->peakKB - measured->beforeKB) * 1024 / 1e6;
  std::printf(
      "%zu phone links, %2zu rows: peak %6.1f MB, of it the import %6.1f MB; %.3f s a row\n", links,
      rows, measured->peakKB * 1024 / 1e6, importMB, measured->seconds / static_cast<double>(rows));
  std::fflush(stdout);
}

}  // namespace

int main() {
  const std::size_t people = EnvironmentNumber("QB_BENCH_PEOPLE", 100000);
  const std::size_t rounds = EnvironmentNumber("QB_BENCH_ROUNDS", 3);
  std::string peakSizes = "100000,1000000";
  if (const char* sizes = std::getenv("QB_BENCH_PEAK_PEOPLE")) {
    peakSizes = sizes;
  }
  fs::path root;
  if (const char* folder = std::getenv("QB_BENCH_FOLDER")) {
    root = fs::path(folder) / ("quillbrook-floor-" + std::to_string(getpid()));
    fs::create_directories(root);
  } else {
    char pattern[] = "/tmp/quillbrook-floor-XXXXXX";
    root = mkdtemp(pattern);
  }

  std::printf("Peak memory of an import (records made first, then imported into a new folder)\n");
  std::stringstream sizes(peakSizes);
  for (std::string size; std::getline(sizes, size, ',');) {
    if (std::atol(size.c_str()) > 0) {
      MeasurePeak(static_cast<std::size_t>(std::atol(size.c_str())), root);
    }
  }

  // The import's share must not grow with the rows: one person is held at a time.
  const std::size_t largeMapRows = EnvironmentNumber("QB_BENCH_LARGE_MAP_ROWS", 8);
  std::printf("\nA large map, each row a person with 250 000 phones\n");
  MeasureLargeMap(2, 250000, root);
  MeasureLargeMap(largeMapRows, 250000, root);

  const std::vector<ABRecord> records = MakeRecords(people);
  const std::unique_ptr<ABMap> map = MakeMap();
  // The cards of a first import are the floor's bytes.
  const fs::path first = root / "first";
  if (!Import(records, *map, first)) {
    return 1;
  }
  const std::vector<Card> cards = ReadCards(first);
  std::size_t bytes = 0;
  for (const Card& card : cards) {
    bytes += card.bytes.size();
  }
  RemoveAndSync(first, root);

  std::vector<double> importSeconds;
  std::vector<double> floorSeconds;
  ProcessorSeconds importProcessor;
  ProcessorSeconds floorProcessor;
  const auto addSince = [](ProcessorSeconds& sum, const ProcessorSeconds& start) {
    const ProcessorSeconds now = ProcessorNow();
    sum.user += now.user - start.user;
    sum.system += now.system - start.system;
  };
  for (std::size_t round = 0; round < rounds; ++round) {
    const fs::path importFolder = root / ("import-" + std::to_string(round));
    ProcessorSeconds processor = ProcessorNow();
    Clock::time_point start = Clock::now();
    if (!Import(records, *map, importFolder)) {
      return 1;
    }
    importSeconds.push_back(Seconds(Clock::now() - start));
    addSince(importProcessor, processor);
    RemoveAndSync(importFolder, root);

    const fs::path floorFolder = root / ("floor-" + std::to_string(round));
    processor = ProcessorNow();
    start = Clock::now();
    if (!Floor(cards, floorFolder)) {
      std::perror("floor");
      return 1;
    }
    floorSeconds.push_back(Seconds(Clock::now() - start));
    addSince(floorProcessor, processor);
    RemoveAndSync(floorFolder, root);
  }
  fs::remove_all(root);

  const double importMedian = Median(importSeconds);
  const double floorMedian = Median(floorSeconds);
  const auto rate = [&](double seconds) { return static_cast<double>(cards.size()) / seconds; };
  std::printf("\n%zu people, %zu cards of %.1f MB in all; median of %zu rounds each, interleaved\n",
              people, cards.size(), static_cast<double>(bytes) / 1e6, rounds);
  const double perRound = static_cast<double>(rounds);
  std::printf("%-36s %8s %10s %10s %10s\n", "", "seconds", "cards/s", "user s", "kernel s");
  std::printf("%-36s %8.3f %10.0f %10.3f %10.3f\n", "file-system floor (same bytes)", floorMedian,
              rate(floorMedian), floorProcessor.user / perRound, floorProcessor.system / perRound);
  std::printf("%-36s %8.3f %10.0f %10.3f %10.3f\n", "import (records to committed cards)",
              importMedian, rate(importMedian), importProcessor.user / perRound,
              importProcessor.system / perRound);
  std::printf("import speed / floor speed: %.2f (goal: at least 0.90)\n",
              floorMedian / importMedian);
  return 0;
}
