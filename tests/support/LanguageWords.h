#pragma once

#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The words of a text, lower case and longer than two letters, without its placeholders ("~1")
// and without options as typed ("--map-from-header"), so that what is left is the sentence.
std::set<std::string> Words(const std::string& text);

// The text with every occurrence of each piece cut out, the longest pieces first: the arguments
// of a sentence (paths, addresses, the system's own words), so what is left is the sentence.
std::string Without(std::string text, std::vector<std::string> pieces);

// The words of `translated` that are words of `english` too, but those in `shared` (words both
// languages have, such as "server" in Dutch).
std::set<std::string> EnglishWordsIn(const std::string& translated, const std::string& english,
                                     const std::set<std::string>& shared = {});

}  // namespace testsupport
