// Cards written ahead of the save: the people leave memory at once, the save only commits them,
// and every way out but a successful save removes their temporary files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "StoreTestSupport.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreKeys.h"
#include "support/TestSupport.h"

namespace {

using namespace abstore;
namespace fs = std::filesystem;
using storetest::CardFiles;
using storetest::FolderNames;
using testsupport::ReadFile;
using testsupport::TempDir;

// SetUp places this card in the folder; the tests check that it is unchanged, or that it is the
// only file left.
const std::string kKeptCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";

class ABStoreWriteAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Folder());
    mTemp.Write("contacts/kept.vcf", kKeptCard);
  }
  fs::path Folder() const { return mTemp.Path() / "contacts"; }

  // Adds a named person and, when a group is given, makes the person a member before its card is
  // written ahead.
  std::shared_ptr<ABStorePerson> AddPerson(ABStore& store, const std::string& first,
                                           const std::shared_ptr<ABStoreGroup>& group = nullptr) {
    std::shared_ptr<ABStorePerson> person = store.CreatePerson();
    EXPECT_TRUE(person->SetValue(kFirstProperty, first));
    EXPECT_TRUE(store.AddRecord(person));
    if (group) {
      EXPECT_TRUE(store.AddMember(group, person));
    }
    return person;
  }

  // Counts the cards written ahead and not yet committed, by their temporary suffix; the lock file
  // does not end in .vcf.tmp and is not counted.
  std::size_t TemporaryFiles() const {
    std::size_t count = 0;
    for (const std::string& name : FolderNames(Folder())) {
      count += name.ends_with(".vcf.tmp") ? 1 : 0;
    }
    return count;
  }

  storetest::GmtOffsetOverride mOffset{0};
  TempDir mTemp;
};

// WritePending after each person moves that person to a temporary file and lets go of it, so
// HeldCount returns to zero each time. The save then gives all 50 written cards their names,
// writes the two people still held, and carries the Trip membership in each card.
TEST_F(ABStoreWriteAheadTest, shouldHoldNoWrittenPersonAndCommitThemAllAtTheSave) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  auto group = store.CreateGroup();
  ASSERT_TRUE(group->SetValue(kGroupNameProperty, std::string("Trip")));
  ASSERT_TRUE(store.AddRecord(group));
  std::vector<std::weak_ptr<ABStorePerson>> gone;
  for (int i = 0; i < 50; ++i) {
    // Only weak pointers are kept, so the check below can see whether anything still owns each
    // person.
    gone.push_back(AddPerson(store, "Person" + std::to_string(i), group));
    ASSERT_TRUE(store.WritePending()) << store.LastError();
    EXPECT_EQ(store.HeldCount(), 0u);
  }
  // The store let go of every person; their cards wait in temporary files.
  for (const auto& person : gone) {
    EXPECT_TRUE(person.expired());
  }
  EXPECT_EQ(store.PendingCount(), 50u);
  EXPECT_TRUE(store.HasUnsavedChanges());
  EXPECT_EQ(TemporaryFiles(), 50u);
  EXPECT_EQ(CardFiles(Folder()).size(), 1u);

  // A person still held elsewhere is frozen as written: its card is what gets committed.
  auto last = AddPerson(store, "Last", group);
  // A person written ahead has its id and can no longer change, join groups or be added again, yet
  // it is not saved until the commit.
  ASSERT_TRUE(store.WritePending()) << store.LastError();
  EXPECT_FALSE(last->UniqueId().empty());
  EXPECT_FALSE(last->SetValue(kFirstProperty, std::string("Changed")));
  EXPECT_FALSE(store.AddMember(group, last));
  EXPECT_FALSE(store.AddRecord(last));
  EXPECT_FALSE(last->IsSaved());
  // One more held in memory: the save writes it beside the others.
  AddPerson(store, "Late");
  // 52 pending: 50 written ahead, Last, and Late, which is still held in memory.
  EXPECT_EQ(store.HeldCount(), 1u);
  EXPECT_EQ(store.PendingCount(), 52u);

  // After the save the folder holds the 52 new cards, kept.vcf and the journal folder, 54 names in
  // all.
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_FALSE(store.HasUnsavedChanges());
  EXPECT_EQ(store.PendingCount(), 0u);
  EXPECT_TRUE(group->IsSaved());
  // The cards and the folder of the import journals.
  EXPECT_EQ(FolderNames(Folder()).size(), 54u) << "temporary or lock files left behind";
  const std::string lastCard = ReadFile(Folder() / (last->UniqueId() + ".vcf"));
  EXPECT_NE(lastCard.find("\r\nN:;Last;;;\r\n"), std::string::npos) << lastCard;
  EXPECT_NE(lastCard.find("\r\nCATEGORIES:Trip\r\n"), std::string::npos) << lastCard;
  std::size_t inGroup = 0;
  for (const fs::path& card : CardFiles(Folder())) {
    inGroup += ReadFile(card).find("\r\nCATEGORIES:Trip\r\n") != std::string::npos ? 1 : 0;
  }
  // 51 cards in Trip: the 50 people and Last; Late joined no group.
  EXPECT_EQ(inGroup, 51u);
  EXPECT_EQ(ReadFile(Folder() / "kept.vcf"), kKeptCard);
  ABStore reopened(storetest::OnFolder(Folder()), storetest::Offset());
  EXPECT_EQ(reopened.GroupsNamed("Trip").size(), 1u);
}

// Thirty cards are written ahead under ids id1, id2 and so on. Each case then ends the store in a
// way other than a successful save, including simply destroying it, and every way must remove all
// thirty temporary files and leave kept.vcf alone.
TEST_F(ABStoreWriteAheadTest, shouldRemoveTheCardsWrittenAheadOnEveryOtherWayOut) {
  struct Case {
    const char* what;
    std::function<void(ABStore&)> end;
  };
  const Case cases[] = {
      {"discard", [](ABStore& store) { store.DiscardUnsavedChanges(); }},
      {"guard", [](ABStore& store) { ABStore::PendingGuard pending(store); }},
      {"cancel before the sync",
       [](ABStore& store) {
         EXPECT_EQ(store.Save([] { return true; }), ABStore::SaveResult::Canceled);
       }},
      {"cancel before the names",
       [](ABStore& store) {
         int asked = 0;
         EXPECT_EQ(store.Save([&] { return ++asked == 2; }), ABStore::SaveResult::Canceled);
       }},
      {"name taken at the commit",
       [this](ABStore& store) {
         // The clashing file is written only now, after all thirty cards were written ahead, so
         // the clash shows up at the commit; it is removed again so the final check sees only
         // kept.vcf.
         mTemp.Write("contacts/taken.vcf", kKeptCard);
         EXPECT_EQ(store.Save(nullptr), ABStore::SaveResult::Failed);
         EXPECT_NE(store.LastError().find("taken.vcf"), std::string::npos) << store.LastError();
         fs::remove(Folder() / "taken.vcf");
       }},
      {"store gone unsaved", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
      std::size_t next = 0;
      // ++next reaches 20 on the twentieth card, whose id is "taken" instead of id20.
      store.SetUniqueIdSource(
          [&next] { return ++next == 20 ? std::string("taken") : "id" + std::to_string(next); });
      for (int i = 0; i < 30; ++i) {
        AddPerson(store, "Person" + std::to_string(i));
        ASSERT_TRUE(store.WritePending()) << store.LastError();
      }
      EXPECT_EQ(TemporaryFiles(), 30u);
      // A null end leaves the cleanup to the store's destructor at the closing brace.
      if (c.end) {
        c.end(store);
        EXPECT_EQ(store.PendingCount(), 0u);
        EXPECT_FALSE(store.HasUnsavedChanges());
        // Nothing is left for a later save to commit.
        EXPECT_TRUE(store.Save());
        EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"kept.vcf"});
      }
    }
    EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"kept.vcf"});
  }
}

// The fifth id is empty, so writing the fifth card ahead fails, and the failure also discards the
// four cards already written, not only the nameless one.
TEST_F(ABStoreWriteAheadTest, shouldDiscardEverythingWhenACardCannotBeWrittenAhead) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  std::size_t next = 0;
  // The fifth card gets no name (the system's randomness ran out).
  store.SetUniqueIdSource([&next] { return ++next == 5 ? std::string() : std::to_string(next); });
  for (int i = 0; i < 4; ++i) {
    AddPerson(store, "Person" + std::to_string(i));
    ASSERT_TRUE(store.WritePending()) << store.LastError();
  }
  AddPerson(store, "Nameless");
  EXPECT_FALSE(store.WritePending());
  EXPECT_NE(store.LastError().find(Folder().string()), std::string::npos) << store.LastError();
  EXPECT_EQ(store.PendingCount(), 0u);
  EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"kept.vcf"});

  // A folder that cannot be made fails the first card written ahead, and leaves no trace.
  const fs::path blocker = mTemp.Write("blocker", "a file, not a folder");
  // The blocker file stands where the folder's parent should be, so the first card written ahead
  // cannot make its folder.
  ABStore blocked(storetest::OnFolder(blocker / "contacts"), storetest::Offset());
  AddPerson(blocked, "Ann");
  EXPECT_FALSE(blocked.WritePending());
  EXPECT_NE(blocked.LastError().find("blocker"), std::string::npos) << blocked.LastError();
  EXPECT_EQ(blocked.PendingCount(), 0u);
  EXPECT_EQ(ReadFile(blocker), "a file, not a folder");
}

}  // namespace
