/*
 * Checks the CSV parser and the file loader against one table of edge cases, each pairing raw text
 * with the records it must yield. The table is run through the Parse helper and through
 * ABImportFile loading the same text from a temporary file; there, a text whose quote never closes
 * must instead fail with UnclosedQuote. Other tests pin the line that failure names, field naming
 * and lookup on CSVParser, header mode, CSVMid's character counting, and byte-order marks before
 * the first field.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ParsedLines.h"
#include "import/ABImportFile.h"
#include "import/CSVParser.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;

// One table row: name labels the case in failure traces, text is the raw input, lines the records
// expected from it.
struct Case {
  const char* name;
  std::string text;
  Lines lines;
};

// The rows fix the rules the parser keeps: "  a  " yields "a  ", so leading blanks and tabs go and
// trailing ones stay; two LFs make one break, but three leave one empty record; a doubled quote
// inside quotes yields one quote; and the s suffix keeps the embedded NUL, which a plain literal
// would end the string at.
const std::vector<Case> kCases = {
    {"CR LF breaks", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"LF breaks", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"CR breaks", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
    {"empty CR LF line", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
    {"empty CR line", "a\r\rb\r", {{"a"}, {""}, {"b"}}},
    {"LF LF is one break", "a\n\nb\n", {{"a"}, {"b"}}},
    {"LF LF LF leaves one empty line", "a\n\n\nb\n", {{"a"}, {""}, {"b"}}},
    {"LF CR is two breaks", "a\n\rb\n", {{"a"}, {""}, {"b"}}},
    {"leading line break", "\na\n", {{""}, {"a"}}},
    {"closing quote then LF LF", "\"q\"\n\nb\n", {{"q"}, {""}, {"b"}}},
    {"closing quote then CR LF CR LF", "\"q\"\r\n\r\nb", {{"q"}, {""}, {"b"}}},
    {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}},
    {"quoted CR LF", "\"x\r\ny\",z\r\n", {{"x\r\ny", "z"}}},
    {"doubled quote", "\"a\"\"b\"\n", {{"a\"b"}}},
    {"three quotes round q", "\"\"\"q\"\"\"\n", {{"\"q\""}}},
    {"blanks before and after", "  a  ,  b\n", {{"a  ", "b"}}},
    {"blanks after opening quote", "\"  a  \",  b\n", {{"a  ", "b"}}},
    {"tabs before fields", "\ta,\t\"b\"\n", {{"a", "b"}}},
    {"quoted space", "\" \"\n", {{""}}},
    {"unquoted doubled quote", "ab\"\",c\n", {{"ab\"", "c"}}},
    {"unquoted quote before comma", "ab\",c\n", {{"ab", "c"}}},
    {"empty middle field", "a,,b\n", {{"a", "", "b"}}},
    {"trailing comma before CR LF", "a,\r\nb\r\n", {{"a", ""}, {"b"}}},
    {"trailing comma before LF", "a,\nb\n", {{"a", ""}, {"b"}}},
    {"empty text", "", {}},
    {"ends with an empty CR LF line", "a\r\n\r\n", {{"a"}, {""}}},
    {"records of 1, 4 and 2 fields",
     "a\nb,c,d,e\nf,g\n",
     {{"a"}, {"b", "c", "d", "e"}, {"f", "g"}}},
    // The last character of the text is always read.
    {"no final break", "a,b", {{"a", "b"}}},
    {"last field of one character", "a,b\nc", {{"a", "b"}, {"c"}}},
    {"last line ends in comma and LF", "a,\n", {{"a", ""}}},
    {"last line ends in comma and CR", "a,\r", {{"a", ""}}},
    {"last line ends in comma and CR LF", "a,\r\n", {{"a", ""}}},
    {"text ends in a comma", "a,", {{"a", ""}}},
    {"text ends in a closing quote", "\"x\"", {{"x"}}},
    {"text ends in a lone LF", "\n", {{""}}},
    {"text ends in a lone CR", "a\r", {{"a"}}},
    // A quote before any other character is kept, and nothing after it is skipped.
    {"inch mark", "12\" screen,x\n", {{"12\" screen", "x"}}},
    {"closing quote then space", "\"abc\" ,d\n", {{"abc\" ", "d"}}},
    {"inner quotes of a quoted field", "\"The \"Best\" Co\",x\n", {{"The \"Best\" Co", "x"}}},
    {"stray quote keeps the next line apart", "\"a\" b,c\nd,e\n", {{"a\" b", "c"}, {"d", "e"}}},
    {"unterminated quote takes the rest", "\"open,\nrest\n", {{"open,\nrest\n"}}},
    {"NUL kept", "a\0b,c"s, {{"a\0b"s, "c"}}},
    {"UTF-8 values", "Zoë,\"Müller, Çedille\"\n", {{"Zoë", "Müller, Çedille"}}},
};

// SCOPED_TRACE adds the case name to any failure, and EXPECT_EQ lets the loop run on, so one run
// reports every failing row.
TEST(CSVParserTest, parsesEveryEdgeCase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.lines);
  }
}

// Each row is written to the same file name, overwriting the previous row's text before it is
// loaded.
TEST(CSVParserTest, loadsEveryEdgeCaseIntoRecords) {
  testsupport::TempDir folder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write("case.csv", c.text), TextEncoding::Utf8);
    // UnclosedQuoteLine gives 0 when every quote closes and otherwise the line where the open
    // quote began, so any positive value means the load must fail.
    if (UnclosedQuoteLine(c.text) > 0) {
      // The parser reads on; the loader refuses a file that ends inside quotes.
      EXPECT_FALSE(file.Load(nullptr));
      EXPECT_EQ(file.LastError().code, ABLoadError::Code::UnclosedQuote);
      continue;
    }
    // ASSERT stops the test here, since the record and width checks below mean nothing after a
    // failed load.
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(Records(file), c.lines);
    // FieldCount must equal the widest record: for "records of 1, 4 and 2 fields" that is 4, and
    // for the empty text no line exists, so it stays 0.
    std::size_t widest = 0;
    for (const auto& line : c.lines) {
      widest = std::max(widest, line.size());
    }
    EXPECT_EQ(file.FieldCount(), widest);
  }
}

// A quoted field that reaches the end of the text names the line where its quote opened: the
// parser notes it, and the loader fails with it instead of taking the rest of the file as a value.
TEST(CSVParserTest, quoteNeverClosedNamesItsLine) {
  // line is where the never-closed quote opened, counted from 1; 0 means every quote in text
  // closes.
  struct Unclosed {
    const char* name;
    std::string text;
    std::size_t line;
  };
  const std::vector<Unclosed> cases = {
      {"on the first line", "a,\"b\nc,d\n", 1},
      {"after CR LF lines", "x\r\ny\r\n\"open, here\r\nz", 3},
      {"LF LF counts two lines", "a\n\nb\n\"c", 4},
      {"CR alone ends a line", "a\rb\r\"c", 3},
      {"after a closed quoted line break", "\"ok\r\nstill\",x\r\n\"q\r\nmore", 3},
      {"a doubled quote keeps it open", "\"a\"\"\n", 1},
      {"a lone quote at the end", "a,b\nc,\"", 2},
      {"closed at the end", "\"a\"", 0},
      {"quote inside an unquoted field", "a\"b\nc", 0},
      {"stray quote ends the quoting", "\"a\"x\nb", 0},
      {"doubled quotes only", "\"\"\n\"\"", 0},
  };
  testsupport::TempDir folder;
  for (const Unclosed& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnclosedQuoteLine(c.text), c.line);
    // Every case is loaded twice, the second time behind a "sep=," line, so the named line must
    // move by one, e.g. 3 becomes 4; the error's arguments are the file name and that line as
    // text.
    for (const bool separatorLine : {false, true}) {
      ABImportFile file(folder.Write("quotes.csv", (separatorLine ? "sep=,\n" : "") + c.text),
                        TextEncoding::Utf8);
      if (c.line == 0) {
        EXPECT_TRUE(file.Load(nullptr));
        continue;
      }
      EXPECT_FALSE(file.Load(nullptr));
      EXPECT_EQ(file.LastError().code, ABLoadError::Code::UnclosedQuote);
      EXPECT_EQ(file.LastError().arguments,
                (std::vector<std::string>{"quotes.csv",
                                          std::to_string(c.line + (separatorLine ? 1 : 0))}));
      // A failed load keeps no records, not even those read before the open quote.
      EXPECT_EQ(file.RecordCount(), 0u);
    }
  }
}

// Fields are numbered from 1 and named "field1", "field2" and so on; Field finds a name whatever
// its case and gives an empty optional for an unknown one, while IdxField throws out_of_range for
// 0 or past the count. first is held as a value, and it still reads "a" after MoveNext moves the
// parser on.
TEST(CSVParserTest, namesFieldsAndFindsThemWithoutRegardToCase) {
  CSVParser parser("a,b\nc\n");
  ASSERT_EQ(parser.FieldCount(), 2u);
  const CSVField first = parser.IdxField(1);
  EXPECT_EQ(first.Name(), "field1");
  EXPECT_EQ(first.Value(), "a");
  ASSERT_TRUE(parser.Field("FIELD2").has_value());
  EXPECT_EQ(parser.Field("FIELD2")->Value(), "b");
  EXPECT_FALSE(parser.Field("field3").has_value());
  EXPECT_THROW(parser.IdxField(0), std::out_of_range);
  EXPECT_THROW(parser.IdxField(3), std::out_of_range);
  parser.MoveNext();
  EXPECT_EQ(first.Value(), "a");
  EXPECT_EQ(parser.FieldCount(), 1u);
  EXPECT_EQ(parser.IdxField(1).Value(), "c");
  // Moving past the last record sets Eof but leaves the last record readable.
  parser.MoveNext();
  EXPECT_TRUE(parser.Eof());
  EXPECT_EQ(parser.IdxField(1).Value(), "c");
}

// In header mode the first line names the columns, quotes removed; a record wider than the header
// names its extra column "field3", and a text holding only the header is at Eof from the start
// with no fields.
TEST(CSVParserTest, headerModeNamesTheColumnsFromTheFirstLine) {
  CSVParser parser("First,\"Last\"\r\nZoë,Müller,extra\r\nFrédérique\r\n", true);
  EXPECT_EQ(parser.FieldNames(), (std::vector<std::string>{"First", "Last"}));
  ASSERT_EQ(parser.FieldCount(), 3u);
  EXPECT_EQ(parser.Field("last")->Value(), "Müller");
  EXPECT_EQ(parser.IdxField(1).Name(), "First");
  EXPECT_EQ(parser.IdxField(3).Name(), "field3");
  parser.MoveNext();
  EXPECT_EQ(parser.Field("FIRST")->Value(), "Frédérique");
  parser.MoveNext();
  EXPECT_TRUE(parser.Eof());

  CSVParser headerOnly("a,b\n", true);
  EXPECT_TRUE(headerOnly.Eof());
  EXPECT_EQ(headerOnly.FieldCount(), 0u);
}

// Substring starts at character 1 and counts characters, not bytes: "ë" takes two bytes but is one
// character at place 3. A start of 0 or past the fifth character gives "", and a count past the
// end stops at the last character, while At(0) reads the first byte.
TEST(CSVParserTest, midCountsCharactersNotBytes) {
  const CSVMid mid("Zoë Ĳ");
  EXPECT_EQ(mid.Substring(3, 1), "ë");
  EXPECT_EQ(mid.Substring(3, 3), "ë Ĳ");
  EXPECT_EQ(mid.Substring(5, 10), "Ĳ");
  EXPECT_EQ(mid.Substring(6, 1), "");
  EXPECT_EQ(mid.Substring(0, 1), "");
  EXPECT_EQ(mid.At(0), 'Z');
}

// One UTF-8 mark and UTF-16 marks in both byte orders; every file must yield "name" as its first
// field, with no mark bytes left in it.
TEST(CSVParserTest, byteOrderMarkIsNotPartOfTheFirstField) {
  testsupport::TempDir folder;
  const std::vector<std::pair<TextEncoding, std::string>> files = {
      {TextEncoding::Utf8, "\xEF\xBB\xBFname,x\n"},
      {TextEncoding::Utf16, "\xFF\xFEn\0a\0m\0e\0,\0x\0\n\0"s},
      {TextEncoding::Utf16, "\xFE\xFF\0n\0a\0m\0e\0,\0x\0\n"s},
  };
  for (const auto& [encoding, bytes] : files) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    ABImportFile file(folder.Write("bom.csv", bytes), encoding);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(Records(file), (Lines{{"name", "x"}}));
  }
}

}  // namespace
