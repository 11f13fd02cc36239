#pragma once

#include <string>
#include <string_view>
#include <vector>

// A sentence as a strings key and its arguments, so that whoever shows it words it in the
// language shown: why a step failed, told by the core and rendered by the window or the command
// line. Clauses are sentences of their own, worded in the same language and filled in after the
// arguments (the third placeholder of a text with two arguments is its first clause).
struct KeyedText {
  std::string key;
  std::vector<std::string> arguments;
  std::vector<KeyedText> clauses;

  bool empty() const { return key.empty(); }
  void clear() { *this = {}; }
  // The sentence in English, from the English strings table, for logs and callers that want text;
  // the key itself when the table lacks it.
  std::string English() const;

  friend bool operator==(const KeyedText&, const KeyedText&) = default;
};

// The text with the first occurrence of each of "~1" to "~9" filled from `arguments`, in one
// pass, so placeholders inside an argument stay as they are.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& arguments);
