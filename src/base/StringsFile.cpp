/*
 * Parses strings files line by line into a table of keys and texts, recording the number, counted
 * from 1, of each line it cannot read.
 */
#include "base/StringsFile.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

StringsFile StringsFile::Parse(std::string_view content) {
  StringsFile file;
  // The mark would otherwise become part of the first key.
  if (content.starts_with(kByteOrderMark)) {
    content.remove_prefix(kByteOrderMark.size());
  }
  for (std::size_t number = 1; !content.empty(); ++number) {
    const std::size_t end = content.find('\n');
    if (!ReadLine(content.substr(0, end), file.texts)) {
      file.brokenLines.push_back(number);
    }
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
  }
  return file;
}

bool StringsFile::ReadLine(std::string_view line, Table& texts) {
  // Everything from the first "#" on is a comment, so a text cannot contain that character.
  line = line.substr(0, line.find('#'));
  if (Trim(line).empty()) {
    return true;
  }
  const std::size_t equals = line.find('=');
  // A line needs exactly one "=", so "a = b = c" is broken.
  if (equals == std::string_view::npos || line.find('=', equals + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view key = Trim(line.substr(0, equals));
  if (key.empty()) {
    return false;
  }
  const std::string_view text = Trim(line.substr(equals + 1));
  // A key given again replaces the earlier text, so the last line wins.
  if (const auto found = texts.find(key); found != texts.end()) {
    found->second = text;
  } else {
    texts.emplace(key, text);
  }
  return true;
}
