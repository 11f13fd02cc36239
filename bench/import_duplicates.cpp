// The duplicate check of 100 000 records against a vCard folder of 100 000 cards, beside the
// import's own time for the same records: reading the cards held into the hash maps, and
// matching each record's card. Goal: the check under a tenth of the import.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImportFixture.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/ABImportPlanner.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "mapping/ABMap.h"

namespace {

constexpr int kPeople = 100000;

// A folder of kPeople cards made by an import of the benchmark's records, once per program.
struct HeldFolder {
  HeldFolder() {
    char pattern[] = "/tmp/quillbrook-bench-XXXXXX";
    root = mkdtemp(pattern);
    folder = root / "held";
    records = benchimport::MakeRecords(kPeople);
    map = benchimport::MakeMap();
    Import(folder, nullptr);
  }
  ~HeldFolder() { std::filesystem::remove_all(root); }

  // Imports every record into the folder with the options; false on failure.
  bool Import(const std::filesystem::path& into,
              const ABAppleAddressBook::DuplicateOptions* options) const {
    auto* book = dynamic_cast<ABAppleAddressBook*>(map->AddressBook.get());
    book->SetStore(std::make_shared<ABStore>(std::make_unique<ABVCardFolderBackEnd>(into),
                                             SystemInfo::GmtOffsetSeconds()));
    book->SetDuplicateOptions(options != nullptr ? *options
                                                 : ABAppleAddressBook::DuplicateOptions());
    benchimport::CountingObserver observer;
    return map->AddressBook->Import(records, *map, &observer);
  }

  std::filesystem::path root;
  std::filesystem::path folder;
  std::vector<ABRecord> records;
  std::unique_ptr<ABMap> map;
};

HeldFolder& Held() {
  static HeldFolder held;
  return held;
}

// The import's own time: every record into a new folder, as --duplicates add does.
void BM_ImportIntoNewFolder(benchmark::State& state) {
  HeldFolder& held = Held();
  int run = 0;
  for (auto _ : state) {
    if (!held.Import(held.root / ("new-" + std::to_string(run++)), nullptr)) {
      state.SkipWithError("import failed");
    }
  }
}

// The check's first half: the folder's cards read into the hash maps.
void BM_ReadHeldCards(benchmark::State& state) {
  HeldFolder& held = Held();
  for (auto _ : state) {
    ABImportPlanner planner(ABDuplicateMode::Skip, "NL");
    ABVCardFolderBackEnd backEnd(held.folder);
    KeyedText error;
    if (!planner.ReadCards(backEnd, error) || planner.CardCount() != kPeople) {
      state.SkipWithError(error.English().c_str());
    }
  }
}

// The check's second half: each record's card matched, given the cards of the records.
void BM_MatchRecords(benchmark::State& state) {
  HeldFolder& held = Held();
  std::vector<std::string> cards;
  cards.reserve(kPeople);
  ABVCardFolderBackEnd reader(held.folder);
  reader.VisitCards(
      [&cards](const ABStoredCard&, std::string_view text) { cards.emplace_back(text); });
  ABImportPlanner planner(ABDuplicateMode::Skip, "NL");
  ABVCardFolderBackEnd backEnd(held.folder);
  KeyedText error;
  planner.ReadCards(backEnd, error);
  for (auto _ : state) {
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      skipped += planner.Decide(i + 1, cards[i]).action == ABPlanAction::Skip ? 1 : 0;
    }
    if (skipped != cards.size()) {
      state.SkipWithError("a record was not found");
    }
  }
}

// The whole dry run with skip: the check plus making each record's person and card.
void BM_DryRunAgainstHeldFolder(benchmark::State& state) {
  HeldFolder& held = Held();
  ABAppleAddressBook::DuplicateOptions options;
  options.mode = ABDuplicateMode::Skip;
  options.dryRun = true;
  options.phoneRegion = "NL";
  for (auto _ : state) {
    if (!held.Import(held.folder, &options)) {
      state.SkipWithError("dry run failed");
    }
  }
}

BENCHMARK(BM_ImportIntoNewFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadHeldCards)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MatchRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DryRunAgainstHeldFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
