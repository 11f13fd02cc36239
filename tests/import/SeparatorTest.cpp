/*
 * Tests how a field separator is chosen for delimited text. GuessSeparator works from the first
 * lines, SeparatorLine reads a leading "sep=" line, and QuotesFieldsAsCSV decides whether
 * tab-separated text uses CSV quoting. The CSV parser is also checked splitting on a given
 * character. The file tests then set Separator, KeepSeparator and DetectSeparator before Load, and
 * check what Separator, SuggestedSeparator, NamedSeparator, QuotesFields and the records report
 * afterwards. Parse and Records turn parser output and loaded records into nested string vectors
 * for comparison.
 */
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
  // The semicolon must win over commas that are quoted or used as decimal points, while a comma
  // count that changes from line to line still gives ','. One column, blank lines and empty text
  // give no separator.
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
  // Quoting works the same for any separator: a quoted separator, line break or doubled quote
  // stays inside its field. Blanks before a field are skipped even with tabs, so "\t b" gives "b"
  // while "\t\t" still gives an empty field. Passing '"' as the separator makes the parser split
  // on commas.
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
  // The second line quotes a comma, so it only splits right with ';'.
  const auto path = folder.Write("export.csv", "Name;Ort\n\"M\xC3\xBCller, Hans\";K\xC3\xB6ln\n");
  const Lines split = {{"Name", "Ort"}, {"M\xC3\xBCller, Hans", "K\xC3\xB6ln"}};
  {
    ABImportFile file(path, TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    // With nothing chosen or detected the comma stays in use and ';' is only offered as a
    // suggestion.
    EXPECT_EQ(file.Separator(), ',');
    EXPECT_EQ(file.SuggestedSeparator(), std::optional<char>(';'));
    // Read as before: the quoted comma splits the second line.
    EXPECT_EQ(Records(file), (Lines{{"Name;Ort"}, {"M\xC3\xBCller, Hans\";K\xC3\xB6ln"}}));
  }
  {
    ABImportFile file(path, TextEncoding::Utf8);
    // A separator set before Load is the one used, and nothing is then suggested.
    file.Separator(';');
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_FALSE(file.SuggestedSeparator().has_value());
    EXPECT_EQ(Records(file), split);
    EXPECT_EQ(file.FieldCount(), 2u);
  }
  {
    ABImportFile file(path, TextEncoding::Utf8);
    // With detection on, Load adopts the guessed ';' itself, so Separator reports it and no
    // suggestion remains.
    file.DetectSeparator(true);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.Separator(), ';');
    EXPECT_FALSE(file.SuggestedSeparator().has_value());
    EXPECT_EQ(Records(file), split);
  }
}

TEST(SeparatorTest, separatorLineNamesAnyOneCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<char> named;
    std::size_t length;
  };
  // length gets the bytes the line takes, its ending included: "sep=;\r\n" is 4 + 1 + 2 = 7, and
  // "SEP=|" as the whole text is 5, capitals matching too. Each rejected line gives nullopt and
  // leaves length at 0. Rejected are two characters, a double quote, nothing after '=', a line
  // that is not first, and more text after the character.
  const std::vector<Case> cases = {
      {"semicolon, CR LF", "sep=;\r\nName;City\r\n", ';', 7},
      {"comma, LF", "sep=,\nName\n", ',', 6},
      {"tab, CR", "sep=\t\rName", '\t', 6},
      {"pipe, whole text, capitals", "SEP=|", '|', 5},
      {"two characters", "sep=;;\nName\n", std::nullopt, 0},
      {"a double quote", "sep=\"\nName\n", std::nullopt, 0},
      {"nothing named", "sep=\nName\n", std::nullopt, 0},
      {"not at the start", "Name\nsep=;\n", std::nullopt, 0},
      {"a column named so", "sep=a,b\n", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t length = 0;
    EXPECT_EQ(SeparatorLine(c.text, length), c.named);
    EXPECT_EQ(length, c.length);
  }
}

// Excel's "sep=;" line is no record, and its separator wins over the guess, the default and
// detection; a separator the user chose is kept, and the line's is suggested.
TEST(SeparatorTest, csvFileReadsWithTheSeparatorItsFirstLineNames) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<char> chosen;
    bool detect;
    char used;
    std::optional<char> suggested;
    Lines records;
  };
  const Lines split = {{"Name", "Ort"}, {"M\xC3\xBCller, Hans", "K\xC3\xB6ln"}};
  const std::string semicolons = "Name;Ort\r\n\"M\xC3\xBCller, Hans\";K\xC3\xB6ln\r\n";
  // The named separator beats detection: in "over the guess" the semicolon data is read with the
  // comma the line names. It is also found after a UTF-8 byte-order mark. A chosen comma is kept,
  // so "a,b;c" splits at the comma and the line's ';' is only suggested. Choosing ';' itself
  // leaves nothing to suggest.
  const std::vector<Case> cases = {
      {"default", "sep=;\r\n" + semicolons, std::nullopt, false, ';', std::nullopt, split},
      {"after a byte-order mark", "\xEF\xBB\xBFsep=;\n" + semicolons, std::nullopt, false, ';',
       std::nullopt, split},
      {"detecting", "sep=;\r\n" + semicolons, std::nullopt, true, ';', std::nullopt, split},
      {"over the guess",
       "sep=,\na;b\nc;d\n",
       std::nullopt,
       true,
       ',',
       std::nullopt,
       {{"a;b"}, {"c;d"}}},
      {"the user's choice kept", "sep=;\r\na,b;c\r\n", ',', false, ',', ';', {{"a", "b;c"}}},
      {"the user's same choice", "sep=;\r\n" + semicolons, ';', false, ';', std::nullopt, split},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write("excel.csv", c.text), TextEncoding::Utf8);
    // A comma is set when nothing is chosen, and KeepSeparator is true only when something was.
    file.Separator(c.chosen.value_or(','));
    file.KeepSeparator(c.chosen.has_value());
    file.DetectSeparator(c.detect);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.Separator(), c.used);
    EXPECT_EQ(file.NamedSeparator(),
              std::optional<char>(c.text.find("sep=;") != std::string::npos ? ';' : ','));
    EXPECT_EQ(file.SuggestedSeparator(), c.suggested);
    EXPECT_EQ(Records(file), c.records);
  }
  // Only a .csv file has a separator to name.
  ABImportFile text(folder.Write("excel.txt", "sep=;\na\tb\n"), TextEncoding::Utf8);
  // In a .txt file the "sep=;" line stays a record, and the next line splits at its tab.
  ASSERT_TRUE(text.Load(nullptr));
  EXPECT_EQ(Records(text), (Lines{{"sep=;"}, {"a", "b"}}));
  EXPECT_FALSE(text.NamedSeparator().has_value());
}

TEST(SeparatorTest, tabDelimitedTextQuotedAsCSVIsRecognised) {
  struct Case {
    const char* name;
    std::string text;
    bool quoted;
  };
  // True needs quoting that only CSV rules explain: a quoted line break, tab or doubled quote. The
  // result is false for quotes around plain values, an inch mark, a quote inside a quoted field,
  // or a quote never closed. It stays false even when another field on that line is quoted
  // properly.
  const std::vector<Case> cases = {
      {"a quoted line break", "Name\tStreet\r\nAnn\t\"Dorpsstraat 1\r\nAchterhuis\"\r\n", true},
      {"a quoted tab", "a\t\"b\tc\"\n", true},
      {"doubled quotes", "Name\tNote\nAnn\t\"Says \"\"hi\"\"\"\n", true},
      {"quoted at the very end", "a\t\"b\nc\"", true},
      {"no quotes", "a\tb\nc\td\n", false},
      {"quotes that nothing needs", "\"Bob\"\t\"Smith\"\n", false},
      {"an inch mark", "Pipe\t6\" long\nCable\t\"x\ty\"\n", false},
      {"a quoted nickname", "\"Big\" Jim\t\"a\tb\"\n", false},
      {"a quote inside quotes", "a\t\"b\tc\"d\"\n", false},
      {"never closed", "a\t\"b\tc\nd\te\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuotesFieldsAsCSV(c.text), c.quoted);
  }
  // Beyond the first 64 KiB nothing is looked at; a field the sample cuts is not held against it.
  const std::string quotedLines = "a\t\"b\nc\"\n";
  std::string text = quotedLines;
  // The text is 8 bytes plus steps of 4, so the loop stops at exactly 65,536 bytes, and what is
  // appended below starts past that point.
  while (text.size() < (64 << 10) - 3) {
    text += "x\ty\n";
  }
  // The quoted line break at the start still decides, whether the tail opens a quoted field or
  // holds a lone quote after 1,000 bytes.
  EXPECT_TRUE(QuotesFieldsAsCSV(text + "\"long\nvalue\"\n"));
  EXPECT_TRUE(QuotesFieldsAsCSV(text + "x\ty\n" + std::string(1000, 'z') + "\"\n"));
}

TEST(SeparatorTest, quotedTabDelimitedFileReadsWithTheCSVRules) {
  testsupport::TempDir folder;
  const std::string excel =
      "Name\tStreet\tNote\r\nAnn\t\"Dorpsstraat 1\r\nAchterhuis\"\tNormal\r\n"
      "Bob\tRing 2\t\"Says \"\"hi\"\"\"\r\n";
  // A .txt file whose tab-separated fields use CSV quoting loads with QuotesFields on. The quoted
  // CR LF stays inside Ann's street, and the doubled quotes shrink to one.
  ABImportFile file(folder.Write("contacts.txt", excel), TextEncoding::Utf8);
  ASSERT_TRUE(file.Load(nullptr));
  EXPECT_TRUE(file.QuotesFields());
  EXPECT_EQ(Records(file), (Lines{{"Name", "Street", "Note"},
                                  {"Ann", "Dorpsstraat 1\r\nAchterhuis", "Normal"},
                                  {"Bob", "Ring 2", "Says \"hi\""}}));
  EXPECT_EQ(file.FieldCount(), 3u);
  // A plain file keeps its quotes as characters.
  ABImportFile plain(folder.Write("plain.txt", "\"Bob\"\t6\" pipe\n"), TextEncoding::Utf8);
  // These quotes need no CSV reading, so QuotesFields stays off and each quote stays in the field
  // text.
  ASSERT_TRUE(plain.Load(nullptr));
  EXPECT_FALSE(plain.QuotesFields());
  EXPECT_EQ(Records(plain), (Lines{{"\"Bob\"", "6\" pipe"}}));
}

TEST(SeparatorTest, otherFilesSuggestNoSeparator) {
  testsupport::TempDir folder;
  struct Case {
    const char* name;
    std::string text;
  };
  // The comma file already uses the default, the one-column file has nothing to split on, and the
  // .txt file of semicolons gets no suggestion either.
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
