/*
 * Builds the shared inputs of the import benchmarks. MakeRecords makes deterministic twelve-column
 * records, and MakeMap links columns 0 to 11 to fields on a new ABAppleAddressBook, with columns 6
 * to 9 grouped under one address link. CountingObserver counts progress steps and never asks to
 * stop. A benchmark makes the records and the map, then hands both to the map's address book
 * together with a CountingObserver.
 */
#pragma once
// The records, map and observer that the import benchmarks share: twelve columns of names,
// phones, an address and a note, imported as the import thread would.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"

namespace benchimport {

// Seven first names and six last names, indexed by i % 7 and i % 6, so a first and last name pair
// comes back every 42 records.
inline const char* const kFirst[] = {"Anna", "Frédérique", "Jan",   "François",
                                     "Zoë",  "Pieter",     "Élodie"};
inline const char* const kLast[] = {"de Vries", "Lefèvre",  "Jansen",
                                    "Müller",   "van Dijk", "Dubois"};

// As many records as asked for, each of twelve columns.
inline std::vector<ABRecord> MakeRecords(std::size_t count) {
  std::vector<ABRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string first = kFirst[i % 7];
    const std::string last = kLast[i % 6];
    const std::string n = std::to_string(i);
    // The company is filled only for every fifth record (i = 0, 5, 10, …). The phones, e-mail,
    // street and note carry i, so no two cards are alike. The street holds a real newline, while
    // the note holds a literal backslash followed by n.
    records.push_back(ABRecord{first, last, i % 5 == 0 ? "Bakkerij Visser BV" : "",
                               "+31 20 555 " + n, "+31 6 " + n, first + "." + n + "@example.nl",
                               "Prinsengracht " + n + "\nAchterhuis", "Amsterdam", "1016 GV",
                               "Nederland", "1980-05-01", "Met vriendelijke groet\\nnummer " + n});
  }
  return records;
}

inline ABMapLink::Pointer Link(const char* id, int column, const char* label = "") {
  return std::make_shared<ABMapLink>(id, column, label);
}

inline std::unique_ptr<ABMap> MakeMap() {
  auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
  map->AppendLink(Link("FirstName", 0));
  map->AppendLink(Link("LastName", 1));
  map->AppendLink(Link("Company", 2));
  map->AppendLink(Link("Phone", 3, "LabelWork"));
  map->AppendLink(Link("Phone", 4, "LabelMobile"));
  map->AppendLink(Link("Email", 5, "LabelHome"));
  // The address link's own column is 0, but its four sub-links carry columns 6 through 9.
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
  // Increments the count and returns false as long as it stays non-negative, so the import is
  // never asked to cancel. The comparison keeps the increment in use.
  bool ProgressStep(const ABRecord&) override { return ++mSteps < 0; }
  void ProgressLength(std::int64_t) override {}
  void ProgressEnded() override {}
  void ProgressStarted() override {}

 private:
  std::int64_t mSteps = 0;
};

}  // namespace benchimport
