#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapping/ABImportPlan.h"

class ABPhoneNumbers;
struct ABVCardProperty;

// What a card is recognised by when an import looks for duplicates.
struct ABCardKeys {
  std::string uid;
  // The name the address book shows: FN, else N, else ORG.
  std::string name;
  // Trimmed and in lower case.
  std::vector<std::string> emails;
  // In E.164.
  std::vector<std::string> phones;
  // The name in lower case with single spaces; empty without a name.
  std::string nameKey;
  // A hash of every value but those that differ between two writes of one contact (UID, REV,
  // PRODID, VERSION), independent of the order of the properties; 0 for a text that is no card.
  std::uint64_t every = 0;

  // The keys of the first card of a vCard text, read line by line without parsing it into
  // properties. With `nationalAsWritten` a number without a country code is kept as written
  // (trimmed), for a reader who knows the region to normalise. `categories`, when given, gets the
  // category names of every card of the text as ABVCardReader::Categories reads them (none when
  // the text is not understood), from the same reading.
  static ABCardKeys Of(std::string_view card, ABPhoneNumbers& phones,
                       bool nationalAsWritten = false,
                       std::vector<std::string>* categories = nullptr);
  // The same keys of a card already parsed by ABVCardReader::Cards.
  static ABCardKeys Of(const std::vector<ABVCardProperty>& card, ABPhoneNumbers& phones,
                       bool nationalAsWritten = false);
  // Lower case, runs of white space as one space, no space at either end.
  static std::string NameKey(std::string_view name);
};

// Cards by e-mail address, phone number, every value and name, in hash maps: a record is looked
// up at the cost of its own values, however many cards there are. Each card is known by a number
// the caller gives (its place in the caller's own list).
class ABDuplicateIndex final {
 public:
  struct Match {
    std::size_t target = 0;
    ABPlanMatch kind = ABPlanMatch::None;
    // The value that matched, for the reason ("a@example.org", "+31201234567").
    std::string value;
  };

  // Adds the keys of a card; a key that is there already keeps its first card.
  void Add(const ABCardKeys& keys, std::size_t target);
  // The best match of the keys: every value, then e-mail, then phone, then the name alone.
  std::optional<Match> Find(const ABCardKeys& keys) const;
  std::size_t Size() const { return mSize; }

 private:
  std::unordered_map<std::uint64_t, std::size_t> mEvery;
  std::unordered_map<std::string, std::size_t> mEmails;
  std::unordered_map<std::string, std::size_t> mPhones;
  std::unordered_map<std::string, std::size_t> mNames;
  std::size_t mSize = 0;
};

// The reason a plan row gives for a match, as a key: "same e-mail address a@example.org".
KeyedText MatchReason(const ABDuplicateIndex::Match& match);
