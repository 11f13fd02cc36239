#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreIndex.h"
#include "addressbook/store/ABStoreKeys.h"
#include "store/StoreTestSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

std::string Card(const std::string& categories) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Someone\r\nCATEGORIES:" + categories +
         "\r\nEND:VCARD\r\n";
}

class StoreIndexTest : public testing::Test {
 protected:
  void SetUp() override {
    Write("a.vcf", Card("Friends,Work"));
    Write("b.vcf", Card("Chess"));
    Write("c.vcf", Card("Friends"));
  }

  fs::path Folder() const { return mTemp.Path() / "contacts"; }
  fs::path IndexFile() const { return Folder() / std::string(ABStoreIndex::kFileName); }
  void Write(const std::string& name, const std::string& content) const {
    fs::create_directories(Folder());
    mTemp.Write("contacts/" + name, content);
  }

  // A fresh index of the folder, brought up to date.
  ABStoreIndex Refreshed() const {
    ABStoreIndex index(Folder());
    EXPECT_TRUE(index.Refresh()) << index.LastError();
    return index;
  }

  TempDir mTemp;
};

TEST_F(StoreIndexTest, shouldFindTheGroupsThroughTheIndexWithoutReadingTheCardsAgain) {
  // Names that would break a line or a list of the file come back as they were.
  Write("d.vcf", Card("Tab\\,\tComma\\\\Back"));
  const ABStoreIndex first = Refreshed();
  EXPECT_FALSE(first.Loaded());
  EXPECT_EQ(first.CardsRead(), 4u);
  const std::vector<std::string> groups = {"Friends", "Work", "Chess", "Tab,\tComma\\Back"};
  EXPECT_EQ(first.Categories(), groups);
  ASSERT_TRUE(fs::is_regular_file(IndexFile()));

  const ABStoreIndex second = Refreshed();
  EXPECT_TRUE(second.Loaded());
  EXPECT_EQ(second.CardsRead(), 0u);
  EXPECT_EQ(second.Categories(), groups);

  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  EXPECT_EQ(store.GroupsNamed("Chess").size(), 1u);
  EXPECT_EQ(store.GroupsNamed("Tab,\tComma\\Back").size(), 1u);
  EXPECT_EQ(store.LastError(), "");
}

TEST_F(StoreIndexTest, shouldReadOnlyTheCardsThatChangedSinceTheIndexWasWritten) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::size_t read;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {"a card added",
       [this] { Write("d.vcf", Card("Go")); },
       1,
       {"Friends", "Work", "Chess", "Go"}},
      {"a card removed", [this] { fs::remove(Folder() / "b.vcf"); }, 0, {"Friends", "Work"}},
      // Another writer replaces a card the vdir way: a new file renamed over the old one.
      {"a card replaced through a rename",
       [this] {
         Write(".other.tmp", Card("Bridge"));
         fs::rename(Folder() / ".other.tmp", Folder() / "b.vcf");
       },
       1,
       {"Friends", "Work", "Bridge"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SetUp();
    fs::remove(Folder() / "d.vcf");
    Refreshed();
    test.change();
    const ABStoreIndex index = Refreshed();
    EXPECT_TRUE(index.Loaded());
    EXPECT_EQ(index.CardsRead(), test.read);
    EXPECT_EQ(index.Categories(), test.groups);
    // The corrected index is what the next reader finds.
    const ABStoreIndex next = Refreshed();
    EXPECT_EQ(next.CardsRead(), 0u);
    EXPECT_EQ(next.Categories(), test.groups);
  }
}

TEST_F(StoreIndexTest, shouldRebuildADamagedOrForeignIndex) {
  const std::vector<std::string> groups = {"Friends", "Work", "Chess"};
  Refreshed();
  const std::string good = ReadFile(IndexFile());
  std::string edited = good;
  edited[edited.find("Chess")] = 'K';
  std::string foreign = good;
  foreign.replace(foreign.find("contacts"), 8, "elsewhere");
  std::string missingCard = good;
  missingCard.erase(missingCard.find("card\tb.vcf"),
                    good.find("card\tc.vcf") - good.find("card\tb.vcf"));
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"last line cut", good.substr(0, good.size() - 1)},
      {"a value edited", edited},
      {"a card line removed", missingCard},
      {"of another folder", foreign},
      {"not an index", "\x89PNG\r\n\x1A\nend\t0\t0000000000000000\n"},
      {"a later format", "Quillbrook store index 2\n" + good.substr(good.find('\n') + 1)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    mTemp.Write("contacts/" + std::string(ABStoreIndex::kFileName), test.text);
    const ABStoreIndex index = Refreshed();
    EXPECT_FALSE(index.Loaded());
    EXPECT_EQ(index.CardsRead(), 3u);
    EXPECT_EQ(index.Categories(), groups);
    EXPECT_EQ(ReadFile(IndexFile()), good);
  }
}

TEST_F(StoreIndexTest, shouldHoldTheImportsOwnCardsAfterItCommits) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  ASSERT_EQ(store.GroupsNamed("Trip").size(), 0u);
  auto trip = store.CreateGroup();
  trip->SetValue(abstore::kGroupNameProperty, "Trip");
  ASSERT_TRUE(store.AddRecord(trip));
  std::vector<std::shared_ptr<ABStorePerson>> people;
  for (const char* first : {"Ann", "Bob", "Cy"}) {
    auto person = store.CreatePerson();
    person->SetValue(abstore::kFirstProperty, first);
    ASSERT_TRUE(store.AddRecord(person));
    people.push_back(person);
  }
  ASSERT_TRUE(store.AddMember(trip, people[0]));
  ASSERT_TRUE(store.AddMember(trip, people[2]));
  ASSERT_TRUE(store.Save()) << store.LastError();

  const ABStoreIndex index = Refreshed();
  EXPECT_TRUE(index.Loaded());
  EXPECT_EQ(index.CardsRead(), 0u);
  EXPECT_EQ(index.Entries().size(), 6u);
  const std::vector<std::string> groups = {"Trip"};
  for (std::size_t i = 0; i < people.size(); ++i) {
    SCOPED_TRACE(i);
    const ABStoreIndex::Entry* entry = index.Find(people[i]->UniqueId() + ".vcf");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Categories, i == 1 ? std::vector<std::string>() : groups);
  }
  EXPECT_EQ(ABStore(storetest::OnFolder(Folder()), storetest::Offset()).GroupsNamed("Trip").size(),
            1u);
}

TEST_F(StoreIndexTest, shouldNotStartAnIndexWhenAnImportCommitsWithoutOne) {
  {
    // Groups read for an import that saves nothing leave the folder as it was.
    ABStore cancelled(storetest::OnFolder(Folder()), storetest::Offset());
    EXPECT_EQ(cancelled.GroupsNamed("Chess").size(), 1u);
    EXPECT_FALSE(fs::exists(Folder() / ".quillbrook"));
  }
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  auto person = store.CreatePerson();
  person->SetValue(abstore::kFirstProperty, "Ann");
  ASSERT_TRUE(store.AddRecord(person));
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_FALSE(fs::exists(IndexFile()));
}

TEST_F(StoreIndexTest, shouldLeaveAMissingFolderAlone) {
  ABStoreIndex index(mTemp.Path() / "absent");
  EXPECT_TRUE(index.Refresh()) << index.LastError();
  EXPECT_TRUE(index.Categories().empty());
  EXPECT_FALSE(fs::exists(mTemp.Path() / "absent"));
}

}  // namespace
