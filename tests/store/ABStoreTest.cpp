/*
 * Tests ABStore against a temporary folder. They cover saving each pending person as its own card,
 * failed saves that leave no trace and nothing pending, never replacing an existing card, refusing
 * unsafe card names, discarding changes, finding groups in the CATEGORIES of cards already there,
 * and the rules for adding records and members. They also cover the cancel question asked during a
 * save and the choice of the default folder. Each test gets a fixture that pins the GMT offset to
 * zero and gives it a fresh temporary folder, plus helpers that add a named person or group and
 * expect both steps to succeed.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "StoreTestSupport.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/HomeFolder.h"
#include "support/TestSupport.h"

namespace {

using namespace abstore;
namespace fs = std::filesystem;
using storetest::CardFiles;
using storetest::FolderNames;
using testsupport::ReadFile;
using testsupport::TempDir;

// A card as another program might write it, with a UID and two categories; putting it in the
// folder lets a store find the groups Friends and Work when it looks up group names.
const std::string kForeignCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:foreign\r\nFN:Zed\r\nCATEGORIES:Friends,Work\r\n"
    "END:VCARD\r\n";

// The store folder is the contacts subfolder of a fresh temporary folder; tests that need files
// there before the store opens create it themselves.
class ABStoreTest : public testing::Test {
 protected:
  fs::path Folder() const { return mTemp.Path() / "contacts"; }

  // Creates a person, sets its first name and adds it to the store, expecting both steps to
  // succeed; the pointer is returned so the test can check the id and saved state after a save.
  std::shared_ptr<ABStorePerson> AddPerson(ABStore& store, const std::string& first) {
    std::shared_ptr<ABStorePerson> person = store.CreatePerson();
    EXPECT_TRUE(person->SetValue(kFirstProperty, first));
    EXPECT_TRUE(store.AddRecord(person));
    return person;
  }

  // Creates a group, names it and adds it to the store, expecting both steps to succeed.
  std::shared_ptr<ABStoreGroup> AddGroup(ABStore& store, const std::string& name) {
    std::shared_ptr<ABStoreGroup> group = store.CreateGroup();
    EXPECT_TRUE(group->SetValue(kGroupNameProperty, name));
    EXPECT_TRUE(store.AddRecord(group));
    return group;
  }

  // GMT offset held at zero for the length of each test.
  storetest::GmtOffsetOverride mOffset{0};
  TempDir mTemp;
};

// Unique ids taken in turn from a list, for tests that need known file names.
std::function<std::string()> IdsFrom(std::vector<std::string> ids) {
  // The position lives in a shared_ptr, so every copy of the returned function advances the same
  // counter, and the modulo wraps around: with {"a", "b"} the calls give a, b, a, b, and a
  // one-item list gives the same id on every call.
  auto next = std::make_shared<std::size_t>(0);
  return [ids = std::move(ids), next] { return ids.at((*next)++ % ids.size()); };
}

// Three pending people are saved, each as one card named after its new id, with the UID and N
// lines in the card and no temporary file left over.
TEST_F(ABStoreTest, shouldSaveEveryPendingPersonAsItsOwnCard) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  std::vector<std::shared_ptr<ABStorePerson>> people;
  for (const char* name : {"Ann", "Bea", "Cas"}) {
    people.push_back(AddPerson(store, name));
  }
  EXPECT_TRUE(store.HasUnsavedChanges());
  // PendingCount counts the people waiting for a save.
  EXPECT_EQ(store.PendingCount(), 3u);
  // Ids are given out only at the save, so a person that is still pending has an empty one.
  EXPECT_TRUE(people[0]->UniqueId().empty());

  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_FALSE(store.HasUnsavedChanges());
  EXPECT_EQ(store.PendingCount(), 0u);
  EXPECT_EQ(store.LastError(), "");
  ASSERT_EQ(CardFiles(Folder()).size(), 3u);
  // The cards and the folder of the import journals.
  EXPECT_EQ(FolderNames(Folder()).size(), 4u) << "temporary files left behind";

  // The pattern is the version 4 form of a random UUID: the thirteenth hex digit is 4 and the
  // seventeenth is one of 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& person : people) {
    SCOPED_TRACE(person->Text(kFirstProperty));
    EXPECT_TRUE(person->IsSaved());
    EXPECT_TRUE(std::regex_match(person->UniqueId(), uuid)) << person->UniqueId();
    const std::string card = ReadFile(Folder() / (person->UniqueId() + ".vcf"));
    const auto cards = ABVCardReader::Cards(card);
    ASSERT_TRUE(cards && cards->size() == 1u);
    // Cards use CRLF line ends, so the lines are matched together with their surrounding \r\n; the
    // N property holds the first name in its second component and leaves the other four empty.
    EXPECT_NE(card.find("\r\nUID:" + person->UniqueId() + "\r\n"), std::string::npos);
    EXPECT_NE(card.find("\r\nN:;" + std::string(person->Text(kFirstProperty)) + ";;;\r\n"),
              std::string::npos);
  }
  EXPECT_NE(people[0]->UniqueId(), people[1]->UniqueId());

  // A second save writes only what was added since.
  AddPerson(store, "Dee");
  ASSERT_TRUE(store.Save()) << store.LastError();
  // Three earlier cards plus Dee: cards already saved are not written again.
  EXPECT_EQ(CardFiles(Folder()).size(), 4u);
}

// Creating the store, looking up groups and saving with nothing pending leave the folder
// uncreated; the folder is made only by the first save that has a card to write.
TEST_F(ABStoreTest, shouldLeaveTheFolderAloneUntilSomethingIsSaved) {
  const fs::path folder = mTemp.Path() / "not" / "yet";
  ABStore store(storetest::OnFolder(folder), storetest::Offset());
  // The target reports the folder as given, even though it does not exist yet.
  EXPECT_EQ(store.Target(), ABStoreTarget::Folder(folder));
  EXPECT_FALSE(store.HasUnsavedChanges());
  EXPECT_TRUE(store.Save());
  EXPECT_TRUE(store.GroupsNamed("Friends").empty());
  EXPECT_EQ(store.LastError(), "");
  EXPECT_FALSE(fs::exists(folder));

  AddPerson(store, "Ann");
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(CardFiles(folder).size(), 1u);
}

// A regular file stands where the folder's parent should be, so the folder cannot be created. The
// save must fail, name the folder in its error, leave the blocking file untouched and drop every
// pending person together with the unsaved group.
TEST_F(ABStoreTest, shouldFailWithoutTraceWhenTheFolderCannotBeMade) {
  const fs::path blocker = mTemp.Write("blocker", "a file, not a folder");
  const fs::path folder = blocker / "contacts";
  ABStore store(storetest::OnFolder(folder), storetest::Offset());
  auto ann = AddPerson(store, "Ann");
  AddPerson(store, "Bea");
  auto group = AddGroup(store, "Trip");
  ASSERT_TRUE(store.AddMember(group, ann));

  EXPECT_FALSE(store.Save());
  EXPECT_NE(store.LastError().find(folder.string()), std::string::npos) << store.LastError();
  EXPECT_EQ(ReadFile(blocker), "a file, not a folder");
  EXPECT_EQ(FolderNames(mTemp.Path()), std::vector<std::string>{"blocker"});
  // Nothing stays pending that a later save could write after all (or a second time).
  EXPECT_EQ(store.PendingCount(), 0u);
  EXPECT_FALSE(store.HasUnsavedChanges());
  // The unsaved group Trip is dropped along with the people.
  EXPECT_TRUE(store.GroupsNamed("Trip").empty());

  // With the blocker gone, a save has nothing left to write, so the folder is still not made; only
  // the newly added Cas creates it.
  fs::remove(blocker);
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_FALSE(fs::exists(folder));
  AddPerson(store, "Cas");
  ASSERT_TRUE(store.Save()) << store.LastError();
  ASSERT_EQ(CardFiles(folder).size(), 1u);
  EXPECT_NE(ReadFile(CardFiles(folder)[0]).find("N:;Cas;"), std::string::npos);
  EXPECT_EQ(store.LastError(), "");
}

// The id source gives "first-new" and then "taken". The second card clashes with a file already in
// the folder, so the whole save fails, and the first card, which had already been given its name,
// is removed again.
TEST_F(ABStoreTest, shouldNeverReplaceAnExistingCard) {
  fs::create_directories(Folder());
  const std::string existing = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";
  mTemp.Write("contacts/taken.vcf", existing);

  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  store.SetUniqueIdSource(IdsFrom({"first-new", "taken"}));
  AddPerson(store, "Ann");
  AddPerson(store, "Bea");

  EXPECT_FALSE(store.Save());
  EXPECT_NE(store.LastError().find("taken.vcf"), std::string::npos) << store.LastError();
  EXPECT_NE(store.LastError().find(Folder().string()), std::string::npos) << store.LastError();
  EXPECT_EQ(ReadFile(Folder() / "taken.vcf"), existing);
  // The card already moved to its name in this save is gone again, with every temporary file.
  EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"taken.vcf"});
  EXPECT_EQ(store.PendingCount(), 0u);

  // The retry uses free ids and writes both people beside the untouched card; the hidden journal
  // folder appears only with this successful save.
  store.SetUniqueIdSource(IdsFrom({"second-new", "third-new"}));
  AddPerson(store, "Ann");
  AddPerson(store, "Bea");
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{".quillbrook", "second-new.vcf",
                                                             "taken.vcf", "third-new.vcf"}));
  EXPECT_EQ(ReadFile(Folder() / "taken.vcf"), existing);
}

// Each id would send the card out of the folder, give it an empty name or make it hidden. Every
// one fails the save with the folder in the error and drops the pending person, so the folder ends
// up created but empty.
TEST_F(ABStoreTest, shouldRefuseUnsafeCardNames) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  for (const std::string& id :
       {std::string("../escape"), std::string(""), std::string(".hidden")}) {
    SCOPED_TRACE(id);
    AddPerson(store, "Ann");
    // The source is set after the person is added, which works because the id is drawn at the save
    // and not when the person is added.
    store.SetUniqueIdSource(IdsFrom({id}));
    EXPECT_FALSE(store.Save());
    EXPECT_NE(store.LastError().find(Folder().string()), std::string::npos);
    EXPECT_EQ(store.PendingCount(), 0u);
  }
  EXPECT_EQ(FolderNames(mTemp.Path()), std::vector<std::string>{"contacts"});
  EXPECT_TRUE(FolderNames(Folder()).empty());
}

// Discarding drops the pending person, the added group and the membership, so a following save has
// nothing to write and makes no folder.
TEST_F(ABStoreTest, shouldDiscardUnsavedChanges) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  auto group = AddGroup(store, "Trip");
  auto person = AddPerson(store, "Ann");
  ASSERT_TRUE(store.AddMember(group, person));
  // An added group can be found by name before any save.
  ASSERT_EQ(store.GroupsNamed("Trip").size(), 1u);

  store.DiscardUnsavedChanges();
  EXPECT_FALSE(store.HasUnsavedChanges());
  EXPECT_EQ(store.PendingCount(), 0u);
  EXPECT_TRUE(store.GroupsNamed("Trip").empty());
  EXPECT_TRUE(store.Save());
  EXPECT_FALSE(fs::exists(Folder()));

  // A discarded person is free to join a store again, without its old memberships.
  ASSERT_TRUE(store.AddRecord(person));
  ASSERT_TRUE(store.Save()) << store.LastError();
  ASSERT_EQ(CardFiles(Folder()).size(), 1u);
  EXPECT_EQ(ReadFile(CardFiles(Folder())[0]).find("CATEGORIES"), std::string::npos);
}

// The folder holds one entry of each kind the store must pass over when it looks for categories: a
// subfolder named like a card, a non-.vcf file, a leftover temporary card, an unclosed card,
// binary content, a byte that is not valid UTF-8, a FIFO and a link to an endless device. Only
// a.vcf and b.vcf are understood; b.vcf uses LF line ends and a folded line that unfolds to Chess.
TEST_F(ABStoreTest, shouldFindGroupsInTheCategoriesOfUnderstoodCards) {
  fs::create_directories(Folder() / "sub.vcf");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.vcf", kForeignCard},
      {"b.vcf", "BEGIN:VCARD\nVERSION:3.0\nCATEGORIES:Friends,Ch\n ess\nEND:VCARD\n"},
      {"c.txt", "BEGIN:VCARD\r\nCATEGORIES:NotACard\r\nEND:VCARD\r\n"},
      {".quillbrook-d.vcf.tmp", "BEGIN:VCARD\r\nCATEGORIES:Temporary\r\nEND:VCARD\r\n"},
      {"e.vcf", "BEGIN:VCARD\r\nCATEGORIES:Unclosed\r\n"},
      {"f.vcf", "\x89PNG\r\n\x1A\n binary"},
      {"g.vcf", "BEGIN:VCARD\r\nCATEGORIES:Bad\xFF\r\nEND:VCARD\r\n"},
  };
  for (const auto& [name, content] : files) {
    mTemp.Write("contacts/" + name, content);
  }
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so the
  // store has to find the groups without hanging on either entry.
  ASSERT_EQ(mkfifo((Folder() / "h.vcf").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (Folder() / "i.vcf").c_str()), 0);
  const std::vector<std::string> before = FolderNames(Folder());

  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  // The one Friends group comes from a.vcf and counts as saved, because it was read from disk.
  const auto friends = store.GroupsNamed("Friends");
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0]->Name(), "Friends");
  EXPECT_TRUE(friends[0]->IsSaved());
  EXPECT_EQ(store.GroupsNamed("Work").size(), 1u);
  EXPECT_EQ(store.GroupsNamed("Chess").size(), 1u);
  // Lookup is exact and case-sensitive: "friends" finds nothing, and neither does the empty name
  // or any category held only by a file that is not understood.
  for (const char* absent : {"friends", "NotACard", "Temporary", "Unclosed", "Bad", ""}) {
    SCOPED_TRACE(absent);
    EXPECT_TRUE(store.GroupsNamed(absent).empty());
  }
  EXPECT_EQ(store.LastError(), "");

  // Added groups come after the existing one of the same name.
  auto added = AddGroup(store, "Friends");
  const auto both = store.GroupsNamed("Friends");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], friends[0]);
  EXPECT_EQ(both[1], added);

  // Saving into the folder leaves every file that was there as it was, but the temporary card
  // that a killed save left.
  auto person = AddPerson(store, "Ann");
  // Joining a group read from disk gives the new person's card a CATEGORIES line. The save writes
  // only that card and removes the leftover temporary file, whose name carries the batch prefix;
  // every other entry stays.
  ASSERT_TRUE(store.AddMember(friends[0], person));
  ASSERT_TRUE(store.Save()) << store.LastError();
  // The new card and the journal folder are taken out of the listing, so what remains can be
  // compared with what was there before.
  std::vector<std::string> after = FolderNames(Folder());
  std::erase(after, person->UniqueId() + ".vcf");
  std::erase(after, ".quillbrook");
  std::vector<std::string> kept = before;
  std::erase(kept, ".quillbrook-d.vcf.tmp");
  EXPECT_EQ(after, kept);
  for (const auto& [name, content] : files) {
    if (name != ".quillbrook-d.vcf.tmp") {
      EXPECT_EQ(ReadFile(Folder() / name), content) << name;
    }
  }
}

// Memberships become the CATEGORIES line of each person's card. The comma inside "Chess, Go" is
// escaped with a backslash so it is not read as a separator, and a second store on the same folder
// finds all three groups from the files alone.
TEST_F(ABStoreTest, shouldWriteMembershipsAsCategoriesThatANewStoreFinds) {
  fs::create_directories(Folder());
  mTemp.Write("contacts/old.vcf", kForeignCard);
  {
    ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
    const auto work = store.GroupsNamed("Work");
    ASSERT_EQ(work.size(), 1u);
    auto chess = AddGroup(store, "Chess, Go");
    auto ann = AddPerson(store, "Ann");
    auto bea = AddPerson(store, "Bea");
    ASSERT_TRUE(store.AddMember(work[0], ann));
    ASSERT_TRUE(store.AddMember(chess, ann));
    // Adding the same membership twice is accepted, yet Chess still appears once in Ann's card.
    ASSERT_TRUE(store.AddMember(chess, ann));
    ASSERT_TRUE(store.AddMember(chess, bea));
    ASSERT_TRUE(store.Save()) << store.LastError();
    EXPECT_TRUE(chess->IsSaved());
    // Once a group is saved, its name can no longer change.
    EXPECT_FALSE(chess->SetValue(kGroupNameProperty, std::string("Renamed")));

    const std::string annCard = ReadFile(Folder() / (ann->UniqueId() + ".vcf"));
    EXPECT_NE(annCard.find("\r\nCATEGORIES:Work,Chess\\, Go\r\n"), std::string::npos) << annCard;
    const std::string beaCard = ReadFile(Folder() / (bea->UniqueId() + ".vcf"));
    EXPECT_NE(beaCard.find("\r\nCATEGORIES:Chess\\, Go\r\n"), std::string::npos) << beaCard;
    EXPECT_EQ(store.GroupsNamed("Chess, Go").size(), 1u);
  }
  // The first store is gone at the closing brace; Friends comes back from old.vcf, Work and Chess,
  // Go from the new cards.
  ABStore reopened(storetest::OnFolder(Folder()), storetest::Offset());
  EXPECT_EQ(reopened.GroupsNamed("Chess, Go").size(), 1u);
  EXPECT_EQ(reopened.GroupsNamed("Work").size(), 1u);
  EXPECT_EQ(reopened.GroupsNamed("Friends").size(), 1u);
}

// AddRecord and AddMember refuse null, records created by another store and records already added,
// and AddMember also needs both sides to be in this store. After the save the person is frozen and
// can join no further group.
TEST_F(ABStoreTest, shouldAcceptRecordsAndMembersOnlyOnce) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  ABStore other(storetest::OnFolder(mTemp.Path() / "other"), storetest::Offset());
  auto person = store.CreatePerson();
  auto group = store.CreateGroup();
  auto stranger = other.CreatePerson();
  auto strangerGroup = other.CreateGroup();
  ASSERT_TRUE(other.AddRecord(stranger));
  ASSERT_TRUE(other.AddRecord(strangerGroup));

  EXPECT_FALSE(store.AddRecord(nullptr));
  EXPECT_FALSE(store.AddMember(group, person)) << "neither is in the store yet";
  EXPECT_TRUE(store.AddRecord(person));
  EXPECT_FALSE(store.AddRecord(person));
  EXPECT_FALSE(store.AddRecord(stranger));
  EXPECT_FALSE(store.AddMember(group, person)) << "the group is not in the store yet";
  EXPECT_TRUE(store.AddRecord(group));
  EXPECT_TRUE(store.AddMember(group, person));
  EXPECT_FALSE(store.AddMember(strangerGroup, person));
  EXPECT_FALSE(store.AddMember(group, stranger));
  EXPECT_FALSE(store.AddMember(nullptr, person));
  EXPECT_FALSE(store.AddMember(group, nullptr));
  // Only the person counts as pending; the group is not counted, as the next test also shows.
  EXPECT_EQ(store.PendingCount(), 1u);

  ASSERT_TRUE(person->SetValue(kFirstProperty, std::string("Ann")));
  ASSERT_TRUE(store.Save()) << store.LastError();
  // What is on disk does not change: no new values, no new memberships, no second card.
  EXPECT_FALSE(person->SetValue(kFirstProperty, std::string("Bea")));
  EXPECT_EQ(person->Text(kFirstProperty), "Ann");
  EXPECT_FALSE(store.AddMember(group, person));
  EXPECT_FALSE(store.AddRecord(person));
  EXPECT_EQ(store.PendingCount(), 0u);
}

// An empty group writes no card, so PendingCount stays at zero, yet the store reports an unsaved
// change until the save.
TEST_F(ABStoreTest, shouldCountAnAddedGroupAsAnUnsavedChange) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  auto group = AddGroup(store, "Empty");
  EXPECT_TRUE(store.HasUnsavedChanges());
  EXPECT_EQ(store.PendingCount(), 0u);
  ASSERT_TRUE(store.Save());
  EXPECT_FALSE(store.HasUnsavedChanges());
  EXPECT_EQ(store.GroupsNamed("Empty").size(), 1u);
}

// The folder path names a regular file; looking up groups finds none and leaves an error that
// names the path.
TEST_F(ABStoreTest, shouldReportAFolderThatCannotBeRead) {
  const fs::path file = mTemp.Write("contacts", "not a folder");
  ABStore store(storetest::OnFolder(file), storetest::Offset());
  EXPECT_TRUE(store.GroupsNamed("Friends").empty());
  EXPECT_NE(store.LastError().find(file.string()), std::string::npos) << store.LastError();
}

// 300 people get 300 distinct card names; the 301st entry is the journal folder.
TEST_F(ABStoreTest, shouldSaveALargeBatchWithDistinctNames) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  for (int i = 0; i < 300; ++i) {
    AddPerson(store, "Person " + std::to_string(i));
  }
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(FolderNames(Folder()).size(), 301u);
}

// A PendingGuard discards what was added in its scope when the scope ends by a return or an
// exception, and keeps it only after Dismiss. All three exits run on the same store, so only the
// person from the dismissed pass reaches the final save.
TEST_F(ABStoreTest, shouldDiscardOnEveryWayOutOfAGuardedOperation) {
  ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
  enum class Exit { Return, Throw, Dismiss };
  for (const Exit exit : {Exit::Return, Exit::Throw, Exit::Dismiss}) {
    SCOPED_TRACE(static_cast<int>(exit));
    try {
      ABStore::PendingGuard pending(store);
      AddPerson(store, "Ann");
      AddGroup(store, "Trip");
      if (exit == Exit::Throw) {
        throw std::runtime_error("a record failed");
      }
      if (exit == Exit::Dismiss) {
        pending.Dismiss();
      }
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(store.PendingCount(), exit == Exit::Dismiss ? 1u : 0u);
    EXPECT_EQ(store.GroupsNamed("Trip").size(), exit == Exit::Dismiss ? 1u : 0u);
  }
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(CardFiles(Folder()).size(), 1u);
}

// Save takes a function it calls to ask whether to stop. The first run never stops and counts the
// questions; each question comes while kept.vcf is still the only card. The later runs stop at the
// first question, a middle one and the last one, and each must leave the folder as it was, with
// nothing pending and no error.
TEST_F(ABStoreTest, shouldStopWritingCardsOnACancelAndSaveNothing) {
  constexpr int kPeople = 20;
  fs::create_directories(Folder());
  mTemp.Write("contacts/kept.vcf", kForeignCard);
  const auto fill = [this](ABStore& store) {
    for (int i = 0; i < kPeople; ++i) {
      AddPerson(store, "Person" + std::to_string(i));
    }
  };

  // Uncancelled, the question comes while the temporary files are written, never once the
  // cards have started getting their names (from then on the save runs to its end).
  int asks = 0;
  {
    ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
    fill(store);
    const ABStore::SaveResult result = store.Save([&] {
      ++asks;
      EXPECT_EQ(CardFiles(Folder()).size(), 1u) << "asked after the renames began";
      return false;
    });
    ASSERT_EQ(result, ABStore::SaveResult::Saved) << store.LastError();
    // At least one question per person.
    EXPECT_GE(asks, kPeople);
    EXPECT_EQ(CardFiles(Folder()).size(), kPeople + 1u);
  }
  for (const fs::path& card : CardFiles(Folder())) {
    if (card.filename() != "kept.vcf") {
      fs::remove(card);
    }
  }
  // The cards and journal folder of the first run are removed, so each cancelled run starts from
  // kept.vcf alone.
  fs::remove_all(Folder() / ".quillbrook");

  // A cancel at the first question, in the middle of the writing, and at the last question.
  for (const int cancelAt : {1, kPeople / 2, asks}) {
    SCOPED_TRACE(cancelAt);
    ABStore store(storetest::OnFolder(Folder()), storetest::Offset());
    fill(store);
    int asked = 0;
    std::size_t temporaryFiles = 0;
    const ABStore::SaveResult result = store.Save([&] {
      // The count is taken again at every question, so after the save it holds what existed at the
      // question that stopped it.
      temporaryFiles = 0;
      for (const std::string& name : FolderNames(Folder())) {
        temporaryFiles += name.ends_with(".tmp") ? 1 : 0;
      }
      return ++asked == cancelAt;
    });
    // For cancelAt 1 no temporary file exists yet, and for 10 there are nine, one per earlier
    // question; the min with kPeople covers later questions, asked once all 20 files are written.
    EXPECT_EQ(result, ABStore::SaveResult::Canceled);
    EXPECT_EQ(asked, cancelAt);
    // It stopped among the files it had written, and removed every one of them.
    EXPECT_EQ(temporaryFiles, static_cast<std::size_t>(std::min(cancelAt - 1, kPeople)));
    EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"kept.vcf"});
    EXPECT_EQ(store.PendingCount(), 0u);
    EXPECT_FALSE(store.HasUnsavedChanges());
    EXPECT_EQ(store.LastError(), "");
  }
}

// A folder that cannot be made gives Failed even though the callback never asks to stop. A save
// with nothing to write gives Saved even though its callback always would stop, and it creates no
// folder.
TEST_F(ABStoreTest, shouldTellAFailureFromACancel) {
  const fs::path blocker = mTemp.Write("blocker", "a file, not a folder");
  ABStore store(storetest::OnFolder(blocker / "contacts"), storetest::Offset());
  AddPerson(store, "Ann");
  EXPECT_EQ(store.Save([] { return false; }), ABStore::SaveResult::Failed);
  EXPECT_NE(store.LastError().find("blocker"), std::string::npos) << store.LastError();
  EXPECT_EQ(store.PendingCount(), 0u);

  ABStore nothing(storetest::OnFolder(Folder()), storetest::Offset());
  EXPECT_EQ(nothing.Save([] { return true; }), ABStore::SaveResult::Saved);
  EXPECT_FALSE(fs::exists(Folder()));
}

// DefaultFolder uses XDG_DATA_HOME only when that path is absolute, and otherwise .local/share
// under the home folder. An empty or relative HOME is replaced by the current user's home from the
// password database. Both variables are saved first and put back at the end.
TEST(ABStoreTargetTest, shouldPlaceTheDefaultFolderInTheUsersDataFolder) {
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string data = savedData ? savedData : "";
  const std::string home = savedHome ? savedHome : "";

  setenv("HOME", "/home/ann", 1);
  setenv("XDG_DATA_HOME", "/data/ann", 1);
  EXPECT_EQ(ABStoreTarget::DefaultFolder().path, fs::path("/data/ann/quillbrook/contacts"));
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(ABStoreTarget::DefaultFolder().path,
            fs::path("/home/ann/.local/share/quillbrook/contacts"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(ABStoreTarget::DefaultFolder().path,
            fs::path("/home/ann/.local/share/quillbrook/contacts"));
  // A $HOME that is not absolute would follow the current folder; the user database decides.
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/');
  const fs::path databaseHome = user->pw_dir;
  for (const char* home : {"relative/home", ""}) {
    SCOPED_TRACE(home);
    setenv("HOME", home, 1);
    EXPECT_EQ(ABStoreTarget::DefaultFolder().path,
              databaseHome / ".local/share/quillbrook/contacts");
    EXPECT_EQ(HomeFolder::Path(), databaseHome);
  }

  // A variable that was unset is unset again, not set to an empty string.
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
  savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

}  // namespace
