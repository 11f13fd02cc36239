#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABVCardReader.h"

// Reading the properties of a card the import wrote, for the address book's tests.
namespace cardqueries {

// Every property of that name, in card order.
inline std::vector<const ABVCardProperty*> All(const ABVCardReader::Card& card,
                                               std::string_view name) {
  std::vector<const ABVCardProperty*> found;
  for (const ABVCardProperty& property : card) {
    if (property.Is(name)) {
      found.push_back(&property);
    }
  }
  return found;
}

// The text of the first property of that name; empty when there is none.
inline std::string TextOf(const ABVCardReader::Card& card, std::string_view name) {
  const std::vector<const ABVCardProperty*> found = All(card, name);
  return found.empty() ? std::string() : found.front()->Text();
}

}  // namespace cardqueries
