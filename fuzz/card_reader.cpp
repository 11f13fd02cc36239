// Feeds bytes to the reader of cards found in the store's folder, and writes a card whose values
// are parts of the bytes, reads it back and checks that writer and reader agree.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "addressbook/store/ABCivilDate.h"
#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABStorePerson.h"
#include "addressbook/store/ABVCardReader.h"
#include "addressbook/store/ABVCardWriter.h"
#include "base/Utf8.h"

namespace {

using namespace abstore;

// Aborting makes the fuzzer record the input as a crash whenever a property fails.
void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The same text is read three ways: the category reader, the line-by-line key reader and the full
// card parser. All three must agree on whether the text holds a card, and on its keys and
// categories.
void ReadForeignCard(std::string_view text) {
  const std::optional<std::vector<std::string>> names = ABVCardReader::Categories(text);
  // The keys read line by line from the text are those of the parsed card, and so are the
  // categories read along with them.
  static ABPhoneNumbers phones("NL");
  std::vector<std::string> categories;
  // Of also fills categories with the categories it meets while reading the keys.
  const ABCardKeys keys = ABCardKeys::Of(text, phones, true, &categories);
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(text);
  // A nonzero keys.every goes together with a successful parse, and a failed parse must also mean
  // no categories.
  Check(cards.has_value() == names.has_value() && cards.has_value() == (keys.every != 0));
  Check(categories == names.value_or(std::vector<std::string>()));
  if (cards) {
    // The keys taken from the first parsed card must equal those read straight from the raw text.
    const ABCardKeys parsed = ABCardKeys::Of(cards->front(), phones, true);
    Check(keys.uid == parsed.uid && keys.name == parsed.name && keys.emails == parsed.emails &&
          keys.phones == parsed.phones && keys.nameKey == parsed.nameKey &&
          keys.every == parsed.every);
  }
  if (!names) {
    return;
  }
  // Each category name is nonempty and appears only once.
  std::unordered_set<std::string> seen;
  for (const std::string& name : *names) {
    Check(!name.empty());
    Check(seen.insert(name).second);
  }
}

// Parts splits at NUL bytes into exactly count parts: the last part keeps the rest, NULs included,
// and missing parts are empty. Example: "a\0b" with count 3 gives "a", "b", "".
std::vector<std::string> Parts(std::string_view text, std::size_t count) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < count && start <= text.size()) {
    const std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) {
      break;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.emplace_back(start <= text.size() ? text.substr(start) : std::string_view());
  parts.resize(count);
  return parts;
}

// These eight labels are the ones the round trip expects written as TEL types rather than as a
// grouped X-ABLabel.
bool IsKnownLabel(std::string_view label) {
  for (std::string_view known : {kWorkLabel, kHomeLabel, kOtherLabel, kMainLabel, kMobileLabel,
                                 kPagerLabel, kWorkFAXLabel, kHomeFAXLabel}) {
    if (label == known) {
      return true;
    }
  }
  return false;
}

// The pointers point into card and stay valid only while it lives.
std::vector<const ABVCardProperty*> Named(const ABVCardReader::Card& card, std::string_view name) {
  std::vector<const ABVCardProperty*> found;
  for (const ABVCardProperty& property : card) {
    if (property.Is(name)) {
      found.push_back(&property);
    }
  }
  return found;
}

// A value that cleans to empty must leave no property of that name. Otherwise there is exactly
// one, and its text is the cleaned value.
void CheckText(const ABVCardReader::Card& card, std::string_view name, const std::string& value) {
  const std::string expected = ABVCardWriter::CleanText(value);
  const std::vector<const ABVCardProperty*> found = Named(card, name);
  if (expected.empty()) {
    Check(found.empty());
    return;
  }
  Check(found.size() == 1);
  Check(found[0]->Text() == expected);
}

// When FormatDay yields a day, it must have the YYYY-MM-DD shape, be a real date and contain the
// instant seconds + offset. When FormatDay yields no day, nothing is checked.
void CheckDay(double seconds, std::int32_t offset) {
  const std::optional<std::string> day = ABVCardWriter::FormatDay(ABDate{seconds}, offset);
  if (!day) {
    return;
  }
  Check(day->size() == 10 && (*day)[4] == '-' && (*day)[7] == '-');
  const int year = std::atoi(day->substr(0, 4).c_str());
  const unsigned month = static_cast<unsigned>(std::atoi(day->substr(5, 2).c_str()));
  const unsigned dayOfMonth = static_cast<unsigned>(std::atoi(day->substr(8, 2).c_str()));
  const ABCivilDate date =
      ABCivilDate::FromDaysSinceEpoch(ABCivilDate::DaysSinceEpoch(year, month, dayOfMonth));
  // The date must survive conversion to a day count and back unchanged.
  Check(date == (ABCivilDate{year, month, dayOfMonth}));
  // ABDate seconds count from day kABReferenceDaysSinceEpoch, so the day number is shifted to that
  // origin.
  const double days = static_cast<double>(ABCivilDate::DaysSinceEpoch(year, month, dayOfMonth) -
                                          kABReferenceDaysSinceEpoch);
  // For example, days 1 with offset 3600 requires seconds + offset to lie in [86400, 172800).
  Check(days * 86400 <= seconds + offset && seconds + offset < (days + 1) * 86400);
}

// The input is cut into ten parts: first name, last name, note, phone, phone label, two
// categories, street, city and address label.
void RoundTrip(std::string_view text) {
  const std::vector<std::string> parts = Parts(text, 10);
  const std::string& first = parts[0];
  const std::string& last = parts[1];
  const std::string& note = parts[2];
  const std::string& phone = parts[3];
  const std::string& label = parts[4];
  const std::string& street = parts[7];
  const std::string& city = parts[8];

  ABStorePerson person;
  // Each SetValue and Add must accept any bytes the fuzzer gives.
  Check(person.SetValue(kFirstProperty, first));
  Check(person.SetValue(kLastProperty, last));
  Check(person.SetValue(kNoteProperty, note));
  ABMultiValue phones;
  Check(phones.Add(phone, label));
  Check(person.SetValue(kPhoneProperty, phones));
  ABDictionary address;
  Check(address.Add(std::string(kStreetKey), street));
  Check(address.Add(std::string(kCityKey), city));
  ABMultiValue addresses;
  Check(addresses.Add(address, parts[9]));
  Check(person.SetValue(kAddressProperty, addresses));

  std::string card;
  ABVCardWriter(0, "2024-01-01T00:00:00Z").Write(person, "uid", {parts[5], parts[6]}, card);

  // Physical lines: CRLF, at most 75 octets, never a split character.
  std::size_t start = 0;
  // Each physical line must end in CRLF, so a card without a final CRLF makes find return npos and
  // aborts.
  while (start < card.size()) {
    const std::size_t end = card.find("\r\n", start);
    Check(end != std::string::npos);
    std::string_view line(card.data() + start, end - start);
    Check(line.size() <= 75);
    // The leading space of a continuation line is dropped, and what remains must still be valid
    // UTF-8, which proves no fold landed inside a multibyte character.
    if (!line.empty() && line.front() == ' ') {
      line.remove_prefix(1);
    }
    Check(utf8::IsValid(line));
    Check(line.find_first_of("\r\n") == std::string_view::npos);
    start = end + 2;
  }

  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(card);
  Check(cards && cards->size() == 1);
  const ABVCardReader::Card& read = cards->front();

  const std::vector<const ABVCardProperty*> names = Named(read, "N");
  Check(names.size() == 1);
  const std::vector<std::string> components = names[0]->Components(';');
  // N has five components, with the family name first and the given name second.
  Check(components.size() == 5);
  Check(components[0] == ABVCardWriter::CleanText(last));
  Check(components[1] == ABVCardWriter::CleanText(first));
  CheckText(read, "NOTE", note);

  const std::vector<const ABVCardProperty*> tels = Named(read, "TEL");
  if (ABVCardWriter::CleanText(phone).empty()) {
    Check(tels.empty());
  } else {
    Check(tels.size() == 1);
    Check(tels[0]->Text() == ABVCardWriter::CleanText(phone));
    // An empty label gives neither group nor types, and a known label gives types without a group.
    // Any other label gives a group, shared with an X-ABLabel that holds the cleaned label.
    if (label.empty()) {
      Check(tels[0]->Group.empty() && tels[0]->Types().empty());
    } else if (IsKnownLabel(label)) {
      Check(tels[0]->Group.empty() && !tels[0]->Types().empty());
    } else {
      Check(!tels[0]->Group.empty());
      bool labelled = false;
      for (const ABVCardProperty* ablabel : Named(read, "X-ABLabel")) {
        labelled = labelled || (ablabel->Group == tels[0]->Group &&
                                ablabel->Text() == ABVCardWriter::CleanText(label));
      }
      Check(labelled);
    }
  }

  const std::vector<const ABVCardProperty*> adrs = Named(read, "ADR");
  if (ABVCardWriter::CleanText(street).empty() && ABVCardWriter::CleanText(city).empty()) {
    Check(adrs.empty());
  } else {
    Check(adrs.size() == 1);
    const std::vector<std::string> adr = adrs[0]->Components(';');
    // ADR has seven components, with the street at index 2 and the city at index 3.
    Check(adr.size() == 7);
    Check(adr[2] == ABVCardWriter::CleanText(street));
    Check(adr[3] == ABVCardWriter::CleanText(city));
  }

  // The expected categories are the cleaned ones, with empty ones dropped and the second dropped
  // when it equals the first. For example, "a","a" gives "a", and "","b" gives "b".
  std::vector<std::string> expected;
  for (const std::string& category : {parts[5], parts[6]}) {
    std::string clean = ABVCardWriter::CleanText(category);
    if (!clean.empty() && (expected.empty() || expected.front() != clean)) {
      expected.push_back(std::move(clean));
    }
  }
  const std::optional<std::vector<std::string>> categories = ABVCardReader::Categories(card);
  Check(categories && *categories == expected);

  // The first twelve bytes are also read as a double and an int32. The % 100000 keeps the offset
  // strictly between -100000 and 100000 seconds, because C++ keeps the sign of a negative
  // remainder.
  if (text.size() >= 12) {
    double seconds;
    std::int32_t offset;
    std::memcpy(&seconds, text.data(), sizeof seconds);
    std::memcpy(&offset, text.data() + 8, sizeof offset);
    CheckDay(seconds, offset % 100000);
  }
}

}  // namespace

// Each input goes through both the foreign-card read and the round trip, and the function always
// returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadForeignCard(text);
  RoundTrip(text);
  return 0;
}
