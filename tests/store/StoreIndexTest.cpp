#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreIndex.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABVCardBatch.h"
#include "store/StoreTestSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

struct stat Status(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}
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

  // Waits until the file clock has moved on from every change before: the index cannot tell a
  // change in the clock tick it was written in from none, so it reads such cards again.
  void NextTick() const {
    const fs::path probe = mTemp.Write("tick", "");
    struct stat before {};
    ASSERT_EQ(stat(probe.c_str(), &before), 0);
    struct stat after = before;
    while (after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
      usleep(500);
      mTemp.Write("tick", "");
      ASSERT_EQ(stat(probe.c_str(), &after), 0);
    }
  }

  // How many cards changed in or after the clock tick the index file was written in.
  std::size_t ChangedSinceIndex() const {
    struct stat index {};
    EXPECT_EQ(stat(IndexFile().c_str(), &index), 0);
    std::size_t changed = 0;
    for (const fs::directory_entry& item : fs::directory_iterator(Folder())) {
      struct stat card {};
      if (item.path().extension() == ".vcf" && stat(item.path().c_str(), &card) == 0 &&
          (card.st_ctim.tv_sec > index.st_mtim.tv_sec ||
           (card.st_ctim.tv_sec == index.st_mtim.tv_sec &&
            card.st_ctim.tv_nsec >= index.st_mtim.tv_nsec))) {
        ++changed;
      }
    }
    return changed;
  }

  // A fresh index of the folder, brought up to date, after the cards' last change.
  ABStoreIndex Refreshed() const {
    NextTick();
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
      {"a later format", "Quillbrook store index 3\n" + good.substr(good.find('\n') + 1)},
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

  // Only cards written in the clock tick the index was saved in are read again.
  const std::size_t cards = 6;
  const std::size_t racy = ChangedSinceIndex();
  const ABStoreIndex index = Refreshed();
  EXPECT_TRUE(index.Loaded());
  EXPECT_EQ(index.CardsRead(), racy);
  EXPECT_EQ(index.Entries().size(), cards);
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

// The import enters its own cards from what it wrote, without a stat of each after their move:
// the next reader checks them by inode and size and takes their change time, and a card that
// another program changes after the index was written is read again, also when the same store
// saves again later (a window kept open) and in the same size.
TEST_F(StoreIndexTest, shouldCheckTheImportsOwnCardsByWhatItWroteAndSeeLaterChanges) {
  struct Case {
    const char* what;
    // Changes the card of that name in the folder; empty for none.
    std::function<void(const std::string& name)> change;
    std::vector<std::string> groups;
  };
  const auto sameSize = [this](const std::string& name, bool inPlace) {
    std::string text = ReadFile(Folder() / name);
    text.replace(text.find("Trip"), 4, "Trap");
    if (inPlace) {
      std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
      out << text;
    } else {
      Write(".other.tmp", text);
      fs::rename(Folder() / ".other.tmp", Folder() / name);
    }
  };
  const std::vector<Case> cases = {
      {"unchanged", nullptr, {"Trip"}},
      {"edited in place", [&](const std::string& name) { sameSize(name, true); }, {"Trap"}},
      {"replaced through a rename",
       [&](const std::string& name) { sameSize(name, false); },
       {"Trap"}},
  };
  for (const Case& test : cases) {
    for (const bool saveAgain : {false, true}) {
      SCOPED_TRACE(std::string(test.what) + (saveAgain ? ", the store saved again" : ""));
      fs::remove_all(Folder());
      SetUp();
      ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
      ASSERT_EQ(store.GroupsNamed("Trip").size(), 0u);
      auto trip = store.CreateGroup();
      trip->SetValue(abstore::kGroupNameProperty, "Trip");
      ASSERT_TRUE(store.AddRecord(trip));
      auto ann = store.CreatePerson();
      ann->SetValue(abstore::kFirstProperty, "Ann");
      ASSERT_TRUE(store.AddRecord(ann));
      ASSERT_TRUE(store.AddMember(trip, ann));
      ASSERT_TRUE(store.Save()) << store.LastError();
      const std::string name = ann->UniqueId() + ".vcf";
      const struct stat written = Status(Folder() / name);
      // What the import entered: the card's inode and size, its change time left to the reader.
      const std::string text = ReadFile(IndexFile());
      EXPECT_NE(text.find("card\t" + name + "\t" + std::to_string(written.st_ino) + "\t" +
                          std::to_string(written.st_size) + "\t" +
                          std::to_string(ABStoreIndex::kChangeNotSeen) + "\t"),
                std::string::npos)
          << text;
      NextTick();
      if (test.change) {
        test.change(name);
      }
      if (saveAgain) {
        auto bob = store.CreatePerson();
        bob->SetValue(abstore::kFirstProperty, "Bob");
        ASSERT_TRUE(store.AddRecord(bob));
        ASSERT_TRUE(store.Save()) << store.LastError();
      }
      const ABStoreIndex index = Refreshed();
      EXPECT_TRUE(index.Loaded());
      const ABStoreIndex::Entry* entry = index.Find(name);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->Categories, test.groups);
      if (!test.change) {
        EXPECT_EQ(entry->Changed, static_cast<std::int64_t>(written.st_ctim.tv_sec) * 1000000000 +
                                      written.st_ctim.tv_nsec);
      }
    }
  }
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

TEST_F(StoreIndexTest, shouldSeeACardEditedInPlaceBehindTheIndexsBack) {
  Refreshed();
  struct Case {
    const char* what;
    bool waitATick;
  };
  // Edited in the same clock tick as the index was written, the change time cannot tell: the
  // card is read again all the same.
  for (const Case& test : {Case{"later", true}, Case{"in the same clock tick", false}}) {
    SCOPED_TRACE(test.what);
    Refreshed();
    if (test.waitATick) {
      NextTick();
    }
    const struct stat before = Status(Folder() / "b.vcf");
    // Another program rewrites the file itself: the same inode, and maybe the same size.
    {
      std::ofstream out(Folder() / "b.vcf", std::ios::binary | std::ios::trunc);
      out << Card(test.waitATick ? "Chesz" : "Chest");
    }
    EXPECT_EQ(Status(Folder() / "b.vcf").st_ino, before.st_ino);
    ABStoreIndex index(Folder());
    ASSERT_TRUE(index.Refresh()) << index.LastError();
    const ABStoreIndex::Entry* entry = index.Find("b.vcf");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Categories, std::vector<std::string>{test.waitATick ? "Chesz" : "Chest"});
  }
}

TEST_F(StoreIndexTest, shouldKeepWhatDuplicatesAreMatchedBy) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\nFN: Anneke  Berg \r\n"
      "EMAIL: Anneke@Example.NL \r\nTEL:+31 20 555 0142\r\nTEL: 06 5550 1234\r\n"
      "CATEGORIES:Chess\r\nEND:VCARD\r\n";
  Write("d.vcf", card);
  Refreshed();
  const ABStoreIndex index = Refreshed();
  EXPECT_TRUE(index.Loaded());
  const ABStoreIndex::Entry* entry = index.Find("d.vcf");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Uid, "u-1");
  EXPECT_EQ(entry->FullName, "Anneke  Berg");
  EXPECT_EQ(entry->Emails, std::vector<std::string>{"anneke@example.nl"});
  // A number without a country code waits for the importer's region.
  EXPECT_EQ(entry->Phones, (std::vector<std::string>{"+31205550142", "06 5550 1234"}));
  EXPECT_EQ(entry->Version, ABVCardBatch::ContentHash(card));
  ABPhoneNumbers phones("NL");
  EXPECT_EQ(entry->Every, ABCardKeys::Of(card, phones).every);
}

TEST_F(StoreIndexTest, shouldRebuildAnIndexOfTheOlderFormat) {
  // What the first format wrote: inodes, categories and two empty columns.
  std::string older = "Quillbrook store index 1\nfolder\t" + Folder().string() + "\n";
  for (const char* name : {"a.vcf", "b.vcf", "c.vcf"}) {
    older += std::string("card\t") + name + "\t" + std::to_string(Status(Folder() / name).st_ino) +
             "\tStale\t\t\n";
  }
  older += "end\t3\t" + Hex(ABVCardBatch::ContentHash(older)) + "\n";
  mTemp.Write("contacts/" + std::string(ABStoreIndex::kFileName), older);
  const ABStoreIndex index = Refreshed();
  EXPECT_FALSE(index.Loaded());
  EXPECT_EQ(index.CardsRead(), 3u);
  EXPECT_EQ(index.Categories(), (std::vector<std::string>{"Friends", "Work", "Chess"}));
  EXPECT_TRUE(ReadFile(IndexFile()).starts_with(std::string(ABStoreIndex::kHeading) + "\n"));
  EXPECT_EQ(Refreshed().CardsRead(), 0u);
}

}  // namespace
