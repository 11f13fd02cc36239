#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// Phone numbers in one form for comparing them: E.164 ("+31201234567") through libphonenumber,
// numbers without a country code read in a default region. A text that is no phone number keeps
// its digits (and a leading "+"), so that two equal texts still match.
class ABPhoneNumbers final {
 public:
  // `region` is two letters ("NL"); empty for the region of the locale.
  explicit ABPhoneNumbers(std::string region = {});

  // The number in E.164; empty for a text without digits. Valid until the next call.
  const std::string& Normalized(std::string_view text);
  const std::string& Region() const { return mRegion; }

  // The region the locale names (LC_ALL, LC_TELEPHONE, LC_MESSAGES, LANG: "nl_NL.UTF-8" gives
  // "NL"); "US" when none does.
  static std::string LocaleRegion();

 private:
  std::string mRegion;
  // A file repeats its numbers (a company's switchboard): each text is parsed once.
  std::unordered_map<std::string, std::string> mCache;
  // The last number that needed no parse.
  std::string mPlain;
};
