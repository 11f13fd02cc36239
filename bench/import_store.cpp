// Import throughput from loaded records into a fresh vCard folder, the save included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportFixture.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"

namespace {

// Each iteration imports this many records, and the same count feeds the items-processed figure
// and the people/s counter.
constexpr int kPeople = 100000;

using benchimport::CountingObserver;
using benchimport::MakeMap;

std::vector<ABRecord> MakeRecords() {
  return benchimport::MakeRecords(kPeople);
}

void BM_ImportIntoVCardFolder(benchmark::State& state) {
  // The records and the map are built once, before the loop, so generating them never counts
  // toward the measured time.
  const std::vector<ABRecord> records = MakeRecords();
  const std::unique_ptr<ABMap> map = MakeMap();
  // mkdtemp rewrites the trailing X characters in place, which is why the pattern is a writable
  // array and not a string literal.
  char pattern[] = "/tmp/quillbrook-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration saves into its own numbered subfolder (0, 1, ...), so every import starts
    // with an empty vCard folder.
    const std::filesystem::path folder = root / std::to_string(run++);
    const auto store = std::make_shared<ABStore>(std::make_unique<ABVCardFolderBackEnd>(folder),
                                                 SystemInfo::GmtOffsetSeconds());
    // Only an address book of type ABAppleAddressBook is pointed at the fresh store; any other
    // kind keeps the store it already had.
    if (auto* book = dynamic_cast<ABAppleAddressBook*>(map->AddressBook.get())) {
      book->SetStore(store);
    }
    CountingObserver observer;
    state.ResumeTiming();
    if (!map->AddressBook->Import(records, *map, &observer)) {
      state.SkipWithError(store->LastError().c_str());
    }
  }
  // Removing 100 000 files is slow work for the file system; it is kept out of the timed part.
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * kPeople);
  // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
  // elapsed time, which yields people per second.
  state.counters["people/s"] = benchmark::Counter(static_cast<double>(kPeople),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_ImportIntoVCardFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
