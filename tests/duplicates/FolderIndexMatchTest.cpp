#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addressbook/ABImportPlanner.h"
#include "addressbook/store/ABStoreIndex.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Card(const std::string& uid, const std::string& lines) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + lines + "END:VCARD\r\n";
}

// The duplicate check of a vCard folder reads the folder's index: what another program changed
// after the index was written must still be matched.
TEST(FolderIndexMatchTest, shouldMatchCardsChangedByAnotherProgramAfterTheIndexWasWritten) {
  testsupport::TempDir temp;
  const fs::path folder = temp.Path() / "book";
  fs::create_directories(folder);
  temp.Write("book/a.vcf", Card("a", "FN:Ann\r\nEMAIL:ann@example.org\r\n"));
  temp.Write("book/b.vcf", Card("b", "FN:Bob\r\nTEL:020 555 0142\r\n"));
  {
    ABImportPlanner first(ABDuplicateMode::Skip, "NL");
    ABVCardFolderBackEnd backEnd(folder);
    KeyedText error;
    ASSERT_TRUE(first.ReadCards(backEnd, error)) << error.English();
    EXPECT_EQ(first.CardCount(), 2u);
  }
  ASSERT_TRUE(fs::is_regular_file(folder / std::string(ABStoreIndex::kFileName)));

  // Edited in place (the same file, right after the index) and a card added.
  {
    std::ofstream out(folder / "a.vcf", std::ios::binary | std::ios::trunc);
    out << Card("a", "FN:Ann\r\nEMAIL:ann@example.org\r\nEMAIL:ann@home.example\r\n");
  }
  temp.Write("book/c.vcf", Card("c", "FN:Cy\r\nEMAIL:cy@example.org\r\n"));

  ABImportPlanner planner(ABDuplicateMode::Skip, "NL");
  ABVCardFolderBackEnd backEnd(folder);
  KeyedText error;
  ASSERT_TRUE(planner.ReadCards(backEnd, error)) << error.English();
  EXPECT_EQ(planner.CardCount(), 3u);
  struct Case {
    const char* what;
    std::string record;
    std::string existing;
  };
  const std::vector<Case> cases = {
      {"an address added in place", Card("r1", "FN:Ann B\r\nEMAIL:Ann@Home.example\r\n"), "a"},
      {"a card added", Card("r2", "FN:Cyril\r\nEMAIL:cy@example.org\r\n"), "c"},
      // The index keeps the number as written; it is read in the importer's region.
      {"a number without a country code", Card("r3", "FN:Robert\r\nTEL:+31 20 5550142\r\n"), "b"},
      {"the same contact exactly", Card("other-uid", "FN:Bob\r\nTEL:020 555 0142\r\n"), "b"},
  };
  std::size_t record = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const ABPlanRow row = planner.Decide(++record, test.record);
    EXPECT_EQ(row.action, ABPlanAction::Skip);
    EXPECT_EQ(row.existing, test.existing);
  }
}

}  // namespace
