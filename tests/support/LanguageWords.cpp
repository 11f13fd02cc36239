#include "support/LanguageWords.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (c == '~' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-' &&
               (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
      // An option as the user types it, up to the next space or punctuation but '-'.
      while (i + 1 < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '-')) {
        ++i;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      continue;
    }
    if (word.size() > 2) {
      words.insert(word);
    }
    word.clear();
  }
  return words;
}

std::string Without(std::string text, std::vector<std::string> pieces) {
  std::sort(pieces.begin(), pieces.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& piece : pieces) {
    for (std::size_t at; !piece.empty() && (at = text.find(piece)) != std::string::npos;) {
      text.erase(at, piece.size());
    }
  }
  return text;
}

std::set<std::string> EnglishWordsIn(const std::string& translated, const std::string& english,
                                     const std::set<std::string>& shared) {
  const std::set<std::string> englishWords = Words(english);
  std::set<std::string> found;
  for (const std::string& word : Words(translated)) {
    if (englishWords.count(word) > 0 && shared.count(word) == 0) {
      found.insert(word);
    }
  }
  return found;
}

}  // namespace testsupport
