/*
 * Keeps a record's values as key and value pairs in the order first set, and accepts a value only
 * when the record's KindOf gives a kind for its key and the value fits that kind: text, a 32-bit
 * number, a date inside the years the cards can hold, or a list whose entries are all texts, all
 * such dates, or all dictionaries using address keys only. SetValue refuses everything once the
 * record is saved or written, and Value and Text find a key by scanning the pairs.
 */
#include "addressbook/store/ABStoreRecord.h"

#include <array>
#include <cmath>

#include "addressbook/store/ABCivilDate.h"
#include "addressbook/store/ABStoreKeys.h"

namespace {

constexpr std::array<std::string_view, 5> kAddressKeys = {abstore::kStreetKey, abstore::kCityKey,
                                                          abstore::kStateKey, abstore::kZIPKey,
                                                          abstore::kCountryKey};

// The cards hold four-digit years; a day's margin keeps every GMT offset inside them.
constexpr double kSecondsPerDay = 86400;
// Both bounds are seconds from the reference day, found by counting days: the earliest is 2
// January of year 1, and the latest is the start of 31 December 9999.
constexpr double kEarliestSeconds =
    static_cast<double>(ABCivilDate::DaysSinceEpoch(1, 1, 2) - kABReferenceDaysSinceEpoch) *
    kSecondsPerDay;
constexpr double kLatestSeconds =
    static_cast<double>(ABCivilDate::DaysSinceEpoch(9999, 12, 31) - kABReferenceDaysSinceEpoch) *
    kSecondsPerDay;

// NaN and infinities are refused outright. A date equal to the latest bound is refused too, as the
// range is half open.
bool IsWritableDate(const ABDate& date) {
  return std::isfinite(date.SecondsSinceReference) &&
         date.SecondsSinceReference >= kEarliestSeconds &&
         date.SecondsSinceReference < kLatestSeconds;
}

// An empty dictionary counts as an address. A single key outside the five address keys refuses the
// whole dictionary.
bool IsAddress(const ABDictionary& dictionary) {
  for (const ABDictionary::Entry& entry : dictionary.Entries()) {
    bool known = false;
    for (std::string_view key : kAddressKeys) {
      known = known || entry.first == key;
    }
    if (!known) {
      return false;
    }
  }
  return true;
}

// An empty list fits every list kind. Otherwise each entry must hold the alternative that `kind`
// names, and one misfit refuses the whole list.
bool ListFits(const ABMultiValue& list, ABValueKind kind) {
  for (const ABMultiValue::Entry& entry : list.Entries()) {
    const bool fits =
        (kind == ABValueKind::TextList && std::holds_alternative<std::string>(entry.Value)) ||
        (kind == ABValueKind::DateList && std::holds_alternative<ABDate>(entry.Value) &&
         IsWritableDate(std::get<ABDate>(entry.Value))) ||
        (kind == ABValueKind::DictionaryList && std::holds_alternative<ABDictionary>(entry.Value) &&
         IsAddress(std::get<ABDictionary>(entry.Value)));
    if (!fits) {
      return false;
    }
  }
  return true;
}

bool Fits(const ABValue& value, ABValueKind kind) {
  switch (kind) {
    case ABValueKind::Text:
      return std::holds_alternative<std::string>(value);
    case ABValueKind::Date:
      return std::holds_alternative<ABDate>(value) && IsWritableDate(std::get<ABDate>(value));
    case ABValueKind::Number:
      return std::holds_alternative<std::int32_t>(value);
    case ABValueKind::TextList:
    case ABValueKind::DateList:
    case ABValueKind::DictionaryList:
      return std::holds_alternative<ABMultiValue>(value) &&
             ListFits(std::get<ABMultiValue>(value), kind);
  }
  // Reached only for a kind outside the enum's named values.
  return false;
}

}  // namespace

ABStoreRecord::~ABStoreRecord() = default;

bool ABStoreRecord::SetValue(std::string_view key, ABValue value) {
  const std::optional<ABValueKind> kind = KindOf(key);
  // The checks come before the search, so a refused value never replaces an existing one.
  if (mSaved || mWritten || !kind || !Fits(value, *kind)) {
    return false;
  }
  for (auto& [existingKey, existingValue] : mValues) {
    if (existingKey == key) {
      // Replacing keeps the key's place, so the pairs stay in the order first set.
      existingValue = std::move(value);
      return true;
    }
  }
  mValues.emplace_back(std::string(key), std::move(value));
  return true;
}

const ABValue* ABStoreRecord::Value(std::string_view key) const {
  for (const auto& [existingKey, existingValue] : mValues) {
    if (existingKey == key) {
      return &existingValue;
    }
  }
  return nullptr;
}

// The view points into the stored string and lasts only until the next SetValue. An entry that is
// not text reads as empty, just like a missing key.
std::string_view ABStoreRecord::Text(std::string_view key) const {
  const ABValue* value = Value(key);
  const std::string* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
  return text != nullptr ? std::string_view(*text) : std::string_view();
}
