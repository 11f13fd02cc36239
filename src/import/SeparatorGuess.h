#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The character that separates the fields of CSV text, judged from its first lines outside
// quotes: ',' when every line has the same number of commas; else ';' or '\t' when every line has
// the same number of it, more than none; none when the lines show no separator (one column).
std::optional<char> GuessSeparator(std::string_view text);

// The separator that a first line "sep=X" names (Excel writes it, and reads it, to say which
// character separates the fields), and in lineLength that line's length with its line break. None
// when the text does not begin with such a line: X is one character other than a double quote,
// CR or LF, and the line ends right after it.
std::optional<char> SeparatorLine(std::string_view text, std::size_t& lineLength);

// Whether tab-delimited text quotes its fields as CSV does (Excel's "Unicode Text" does, for
// fields that hold a line break, a tab or a quote), judged from its first 64 KiB: a field that
// needs its quotes (it holds a line break, a tab or a doubled quote) is quoted, and every quote
// there is is an opening quote, a doubled quote or a closing one right before a tab or a line end.
// A plain tab-delimited file with a stray quote (an inch mark, a quoted nickname) fails this.
bool QuotesFieldsAsCSV(std::string_view text);
