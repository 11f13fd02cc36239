/*
 * Tests how the import program reads a file whose encoding and separator differ from its default
 * of UTF-8 with commas. Without options it warns once for each mismatch and reads the file as
 * before. Values given outright are used silently, while auto detects the value and says what it
 * chose. GermanExcel copies a stored fixture into the test folder as Kontakte.csv, the name each
 * message quotes. The other tests write small byte strings as Liste.csv.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"

namespace clitest {
namespace {

// A contact list as a German Excel saves it: Windows Latin 1, semicolons, CR LF, quotes only
// where a field holds a separator or a line break.
class EncodingSeparatorTest : public CliTest {
 protected:
  // Rewrites the file on every call, so each run reads the fixture's bytes afresh.
  std::string GermanExcel() const {
    return Write("Kontakte.csv",
                 testsupport::ReadFile(testsupport::Fixture("cli/fixtures/german-excel.csv")))
        .string();
  }
};

constexpr char kEncodingWarning[] =
    "Warning: The import file \"Kontakte.csv\" is not valid UTF-8; it reads cleanly as Windows "
    "Latin 1: use --encoding windows-1252 or --encoding auto.\n";
constexpr char kSeparatorWarning[] =
    "Warning: The import file \"Kontakte.csv\" separates its fields with semicolons, not commas: "
    "use --separator ';' or --separator auto.\n";

// The expected records in UTF-8. The quoted field keeps its semicolon and its line break, and the
// line break shows as an escaped \r\n inside the string.
constexpr char kRecords[] =
    "[\"Vorname\",\"Nachname\",\"Telefon\",\"Stra\xC3\x9F"
    "e\",\"PLZ\",\"Ort\",\"Notiz\"]\n"
    "[\"J\xC3\xBCrgen\",\"M\xC3\xBCller\",\"+49 221 123456\",\"Hauptstra\xC3\x9F"
    "e 5\",\"50667\",\"K\xC3\xB6ln\",\"\xE2\x80\x9E"
    "Chef\xE2\x80\x9C \xE2\x80\x93 bitte zur\xC3\xBC"
    "ckrufen\"]\n"
    "[\"Anna\",\"Schr\xC3\xB6"
    "der\",\"+49 211 654321\",\"K\xC3\xB6nigsallee 12; 3. OG\",\"40212\",\"D\xC3\xBCsseldorf\","
    "\"Kundin seit 2019,\\r\\n3,5 % Rabatt\"]\n";

TEST_F(EncodingSeparatorTest, defaultReadWarnsOfTheEncodingAndTheSeparator) {
  const CliResult result = mCli.Run({"--records", GermanExcel()});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The encoding warning comes before the separator warning, and each ends in a newline.
  EXPECT_EQ(result.Err, std::string(kEncodingWarning) + kSeparatorWarning);
  // The records are read as before: one column up to the first comma, replacement characters.
  EXPECT_NE(result.Out.find("[\"Vorname;Nachname;Telefon;Stra\xEF\xBF\xBD"), std::string::npos)
      << result.Out;
}

TEST_F(EncodingSeparatorTest, optionsReadTheFileAsItWasWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string err;
  };
  // Lines printed when auto detects a value; a value given outright prints nothing.
  const std::string readAs = "The import file \"Kontakte.csv\" was read as Windows Latin 1.\n";
  const std::string readWith =
      "The import file \"Kontakte.csv\" was read with semicolons between its fields.\n";
  // Every case yields the same records, so only standard error tells the cases apart.
  const std::vector<Case> cases = {
      {"both given", {"--encoding", "windows-1252", "--separator", ";"}, ""},
      {"both detected", {"--encoding", "auto", "--separator", "auto"}, readAs + readWith},
      {"encoding detected, separator given", {"--encoding=AUTO", "--separator=;"}, readAs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--records"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(GermanExcel());
    const CliResult result = mCli.Run(arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, kRecords);
    EXPECT_EQ(result.Err, c.err);
  }
}

TEST_F(EncodingSeparatorTest, importsTheGermanFileWithDetection) {
  const std::string store = PathOf("store");
  // all-but-first skips the header line, so two records become two contacts, and --quiet leaves
  // only the one-line summary.
  const CliResult result =
      mCli.Run({"--map", WriteMap(), "--range", "all-but-first", "--encoding", "auto",
                "--separator", "auto", "--quiet", "--store", store, GermanExcel()});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "Imported 2 contacts into " + store + ".\n");
  const std::string cards = AllCards(store);
  // The N property holds the family name first, then the given name.
  EXPECT_NE(cards.find("N:M\xC3\xBCller;J\xC3\xBCrgen;"), std::string::npos) << cards;
  EXPECT_NE(cards.find("N:Schr\xC3\xB6"
                       "der;Anna;"),
            std::string::npos)
      << cards;
  EXPECT_NE(cards.find("+49 211 654321"), std::string::npos) << cards;
}

TEST_F(EncodingSeparatorTest, tabSeparatorAndOtherSuggestions) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    std::string out;
    std::string err;
  };
  // Read with the wrong separator, a line stays one field with the separator kept as text, shown
  // as \t in the output. The UTF-16 bytes are built with an explicit length of 18, nine characters
  // at two bytes each, because the zero bytes would otherwise end the literal. Valid UTF-8 under
  // auto prints nothing, since it matches the default.
  const std::vector<Case> cases = {
      {"tab-separated .csv",
       "a\tb\nc\td\n",
       {},
       "[\"a\\tb\"]\n[\"c\\td\"]\n",
       "Warning: The import file \"Liste.csv\" separates its fields with tabs, not commas: use "
       "--separator tab or --separator auto.\n"},
      {"tab given", "a\tb\nc\td\n", {"--separator", "tab"}, "[\"a\",\"b\"]\n[\"c\",\"d\"]\n", ""},
      {"commas read with semicolons",
       "a,b\nc,d\n",
       {"--separator", ";"},
       "[\"a,b\"]\n[\"c,d\"]\n",
       "Warning: The import file \"Liste.csv\" separates its fields with commas, not semicolons: "
       "use --separator ',' or --separator auto.\n"},
      {"Mac OS Roman",
       "M\x9Fller,K\x9Aln\nJ\x8Ager,M\x9Fnchen\n",
       {},
       "",
       "Warning: The import file \"Liste.csv\" is not valid UTF-8; it reads cleanly as Mac OS "
       "Roman: use --encoding mac-roman or --encoding auto.\n"},
      {"ISO Latin 1 detected",
       "M\xFCller,K\xF6ln\n",
       {"--encoding", "auto"},
       "[\"M\xC3\xBCller\",\"K\xC3\xB6ln\"]\n",
       "The import file \"Liste.csv\" was read as ISO Latin 1.\n"},
      {"UTF-16 without a byte-order mark",
       std::string("N\0a\0m\0e\0,\0Z\0o\0\xEB\0\n\0", 18),
       {},
       "",
       "Warning: The import file \"Liste.csv\" is UTF-16 text without a byte-order mark, as "
       "its zero bytes show: use --encoding utf-16 or --encoding auto.\n"},
      {"UTF-16 detected",
       std::string("N\0a\0m\0e\0,\0Z\0o\0\xEB\0\n\0", 18),
       {"--encoding", "auto"},
       "[\"Name\",\"Zo\xC3\xAB\"]\n",
       "The import file \"Liste.csv\" was read as UTF-16.\n"},
      {"valid UTF-8 detected",
       "M\xC3\xBCller,K\xC3\xB6ln\n",
       {"--encoding", "auto"},
       "[\"M\xC3\xBCller\",\"K\xC3\xB6ln\"]\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--records"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(Write("Liste.csv", c.bytes).string());
    const CliResult result = mCli.Run(arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // An empty expected output leaves the read text unchecked, as in the cases that only warn.
    if (!c.out.empty()) {
      EXPECT_EQ(result.Out, c.out);
    }
    EXPECT_EQ(result.Err, c.err);
  }
}

TEST_F(EncodingSeparatorTest, refusesSeparatorsItCannotUse) {
  // Rejected values: empty, two characters, the quote character and a two-byte value. x.csv is
  // never written, so the expected exit code 2 and message come from the option alone.
  for (const std::string value : {"", ";;", "\"", "\xC2\xA7"}) {
    SCOPED_TRACE(value);
    const CliResult result = mCli.Run({"--records", "--separator", value, "x.csv"});
    EXPECT_EQ(result.ExitCode, 2);
    // rfind starting at position 0 can match only at the start, so this checks that standard error
    // begins with the message.
    EXPECT_EQ(result.Err.rfind("quillbrook-import: invalid separator \"" + value + "\"", 0), 0u)
        << result.Err;
  }
}

}  // namespace
}  // namespace clitest
