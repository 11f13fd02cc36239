/*
 * Checks the --records mode, which prints each record of an import file as one JSON array of
 * strings on its own line, and the errors that mode and the import report. Utf16LittleEndian and
 * CsvQuoted build inputs that carry any bytes. Expected lines come from testsupport::JsonString
 * and are read back with the strict ReadJsonArray, whose own rules PlainJsonTest pins down first.
 * The other tests cover several encodings, escapes at every byte position around the writer's
 * eight-byte words, fields of hundreds of kilobytes, unloadable or empty files, and output that
 * cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CliFixture.h"
#include "support/PlainJson.h"

namespace clitest {
namespace {

class RecordsTest : public CliTest {};

// UTF-16 little-endian bytes with a byte-order mark, for text of the Basic Multilingual Plane.
std::string Utf16LittleEndian(std::u16string_view text) {
  // The byte-order mark FF FE comes first, then each code unit low byte first: U+00E9 becomes E9
  // 00 and U+20AC becomes AC 20.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

using testsupport::JsonString;
using testsupport::ReadJsonArray;

// Wraps the text in quotes and doubles each quote inside, so a"b becomes "a""b"; commas, newlines
// and NUL bytes stay inside the quotes.
std::string CsvQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c == '"' ? "\"\"" : std::string(1, c);
  }
  return out + "\"";
}

// The reference that the writer's output is checked against, here and in its fuzz program, reads
// strict JSON arrays of strings only.
TEST(PlainJsonTest, shouldReadOnlyArraysOfStrings) {
  using namespace std::string_literals;
  using Strings = std::vector<std::string>;
  const std::vector<std::pair<std::string, std::optional<Strings>>> cases = {
      {R"([])", Strings{}},
      {R"([""])", Strings{""}},
      {R"(["a","b"])", Strings{"a", "b"}},
      {R"(["\"\\\/\b\f\n\r\t"])", Strings{"\"\\/\b\f\n\r\t"}},
      {R"(["\u0000\u00e9\u20AC"])", Strings{"\0\xC3\xA9\xE2\x82\xAC"s}},
      {R"(["\ud83d\ude00"])", Strings{"\xF0\x9F\x98\x80"}},
      {"[\"\xC3\xA9\"]", Strings{"\xC3\xA9"}},
      {R"(["a"] )", std::nullopt},
      {R"([ "a"])", std::nullopt},
      {R"(["a",])", std::nullopt},
      {R"(["a")", std::nullopt},
      {R"([1])", std::nullopt},
      {R"(["\x"])", std::nullopt},
      {R"(["\u12"])", std::nullopt},
      {R"(["\ud83d"])", std::nullopt},
      {R"(["\ude00"])", std::nullopt},
      {"[\"tab\there\"]", std::nullopt},
      {"[\"\xC3\"]", std::nullopt},
      {"[\"\xED\xA0\x80\"]", std::nullopt},
  };
  for (const auto& [line, values] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ReadJsonArray(line), values);
  }
  // What the reference writes it reads back, each byte of broken UTF-8 as U+FFFD.
  for (const std::string& value : {"plain"s, "\"q\" \\ \x01\x7F"s, "\xC3\xA9\xFF\xC3"s}) {
    SCOPED_TRACE(value);
    // A round trip through JsonString and ReadJsonArray gives the value with broken UTF-8
    // repaired, not the raw value.
    EXPECT_EQ(ReadJsonArray("[" + JsonString(value) + "]"),
              Strings{testsupport::RepairedUtf8(value)});
  }
  // The lone FF and the trailing lone C3 each become EF BF BD, while the valid C3 A9 stays as it
  // is.
  EXPECT_EQ(testsupport::RepairedUtf8("\xC3\xA9\xFF\xC3"), "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(RecordsTest, shouldPrintEachRecordAsOneJsonArray) {
  using namespace std::string_literals;
  struct Case {
    std::string Name;
    std::string Bytes;
    std::string Encoding;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"utf8.csv",
       "Name,Note\n\"Jo\xC3\xABlle \"\"Jo\"\"\",\"two\nlines, one comma\"\nback\\slash,tab\there\n",
       "utf-8",
       "[\"Name\",\"Note\"]\n"
       "[\"Jo\xC3\xABlle \\\"Jo\\\"\",\"two\\nlines, one comma\"]\n"
       "[\"back\\\\slash\",\"tab\\there\"]\n"},
      {"controls.csv", "a\x01z,\"\r\x08\x0C\x1F\"\nnul\0here,\x7F\n"s, "utf-8",
       "[\"a\\u0001z\",\"\\r\\b\\f\\u001f\"]\n[\"nul\\u0000here\",\"\x7F\"]\n"},
      {"system.csv", "Fran\xC3\xA7ois,Dubois\n", "system", "[\"Fran\xC3\xA7ois\",\"Dubois\"]\n"},
      {"macroman.txt", "Jo\x91lle\tLef\x8Fvre\t\t\"quoted\"\n  \t \nFran\x8Dois\n", "mac-roman",
       "[\"Jo\xC3\xABlle\",\"Lef\xC3\xA8vre\",\"\",\"\\\"quoted\\\"\"]\n"
       "[\"Fran\xC3\xA7ois\"]\n"},
      {"cp1252.csv",
       "\x93"
       "Caf\xE9\x94,\x80 5\n",
       "windows-1252",
       "[\"\xE2\x80\x9C"
       "Caf\xC3\xA9\xE2\x80\x9D\",\"\xE2\x82\xAC 5\"]\n"},
      {"latin1.tab", "Ren\xE9\tNo\xEBl\n", "ISO-8859-1", "[\"Ren\xC3\xA9\",\"No\xC3\xABl\"]\n"},
      {"utf16.txt", Utf16LittleEndian(u"H\u00E9l\u00E8ne\tGarnier\n\u20AC\tNantes\n"), "UTF-16",
       "[\"H\xC3\xA9l\xC3\xA8ne\",\"Garnier\"]\n[\"\xE2\x82\xAC\",\"Nantes\"]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write(c.Name, c.Bytes).string();
    const CliResult result = mCli.Run({"--records", "--encoding", c.Encoding, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, c.Expected);
    EXPECT_EQ(result.Err, "");
  }
}

// Each case runs once in --records mode and once as an import with a map, and both runs must print
// the same message with exit code 2.
TEST_F(RecordsTest, shouldReportFilesThatCannotBeLoadedOrHaveNoRecords) {
  Write("empty.csv", "");
  Write("blank.txt", "  \n\t\n\n");
  const std::string map = WriteMap();
  struct Case {
    std::string Name;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"missing.csv",
       "The import file \"missing.csv\" could not be loaded.\n"
       "missing.csv cannot be opened: No such file or directory.\n"},
      {"empty.csv", "The import file \"empty.csv\" doesn't have any records.\n"},
      {"blank.txt", "The import file \"blank.txt\" doesn't have any records.\n"},
  };
  for (const Case& c : cases) {
    for (const bool records : {true, false}) {
      SCOPED_TRACE(c.Name + (records ? " --records" : " import"));
      const std::vector<std::string> arguments =
          records ? std::vector<std::string>{"--records", PathOf(c.Name)}
                  : std::vector<std::string>{"--map", map, PathOf(c.Name)};
      const CliResult result = mCli.Run(arguments);
      EXPECT_EQ(result.ExitCode, 2);
      EXPECT_EQ(result.Err, c.Message);
      EXPECT_EQ(result.Out, "");
    }
  }
  // No failed run may leave the program's data folder behind.
  EXPECT_FALSE(std::filesystem::exists(mCli.DataFolder() / "quillbrook"));
}

// The escapes spelled out, in values of lengths around the eight-byte words the writer scans.
TEST_F(RecordsTest, shouldEscapeTrickyValuesExactly) {
  using namespace std::string_literals;
  struct Case {
    std::string Value;
    std::string Json;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\"\"\\\\", R"("\"\"\\\\")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\0"s, R"("\u0000")"},
      {"a\0b\0"s, R"("a\u0000b\u0000")"},
      {"\x01\x07\x0B\x0E\x1B\x1F", R"("\u0001\u0007\u000b\u000e\u001b\u001f")"},
      {"\b\f\n\t\r", R"("\b\f\n\t\r")"},
      {"x\x1Fy\x20z", R"("x\u001fy z")"},
      {"\x7F and /", "\"\x7F and /\""},
      {"1234567\"", R"("1234567\"")"},
      {"12345678\\", R"("12345678\\")"},
      {"123456789012345\n", R"("123456789012345\n")"},
      {"abcd\x01", R"("abcd\u0001")"},
      {"a\"b", R"("a\"b")"},
      {"plain text of 23 bytes!", R"("plain text of 23 bytes!")"},
      // Non-ASCII as it is: U+00EB, U+20AC, U+1F600, the line and paragraph separators, C1
      // controls, U+FFFD, U+FEFF, U+10FFFF.
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\xE2\x80\xA8|\xE2\x80\xA9\""},
      {"\xC2\x80\xC2\x9F\xEF\xBF\xBD\xEF\xBB\xBF", "\"\xC2\x80\xC2\x9F\xEF\xBF\xBD\xEF\xBB\xBF\""},
      {"\xC3\xA9\"\xC3\xA9\\\n\xF4\x8F\xBF\xBF", "\"\xC3\xA9\\\"\xC3\xA9\\\\\\n\xF4\x8F\xBF\xBF\""},
  };
  std::string file;
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Json);
    EXPECT_EQ(JsonString(c.Value), c.Json);
    // The value appears twice around a plain field, so an escape that spills over would show up in
    // the "end" field or in the second copy.
    file += CsvQuoted(c.Value) + ",end," + CsvQuoted(c.Value) + "\n";
    expected += "[" + c.Json + ",\"end\"," + c.Json + "]\n";
  }
  const std::string path = Write("tricky.csv", file).string();
  const CliResult result = mCli.Run({"--records", "--encoding", "utf-8", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, expected);
}

// Every character that needs a look of its own, at every place of values up to 33 bytes long:
// at the start, inside and at the end of the writer's words, and in the overlapping last one.
TEST_F(RecordsTest, shouldEscapeEachMarkAtEveryPlaceOfAValue) {
  using namespace std::string_literals;
  // The marks are those that need an escape, plus 0x7F, multibyte characters of two to four bytes,
  // and U+2028, which the writer leaves as it is.
  const std::vector<std::string> marks = {
      "\""s,          "\\"s,   "\n"s,       "\x01"s,         "\0"s,
      "\x1F"s,        "\x7F"s, "\xC3\xA9"s, "\xE2\x82\xAC"s, "\xF0\x9F\x98\x80"s,
      "\xE2\x80\xA8"s};
  std::string file;
  std::string expected;
  for (std::size_t length = 1; length <= 33; ++length) {
    for (const std::string& mark : marks) {
      for (std::size_t at = 0; at < length; ++at) {
        // For length 3, at 1 and the mark ", the value is a"z and the second field is a"z". A
        // multibyte mark makes the value longer in bytes than length. The loops give 561 lines per
        // mark, 6171 in all.
        const std::string value = std::string(at, 'a') + mark + std::string(length - at - 1, 'z');
        file += CsvQuoted(value) + "," + CsvQuoted(value + mark) + "\n";
        expected += "[" + JsonString(value) + "," + JsonString(value + mark) + "]\n";
      }
    }
  }
  const std::string path = Write("marks.csv", file).string();
  const CliResult result = mCli.Run({"--records", "--encoding", "utf-8", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, expected);
  // A strict reader reads every line back to its values.
  const std::vector<std::string> lines = testsupport::Lines(result.Out);
  std::size_t line = 0;
  for (std::size_t length = 1; length <= 33; ++length) {
    for (const std::string& mark : marks) {
      // The bound on lines keeps a short output from being read past its end; the count check
      // after the loops then catches the shortfall.
      for (std::size_t at = 0; at < length && line < lines.size(); ++at, ++line) {
        const std::string value = std::string(at, 'a') + mark + std::string(length - at - 1, 'z');
        EXPECT_EQ(ReadJsonArray(lines[line]), (std::vector<std::string>{value, value + mark}))
            << lines[line];
      }
    }
  }
  EXPECT_EQ(line, lines.size());
}

// Fields far longer than the writer's buffer and the pieces it escapes them in, with multibyte
// characters across every place where a piece could end, and more output than one block.
TEST_F(RecordsTest, shouldPrintLongFieldsWhole) {
  // Shifting by 0 to 3 'a's moves the four-, three- and two-byte characters across every byte
  // offset where a piece of the writer could end.
  std::vector<std::string> values;
  for (std::size_t shift = 0; shift < 4; ++shift) {
    std::string value(shift, 'a');
    while (value.size() < 150000) {
      value += "\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9";
    }
    values.push_back(value);
  }
  values.push_back(std::string(200000, '\x01'));
  std::string mixed;
  while (mixed.size() < 300000) {
    mixed += "Zo\xC3\xAB \"q\" \\ \xE2\x82\xAC\n\t\x1F plain words ";
  }
  values.push_back(mixed);
  std::string file;
  std::string expected;
  for (const std::string& value : values) {
    file += CsvQuoted(value) + ",short," + CsvQuoted(value) + "\n";
    expected += "[" + JsonString(value) + ",\"short\"," + JsonString(value) + "]\n";
  }
  // 4 << 20 is 4194304 bytes, which ensures the output spans more than one block.
  ASSERT_GT(expected.size(), std::size_t{4} << 20);
  const std::string path = Write("long.csv", file).string();
  const CliResult result = mCli.Run({"--records", "--encoding", "utf-8", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure prints the two sizes rather than
  // megabytes of text.
  EXPECT_TRUE(result.Out == expected)
      << "output of " << result.Out.size() << " bytes, expected " << expected.size();
}

TEST_F(RecordsTest, shouldReportOutputThatCannotBeWritten) {
  const std::string path = Write("people.csv", "First,Last\nJo,Smit\n").string();
  const std::string err = PathOf("err.txt");
  // HOME and the XDG folders point into the temporary folder, so the run touches no real user
  // folders.
  const std::string home = mDir.Path() / "home";
  // Standard output on a device that is always full: each write fails with ENOSPC.
  const std::string command = "HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                              "/.config' XDG_DATA_HOME='" + home + "/.local/share' '" +
                              QB_BINARY_DIR "/quillbrook-import' --records '" + path +
                              "' >/dev/full 2>'" + err + "'";
  // The shell sends standard output to /dev/full and captures standard error in err.txt.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A write failure gives exit code 1, unlike the code 2 used for files that cannot be loaded.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testsupport::ReadFile(err),
            "An error occurred.\nThe records could not be written to standard output.\n");
}

}  // namespace
}  // namespace clitest
