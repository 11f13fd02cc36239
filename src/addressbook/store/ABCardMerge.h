#pragma once

#include <optional>
#include <string>
#include <string_view>

class ABPhoneNumbers;

// Merges a new card into a card held: the held card gains the values it lacks (other phone
// numbers, e-mail addresses, addresses, web addresses, instant messaging, dates and related
// names, groups), and a single-valued field (name, organisation, birthday, note) keeps its value
// unless it has none. The held card's UID stays, so its name in the address book does too.
class ABCardMerge final {
 public:
  ABCardMerge() = delete;

  // The merged card, with the new card's revision; none when the new card adds nothing or either
  // text is not a card.
  static std::optional<std::string> Merge(std::string_view held, std::string_view incoming,
                                          ABPhoneNumbers& phones);
};
