/*
 * Tests duplicate handling and undo through the command line. The fixture writes a map, a first
 * export and a second export. The second export repeats two people with their numbers in national
 * form, holds one empty row and adds a newcomer. Run passes the map, the store and the phone
 * region NL to every import. One test compares a dry run with a real skipping run. The other
 * merges, lists the imports and undoes them one at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace clitest {
namespace {

const char* kPeople =
    "First,Last,Phone\n"
    "Anneke,van der Berg,+31 20 555 0142\n"
    "Sjoerd,Hoekstra,+31 6 5550 7788\n";

// A second export: Anneke's number written the national way, Sjoerd twice, one newcomer.
const char* kAgain =
    "First,Last,Phone\n"
    "Anneke,van der Berg,020 555 0142\n"
    "Sjoerd,Hoekstra,06 5550 7788\n"
    ",,\n"
    "Femke,Jansen,+31 6 1234 5678\n";

class DuplicatesCommandTest : public CliTest {
 protected:
  CliResult Run(std::vector<std::string> options, const std::string& file) {
    // The NL region lets numbers without a country code be compared with the international numbers
    // from the first export.
    std::vector<std::string> arguments = {"--map", mMap, "--store", mStore, "--phone-region", "NL"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(file);
    return mCli.Run(arguments);
  }

  std::string mMap = WriteMap("", 1, -1);
  std::string mStore = PathOf("book");
  std::string mFirst = Write("people.csv", kPeople).string();
  std::string mAgain = Write("again.csv", kAgain).string();
};

TEST_F(DuplicatesCommandTest, shouldRunDryThenReportEveryRecordAndCountEachAction) {
  ASSERT_EQ(Run({}, mFirst).ExitCode, 0);
  // Cards before the dry run, kept to show that the dry run writes none.
  const std::string before = AllCards(PathOf("book"));
  const CliResult dry =
      Run({"--dry-run", "--duplicates", "skip", "--report", PathOf("dry.csv")}, mAgain);
  ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_EQ(dry.Out,
            "Dry run into " + mStore + ": 1 created, 2 skipped, 1 empty. Nothing was written.\n");
  EXPECT_EQ(AllCards(PathOf("book")), before);
  const std::vector<std::string> rows =
      testsupport::Lines(testsupport::ReadFile(PathOf("dry.csv")));
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0], "record,action,name,existing,reason\r");
  EXPECT_TRUE(rows[1].starts_with("2,skip,Anneke van der Berg,")) << rows[1];
  // The reason gives the number normalised from its national form, which is how the two exports
  // match.
  EXPECT_TRUE(rows[1].ends_with(",same phone number +31205550142\r")) << rows[1];
  EXPECT_EQ(rows[3], "4,empty,,,\r");
  EXPECT_EQ(rows[4], "5,create,Femke Jansen,,\r");

  const CliResult skipped = Run({"--duplicates", "skip"}, mAgain);
  ASSERT_EQ(skipped.ExitCode, 0) << skipped.Err;
  EXPECT_EQ(skipped.Out, "Imported into " + mStore + ": 1 created, 2 skipped, 1 empty.\n");
  // Two cards from the first import plus the one newcomer.
  EXPECT_EQ(CountFiles(PathOf("book"), ".vcf"), 3);
}

TEST_F(DuplicatesCommandTest, shouldListAndUndoImportsKeepingACardEditedSince) {
  ASSERT_EQ(Run({}, mFirst).ExitCode, 0);
  ASSERT_EQ(Run({"--duplicates", "merge"}, mAgain).ExitCode, 0);
  const CliResult listed = mCli.Run({"--list-imports", "--store", mStore});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  const std::vector<std::string> lines = testsupport::Lines(listed.Out);
  ASSERT_EQ(lines.size(), 2U) << listed.Out;
  // Each listing line holds the import ID, a tab, the file name and the counts, with the oldest
  // import first.
  EXPECT_NE(lines[0].find("\tpeople.csv\t2 created, 0 merged"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\tagain.csv\t1 created, 0 merged"), std::string::npos) << lines[1];

  // The first import by its id; one of its cards was edited meanwhile and stays.
  const std::string id = lines[0].substr(0, lines[0].find('\t'));
  std::string edited;
  // Finds the card holding the second person's surname, so it can be changed after the import.
  for (const auto& entry : std::filesystem::directory_iterator(PathOf("book"))) {
    if (entry.path().extension() == ".vcf" &&
        testsupport::ReadFile(entry.path()).find("Hoekstra") != std::string::npos) {
      edited = entry.path().string();
    }
  }
  ASSERT_NE(edited, "");
  std::string text = testsupport::ReadFile(edited);
  // Inserting a note before END:VCARD makes the card differ from what the import wrote.
  text.insert(text.find("END:VCARD"), "NOTE:Moved to Utrecht\r\n");
  std::ofstream(edited, std::ios::binary | std::ios::trunc) << text;
  const CliResult undone = mCli.Run({"--undo", id, "--store", mStore});
  ASSERT_EQ(undone.ExitCode, 0) << undone.Err;
  EXPECT_NE(undone.Out.find("1 contact deleted, 0 contacts restored"), std::string::npos)
      << undone.Out;
  EXPECT_NE(undone.Err.find("Kept 1 contact changed since the import: "), std::string::npos)
      << undone.Err;
  // Of the three cards, the unedited one from the first import is deleted, leaving the edited card
  // and the newcomer.
  EXPECT_EQ(CountFiles(PathOf("book"), ".vcf"), 2);

  // Then the last one, and nothing is left to undo.
  ASSERT_EQ(mCli.Run({"--undo", "--store", mStore}).ExitCode, 0);
  EXPECT_EQ(CountFiles(PathOf("book"), ".vcf"), 1);
  const CliResult none = mCli.Run({"--undo", "--store", mStore});
  // Undo with nothing left fails with exit code 1, which differs from the usage error code 2.
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(none.Err, "There is no import to undo in " + mStore + ".\n");
}

}  // namespace
}  // namespace clitest
