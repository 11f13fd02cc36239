#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CaseInsensitive.h"

// The texts of a strings file by key. One "Key = Text" per line; "#" starts a comment that runs
// to the end of the line; white space around key and text does not count (a carriage return
// included, so CRLF files read the same); a later line of a key, in any case, replaces an earlier
// one. There are no escapes: a backslash is text like any other.
struct StringsFile {
  using Table =
      std::unordered_map<std::string, std::string, caseinsensitive::Hash, caseinsensitive::EqualTo>;

  Table texts;
  // The numbers (from 1) of the lines that are neither blank, a comment, nor one key with one "=":
  // they add nothing to the table.
  std::vector<std::size_t> brokenLines;

  // Reads a whole file's text; an editor's byte-order mark at the start is skipped.
  static StringsFile Parse(std::string_view content);
  // Reads one line into the table; false, and the table unchanged, when the line is broken.
  static bool ReadLine(std::string_view line, Table& texts);
};
