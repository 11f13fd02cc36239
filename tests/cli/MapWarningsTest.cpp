/*
 * Checks how the import command treats its map file. A map that cannot be loaded stops the run
 * with exit code 2, a two-line message and no store. Links the import cannot use are reported one
 * warning per line, and the import still completes. The fixture writes one CSV of two records, and
 * MapWithLinks and Link assemble map XML from link pieces. Each test runs the command through mCli
 * and compares its exit code, standard output and standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"

namespace clitest {
namespace {

class MapWarningsTest : public CliTest {
 protected:
  // The first record has four columns (indices 0 to 3) and the second only three, so the widest
  // record has 4 columns; that number appears in the column warnings.
  std::string mCsv = Write("people.csv",
                           "Anneke,Berg,+31 20 555 0142,Amsterdam\n"
                           "Sjoerd,Hoekstra,+31 6 5550 7788\n")
                         .string();
};

// Every map gets the same root element and attributes, so the cases differ only in their links.
std::string MapWithLinks(const std::string& links) {
  return "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" RangeStart=\"0\" "
         "RangeEnd=\"-1\">" +
         links + "</Map>";
}

// Link("Phone", 2, "LabelMobile") gives <Link><AddressBookField ID="Phone"
// Label="LabelMobile"/><ImportField Index="2"/></Link>; an empty label leaves the Label attribute
// out altogether.
std::string Link(const std::string& id, int column, const std::string& label = "") {
  return "<Link><AddressBookField ID=\"" + id + "\"" +
         (label.empty() ? "" : " Label=\"" + label + "\"") + "/><ImportField Index=\"" +
         std::to_string(column) + "\"/></Link>";
}

TEST_F(MapWarningsTest, shouldPrintWhyAMapCannotBeLoaded) {
  struct Case {
    std::string Name;
    std::string Bytes;
    std::string Reason;
  };
  // Reasons are compared as prefixes, because the XML reason goes on with the parser's own detail.
  // A case with empty Bytes is never written, so its file does not exist.
  const std::vector<Case> cases = {
      {"missing.map", "", "cannot read " + PathOf("missing.map")},
      {"truncated.map", "<Map Version=\"2.0\"><Link><AddressBookField ID=\"FirstName\"/>",
       "not well-formed XML: "},
      {"other.map", "<Preferences Version=\"\"/>", "the document is not a map"},
      {"nocolumn.map", "<Map><Link><AddressBookField ID=\"FirstName\"/></Link></Map>",
       "a link of FirstName without a column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Writing an empty file here would turn the missing-file case into a parse failure.
    if (!c.Bytes.empty()) {
      Write(c.Name, c.Bytes);
    }
    const CliResult result = mCli.Run({"--map", PathOf(c.Name), "--store", PathOf("s"), mCsv});
    EXPECT_EQ(result.ExitCode, 2);
    ASSERT_TRUE(result.Err.starts_with("An error occurred while loading the map.\n")) << result.Err;
    // The reason is everything after the first line, which is checked next to be exactly one more
    // line ending in a newline.
    const std::string reason = result.Err.substr(result.Err.find('\n') + 1);
    EXPECT_TRUE(reason.starts_with(c.Reason)) << reason;
    EXPECT_TRUE(reason.ends_with("\n")) << reason;
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
    EXPECT_FALSE(std::filesystem::exists(PathOf("s")));
  }
  // A second truncation, run without --store, only checks that the parse failure names the
  // position where reading stopped.
  Write("truncated.map", "<Map Version=\"2.0\"><Link>");
  const CliResult result = mCli.Run({"--map", PathOf("truncated.map"), mCsv});
  EXPECT_NE(result.Err.find(" at offset "), std::string::npos) << result.Err;
}

// Each finding gets its own line on standard error, and the import goes on as if the map had
// no such link (an unknown field), stores the label as written, or reads empty values.
TEST_F(MapWarningsTest, shouldWarnAboutEveryLinkTheImportCannotUseAndImportAnyway) {
  // The Address link has no ImportField and is left open, so the City, Streeet and Country links
  // sit inside it; the warnings name them as Address/Streeet and Address/Country. City reads
  // column 3 and causes no warning.
  const std::string links =
      Link("FirstName", 0) + Link("LastNaam", 1) + Link("Phone", 2, "LabelMobil") +
      Link("Phone", 2, "LabelMobile") + Link("Phone", 2, "labelwork") + Link("Phone", 2, "Boat") +
      Link("Phone", 2, "Label for the boat") + Link("Email", 2, "Labelled") +
      Link("Email", 2, "LabelCustom") + Link("Note", 4) +
      "<Link><AddressBookField ID=\"Address\" Label=\"LabelHome\"/>"
      "<Link><AddressBookField ID=\"City\"/><ImportField Index=\"3\"/></Link>"
      "<Link><AddressBookField ID=\"Streeet\"/><ImportField Index=\"0\"/></Link>"
      "<Link><AddressBookField ID=\"Country\"/><ImportField Index=\"7\"/></Link></Link>";
  const std::string map = Write("warn.map", MapWithLinks(links)).string();
  const CliResult result = mCli.Run({"--map", map, "--store", PathOf("store"), mCsv});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "Imported 2 contacts into " + PathOf("store") + ".\n");
  // Only five links are reported: the unknown LastNaam, the label LabelMobil, Note's column 4, the
  // unknown Streeet and Country's column 7. The other labels, such as labelwork, Boat and
  // LabelCustom, give no warning at all.
  EXPECT_EQ(result.Err,
            "Warning: the map links the field \"LastNaam\", which the address book does not "
            "have; the link is ignored.\n"
            "Warning: the label \"LabelMobil\" of the field \"Phone\" is not a label key; it is "
            "stored as written.\n"
            "Warning: the field \"Note\" reads column 4 (counted from 0), but the widest record "
            "has 4 columns; its values stay empty.\n"
            "Warning: the map links the field \"Address/Streeet\", which the address book does "
            "not have; the link is ignored.\n"
            "Warning: the field \"Address/Country\" reads column 7 (counted from 0), but the "
            "widest record has 4 columns; its values stay empty.\n");
  const std::string cards = AllCards(PathOf("store"));
  // The warned label and a free label such as Boat are both stored unchanged as X-ABLabel values.
  EXPECT_NE(cards.find("X-ABLabel:LabelMobil\r\n"), std::string::npos) << cards;
  EXPECT_NE(cards.find("X-ABLabel:Boat\r\n"), std::string::npos) << cards;
  // Berg is absent because the LastNaam link was ignored, and Amsterdam is present through
  // Address/City reading column 3.
  EXPECT_EQ(cards.find("Berg"), std::string::npos) << cards;
  EXPECT_NE(cards.find("Amsterdam"), std::string::npos) << cards;
}

// All columns lie within 0 to 3, all fields are known, and the free label "Summer house" raises no
// warning either.
TEST_F(MapWarningsTest, shouldSayNothingAboutAMapThatFitsTheFile) {
  const std::string map =
      Write("fits.map",
            MapWithLinks(Link("FirstName", 0) + Link("LastName", 1) +
                         Link("Phone", 2, "LabelWork") + Link("Phone", 3, "Summer house")))
          .string();
  const CliResult result = mCli.Run({"--map", map, "--store", PathOf("store"), mCsv});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
}

}  // namespace
}  // namespace clitest
