#pragma once

#include <optional>
#include <string_view>

// The character that separates the fields of CSV text, judged from its first lines outside
// quotes: ',' when every line has the same number of commas; else ';' or '\t' when every line has
// the same number of it, more than none; none when the lines show no separator (one column).
std::optional<char> GuessSeparator(std::string_view text);
