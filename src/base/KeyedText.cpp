/*
 * Renders KeyedText sentences in English from the bundled strings table and fills in their
 * numbered placeholders.
 */
#include "base/KeyedText.h"

#include <algorithm>
#include <array>

#include "base/Resources.h"
#include "base/StringsFile.h"

namespace {

constexpr std::size_t kMaxPlaceholders = 9;

// The English table, read as the languages read theirs.
const StringsFile::Table& EnglishTable() {
  // Parsed once, on first use, and kept; a missing resource gives an empty table, so every key
  // then comes back as itself.
  static const StringsFile::Table table =
      StringsFile::Parse(Resources::Find("strings/en.strings").value_or(std::string_view())).texts;
  return table;
}

}  // namespace

std::string KeyedText::English() const {
  const auto found = EnglishTable().find(key);
  if (found == EnglishTable().end()) {
    // A key missing from the table still says something went wrong.
    return key;
  }
  std::vector<std::string> filled = arguments;
  for (const KeyedText& clause : clauses) {
    filled.push_back(clause.English());
  }
  return FillPlaceholders(found->second, filled);
}

std::string FillPlaceholders(std::string_view value, const std::vector<std::string>& arguments) {
  const std::size_t count = std::min(arguments.size(), kMaxPlaceholders);
  std::array<bool, kMaxPlaceholders> filled{};
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only "~" followed by 1 to 9 is a placeholder. With arguments {"a"}, the text "~1, ~1, ~2,
    // ~0" becomes "a, ~1, ~2, ~0": each number is filled once, and ~2 has no argument.
    if (value[i] == '~' && i + 1 < value.size() && value[i + 1] >= '1' && value[i + 1] <= '9') {
      const auto number = static_cast<std::size_t>(value[i + 1] - '1');
      if (number < count && !filled[number]) {
        filled[number] = true;
        text += arguments[number];
        ++i;
        continue;
      }
    }
    text += value[i];
  }
  return text;
}
