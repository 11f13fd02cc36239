#include "app/LumoLanguage.h"

#include <utility>

#include "base/KeyedText.h"

LumoLanguage::LumoLanguage(std::string identifier, std::string name, std::string content,
                           std::string aboutText)
    : mIdentifier(std::move(identifier)),
      mName(std::move(name)),
      mContent(std::move(content)),
      mAboutText(std::move(aboutText)) {}

void LumoLanguage::ParseStrings() const {
  std::call_once(mParseOnce, [this] {
    StringsFile parsed = StringsFile::Parse(mContent);
    // Lines read before keep their place unless the content names the same key.
    parsed.texts.merge(mStrings);
    mStrings = std::move(parsed.texts);
    mLoaded.store(true, std::memory_order_release);
  });
}

void LumoLanguage::ParseLine(std::string_view line) {
  StringsFile::ReadLine(line, mStrings);
}

std::string LumoLanguage::Text(std::string_view key,
                               const std::vector<std::string>& arguments) const {
  ParseStrings();
  const auto found = mStrings.find(key);
  if (found == mStrings.end()) {
    return {};
  }
  // An argument is copied in and never read again, so a file named "list~2.csv" stays as it is.
  return FillPlaceholders(found->second, arguments);
}
