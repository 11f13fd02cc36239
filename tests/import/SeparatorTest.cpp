#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ParsedLines.h"
#include "import/ABImportFile.h"
#include "import/CSVParser.h"
#include "import/SeparatorGuess.h"
#include "support/TestSupport.h"

namespace {

TEST(SeparatorTest, guessesTheSeparatorFromTheFirstLines) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<char> expected;
  };
  const std::vector<Case> cases = {
      {"semicolon export with quoted commas",
       "Name;Firma;Ort\r\n\"M\xC3\xBCller, Hans\";\"Acme, GmbH\";K\xC3\xB6ln\r\n"
       "\"Schmidt, Eva\";;Berlin\r\n",
       ';'},
      {"semicolons with decimal commas", "Name;Betrag\nA;3,5\nB;4,25\n", ';'},
      {"semicolons with a quoted line break",
       "Name;Adresse;Ort\n\"A\";\"Hauptstr. 1,\nHinterhaus\";Bonn\nB;Ring 2;Ulm\n", ';'},
      {"semicolons, one line without its trailing fields", "a;b;c\n1;2;3\n4;5;6\n7;8;9\n10\n", ';'},
      {"tabs", "First\tLast\tCity\nJohn\tSmith\tLeeds\n", '\t'},
      {"commas", "First,Last,City\nJohn,Smith,Leeds\n", ','},
      {"commas with semicolons inside fields", "Name,Note\nA,x;y\nB,z\n", ','},
      {"commas that come and go", "a,b,c\nd\ne,f\n", ','},
      {"one column", "Name\nHans\nErika\n", std::nullopt},
      {"blank lines only", "\n  \r\n", std::nullopt},
      {"no text", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuessSeparator(c.text), c.expected);
  }
}

TEST(SeparatorTest, parserTakesTheSeparatorInsteadOfTheComma) {
  struct Case {
    const char* name;
    std::string text;
    char separator;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"semicolons, quoted semicolon and comma", "a;\"b;c\";d,e\n", ';', {{"a", "b;c", "d,e"}}},
      {"semicolons, quoted line break and doubled quote",
       "\"Hauptstr. 1\r\nK\xC3\xB6ln\";\"sagt \"\"hallo\"\"\"\r\nx;\r\n",
       ';',
       {{"Hauptstr. 1\r\nK\xC3\xB6ln", "sagt \"hallo\""}, {"x", ""}}},
      {"semicolons, blanks before fields skipped", "a; \tb\n", ';', {{"a", "b"}}},
      {"tabs: empty fields, spaces still skipped",
       "a\t\t b\n\tc\n",
       '\t',
       {{"a", "", "b"}, {"", "c"}}},
      {"tab after a closing quote", "\"a\tb\"\tc\n", '\t', {{"a\tb", "c"}}},
      {"a pipe", "a|\"b|c\"|\n", '|', {{"a", "b|c", ""}}},
      {"a double quote reads as a comma", "a,b\n", '"', {{"a", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text, c.separator), c.lines);
  }
}

TEST(SeparatorTest, csvFileSuggestsUsesOrDetectsItsSeparator) {
  testsupport::TempDir folder;
  const auto path = folder.Write("export.csv", "Name;Ort\n\"M\xC3\xBCller, Hans\";K\xC3\xB6ln\n");
  const Lines split = {{"Name", "Ort"}, {"M\xC3\xBCller, Hans", "K\xC3\xB6ln"}};
  {
    ABImportFile file(path, TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.Separator(), ',');
    EXPECT_EQ(file.SuggestedSeparator(), std::optional<char>(';'));
    // Read as before: the quoted comma splits the second line.
    EXPECT_EQ(Records(file), (Lines{{"Name;Ort"}, {"M\xC3\xBCller, Hans\";K\xC3\xB6ln"}}));
  }
  {
    ABImportFile file(path, TextEncoding::Utf8);
    file.Separator(';');
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_FALSE(file.SuggestedSeparator().has_value());
    EXPECT_EQ(Records(file), split);
    EXPECT_EQ(file.FieldCount(), 2u);
  }
  {
    ABImportFile file(path, TextEncoding::Utf8);
    file.DetectSeparator(true);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.Separator(), ';');
    EXPECT_FALSE(file.SuggestedSeparator().has_value());
    EXPECT_EQ(Records(file), split);
  }
}

TEST(SeparatorTest, otherFilesSuggestNoSeparator) {
  testsupport::TempDir folder;
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{"commas.csv", "a,b\nc,d\n"},
                                         {"one-column.csv", "Name\nHans\n"},
                                         {"semicolons.txt", "a;b\nc;d\n"}}) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write(c.name, c.text), TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_FALSE(file.SuggestedSeparator().has_value());
  }
}

}  // namespace
