#include "addressbook/store/ABPhoneNumbers.h"

#include <phonenumbers/phonenumberutil.h>

#include <cctype>
#include <cstdlib>

namespace {

// Two letters after the language and its underscore: "nl_NL.UTF-8" → "NL".
std::string RegionOf(std::string_view locale) {
  const std::size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos || locale.size() < underscore + 3) {
    return {};
  }
  std::string region(locale.substr(underscore + 1, 2));
  for (char& c : region) {
    if (std::isalpha(static_cast<unsigned char>(c)) == 0) {
      return {};
    }
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return region;
}

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 || (c == '+' && digits.empty())) {
      digits.push_back(c);
    }
  }
  return digits == "+" ? std::string() : digits;
}

// An international number written with only digits and separators is in E.164 once the
// separators go: most numbers of an address book, read without the cost of a parse.
bool IsPlainInternational(std::string_view text) {
  if (text.size() < 4 || text.front() != '+') {
    return false;
  }
  std::size_t digits = 0;
  for (const char c : text.substr(1)) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      ++digits;
    } else if (c != ' ' && c != '-' && c != '.') {
      return false;
    }
  }
  // A leading 0 after the country code is a trunk prefix that E.164 leaves out.
  const std::size_t first = text.find_first_of("0123456789");
  return digits >= 7 && digits <= 15 && text[first] != '0' &&
         text.find(" 0") == std::string_view::npos;
}

}  // namespace

ABPhoneNumbers::ABPhoneNumbers(std::string region) : mRegion(std::move(region)) {
  for (char& c : mRegion) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (mRegion.empty()) {
    mRegion = LocaleRegion();
  }
}

std::string ABPhoneNumbers::LocaleRegion() {
  for (const char* name : {"LC_ALL", "LC_TELEPHONE", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      std::string region = RegionOf(value);
      if (!region.empty()) {
        return region;
      }
    }
  }
  return "US";
}

const std::string& ABPhoneNumbers::Normalized(std::string_view text) {
  if (IsPlainInternational(text)) {
    mPlain = DigitsOf(text);
    return mPlain;
  }
  const auto [entry, added] = mCache.try_emplace(std::string(text));
  if (!added) {
    return entry->second;
  }
  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberUtil;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  if (util.Parse(entry->first, mRegion, &number) == PhoneNumberUtil::NO_PARSING_ERROR) {
    util.Format(number, PhoneNumberUtil::E164, &entry->second);
  } else {
    entry->second = DigitsOf(text);
  }
  return entry->second;
}
