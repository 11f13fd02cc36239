#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "base/Subprocess.h"

namespace clitest {
namespace {

using testsupport::Fixture;
using testsupport::Lines;

// Files as Excel saves them: "CSV UTF-8" with its "sep=;" line, and "Unicode Text" (UTF-16, tabs,
// CSV quoting where a field holds a line break or a quote) of an Outlook export.
class ExcelExportsTest : public CliTest {
 protected:
  std::vector<std::string> ReadCards(const std::filesystem::path& store) const {
    const std::optional<std::string> json = Subprocess::Capture(
        {"/usr/bin/python3", testsupport::CardReader().string(), "--summary", store.string()});
    return json ? Lines(*json) : std::vector<std::string>{"python3-vobject failed"};
  }
};

TEST_F(ExcelExportsTest, shouldImportExcelSavesByTheirColumnNames) {
  struct Case {
    const char* file;
    std::string notice;
    std::vector<std::string> cards;
  };
  const std::vector<Case> cases = {
      {"cli/data/excel-semicolons.csv",
       "The import file \"excel-semicolons.csv\" was read with semicolons between its fields, as "
       "its first line says.\n",
       {R"({"adr": [["Königsallee 12", "Düsseldorf", "", "40212", "", "WORK"]], "bday": "", )"
        R"("categories": [], "email": [["anna@example.de", "OTHER"]], "fn": "Anna Schröder", )"
        R"("n": ["Schröder", "Anna"], "note": "", "org": [], "showas": "", )"
        R"("tel": [["+49 171 5550456", "CELL"]]})",
        R"({"adr": [["Hauptstraße 5; Hinterhaus", "Köln", "", "50667", "", "WORK"]], )"
        R"("bday": "", "categories": [], "email": [["juergen@mueller.example", "OTHER"]], )"
        R"("fn": "Jürgen Müller", "n": ["Müller", "Jürgen"], )"
        R"("note": "Kunde seit 2019, 3,5 % Rabatt", "org": ["Müller & Söhne GmbH"], )"
        R"("showas": "", "tel": [["+49 170 5550123", "CELL"]]})"}},
      {"cli/data/outlook-unicode-text.txt",
       "The import file \"outlook-unicode-text.txt\" is tab-delimited with fields in quotes, as "
       "in CSV: it was read with the CSV rules and tabs between its fields.\n",
       {R"({"adr": [["Herengracht 5\nTweede verdieping", "Amsterdam", "", "1015 BA", )"
        R"("Nederland", "WORK"]], "bday": "", "categories": [], )"
        R"("email": [["sjoerd@hoekstra.example", "OTHER"]], "fn": "Dr. Sjoerd Hoekstra", )"
        R"("n": ["Hoekstra", "Sjoerd"], "note": "Prefers e-mail, \"urgent\" calls only", )"
        R"("org": ["Hoekstra Advies"], "showas": "", "tel": [["+31 20 555 0101", "WORK"], )"
        R"(["+31 6 5550 7788", "CELL"]]})",
        R"({"adr": [["Rue Mouffetard 5", "Paris", "", "75005", "France", "WORK"]], "bday": "", )"
        R"("categories": [], "email": [["joelle@example.fr", "OTHER"]], "fn": "Joëlle Dubois", )"
        R"("n": ["Dubois", "Joëlle"], "note": "", "org": [], "showas": "", )"
        R"("tel": [["+33 6 55 50 12 12", "CELL"]]})",
        R"({"adr": [["Vesterbrogade 10", "København", "", "1620", "Danmark", "WORK"]], )"
        R"("bday": "", "categories": [], "email": [["lars@nordlys.example", "OTHER"]], )"
        R"("fn": "Lars Østergaard", "n": ["Østergaard", "Lars"], "note": "Rings after 10", )"
        R"("org": ["Nordlys ApS"], "showas": "", "tel": [["+45 33 55 50 10", "WORK"]]})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path store = mDir.Path() / "store";
    std::filesystem::remove_all(store);
    const CliResult result =
        mCli.Run({"--map-from-header", "--store", store.string(), Fixture(c.file).string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "Imported " + std::to_string(c.cards.size()) + " contacts into " +
                              store.string() + ".\n");
    EXPECT_EQ(result.Err.rfind(c.notice, 0), 0u) << result.Err;
    EXPECT_EQ(result.Err.find("Normal"), std::string::npos) << result.Err;
    EXPECT_EQ(ReadCards(store), c.cards);
  }
}

// A separator given on the command line wins over the "sep=" line, which is still no record; a
// warning says what the line names.
TEST_F(ExcelExportsTest, shouldKeepAGivenSeparatorAndWarnOfTheLine) {
  const std::string file = Write("liste.csv", "sep=;\r\na,b;c\r\n").string();
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--separator", ","},
       "[\"a\",\"b;c\"]\n",
       "Warning: The import file \"liste.csv\" names semicolons as its separator in its first "
       "line, not commas: use --separator ';' or --separator auto.\n"},
      {{"--separator", "auto"},
       "[\"a,b\",\"c\"]\n",
       "The import file \"liste.csv\" was read with semicolons between its fields, as its first "
       "line says.\n"},
      {{"--separator", ";"}, "[\"a,b\",\"c\"]\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> arguments = {"--records"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(file);
    const CliResult result = mCli.Run(arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, c.out);
    EXPECT_EQ(result.Err, c.err);
  }
}

}  // namespace
}  // namespace clitest
