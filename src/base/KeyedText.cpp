#include "base/KeyedText.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "base/CaseInsensitive.h"
#include "base/Resources.h"

namespace {

constexpr std::size_t kMaxPlaceholders = 9;
constexpr std::string_view kWhiteSpace = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

using Table = std::unordered_map<std::string, std::string_view, caseinsensitive::Hash,
                                 caseinsensitive::EqualTo>;

// The English table, read as the languages read theirs: "#" starts a comment, a line needs
// exactly one "=", and a later key replaces an earlier one.
const Table& EnglishTable() {
  static const Table table = [] {
    Table read;
    std::string_view rest = Resources::Find("strings/en.strings").value_or(std::string_view());
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      line = line.substr(0, line.find('#'));
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos &&
          line.find('=', equals + 1) == std::string_view::npos) {
        read.insert_or_assign(std::string(Trim(line.substr(0, equals))),
                              Trim(line.substr(equals + 1)));
      }
    }
    return read;
  }();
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
