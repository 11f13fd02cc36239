/*
 * Tests StringsFile, which reads "key = text" lines into a table. Parse fills texts and records
 * the number of every broken line; ReadLine applies one line to an existing table. The cases cover
 * trimming, comments, the absence of escapes, line ends, a byte-order mark, keys that match in any
 * case where a later line replaces an earlier one, and broken lines that add nothing. The shipped
 * strings files must parse with no broken line.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/Resources.h"
#include "base/StringsFile.h"

namespace {

// Copying into a std::map gives the table a fixed order, so it can be compared with the expected
// map whatever order the Table keeps.
std::map<std::string, std::string> Sorted(const StringsFile::Table& texts) {
  return {texts.begin(), texts.end()};
}

struct ParseCase {
  std::string name;
  std::string content;
  std::map<std::string, std::string> texts;
  // Line numbers count from 1 and include blank and comment lines.
  std::vector<std::size_t> brokenLines;
};

TEST(StringsFileTest, shouldReadKeyLinesAndNameTheBrokenOnes) {
  const std::vector<ParseCase> cases = {
      {"one line", "Greeting = Hello", {{"Greeting", "Hello"}}, {}},
      {"white space around key and text",
       "  Spaced Key \t=\t value with spaces  \n",
       {{"Spaced Key", "value with spaces"}},
       {}},
      {"empty text", "A =", {{"A", ""}}, {}},
      {"placeholders are text", "K = ~2 of ~1", {{"K", "~2 of ~1"}}, {}},
      // Only ASCII white space is trimmed: French typography's no-break spaces stay.
      {"no-break spaces kept",
       "Q = \xC2\xA0"
       "Oui\xE2\x80\xAF?",
       {{"Q", "\xC2\xA0Oui\xE2\x80\xAF?"}},
       {}},
      // Comments.
      {"comment line", "# A = commented out\nB = b", {{"B", "b"}}, {}},
      {"comment after the text", "A = kept # B = comment", {{"A", "kept"}}, {}},
      {"indented comment", "   # note = x", {}, {}},
      {"comment with two equals signs", "# a = b = c", {}, {}},
      // Escapes: there are none, a backslash is text and does not hide a "#" or an "=".
      {"backslashes are text", R"(Path = a\nb\t\\ \u0041)", {{"Path", R"(a\nb\t\\ \u0041)"}}, {}},
      {"backslash before a comment", R"(A = x \# y)", {{"A", R"(x \)"}}, {}},
      {"backslash before an equals sign", R"(A = x \= y)", {}, {1}},
      // Blank lines and line ends.
      {"blank lines", "\n   \n\t\nA = 1\n\n", {{"A", "1"}}, {}},
      {"empty content", "", {}, {}},
      {"CRLF line ends", "A = one\r\nB = two\r\n", {{"A", "one"}, {"B", "two"}}, {}},
      {"a carriage return alone ends no line", "A = one\rB = two", {}, {1}},
      {"byte-order mark at the start",
       "\xEF\xBB\xBF"
       "First = yes",
       {{"First", "yes"}},
       {}},
      // Repeated keys: the later line wins, whatever its case; the first spelling stays.
      {"later key replaces", "Title = first\nTITLE = second", {{"Title", "second"}}, {}},
      {"later empty text replaces", "A = x\na =", {{"A", ""}}, {}},
      // Broken lines add nothing and are named by number, counting blank and comment lines.
      {"no equals sign", "NoEquals here", {}, {1}},
      {"two equals signs", "A = b = c", {}, {1}},
      {"no key", " = text", {}, {1}},
      {"broken among good lines",
       "# head\nA = 1\nbroken\n\nB = 2\n= x\nC = 3 = 4\nD = 4",
       {{"A", "1"}, {"B", "2"}, {"D", "4"}},
       {3, 6, 7}},
      {"a broken line does not replace", "A = kept\nA = x = y", {{"A", "kept"}}, {2}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StringsFile file = StringsFile::Parse(c.content);
    // The kept spelling of a repeated key shows up here, since Sorted copies the table's own keys.
    EXPECT_EQ(Sorted(file.texts), c.texts);
    EXPECT_EQ(file.brokenLines, c.brokenLines);
  }
}

TEST(StringsFileTest, shouldFindKeysInAnyCase) {
  const StringsFile file = StringsFile::Parse("OKButton = OK\nimportTitle = Import");
  ASSERT_EQ(file.texts.size(), 2U);
  // Lookups ignore case, so "okbutton" finds the "OKButton" line.
  EXPECT_EQ(file.texts.at("okbutton"), "OK");
  EXPECT_EQ(file.texts.at("IMPORTTITLE"), "Import");
  // A lookup key is not trimmed, so a trailing space misses.
  EXPECT_EQ(file.texts.count("OKButton "), 0U);
}

TEST(StringsFileTest, shouldReadOneLineIntoATableOrLeaveItAsItWas) {
  struct LineCase {
    std::string line;
    bool read;
    std::map<std::string, std::string> texts;
  };
  // Blank lines and comments count as read but change nothing. A broken line returns false and
  // leaves the table exactly as it was.
  const std::vector<LineCase> cases = {
      {"B = added", true, {{"A", "first"}, {"B", "added"}}},
      {"a = replaced", true, {{"A", "replaced"}}},
      {"", true, {{"A", "first"}}},
      {"# A = comment", true, {{"A", "first"}}},
      {"A = x = y", false, {{"A", "first"}}},
      {"A", false, {{"A", "first"}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts from a fresh one-entry table, so no case sees another case's changes.
    StringsFile::Table texts = {{"A", "first"}};
    EXPECT_EQ(StringsFile::ReadLine(c.line, texts), c.read);
    EXPECT_EQ(Sorted(texts), c.texts);
  }
}

TEST(StringsFileTest, shouldFindNoBrokenLineInTheShippedStrings) {
  for (const char* path : {"strings/en.strings", "strings/nl.strings", "strings/fr.strings"}) {
    SCOPED_TRACE(path);
    const auto content = Resources::Find(path);
    ASSERT_TRUE(content.has_value());
    const StringsFile file = StringsFile::Parse(*content);
    // More than 100 texts guards against a file that parses cleanly only because it is nearly
    // empty.
    EXPECT_GT(file.texts.size(), 100U);
    EXPECT_EQ(file.brokenLines, std::vector<std::size_t>{});
  }
}

}  // namespace
