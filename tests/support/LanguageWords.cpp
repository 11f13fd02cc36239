/*
 * Finds English words left in translated text. Words splits a text into lower-case words of three
 * or more letters, dropping "~N" placeholders and typed "--options". Without and WithoutArguments
 * cut the arguments out first, so paths and system messages add no words. EnglishWordsLeft builds
 * the English word set from the "en" texts of the given keys, then keeps each word of the cut text
 * found there, except the language's shared words. The KeyedText overload collects keys and
 * arguments from a reason and all its clauses. EnglishWordsIn compares two texts directly, with a
 * caller-given shared set.
 */
#include "support/LanguageWords.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"

namespace testsupport {

namespace {

// Words that are the language's own as much as English.
const std::set<std::string>& SharedWords(const std::string& identifier) {
  // A language with no entry gets kNone, an empty set, so every English word of it counts.
  static const std::map<std::string, std::set<std::string>> kShared = {
      {"nl", {"contact", "contacts", "record", "records", "import", "server"}},
      {"fr", {"contact", "contacts"}},
  };
  static const std::set<std::string> kNone;
  const auto found = kShared.find(identifier);
  return found == kShared.end() ? kNone : found->second;
}

// Depth first: a reason's key and arguments come before those of its clauses, and every clause at
// every depth adds its own.
void Gather(const KeyedText& reason, std::vector<std::string>& keys,
            std::vector<std::string>& arguments) {
  keys.push_back(reason.key);
  arguments.insert(arguments.end(), reason.arguments.begin(), reason.arguments.end());
  for (const KeyedText& clause : reason.clauses) {
    Gather(clause, keys, arguments);
  }
}

}  // namespace

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  // Counts letters, not bytes, so "été" (5 bytes) counts 3 and is kept, while a two-letter word
  // such as "de" is dropped.
  std::size_t letters = 0;
  const auto end = [&] {
    if (letters > 2) {
      words.insert(word);
    }
    word.clear();
    letters = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // "~1" ends the word and skips two bytes; only one digit is consumed.
    if (c == '~' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      end();
      i += 2;
      continue;
    }
    // Only a "--" at the start, after a space or after '(' opens an option, so "--map-from-header"
    // gives no "map", "from" or "header".
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-' &&
        (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
      // An option as the user types it, up to the next space or punctuation but '-'.
      end();
      i += 2;
      while (i < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-')) {
        ++i;
      }
      continue;
    }
    if (c < 0x80) {
      if (std::isalpha(c)) {
        word += static_cast<char>(std::tolower(c));
        ++letters;
      } else {
        end();
      }
      ++i;
      continue;
    }
    // A character beyond ASCII: a letter of the Latin supplements ("é", "ï") belongs to the word;
    // quotes, apostrophes and no-break spaces end it.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    length = std::min(length, text.size() - i);
    // The lead byte gives the payload bits, then each following byte adds six: "é" is C3 A9, 0x03
    // then (0x03<<6)|0x29 = 0xE9, which lies in range and is kept.
    char32_t point = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // 0xC0–0x24F spans the Latin-1 letters and Latin Extended-A/B; 0xD7 (×) and 0xF7 (÷) are
    // signs. U+00A0 and U+2019 fall outside, so they end the word.
    if (point >= 0xC0 && point <= 0x24F && point != 0xD7 && point != 0xF7) {
      word.append(text, i, length);
      ++letters;
    } else {
      end();
    }
    i += length;
  }
  // Flushes the word still open at the end of the text.
  end();
  return words;
}

std::string Without(std::string text, std::vector<std::string> pieces) {
  // Longest first, so with "/tmp" and "/tmp/a" the longer goes whole; the other order would leave
  // "/a".
  std::sort(pieces.begin(), pieces.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& piece : pieces) {
    // Empty pieces are skipped because find("") always matches at 0 and would loop forever. Each
    // piece is cut repeatedly, including matches that an earlier cut brings together.
    for (std::size_t at; !piece.empty() && (at = text.find(piece)) != std::string::npos;) {
      text.erase(at, piece.size());
    }
  }
  return text;
}

std::string WithoutArguments(std::string text, const std::vector<std::string>& arguments) {
  return Without(std::move(text), arguments);
}

std::vector<std::string> EnglishWordsLeft(const std::string& text, const std::string& identifier,
                                          const std::vector<std::string>& keys,
                                          const std::vector<std::string>& arguments) {
  // A word counts as English only if it appears in the English texts of these very keys, not in
  // any English text.
  const LumoLanguage& english = *App().LanguageByIdentifier("en");
  std::set<std::string> englishWords;
  for (const std::string& key : keys) {
    englishWords.merge(Words(english.Text(key)));
  }
  const std::set<std::string>& shared = SharedWords(identifier);
  std::vector<std::string> left;
  // Arguments are cut before splitting, so words inside them are never reported.
  for (const std::string& word : Words(WithoutArguments(text, arguments))) {
    if (englishWords.count(word) > 0 && shared.count(word) == 0) {
      left.push_back(word);
    }
  }
  return left;
}

std::vector<std::string> EnglishWordsLeft(const std::string& text, const std::string& identifier,
                                          const KeyedText& reason) {
  std::vector<std::string> keys;
  std::vector<std::string> arguments;
  Gather(reason, keys, arguments);
  return EnglishWordsLeft(text, identifier, keys, arguments);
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
