#include "addressbook/store/ABDuplicateIndex.h"

#include <algorithm>

#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/CaseInsensitive.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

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

bool Ignored(const ABVCardProperty& property) {
  return property.Is("UID") || property.Is("REV") || property.Is("PRODID") ||
         property.Is("VERSION") || property.Is("BEGIN") || property.Is("END");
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
std::uint64_t PropertyHash(const ABVCardProperty& property) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  Mix(hash, property.Name, true);
  for (const ABVCardProperty::Parameter& parameter : property.Parameters) {
    Mix(hash, parameter.Name, true);
    for (const std::string& value : parameter.Values) {
      Mix(hash, value, true);
    }
  }
  Mix(hash, property.Value, false);
  return hash;
}

}  // namespace

ABCardKeys ABCardKeys::Of(std::string_view card, ABPhoneNumbers& phones, bool nationalAsWritten) {
  ABCardKeys keys;
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(card);
  if (!cards || cards->empty()) {
    return keys;
  }
  std::string structured;
  std::string organization;
  // The sum of the lines' hashes does not depend on their order.
  std::uint64_t every = 0;
  for (const ABVCardProperty& property : cards->front()) {
    if (property.Is("UID")) {
      keys.uid = property.Text();
    } else if (property.Is("FN")) {
      keys.name = std::string(Trimmed(property.Text()));
    } else if (property.Is("N")) {
      const std::vector<std::string> parts = property.Components(';');
      // Given, additional and family name, in the order people read them.
      for (const std::size_t index :
           {std::size_t{3}, std::size_t{1}, std::size_t{2}, std::size_t{0}, std::size_t{4}}) {
        if (index < parts.size() && !Trimmed(parts[index]).empty()) {
          structured += (structured.empty() ? "" : " ") + std::string(Trimmed(parts[index]));
        }
      }
    } else if (property.Is("ORG")) {
      organization = std::string(Trimmed(property.Components(';').front()));
    } else if (property.Is("EMAIL")) {
      std::string email = caseinsensitive::Lower(Trimmed(property.Text()));
      if (!email.empty()) {
        keys.emails.push_back(std::move(email));
      }
    } else if (property.Is("TEL")) {
      const std::string text = property.Text();
      const std::string_view trimmed = Trimmed(text);
      if (nationalAsWritten && !trimmed.empty() && trimmed.front() != '+') {
        keys.phones.emplace_back(trimmed);
      } else if (const std::string& number = phones.Normalized(text); !number.empty()) {
        keys.phones.push_back(number);
      }
    }
    if (!Ignored(property)) {
      every += PropertyHash(property);
    }
  }
  if (keys.name.empty()) {
    keys.name = !structured.empty() ? structured : organization;
  }
  keys.nameKey = ABCardKeys::NameKey(keys.name);
  // Never 0 for a card, which stands for none.
  keys.every = every == 0 ? 1 : every;
  return keys;
}

void ABDuplicateIndex::Add(const ABCardKeys& keys, std::size_t target) {
  ++mSize;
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
