/*
 * Checks --map-from-header, which proposes a column map from a file's header row, and --write-map,
 * which saves that map. Each import writes vCard files into a store folder. ReadCards reads them
 * back through a Python script as sorted JSON lines and compares them with the expected constants.
 * Khard asks the khard tool to show one contact, checking that a second reader accepts the folder.
 * The tests cover four CSV exports, the same data as .xlsx and .ods sheets, a saved map reloaded
 * through ABMap and reused, columns found by name after they move, and refused option
 * combinations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"
#include "app/ABApp.h"
#include "base/Subprocess.h"
#include "mapping/ABMap.h"

namespace clitest {
namespace {

using testsupport::ExpectContains;
using testsupport::Fixture;
using testsupport::Lines;

// What python3-vobject reads back from each export, one JSON object per card, sorted by name.
// Google gives each value its own label column: François's "* Work" e-mail, "Main" phones and
// "Work" address keep their labels although Anneke's first row says otherwise; "* " marks the
// preferred value; " ::: " separates several values; "Labels" are groups but for Google's own.
const std::vector<std::string> kGoogleCards = {
    R"({"adr": [["Keizersgracht 1", "Amsterdam", "Noord-Holland", "1015 CJ", "Netherlands", )"
    R"("HOME"]], "bday": "1985-11-02", "categories": ["Friends"], "email": )"
    R"([["anneke@example.org", "HOME,pref"], ["a.berg@acme.example", "WORK"]], )"
    R"("fn": "Anneke van der Berg", "n": ["van der Berg", "Anneke"], )"
    R"("note": "Met at the fair\nLikes tulips", "org": ["Acme BV", "R&D"], "showas": "", )"
    R"("tel": [["+31 6 5550 1234", "CELL"], ["+31 20 555 0142", "WORK"]]})",
    R"({"adr": [["Grote Markt 1\nGelijkvloers", "Brussel", "", "1000", "België", "OTHER"]], )"
    R"("bday": "", "categories": ["Suppliers", "Work"], )"
    R"("email": [["info@brasserie.example", "OTHER"]], "fn": "Brasserie Zoë", "n": ["", ""], )"
    R"("note": "", "org": ["Brasserie Zoë"], "showas": "COMPANY", )"
    R"("tel": [["+32 2 555 01 03", "OTHER"]]})",
    R"({"adr": [["Rue de Rivoli 10", "Paris", "", "75001", "France", "WORK"]], "bday": "", )"
    R"("categories": ["Clients", "Friends"], "email": [["francois@example.fr", "WORK,pref"]], )"
    R"("fn": "M. François Lefèvre", "n": ["Lefèvre", "François"], "note": "", "org": [], )"
    R"("showas": "", "tel": [["+33 1 55 50 21 80", "MAIN"], ["+33 6 55 50 21 80", "MAIN"], )"
    R"(["+33 9 55 50 00 01", "Google Voice"]]})",
};

// Expected summaries for the second export: a fax number's labels joined as "WORK,FAX", a work and
// a home address in one card, and quotes kept inside the note.
const std::vector<std::string> kOutlookCards = {
    R"({"adr": [["Herengracht 5\nTweede verdieping", "Amsterdam", "", "1015 BA", "Nederland", )"
    R"("WORK"], ["Dorpsstraat 12", "Leeuwarden", "", "8911 AA", "", "HOME"]], )"
    R"("bday": "1985-11-02", "categories": ["Clients", "Friends"], )"
    R"("email": [["sjoerd@hoekstra.example", "OTHER"], )"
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

// Thunderbird keeps the birthday in three columns: a whole date, one without a year, and an
// impossible one that gives no date.
const std::vector<std::string> kThunderbirdCards = {
    R"({"adr": [], "bday": "", "categories": [], "email": [["lotte@example.nl", "OTHER"]], )"
    R"("fn": "Lotte Bakker", "n": ["Bakker", "Lotte"], "note": "Met at the conference", )"
    R"("org": [], "showas": "", "tel": []})",
    R"({"adr": [["Prinsengracht 263", "Amsterdam", "", "1016 GV", "Netherlands", "HOME"]], )"
    R"("bday": "1972-04-27", "categories": [], "email": [["marijke@example.nl", "OTHER"]], )"
    R"("fn": "Marijke de Vries", "n": ["de Vries", "Marijke"], "note": "", "org": [], )"
    R"("showas": "", "tel": [["+31 20 555 0177", "HOME"], ["+31 6 5550 4411", "CELL"]]})",
    R"({"adr": [["Oudegracht 1", "Utrecht", "", "3511 AA", "Netherlands", "WORK"]], )"
    R"("bday": "--03-14", "categories": [], "email": [["pieter@example.nl", "OTHER"]], )"
    R"("fn": "Pieter Jansen", "n": ["Jansen", "Pieter"], "note": "", "org": [], "showas": "", )"
    R"("tel": [["+31 30 555 0190", "WORK"]]})",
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

// file is resolved through Fixture. contacts is checked both in the "Imported N contacts" line and
// as the count of .vcf files. cards points at one of the constants above. reportLines are passed
// to ExpectContains against stderr. khardName is the query given to khard show, and khardParts are
// the pieces expected in its output.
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
  // If the script fails, the single line returned makes the comparison with the expected cards
  // fail with a readable difference instead of an empty list.
  std::vector<std::string> ReadCards(const std::filesystem::path& store) const {
    const std::optional<std::string> json = Subprocess::Capture(
        {"/usr/bin/python3", testsupport::CardReader().string(), "--summary", store.string()});
    return json ? Lines(*json) : std::vector<std::string>{"python3-vobject failed"};
  }

  // HOME is set to the test folder so that anything khard resolves from the home directory stays
  // inside it; the configuration comes from KhardConfig for this store.
  std::optional<std::string> Khard(const std::filesystem::path& store,
                                   const std::string& name) const {
    const std::string config = testsupport::KhardConfig(mDir, store);
    return Subprocess::Capture({"khard", "-c", config, "show", name},
                               {{"HOME", mDir.Path().string()}});
  }
};

TEST_F(MapFromHeaderTest, shouldImportGoogleOutlookAndLinkedInExportsByTheirColumnNames) {
  const std::vector<ExportCase> cases = {
      {"cli/data/google-contacts.csv",
       3,
       &kGoogleCards,
       {"column 1 \"First Name\" -> First Name\n",
        "column 19 \"E-mail 1 - Value\" -> Email (label from \"E-mail 1 - Label\"), values split "
        "at \" ::: \"\n",
        "column 23 \"Phone 1 - Value\" -> Phone (label from \"Phone 1 - Label\"), values split "
        "at \" ::: \"\n",
        "column 28 \"Address 1 - Street\" -> Address (label from \"Address 1 - Label\"): Street, "
        "values split at \" ::: \"\n",
        "column 17 \"Labels\" -> Groups, values split at \" ::: \"\n",
        "column 18 \"E-mail 1 - Label\" left out\n",
        "column 27 \"Address 1 - Formatted\" left out\n"},
       "François",
       {"M. François Lefèvre", "INTERNET, WORK, pref: francois@example.fr",
        "MAIN: ", "- +33 1 55 50 21 80", "- +33 6 55 50 21 80", "Google Voice: +33 9 55 50 00 01",
        "WORK: ", "Rue de Rivoli 10", "75001 Paris", "- Clients"}},
      {"cli/data/outlook-contacts.csv",
       2,
       &kOutlookCards,
       {"column 1 \"Title\" -> Prefix\n",
        "column 9 \"Business Street\" -> Address (Work): Street\n",
        "column 31 \"Business Fax\" -> Phone (Work Fax)\n",
        "column 58 \"E-mail Address\" -> Email (Other)\n",
        // Outlook's e-mail types ("SMTP") name no label: the e-mail keeps Other.
        "column 61 \"E-mail 2 Address\" -> Email (label from \"E-mail 2 Type\")\n",
        "column 30 \"Assistant's Phone\" -> Phone (Other)\n",
        "column 35 \"Car Phone\" -> Phone (Mobile)\n", "column 42 \"Other Fax\" -> Phone (Other)\n",
        "column 55 \"Categories\" -> Groups, values split at \";\"\n",
        "column 54 \"Business Address PO Box\" left out\n",
        "column 10 \"Business Street 2\" left out\n", "column 59 \"E-mail Type\" left out\n"},
       "Sjoerd",
       {"Dr. Sjoerd Hoekstra", "Organisation: Hoekstra Advies", "HOME: +31 58 555 1212",
        "- s.hoekstra@example.org", "WORK, FAX: +31 20 555 0109", "Herengracht 5",
        "1015 BA Amsterdam", "Dorpsstraat 12", "1985-11-02", "- Clients", "- Friends"}},
      {"cli/data/thunderbird-contacts.csv",
       3,
       &kThunderbirdCards,
       {"column 30 \"Birth Year\" -> Birthday: Year\n",
        "column 31 \"Birth Month\" -> Birthday: Month\n",
        "column 32 \"Birth Day\" -> Birthday: Day\n",
        "column 13 \"Home Address\" -> Address (Home): Street\n"},
       "Marijke",
       {"Marijke de Vries", "Birthday: 1972-04-27", "Prinsengracht 263"}},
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
  // The same store path is reused by every case, so it is removed first and the file count and
  // card list reflect only this import.
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path store = mDir.Path() / "store";
    std::filesystem::remove_all(store);
    const CliResult result =
        mCli.Run({"--map-from-header", "--store", store.string(), Fixture(c.file).string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // The report of the proposed map goes to stderr; stdout holds only the summary line.
    EXPECT_EQ(result.Out, "Imported " + std::to_string(c.contacts) + " contacts into " +
                              store.string() + ".\n");
    ExpectContains(result.Err, c.reportLines);
    EXPECT_EQ(CountFiles(store, ".vcf"), c.contacts);
    // The whole sorted card list must match, not just a subset of it.
    EXPECT_EQ(ReadCards(store), *c.cards);
    // An empty optional means khard failed, which stops the case before its output is searched.
    const std::optional<std::string> shown = Khard(store, c.khardName);
    ASSERT_TRUE(shown.has_value()) << "khard could not read the folder";
    ExpectContains(*shown, c.khardParts);
  }
}

TEST_F(MapFromHeaderTest, shouldImportAWorkbooksSheetAsTheSameDataInCsv) {
  // The script writes the Google CSV as two workbooks; the path is given without an extension and
  // each run below appends one.
  const std::string workbooks = PathOf("google");
  ASSERT_TRUE(
      Subprocess::Capture({"/usr/bin/python3", Fixture("cli/fixtures/csv_to_workbooks.py").string(),
                           Fixture("cli/data/google-contacts.csv").string(), workbooks})
          .has_value())
      << "python3-openpyxl or python3-odf could not write";
  for (const std::string extension : {".xlsx", ".ods"}) {
    SCOPED_TRACE(extension);
    const std::filesystem::path store = mDir.Path() / "store";
    std::filesystem::remove_all(store);
    // --sheet chooses the "Contacts" sheet; the error below shows that each workbook also has a
    // "Notes" sheet listed before it.
    const CliResult result = mCli.Run({"--map-from-header", "--sheet", "Contacts", "--store",
                                       store.string(), workbooks + extension});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "Imported 3 contacts into " + store.string() + ".\n");
    // Both workbook formats must give exactly the cards the CSV gives.
    EXPECT_EQ(ReadCards(store), kGoogleCards);

    // Asking for a sheet that does not exist fails with exit code 2 and lists the sheets that are
    // there, in order.
    const CliResult unknown = mCli.Run({"--records", "--sheet", "People", workbooks + extension});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_EQ(unknown.Err, "The import file \"google" + extension +
                               "\" could not be loaded.\ngoogle" + extension +
                               " has no sheet “People”: its sheets are Notes, Contacts.\n");
  }
}

TEST_F(MapFromHeaderTest, shouldWriteTheProposedMapThatImportsTheSameAgain) {
  App();  // registers the address book that map files name
  const std::string google = Fixture("cli/data/google-contacts.csv").string();
  const std::filesystem::path store = mDir.Path() / "store";
  const std::string map = PathOf("google.map");

  // --write-map without --map-from-header saves the map and reports its columns, but writes
  // nothing to stdout or the store.
  const CliResult written = mCli.Run({"--write-map", map, "--store", store.string(), google});
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  EXPECT_EQ(written.Out, "");
  ExpectContains(written.Err, {"column 3 \"Last Name\" -> Last Name\n",
                               "column 16 \"Photo\" left out\n", "Map saved to " + map + "\n"});
  // Without --map-from-header nothing is imported.
  EXPECT_FALSE(std::filesystem::exists(store));

  // The saved file is read back directly, to check what was recorded and not only that a later
  // import works.
  ABMap loaded{std::filesystem::path(map)};
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  // The proposed map starts at record 1, has no group, and holds 21 top-level links.
  EXPECT_EQ(loaded.RangeStart, 1);
  EXPECT_EQ(loaded.RangeEnd, -1);
  EXPECT_EQ(loaded.Group, "");
  EXPECT_EQ(loaded.LinkCount(), 21u);
  ASSERT_NE(loaded.Link("Address"), nullptr);
  // The address link keeps a fixed label, the column its per-record label comes from, the " ::: "
  // split, and five sub-links, each naming its source column.
  EXPECT_EQ(loaded.Link("Address")->Label(), "LabelOther");
  EXPECT_EQ(loaded.Link("Address")->LabelColumnName(), "Address 1 - Label");
  EXPECT_EQ(loaded.Link("Address")->Split(), " ::: ");
  EXPECT_EQ(loaded.Link("Address")->SubLinkCount(), 5u);
  EXPECT_EQ(loaded.Link("Address")->SubLink("Street")->ImportFieldName(), "Address 1 - Street");
  ASSERT_NE(loaded.Link("Groups"), nullptr);
  EXPECT_EQ(loaded.Link("Groups")->ImportFieldName(), "Labels");

  // Importing with the saved map gives the same cards as --map-from-header did, and an empty
  // stderr, because no map report is printed when a map is given.
  const CliResult imported = mCli.Run({"--map", map, "--store", store.string(), google});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  EXPECT_EQ(imported.Err, "");
  EXPECT_EQ(ReadCards(store), kGoogleCards);

  // Both at once: the map is saved and the import made, into the group asked for.
  const std::filesystem::path grouped = mDir.Path() / "grouped";
  const std::string again = PathOf("again.map");
  // All three options at once: the map is saved with the group, and the import uses it.
  const CliResult both = mCli.Run({"--map-from-header", "--write-map", again, "--group", "Google",
                                   "--store", grouped.string(), google});
  ASSERT_EQ(both.ExitCode, 0) << both.Err;
  EXPECT_EQ(both.Out, "Imported 3 contacts into " + grouped.string() + " (group \"Google\").\n");
  ABMap saved{std::filesystem::path(again)};
  ASSERT_TRUE(saved.Load()) << saved.LastError();
  EXPECT_EQ(saved.Group, "Google");
  EXPECT_EQ(saved.RangeStart, 1);
  // The import's group first, then the groups of each record's labels.
  const std::string cards = AllCards(grouped);
  // For example, the record labelled "Friends" gets "CATEGORIES:Google,Friends", with the --group
  // value placed first.
  for (const char* categories :
       {"CATEGORIES:Google,Friends\r\n", "CATEGORIES:Google,Suppliers,Work\r\n",
        "CATEGORIES:Google,Clients,Friends\r\n"}) {
    EXPECT_NE(cards.find(categories), std::string::npos) << categories;
  }
}

TEST_F(MapFromHeaderTest, shouldFollowTheNamedColumnsOfAWrittenMapOrStopWhenOneIsMissing) {
  // The map written from the original file records each link's column by name as well as by
  // position.
  const std::string google = Fixture("cli/data/google-contacts.csv").string();
  const std::string map = PathOf("google.map");
  ASSERT_EQ(mCli.Run({"--write-map", map, google}).ExitCode, 0);
  // Another file of the same export: the columns in reverse order, or one of them gone.
  const auto rewrite = [&](const std::string& name, const std::string& dropped) {
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
        "keep = [i for i, n in enumerate(rows[0]) if n != sys.argv[3]]\n"
        "keep = keep if sys.argv[3] else keep[::-1]\n"
        "out = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'))\n"
        "out.writerows([[r[i] if i < len(r) else '' for i in keep] for r in rows])\n";
    const std::string path = PathOf(name);
    // The optional returned by Capture converts to true only when the script succeeded.
    EXPECT_TRUE(Subprocess::Capture({"/usr/bin/python3", "-c", script, google, path, dropped}));
    return path;
  };

  const std::filesystem::path store = mDir.Path() / "store";
  const CliResult reversed =
      mCli.Run({"--map", map, "--store", store.string(), rewrite("reversed.csv", "")});
  ASSERT_EQ(reversed.ExitCode, 0) << reversed.Err;
  // Reversal moves column c of n to n − c + 1; a 36-column header turns column 19 into 18, which
  // the program reports while still importing the same cards.
  EXPECT_NE(reversed.Err.find("The column \"E-mail 1 - Value\" is column 18 in this file "
                              "(column 19 in the map).\n"),
            std::string::npos)
      << reversed.Err;
  EXPECT_EQ(ReadCards(store), kGoogleCards);

  const std::filesystem::path other = mDir.Path() / "other";
  // Removing a column the map names stops the import with exit code 2 before the store folder is
  // created.
  const CliResult missing = mCli.Run(
      {"--map", map, "--store", other.string(), rewrite("missing.csv", "E-mail 1 - Value")});
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_EQ(missing.Out, "");
  EXPECT_TRUE(
      missing.Err.starts_with("The import file \"missing.csv\" does not have the columns "
                              "the map names: \"E-mail 1 - Value\".\n"))
      << missing.Err;
  EXPECT_FALSE(std::filesystem::exists(other));
}

// Each case gives the arguments, the expected exit code and a substring of stderr, and in every
// case stdout stays empty.
TEST_F(MapFromHeaderTest, shouldRefuseWhatCannotWork) {
  const std::string unknown = Write("unknown.csv", "Foo,Bar\n1,2\n").string();
  const std::string google = Fixture("cli/data/google-contacts.csv").string();
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // A header that matches no field still lists every column as left out before the refusal.
  // Combining --map with --map-from-header is a usage error with code 2. A map path in a folder
  // that does not exist fails with code 1.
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
