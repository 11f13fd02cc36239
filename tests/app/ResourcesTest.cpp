/*
 * Checks the shipped string tables and credits texts that Resources::Find serves. ReadKeys joins
 * the key list fixtures into a map from each key to the placeholder digits its text must carry.
 * Each language's strings file is then loaded into a LumoLanguage and checked against that map for
 * missing texts, wrong placeholders, malformed lines and label texts that repeat. The credits
 * texts are split into blank-line-separated paragraphs and their headings are measured.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/LumoLanguage.h"
#include "base/Resources.h"
#include "support/TestSupport.h"

namespace {

// Each identifier names both strings/<id>.strings and credits/<id>.txt, and also serves as the
// LumoLanguage identifier.
const std::vector<std::string> kLanguages = {"en", "nl", "fr"};

// Every key of the system with the placeholder numbers its text carries: the shared list and
// the keys of our own additions (messages that say why something failed, and the like).
std::map<std::string, std::set<char>> ReadKeys() {
  std::map<std::string, std::set<char>> keys;
  // The two files are joined with a line end, so the last line of the first cannot run into the
  // first line of the second.
  std::istringstream lines(testsupport::ReadFile(testsupport::Fixture("app/keys.txt")) + "\n" +
                           testsupport::ReadFile(testsupport::Fixture("app/extra_keys.txt")));
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines and "#" comment lines in the key lists declare nothing.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string key;
    std::string placeholder;
    words >> key;
    // Indexing creates the entry even when no placeholder words follow, so a key listed alone must
    // have a text with no placeholders at all.
    std::set<char>& numbers = keys[key];
    while (words >> placeholder) {
      // Only the last character of each further word is kept, so a word such as "~2" records '2'.
      numbers.insert(placeholder.back());
    }
  }
  return keys;
}

// For example, "~2 of ~1" gives {'1', '2'}. A "~" at the very end, or one followed by anything but
// 1 to 9, adds nothing. The i + 1 bound keeps text[i + 1] inside the string.
std::set<char> PlaceholdersIn(const std::string& text) {
  std::set<char> numbers;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '~' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      numbers.insert(text[i + 1]);
    }
  }
  return numbers;
}

// "Key = Text": an alphanumeric key, one "=", no "#", and "~" only as a placeholder marker.
bool IsKeyLine(const std::string& line) {
  // The separator is " = " with a space on each side, and a match at position 0 means an empty
  // key.
  const std::size_t equals = line.find(" = ");
  if (equals == std::string::npos || equals == 0 || line.find('#') != std::string::npos ||
      line.find('=', equals + 2) != std::string::npos) {
    return false;
  }
  for (std::size_t i = 0; i < equals; ++i) {
    // Converting to unsigned char first keeps std::isalnum defined for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
      return false;
    }
  }
  for (std::size_t i = equals; i < line.size(); ++i) {
    // Within the text part, every "~" must be followed by a digit from 1 to 9; a trailing "~" or a
    // "~0" rejects the line.
    if (line[i] == '~' && (i + 1 == line.size() || line[i + 1] < '1' || line[i + 1] > '9')) {
      return false;
    }
  }
  return true;
}

std::string Resource(const std::string& path) {
  const auto content = Resources::Find(path);
  // An absent resource becomes empty text, so the tests fail through their emptiness checks rather
  // than dereferencing an empty optional.
  return content ? std::string(*content) : std::string();
}

TEST(ResourcesTest, shouldKeepTheKeyListInStepWithTheSharedOne) {
  // The shared list is looked for in a "shared" folder one level above the source directory.
  const std::filesystem::path shared =
      std::filesystem::path(QB_SOURCE_DIR) / ".." / "shared" / "keys.txt";
  if (!std::filesystem::exists(shared)) {
    GTEST_SKIP() << "no shared key list beside the repository";
  }
  // The fixture must match the shared list byte for byte.
  EXPECT_EQ(testsupport::ReadFile(testsupport::Fixture("app/keys.txt")),
            testsupport::ReadFile(shared));
}

TEST(ResourcesTest, shouldGiveEveryKeyATextWithExactlyItsPlaceholders) {
  const auto keys = ReadKeys();
  // Requiring more than 100 keys keeps an empty or wrongly read fixture from making the loop below
  // pass with nothing checked.
  ASSERT_GT(keys.size(), 100U);
  for (const std::string& identifier : kLanguages) {
    SCOPED_TRACE(identifier);
    const std::string content = Resource("strings/" + identifier + ".strings");
    ASSERT_FALSE(content.empty());
    const LumoLanguage language(identifier, identifier, content, "");
    for (const auto& [key, placeholders] : keys) {
      SCOPED_TRACE(key);
      const std::string text = language.Text(key);
      EXPECT_FALSE(text.empty());
      // The sets must be equal, so a text that drops a placeholder or adds one not in the key list
      // both fail.
      EXPECT_EQ(PlaceholdersIn(text), placeholders);
    }
  }
}

TEST(ResourcesTest, shouldHoldOnlyCommentsBlankLinesAndSingleKeyLines) {
  for (const std::string& identifier : kLanguages) {
    std::istringstream lines(Resource("strings/" + identifier + ".strings"));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      SCOPED_TRACE(identifier + " line " + std::to_string(number));
      if (line.empty() || line.front() == '#') {
        continue;
      }
      EXPECT_TRUE(IsKeyLine(line)) << line;
    }
  }
}

TEST(ResourcesTest, shouldGiveEveryLabelItsOwnTextInEachLanguage) {
  const auto keys = ReadKeys();
  for (const std::string& identifier : kLanguages) {
    SCOPED_TRACE(identifier);
    const LumoLanguage language(identifier, identifier,
                                Resource("strings/" + identifier + ".strings"), "");
    std::map<std::string, std::string> keyOfText;
    for (const auto& entry : keys) {
      // rfind starting at position 0 is a prefix test: only keys that begin with "Label" are
      // checked.
      if (entry.first.rfind("Label", 0) != 0) {
        continue;
      }
      // emplace refuses a text already present, and it then points at the first key that used it,
      // which the failure message names.
      const auto [it, added] = keyOfText.emplace(language.Text(entry.first), entry.first);
      EXPECT_TRUE(added) << entry.first << " repeats the text of " << it->second;
    }
  }
}

TEST(ResourcesTest, shouldGiveEachCreditsTextNineParagraphsWithShortHeadings) {
  for (const std::string& identifier : kLanguages) {
    SCOPED_TRACE(identifier);
    std::istringstream lines(Resource("credits/" + identifier + ".txt"));
    std::vector<std::string> paragraphs;
    std::string line;
    bool inParagraph = false;
    while (std::getline(lines, line)) {
      if (line.empty()) {
        inParagraph = false;
        continue;
      }
      if (!inParagraph) {
        paragraphs.emplace_back();
      }
      // Lines within one paragraph are joined with line ends; a blank line starts the next
      // paragraph.
      paragraphs.back() += (inParagraph ? "\n" : "") + line;
      inParagraph = true;
    }
    // At least nine paragraphs are needed so that indices 0 to 8 below are in range.
    ASSERT_GE(paragraphs.size(), 9U);
    // The About box sets paragraphs 2, 4, 6 and 8 in bold, so they are headings.
    for (std::size_t heading : {2U, 4U, 6U, 8U}) {
      SCOPED_TRACE(paragraphs[heading]);
      // Each heading must be shorter than 40 bytes and fit on one line.
      EXPECT_LT(paragraphs[heading].size(), 40U);
      EXPECT_EQ(paragraphs[heading].find('\n'), std::string::npos);
    }
    // The first paragraph must name the program.
    EXPECT_NE(paragraphs[0].find("Quillbrook"), std::string::npos);
  }
}

}  // namespace
