#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"
#include "app/ABApp.h"
#include "base/Subprocess.h"
#include "mapping/ABMap.h"

namespace clitest {
namespace {

using testsupport::Fixture;
using testsupport::Lines;

// What python3-vobject reads back from each export, one JSON object per card, sorted by name.
const std::vector<std::string> kGoogleCards = {
    R"({"adr": [["Keizersgracht 1", "Amsterdam", "Noord-Holland", "1015 CJ", "Netherlands", )"
    R"("HOME"]], "bday": "1985-11-02", "categories": [], "email": [["anneke@example.org", )"
    R"("HOME"], ["a.berg@acme.example", "WORK"]], "fn": "Anneke van der Berg", )"
    R"("n": ["van der Berg", "Anneke"], "note": "Met at the fair\nLikes tulips", )"
    R"("org": ["Acme BV", "R&D"], "showas": "", "tel": [["+31 6 5550 1234", "CELL"], )"
    R"(["+31 20 555 0142", "WORK"]]})",
    R"({"adr": [["Grote Markt 1\nGelijkvloers", "Brussel", "", "1000", "België", "HOME"]], )"
    R"("bday": "", "categories": [], "email": [["info@brasserie.example", "WORK"]], )"
    R"("fn": "Brasserie Zoë", "n": ["", ""], "note": "", "org": ["Brasserie Zoë"], )"
    R"("showas": "COMPANY", "tel": [["+32 2 555 01 03", "WORK"]]})",
    R"({"adr": [], "bday": "", "categories": [], "email": [["francois@example.fr", "HOME"]], )"
    R"("fn": "M. François Lefèvre", "n": ["Lefèvre", "François"], "note": "", "org": [], )"
    R"("showas": "", "tel": [["+33 6 55 50 21 80", "CELL"]]})",
};

const std::vector<std::string> kOutlookCards = {
    R"({"adr": [["Herengracht 5\nTweede verdieping", "Amsterdam", "", "1015 BA", "Nederland", )"
    R"("WORK"], ["Dorpsstraat 12", "Leeuwarden", "", "8911 AA", "", "HOME"]], )"
    R"("bday": "1985-11-02", "categories": [], "email": [["sjoerd@hoekstra.example", "OTHER"], )"
    R"(["s.hoekstra@example.org", "OTHER"]], "fn": "Dr. Sjoerd Hoekstra", )"
    R"("n": ["Hoekstra", "Sjoerd"], "note": "Prefers e-mail, \"urgent\" calls only", )"
    R"("org": ["Hoekstra Advies"], "showas": "", "tel": [["+31 20 555 0109", "WORK,FAX"], )"
    R"(["+31 20 555 0101", "WORK"], ["+31 20 555 0102", "WORK"], ["+31 58 555 1212", "HOME"], )"
    R"(["+31 6 5550 7788", "CELL"]]})",
    R"({"adr": [["Rue Mouffetard 5", "Paris", "", "75005", "France", "HOME"]], "bday": "", )"
    R"("categories": [], "email": [["joelle@example.fr", "OTHER"]], "fn": "Joëlle Dubois", )"
    R"("n": ["Dubois", "Joëlle"], "note": "", "org": [], "showas": "", )"
    R"("tel": [["+33 6 55 50 12 12", "CELL"]]})",
};

// LinkedIn's connections: notes before the header, no e-mail where the person hides it.
const std::vector<std::string> kLinkedInCards = {
    R"({"adr": [], "bday": "", "categories": [], "email": [], "fn": "Marijke de Vries", )"
    R"("n": ["de Vries", "Marijke"], "note": "", "org": ["Rijksmuseum"], "showas": "", )"
    R"("tel": []})",
    R"({"adr": [], "bday": "", "categories": [], "email": [["etienne@example.fr", "OTHER"]], )"
    R"("fn": "Étienne Marchand", "n": ["Marchand", "Étienne"], "note": "", )"
    R"("org": ["Marchand & Fils"], "showas": "", "tel": []})",
};

struct ExportCase {
  const char* file;
  int contacts;
  const std::vector<std::string>* cards;
  std::vector<std::string> reportLines;
  std::string khardName;
  std::vector<std::string> khardParts;
};

class MapFromHeaderTest : public CliTest {
 protected:
  std::vector<std::string> ReadCards(const std::filesystem::path& store) const {
    const std::optional<std::string> json = Subprocess::Capture(
        {"/usr/bin/python3", Fixture("addressbook/read_cards.py").string(), store.string()});
    return json ? Lines(*json) : std::vector<std::string>{"python3-vobject failed"};
  }

  std::optional<std::string> Khard(const std::filesystem::path& store,
                                   const std::string& name) const {
    const std::string config =
        Write("khard.conf", "[addressbooks]\n[[imported]]\npath = " + store.string() +
                                "\n[general]\ndebug = no\ndefault_action = list\n"
                                "editor = /bin/false\nmerge_editor = /bin/false\n"
                                "[contact table]\ndisplay = first_name\n"
                                "localize_dates = no\n[vcard]\nskip_unparsable = no\n")
            .string();
    return Subprocess::Capture({"khard", "-c", config, "show", name},
                               {{"HOME", mDir.Path().string()}});
  }

  static void ExpectContains(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
      EXPECT_NE(text.find(part), std::string::npos) << "missing «" << part << "» in\n" << text;
    }
  }
};

TEST_F(MapFromHeaderTest, shouldImportGoogleOutlookAndLinkedInExportsByTheirColumnNames) {
  const std::vector<ExportCase> cases = {
      {"cli/data/google-contacts.csv",
       3,
       &kGoogleCards,
       {"column 1 \"First Name\" -> First Name\n",
        "column 19 \"E-mail 1 - Value\" -> Email (Home)\n",
        "column 23 \"Phone 1 - Value\" -> Phone (Mobile)\n",
        "column 28 \"Address 1 - Street\" -> Address (Home): Street\n",
        "column 17 \"Labels\" left out\n", "column 27 \"Address 1 - Formatted\" left out\n"},
       "Anneke",
       {"Anneke van der Berg", "CELL: +31 6 5550 1234", "WORK: +31 20 555 0142",
        "HOME: anneke@example.org", "Keizersgracht 1", "1015 CJ Amsterdam", "1985-11-02",
        "Likes tulips"}},
      {"cli/data/outlook-contacts.csv",
       2,
       &kOutlookCards,
       {"column 1 \"Title\" -> Prefix\n",
        "column 9 \"Business Street\" -> Address (Work): Street\n",
        "column 31 \"Business Fax\" -> Phone (Work Fax)\n",
        "column 58 \"E-mail Address\" -> Email (Other)\n",
        "column 61 \"E-mail 2 Address\" -> Email (Other)\n",
        "column 10 \"Business Street 2\" left out\n", "column 59 \"E-mail Type\" left out\n"},
       "Sjoerd",
       {"Dr. Sjoerd Hoekstra", "Organisation: Hoekstra Advies", "HOME: +31 58 555 1212",
        "- s.hoekstra@example.org", "WORK, FAX: +31 20 555 0109", "Herengracht 5",
        "1015 BA Amsterdam", "Dorpsstraat 12", "1985-11-02"}},
      {"cli/data/linkedin-connections.csv",
       2,
       &kLinkedInCards,
       {"The column names are in record 4; the records before it are left out.\n",
        "column 4 \"Email Address\" -> Email (Other)\n", "column 6 \"Position\" -> Job Title\n",
        "column 7 \"Connected On\" left out\n"},
       "Étienne",
       {"Étienne Marchand", "Organisation: Marchand & Fils", "etienne@example.fr",
        "Title: Directeur", "linkedin.com/in/etienne-marchand-example"}},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path store = mDir.Path() / "store";
    std::filesystem::remove_all(store);
    const CliResult result =
        mCli.Run({"--map-from-header", "--store", store.string(), Fixture(c.file).string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "Imported " + std::to_string(c.contacts) + " contacts into " +
                              store.string() + ".\n");
    ExpectContains(result.Err, c.reportLines);
    EXPECT_EQ(CountFiles(store, ".vcf"), c.contacts);
    EXPECT_EQ(ReadCards(store), *c.cards);
    const std::optional<std::string> shown = Khard(store, c.khardName);
    ASSERT_TRUE(shown.has_value()) << "khard could not read the folder";
    ExpectContains(*shown, c.khardParts);
  }
}

TEST_F(MapFromHeaderTest, shouldWriteTheProposedMapThatImportsTheSameAgain) {
  App();  // registers the address book that map files name
  const std::string google = Fixture("cli/data/google-contacts.csv").string();
  const std::filesystem::path store = mDir.Path() / "store";
  const std::string map = PathOf("google.map");

  const CliResult written = mCli.Run({"--write-map", map, "--store", store.string(), google});
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  EXPECT_EQ(written.Out, "");
  ExpectContains(written.Err, {"column 3 \"Last Name\" -> Last Name\n",
                               "column 16 \"Photo\" left out\n", "Map saved to " + map + "\n"});
  // Without --map-from-header nothing is imported.
  EXPECT_FALSE(std::filesystem::exists(store));

  ABMap loaded{std::filesystem::path(map)};
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  EXPECT_EQ(loaded.RangeStart, 1);
  EXPECT_EQ(loaded.RangeEnd, -1);
  EXPECT_EQ(loaded.Group, "");
  EXPECT_EQ(loaded.LinkCount(), 20u);
  ASSERT_NE(loaded.Link("Address"), nullptr);
  EXPECT_EQ(loaded.Link("Address")->Label(), "LabelHome");
  EXPECT_EQ(loaded.Link("Address")->SubLinkCount(), 5u);

  const CliResult imported = mCli.Run({"--map", map, "--store", store.string(), google});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  EXPECT_EQ(imported.Err, "");
  EXPECT_EQ(ReadCards(store), kGoogleCards);

  // Both at once: the map is saved and the import made, into the group asked for.
  const std::filesystem::path grouped = mDir.Path() / "grouped";
  const std::string again = PathOf("again.map");
  const CliResult both = mCli.Run({"--map-from-header", "--write-map", again, "--group", "Google",
                                   "--store", grouped.string(), google});
  ASSERT_EQ(both.ExitCode, 0) << both.Err;
  EXPECT_EQ(both.Out, "Imported 3 contacts into " + grouped.string() + " (group \"Google\").\n");
  ABMap saved{std::filesystem::path(again)};
  ASSERT_TRUE(saved.Load()) << saved.LastError();
  EXPECT_EQ(saved.Group, "Google");
  EXPECT_EQ(saved.RangeStart, 1);
  EXPECT_EQ(AllCards(grouped).find("CATEGORIES:Google\r\n") != std::string::npos, true);
}

TEST_F(MapFromHeaderTest, shouldRefuseWhatCannotWork) {
  const std::string unknown = Write("unknown.csv", "Foo,Bar\n1,2\n").string();
  const std::string google = Fixture("cli/data/google-contacts.csv").string();
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--map-from-header", unknown},
       2,
       "column 1 \"Foo\" left out\ncolumn 2 \"Bar\" left out\nNo column of \"unknown.csv\" has "
       "a name that the address book's fields are known by.\n"},
      {{"--map", PathOf("x.map"), "--map-from-header", google},
       2,
       "--map cannot be combined with --map-from-header or --write-map"},
      {{"--write-map", PathOf("no/such/folder/x.map"), google}, 1, "The map could not be saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CliResult result = mCli.Run(c.arguments);
    EXPECT_EQ(result.ExitCode, c.exitCode);
    EXPECT_NE(result.Err.find(c.message), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out, "");
  }
}

}  // namespace
}  // namespace clitest
