#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ABMap;

// What in a loaded map will not do what its author probably meant, although the import goes on
// with it: a field ID the address book does not have (the link is ignored), a label that looks
// like a label key but is none (it is stored as typed), a column beyond the import file's widest
// record (its values are empty). One English sentence per finding, in map order.
class MapWarnings final {
 public:
  MapWarnings() = delete;

  static std::vector<std::string> Find(const ABMap& map, std::size_t columnCount);
  // True for a text shaped like a label key: "Label" in any case, then a capital letter, then
  // only letters and digits ("LabelMobil", not "Label for the boat").
  static bool LooksLikeLabelKey(const std::string& label);
};
