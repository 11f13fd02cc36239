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
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/store/ABStore.h"
#include "base/FileIO.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kFirst[] = {"Anna", "Frédérique", "Jan", "François", "Zoë", "Pieter", "Élodie"};
const char* const kLast[] = {"de Vries", "Lefèvre", "Jansen", "Müller", "van Dijk", "Dubois"};

// The records of bench_import_store: twelve columns, names, phones, an address, a note.
std::vector<ABRecord> MakeRecords(std::size_t count) {
  std::vector<ABRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string first = kFirst[i % 7];
    const std::string last = kLast[i % 6];
    const std::string n = std::to_string(i);
    records.push_back(ABRecord{first, last, i % 5 == 0 ? "Bakkerij Visser BV" : "",
                               "+31 20 555 " + n, "+31 6 " + n, first + "." + n + "@example.nl",
                               "Prinsengracht " + n + "\nAchterhuis", "Amsterdam", "1016 GV",
                               "Nederland", "1980-05-01", "Met vriendelijke groet\\nnummer " + n});
  }
  return records;
}

ABMapLink::Pointer Link(const char* id, int column, const char* label = "") {
  return std::make_shared<ABMapLink>(id, column, label);
}

std::unique_ptr<ABMap> MakeMap() {
  auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
  map->AppendLink(Link("FirstName", 0));
  map->AppendLink(Link("LastName", 1));
  map->AppendLink(Link("Company", 2));
  map->AppendLink(Link("Phone", 3, "LabelWork"));
  map->AppendLink(Link("Phone", 4, "LabelMobile"));
  map->AppendLink(Link("Email", 5, "LabelHome"));
  auto address = Link("Address", 0, "LabelHome");
  address->AppendSubLink(Link("Street", 6));
  address->AppendSubLink(Link("City", 7));
  address->AppendSubLink(Link("PostalCode", 8));
  address->AppendSubLink(Link("Country", 9));
  map->AppendLink(address);
  map->AppendLink(Link("Birthday", 10));
  map->AppendLink(Link("Note", 11));
  map->Group = "Benchmark";
  return map;
}

// Counts steps as the import thread's observer would, without drawing anything.
class CountingObserver final : public ABProgressObserver {
 public:
  bool ProgressStep(const ABRecord&) override { return ++mSteps < 0; }
  void ProgressLength(std::int64_t) override {}
  void ProgressEnded() override {}
  void ProgressStarted() override {}

 private:
  std::int64_t mSteps = 0;
};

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
  ABStore::SetSharedFolder(folder);
  CountingObserver observer;
  const bool imported = map.AddressBook->Import(records, map, &observer);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", ABStore::Shared()->LastError().c_str());
  }
  ABStore::SetSharedFolder(folder.parent_path() / "unused");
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

// Imports `people` records in a child process; prints the resident memory of the records and
// the peak of the import.
void MeasurePeak(std::size_t people, const fs::path& root) {
  int channel[2];
  if (pipe(channel) != 0) {
    return;
  }
  const fs::path folder = root / ("peak-" + std::to_string(people));
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::vector<ABRecord> records = MakeRecords(people);
    const std::unique_ptr<ABMap> map = MakeMap();
    const long before = ResidentKilobytes();
    const Clock::time_point start = Clock::now();
    const bool imported = Import(records, *map, folder);
    const double seconds = Seconds(Clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double result[4] = {imported ? 1.0 : 0.0, static_cast<double>(usage.ru_maxrss),
                              static_cast<double>(before), seconds};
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
    std::printf("%zu people: the import failed in the child process\n", people);
    return;
  }
  const double peakMB = result[1] * 1024 / 1e6;
  const double recordsMB = result[2] * 1024 / 1e6;
  const double importMB = peakMB - recordsMB;
  std::printf(
      "%9zu people: peak %7.1f MB, of it the loaded records %7.1f MB and the import %6.1f MB "
      "(%5.0f bytes a person); import %.2f s, %.0f people/s\n",
      people, peakMB, recordsMB, importMB, importMB * 1e6 / static_cast<double>(people), result[3],
      static_cast<double>(people) / result[3]);
  std::fflush(stdout);
}

// A map of `links` phone links, each to its own column, over `rows` records that fill every
// column: each person gets `links` phones. Imported in a child process; prints the peak memory
// over the records and the time a row takes.
void MeasureLargeMap(std::size_t rows, std::size_t links, const fs::path& root) {
  int channel[2];
  if (pipe(channel) != 0) {
    return;
  }
  const fs::path folder = root / "large-map";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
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
    ABMap map(std::make_shared<ABAppleAddressBook>());
    map.AppendLink(Link("FirstName", 0));
    for (std::size_t column = 0; column < links; ++column) {
      map.AppendLink(
          Link("Phone", static_cast<int>(column), column % 2 == 0 ? "LabelWork" : "Fax"));
    }
    const long before = ResidentKilobytes();
    const Clock::time_point start = Clock::now();
    const bool imported = Import(records, map, folder);
    const double seconds = Seconds(Clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double result[4] = {imported ? 1.0 : 0.0, static_cast<double>(usage.ru_maxrss),
                              static_cast<double>(before), seconds};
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
    std::printf("large map: the import failed in the child process\n");
    return;
  }
  const double importMB = (result[1] - result[2]) * 1024 / 1e6;
  std::printf(
      "%zu phone links, %2zu rows: peak %6.1f MB, of it the import %6.1f MB; %.3f s a row\n", links,
      rows, result[1] * 1024 / 1e6, importMB, result[3] / static_cast<double>(rows));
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
