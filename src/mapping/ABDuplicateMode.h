#pragma once

#include <optional>
#include <string_view>

// What an import does with a record that matches a contact the address book holds already.
enum class ABDuplicateMode {
  // Imports it as a new contact all the same.
  Add,
  // Leaves the existing contact as it is and imports nothing of the record.
  Skip,
  // Adds to the existing contact the values it lacks.
  Merge,
};

// "add", "skip" or "merge", as the command line and the map file write the mode.
constexpr std::string_view DuplicateModeName(ABDuplicateMode mode) {
  switch (mode) {
    case ABDuplicateMode::Skip:
      return "skip";
    case ABDuplicateMode::Merge:
      return "merge";
    case ABDuplicateMode::Add:
      break;
  }
  return "add";
}

// The mode a name gives; none for any other text.
constexpr std::optional<ABDuplicateMode> ParseDuplicateMode(std::string_view name) {
  for (const ABDuplicateMode mode :
       {ABDuplicateMode::Add, ABDuplicateMode::Skip, ABDuplicateMode::Merge}) {
    if (name == DuplicateModeName(mode)) {
      return mode;
    }
  }
  return std::nullopt;
}
