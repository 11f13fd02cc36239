// Saving people as vCard files: building the cards alone, and whole saves into a fresh folder.
// QB_BENCH_STORE_PEOPLE=N adds a save of N people (such as 100000) to the default sizes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "addressbook/store/ABVCardWriter.h"

namespace {

using namespace abstore;

// A person like those an import makes: names, company, two phones, e-mail, address, birthday.
std::shared_ptr<ABStorePerson> MakePerson(ABStore& store, int i) {
  const std::string n = std::to_string(i);
  auto person = store.CreatePerson();
  // The literal is split after the second escape because a hex escape would otherwise swallow the
  // following 'd' as another hex digit. Odd i gets this name and even i gets "Jan".
  person->SetValue(kFirstProperty, std::string(i % 2 ? "Fr\xC3\xA9"
                                                       "d\xC3\xA9rique"
                                                     : "Jan"));
  person->SetValue(kLastProperty, "de Vries " + n);
  person->SetValue(kOrganizationProperty, std::string("Bakkerij Visser BV"));
  ABMultiValue phones;
  phones.Add("+31 20 555 " + n, std::string(kWorkLabel));
  phones.Add("+31 6 " + n, std::string(kMobileLabel));
  person->SetValue(kPhoneProperty, phones);
  ABMultiValue emails;
  emails.Add("jan." + n + "@example.nl", std::string(kHomeLabel));
  person->SetValue(kEmailProperty, emails);
  ABDictionary address;
  // The street holds a line break, so every card carries a multi-line value.
  address.Add(std::string(kStreetKey), "Prinsengracht " + n + "\nAchterhuis");
  address.Add(std::string(kCityKey), "Amsterdam");
  address.Add(std::string(kZIPKey), "1016 GV");
  address.Add(std::string(kCountryKey), "Nederland");
  ABMultiValue addresses;
  addresses.Add(address, std::string(kHomeLabel));
  person->SetValue(kAddressProperty, addresses);
  person->SetValue(kBirthdayProperty, ABDate{-652060800.0 + 3600});
  person->SetValue(kNoteProperty, "Met vriendelijke groet,\nnummer " + n);
  return person;
}

void BM_WriteCards(benchmark::State& state) {
  // This store only creates the person. Write never saves anything, so the folder is never
  // touched.
  ABStore store(std::make_unique<ABVCardFolderBackEnd>("/nonexistent"), 3600);
  const auto person = MakePerson(store, 12345);
  const ABVCardWriter writer(3600, "2024-01-01T00:00:00Z");
  const std::vector<std::string> categories = {"Klanten"};
  std::string card;
  for (auto _ : state) {
    // Clearing the string instead of creating a new one lets each iteration reuse the buffer from
    // the previous one.
    card.clear();
    writer.Write(*person, "0f8e2f6a-3b1c-4d5e-9f00-1a2b3c4d5e6f", categories, card);
    // Without this the compiler could discard the card, since nothing else reads it.
    benchmark::DoNotOptimize(card.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The byte count uses the size of the last card, which is valid because every iteration writes
  // the same person with the same uid and categories.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(card.size()));
}
BENCHMARK(BM_WriteCards);

// How a benchmarked save is asked whether to stop.
enum class Cancel { None, Never, HalfWay };

// The store is rebuilt outside the timed part on each iteration, and state.range(0) gives the
// number of people. Only the save itself is timed.
void SaveStore(benchmark::State& state, Cancel cancel) {
  const auto people = static_cast<int>(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "quillbrook-bench-store-save";
  for (auto _ : state) {
    state.PauseTiming();
    // Any earlier folder is deleted first so each save writes into an empty folder. On the first
    // run remove_all finds nothing and returns 0.
    std::filesystem::remove_all(folder);
    ABStore store(std::make_unique<ABVCardFolderBackEnd>(folder), 3600);
    auto group = store.CreateGroup();
    group->SetValue(kGroupNameProperty, std::string("Klanten"));
    // One group holds every person, so the save also writes a group with people members.
    store.AddRecord(group);
    for (int i = 0; i < people; ++i) {
      auto person = MakePerson(store, i);
      store.AddRecord(person);
      store.AddMember(group, person);
    }
    // As a cancel button or a signal handler would set it.
    std::atomic<bool> canceled{false};
    int asked = 0;
    state.ResumeTiming();
    // The plain variant calls Save without a callback and skips the result check through continue.
    if (cancel == Cancel::None) {
      if (!store.Save()) {
        state.SkipWithError(store.LastError().c_str());
      }
      continue;
    }
    // The callback counts its calls. With HalfWay it raises the flag on call people / 2, for
    // example on call 500 of 1000, and from then on it returns true.
    const ABStore::SaveResult result = store.Save([&] {
      if (cancel == Cancel::HalfWay && ++asked == people / 2) {
        canceled = true;
      }
      return canceled.load(std::memory_order_relaxed);
    });
    // Never must end in Saved and HalfWay in Canceled. Any other result marks the run as failed,
    // with the store's last error attached.
    const ABStore::SaveResult expected =
        cancel == Cancel::HalfWay ? ABStore::SaveResult::Canceled : ABStore::SaveResult::Saved;
    if (result != expected) {
      state.SkipWithError(("unexpected result: " + store.LastError()).c_str());
    }
  }
  // All three variants report the full people count, so their rates are computed against the same
  // N.
  state.SetItemsProcessed(state.iterations() * people);
  std::filesystem::remove_all(folder);
}

void BM_SaveStore(benchmark::State& state) {
  SaveStore(state, Cancel::None);
}

// The same save asked once per card whether to stop: should cost nothing measurable.
void BM_SaveStoreCancellable(benchmark::State& state) {
  SaveStore(state, Cancel::Never);
}

// Cancelled after half the cards: writing them and removing them again.
void BM_SaveStoreCancelledHalfWay(benchmark::State& state) {
  SaveStore(state, Cancel::HalfWay);
}

// Sizes 1000 and 10000 always run, and the environment variable adds one more. A value atoi cannot
// read gives 0.
void SaveSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000);
  if (const char* extra = getenv("QB_BENCH_STORE_PEOPLE")) {
    benchmark->Arg(std::atoi(extra));
  }
}
// A single iteration per size on wall-clock time, since the save is dominated by file I/O.
BENCHMARK(BM_SaveStore)
    ->Apply(SaveSizes)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStoreCancellable)
    ->Apply(SaveSizes)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStoreCancelledHalfWay)
    ->Apply(SaveSizes)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
