/*
 * Turns a vCard into the keys an import uses to find duplicates, and indexes those keys.
 * ABCardKeys::Of passes each line of the first card, raw or parsed, through KeysOfLines::Take.
 * Take picks out the UID, names, e-mail addresses and phone numbers, and adds each line's hash
 * into one sum that does not depend on line order. Keys then settles the shown name and its key.
 * ABDuplicateIndex::Add stores the keys under the caller's number, Find checks them from strongest
 * to weakest, and MatchReason turns a match into the keyed text a plan row shows.
 */
#include "addressbook/store/ABDuplicateIndex.h"

#include <algorithm>
#include <unordered_set>

#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/CaseInsensitive.h"

namespace {

// A text made only of spaces, tabs, CR and LF gives an empty view. This also keeps npos out of the
// length calculation below.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Each run of white space inside the name becomes one space, and every other byte goes through
// caseinsensitive::Fold. A space is written only when a later character follows it, so none
// trails. For example, "  Ann \t Lee " gives "ann lee".
std::string ABCardKeys::NameKey(std::string_view name) {
  std::string key;
  bool space = false;
  for (const char c : Trimmed(name)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space) {
      key.push_back(' ');
      space = false;
    }
    key.push_back(caseinsensitive::Fold(c));
  }
  return key;
}

namespace {

template <typename Line>
bool Ignored(const Line& line) {
  return line.Is("UID") || line.Is("REV") || line.Is("PRODID") || line.Is("VERSION") ||
         line.Is("BEGIN") || line.Is("END");
}

// FNV-1a over the bytes, folded to lower case when asked; 0xff between parts, which UTF-8 text
// never holds, so that parts cannot run into each other.
void Mix(std::uint64_t& hash, std::string_view text, bool fold) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(fold ? caseinsensitive::Fold(c) : c);
    hash *= 0x100000001b3ULL;
  }
  hash ^= 0xff;
  hash *= 0x100000001b3ULL;
}

// One property as the hash of every value sees it: name and parameters without regard to case,
// in the order written, the value as written; its group (a number) left out.
template <typename Line>
std::uint64_t PropertyHash(const Line& line) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  Mix(hash, line.Name, true);
  for (const auto& parameter : line.Parameters) {
    Mix(hash, parameter.Name, true);
    for (const auto& value : parameter.Values) {
      Mix(hash, value, true);
    }
  }
  Mix(hash, line.Value, false);
  return hash;
}

// Gathers the keys of one card line by line, from parsed properties or from views alike.
class KeysOfLines final {
 public:
  KeysOfLines(ABPhoneNumbers& phones, bool nationalAsWritten)
      : mPhones(phones), mNationalAsWritten(nationalAsWritten) {}

  template <typename Line>
  void Take(const Line& line) {
    if (line.Is("UID")) {
      mKeys.uid = ABVCardProperty::Unescape(line.Value);
    } else if (line.Is("FN")) {
      mKeys.name = std::string(Trimmed(ABVCardProperty::Unescape(line.Value)));
    } else if (line.Is("N")) {
      // Parts are taken by position 3, 1, 2, 0, 4, and empty ones are skipped, so
      // "Lee;Ann;M;Dr;Jr" gives "Dr Ann M Lee Jr". This name is used only when FN gave none.
      const std::vector<std::string> parts = ABVCardProperty::Split(line.Value, ';');
      // Given, additional and family name, in the order people read them.
      for (const std::size_t index :
           {std::size_t{3}, std::size_t{1}, std::size_t{2}, std::size_t{0}, std::size_t{4}}) {
        if (index < parts.size() && !Trimmed(parts[index]).empty()) {
          mStructured += (mStructured.empty() ? "" : " ") + std::string(Trimmed(parts[index]));
        }
      }
    } else if (line.Is("ORG")) {
      // Only the first ;-separated part counts, and it becomes the name only when neither FN nor N
      // gives one.
      mOrganization = std::string(Trimmed(ABVCardProperty::Split(line.Value, ';').front()));
    } else if (line.Is("EMAIL")) {
      std::string email = caseinsensitive::Lower(Trimmed(ABVCardProperty::Unescape(line.Value)));
      if (!email.empty()) {
        mKeys.emails.push_back(std::move(email));
      }
    } else if (line.Is("TEL")) {
      const std::string text = ABVCardProperty::Unescape(line.Value);
      const std::string_view trimmed = Trimmed(text);
      // In this mode a number without a leading "+" is kept trimmed as written, so "020 123 4567"
      // stays as it is. A number that starts with "+" still goes through ABPhoneNumbers.
      if (mNationalAsWritten && !trimmed.empty() && trimmed.front() != '+') {
        mKeys.phones.emplace_back(trimmed);
      } else if (const std::string& number = mPhones.Normalized(text); !number.empty()) {
        mKeys.phones.push_back(number);
      }
    }
    // Every other line, including the keyed ones, goes into the sum, so two cards match as Same
    // only when all their other values agree. A line written twice counts twice, and the sum wraps
    // modulo 2^64.
    if (!Ignored(line)) {
      mEvery += PropertyHash(line);
    }
  }

  // Moves the keys out, so it is called once, on an rvalue, after the last Take.
  ABCardKeys Keys() && {
    if (mKeys.name.empty()) {
      mKeys.name = !mStructured.empty() ? mStructured : mOrganization;
    }
    mKeys.nameKey = ABCardKeys::NameKey(mKeys.name);
    // Never 0 for a card, which stands for none.
    mKeys.every = mEvery == 0 ? 1 : mEvery;
    return std::move(mKeys);
  }

 private:
  ABPhoneNumbers& mPhones;
  bool mNationalAsWritten;
  ABCardKeys mKeys;
  std::string mStructured;
  std::string mOrganization;
  // The sum of the lines' hashes does not depend on their order.
  std::uint64_t mEvery = 0;
};

}  // namespace

// Only the first card of the text gives keys. Categories come from every card, each name once by
// exact text, in the order first seen; empty names are skipped.
ABCardKeys ABCardKeys::Of(std::string_view card, ABPhoneNumbers& phones, bool nationalAsWritten,
                          std::vector<std::string>* categories) {
  KeysOfLines keys(phones, nationalAsWritten);
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  ABVCardLines lines(card);
  while (lines.Next()) {
    const ABVCardLines::Line& line = lines.Current();
    if (lines.CardIndex() == 0) {
      keys.Take(line);
    }
    if (categories != nullptr && line.Is("CATEGORIES")) {
      for (std::string& name : ABVCardProperty::Split(line.Value, ',')) {
        if (!name.empty() && seen.insert(name).second) {
          names.push_back(std::move(name));
        }
      }
    }
  }
  // A text the reader does not understand gives default keys. Their every of 0 keeps the card out
  // of the index and out of any Same match. The categories are cleared so that no partial list is
  // left.
  if (!lines.Understood()) {
    if (categories != nullptr) {
      categories->clear();
    }
    return {};
  }
  if (categories != nullptr) {
    *categories = std::move(names);
  }
  return std::move(keys).Keys();
}

// Nothing checks understanding here, so a parsed card always gets an every of at least 1.
ABCardKeys ABCardKeys::Of(const std::vector<ABVCardProperty>& card, ABPhoneNumbers& phones,
                          bool nationalAsWritten) {
  KeysOfLines keys(phones, nationalAsWritten);
  for (const ABVCardProperty& property : card) {
    keys.Take(property);
  }
  return std::move(keys).Keys();
}

// Size counts every call, even when all the keys were already held by earlier cards.
void ABDuplicateIndex::Add(const ABCardKeys& keys, std::size_t target) {
  ++mSize;
  // An every of 0 comes from a text that was no card, so such texts are never matched with each
  // other.
  if (keys.every != 0) {
    mEvery.try_emplace(keys.every, target);
  }
  for (const std::string& email : keys.emails) {
    mEmails.try_emplace(email, target);
  }
  for (const std::string& phone : keys.phones) {
    mPhones.try_emplace(phone, target);
  }
  if (!keys.nameKey.empty()) {
    mNames.try_emplace(keys.nameKey, target);
  }
}

// Within each kind, the card's own values are tried in their order and the first hit wins.
std::optional<ABDuplicateIndex::Match> ABDuplicateIndex::Find(const ABCardKeys& keys) const {
  if (keys.every != 0) {
    if (const auto found = mEvery.find(keys.every); found != mEvery.end()) {
      return Match{found->second, ABPlanMatch::Same, {}};
    }
  }
  for (const std::string& email : keys.emails) {
    if (const auto found = mEmails.find(email); found != mEmails.end()) {
      return Match{found->second, ABPlanMatch::Email, email};
    }
  }
  for (const std::string& phone : keys.phones) {
    if (const auto found = mPhones.find(phone); found != mPhones.end()) {
      return Match{found->second, ABPlanMatch::Phone, phone};
    }
  }
  if (!keys.nameKey.empty()) {
    if (const auto found = mNames.find(keys.nameKey); found != mNames.end()) {
      // The reason shows the name as the card wrote it, not its lower-case key.
      return Match{found->second, ABPlanMatch::Name, keys.name};
    }
  }
  return std::nullopt;
}

KeyedText MatchReason(const ABDuplicateIndex::Match& match) {
  switch (match.kind) {
    case ABPlanMatch::Email:
      return {"PlanReasonEmail", {match.value}, {}};
    case ABPlanMatch::Phone:
      return {"PlanReasonPhone", {match.value}, {}};
    case ABPlanMatch::Same:
      return {"PlanReasonSame", {}, {}};
    case ABPlanMatch::Name:
      return {"PlanReasonName", {match.value}, {}};
    case ABPlanMatch::None:
      break;
  }
  return {};
}
