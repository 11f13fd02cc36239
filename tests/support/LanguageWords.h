#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/KeyedText.h"

namespace testsupport {

// The words of a text of more than two letters, lower case, without its "~N" placeholders and
// without options as typed ("--map-from-header").
// Accented Latin letters belong to words, so "téléphone" stays one word.
std::set<std::string> Words(const std::string& text);

// The text with every occurrence of each argument cut out: what is left is the sentence itself.
std::string WithoutArguments(std::string text, const std::vector<std::string>& arguments);

// The English words a text in the language `identifier` still holds outside `arguments`: words of
// the English texts of `keys` that stand in it, but for the few the language shares with English
// ("contact", and in Dutch "record", "import", "server").
std::vector<std::string> EnglishWordsLeft(const std::string& text, const std::string& identifier,
                                          const std::vector<std::string>& keys,
                                          const std::vector<std::string>& arguments);

// The same for a reason shown in that language: the keys and arguments of the reason and of its
// clauses, at every depth.
std::vector<std::string> EnglishWordsLeft(const std::string& text, const std::string& identifier,
                                          const KeyedText& reason);

// The text with every occurrence of each piece cut out, the longest pieces first: the arguments
// of a sentence (paths, addresses, the system's own words), so what is left is the sentence.
std::string Without(std::string text, std::vector<std::string> pieces);

// The words of `translated` that are words of `english` too, but those in `shared` (words both
// languages have, such as "server" in Dutch).
std::set<std::string> EnglishWordsIn(const std::string& translated, const std::string& english,
                                     const std::set<std::string>& shared = {});

}  // namespace testsupport
