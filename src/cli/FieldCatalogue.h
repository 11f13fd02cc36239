#pragma once

#include <string>

class ABAddressBook;

// The address book's catalogue as the map-file author needs it: every field ID, whether it takes
// several values, its sub-fields and its label keys, each with its text in the current language.
class FieldCatalogue final {
 public:
  FieldCatalogue() = delete;

  // Several lines, each ending in a line feed.
  static std::string Text(const ABAddressBook& book);
};
