#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreFactory.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABVCardFileBackEnd.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Result = ABStoreBackEnd::Result;
using storetest::FolderNames;
using testsupport::ReadFile;
using testsupport::TempDir;

std::string Card(const std::string& uid, const std::string& name,
                 const std::string& categories = "") {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\n";
  if (!categories.empty()) {
    card += "CATEGORIES:" + categories + "\r\n";
  }
  return card + "END:VCARD\r\n";
}

// Every back end keeps the same promises; each kind says how to make one in a folder.
struct FolderKind {
  static fs::path Place(const TempDir& temp) { return temp.Path() / "contacts"; }
  static std::unique_ptr<ABStoreBackEnd> Make(const fs::path& place) {
    return std::make_unique<ABVCardFolderBackEnd>(place);
  }
};
struct FileKind {
  static fs::path Place(const TempDir& temp) { return temp.Path() / "contacts.vcf"; }
  static std::unique_ptr<ABStoreBackEnd> Make(const fs::path& place) {
    return std::make_unique<ABVCardFileBackEnd>(place);
  }
};

template <typename Kind>
class StoreBackEndTest : public ::testing::Test {
 protected:
  fs::path Place() const { return Kind::Place(mTemp); }
  std::unique_ptr<ABStoreBackEnd> Make() const { return Kind::Make(Place()); }

  // Commits the cards in one batch; false with the back end's error as a failure.
  static void Commit(ABStoreBackEnd& backEnd, const std::vector<std::string>& uids) {
    ASSERT_TRUE(backEnd.Begin()) << backEnd.LastError();
    for (const std::string& uid : uids) {
      ASSERT_EQ(backEnd.Add(uid, Card(uid, "Person " + uid, "Club"), nullptr), Result::Done)
          << backEnd.LastError();
    }
    EXPECT_EQ(backEnd.Count(), uids.size());
    ASSERT_EQ(backEnd.Commit(nullptr), Result::Done) << backEnd.LastError();
  }

  static std::vector<std::string> ReadAll(ABStoreBackEnd& backEnd) {
    std::vector<std::string> cards;
    EXPECT_TRUE(backEnd.ReadCards([&](std::string_view card) { cards.emplace_back(card); }))
        << backEnd.LastError();
    return cards;
  }

  TempDir mTemp;
};

using Kinds = ::testing::Types<FolderKind, FileKind>;
TYPED_TEST_SUITE(StoreBackEndTest, Kinds);

TYPED_TEST(StoreBackEndTest, shouldHoldNothingBeforeAnythingIsCommitted) {
  const auto backEnd = this->Make();
  EXPECT_TRUE(this->ReadAll(*backEnd).empty());
  std::vector<ABStoredCard> listed;
  EXPECT_TRUE(backEnd->List(listed)) << backEnd->LastError();
  EXPECT_TRUE(listed.empty());
  EXPECT_FALSE(fs::exists(this->Place()));
}

TYPED_TEST(StoreBackEndTest, shouldListAndReadTheCardsOfEachBatch) {
  const auto backEnd = this->Make();
  this->Commit(*backEnd, {"a1", "b2"});
  this->Commit(*backEnd, {"c3"});
  const std::vector<std::string> cards = this->ReadAll(*backEnd);
  ASSERT_EQ(cards.size(), 3u);
  std::vector<ABStoredCard> listed;
  ASSERT_TRUE(backEnd->List(listed)) << backEnd->LastError();
  ASSERT_EQ(listed.size(), 3u);
  for (const ABStoredCard& stored : listed) {
    SCOPED_TRACE(stored.name);
    std::string version;
    const std::optional<std::string> card = backEnd->Read(stored.name, version);
    ASSERT_TRUE(card.has_value()) << backEnd->LastError();
    EXPECT_EQ(version, stored.version);
    EXPECT_NE(std::find(cards.begin(), cards.end(), *card), cards.end());
  }
  std::string version;
  EXPECT_FALSE(backEnd->Read("nobody", version).has_value());
  EXPECT_FALSE(backEnd->LastError().empty());
}

TYPED_TEST(StoreBackEndTest, shouldLeaveNothingOfABatchRolledBackOrCancelled) {
  const auto backEnd = this->Make();
  this->Commit(*backEnd, {"kept"});
  const std::vector<std::string> before = this->ReadAll(*backEnd);
  const std::vector<std::string> namesBefore = FolderNames(this->mTemp.Path());
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "rolled back");
    ASSERT_TRUE(backEnd->Begin()) << backEnd->LastError();
    ASSERT_EQ(backEnd->Add("gone", Card("gone", "Gone"), nullptr), Result::Done);
    if (cancel) {
      EXPECT_EQ(backEnd->Commit([] { return true; }), Result::Canceled);
      EXPECT_EQ(backEnd->LastError(), "");
    } else {
      backEnd->Rollback();
    }
    EXPECT_EQ(backEnd->Count(), 0u);
    EXPECT_EQ(this->ReadAll(*backEnd), before);
  }
  // A back end that goes away in the middle of a batch rolls it back too.
  {
    const auto other = this->Make();
    ASSERT_TRUE(other->Begin());
    ASSERT_EQ(other->Add("gone", Card("gone", "Gone"), nullptr), Result::Done);
  }
  EXPECT_EQ(this->ReadAll(*backEnd), before);
  EXPECT_EQ(FolderNames(this->mTemp.Path()), namesBefore);
}

TYPED_TEST(StoreBackEndTest, shouldReplaceAndRemoveOnlyTheVersionItWasGiven) {
  const auto backEnd = this->Make();
  this->Commit(*backEnd, {"ann", "bea"});
  std::vector<ABStoredCard> listed;
  ASSERT_TRUE(backEnd->List(listed));
  ASSERT_EQ(listed.size(), 2u);
  const ABStoredCard first = listed[0];
  const ABStoredCard second = listed[1];

  // The changed card keeps its UID, and so its name.
  std::string version;
  const std::optional<std::string> original = backEnd->Read(first.name, version);
  ASSERT_TRUE(original.has_value());
  const std::string uid = original->find("UID:ann") != std::string::npos ? "ann" : "bea";
  const std::string changed = Card(uid, "Changed");
  ASSERT_TRUE(backEnd->Replace(first.name, changed, version)) << backEnd->LastError();
  EXPECT_NE(version, first.version);
  std::string read;
  EXPECT_EQ(backEnd->Read(first.name, read), changed);
  EXPECT_EQ(read, version);

  // The old version is no longer there: neither a replace nor a remove touches the card.
  std::string stale = first.version;
  EXPECT_FALSE(backEnd->Replace(first.name, Card(uid, "Again"), stale));
  EXPECT_FALSE(backEnd->LastError().empty());
  EXPECT_FALSE(backEnd->Remove(first.name, first.version));
  EXPECT_EQ(backEnd->Read(first.name, read), changed);

  EXPECT_TRUE(backEnd->Remove(second.name, second.version)) << backEnd->LastError();
  EXPECT_EQ(this->ReadAll(*backEnd), std::vector<std::string>{changed});
}

TYPED_TEST(StoreBackEndTest, shouldGiveTheStoreTheGroupsItsCardsName) {
  {
    const auto backEnd = this->Make();
    ASSERT_TRUE(backEnd->Begin());
    ASSERT_EQ(backEnd->Add("a", Card("a", "Ann", "Chess\\, Go,Work"), nullptr), Result::Done);
    ASSERT_EQ(backEnd->Add("b", Card("b", "Bea", "Work"), nullptr), Result::Done);
    ASSERT_EQ(backEnd->Commit(nullptr), Result::Done);
  }
  ABStore store(this->Make(), 0);
  EXPECT_EQ(store.GroupsNamed("Chess, Go").size(), 1u);
  EXPECT_EQ(store.GroupsNamed("Work").size(), 1u);
  EXPECT_TRUE(store.GroupsNamed("Chess").empty());
}

TYPED_TEST(StoreBackEndTest, shouldSaveAStoresPeopleAllAtOnce) {
  ABStore store(this->Make(), 3600);
  for (const char* name : {"Ann", "Bea", "Cor"}) {
    auto person = store.CreatePerson();
    ASSERT_TRUE(person->SetValue(abstore::kFirstProperty, std::string(name)));
    ASSERT_TRUE(store.AddRecord(person));
  }
  ASSERT_TRUE(store.WritePending()) << store.LastError();
  EXPECT_TRUE(this->ReadAll(store.BackEnd()).empty());
  ASSERT_TRUE(store.Save()) << store.LastError();
  const std::vector<std::string> cards = this->ReadAll(store.BackEnd());
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_NE(cards[0].find("BEGIN:VCARD\r\n"), std::string::npos);
}

class VCardFileBackEndTest : public ::testing::Test {
 protected:
  fs::path File() const { return mTemp.Path() / "book.vcf"; }

  TempDir mTemp;
};

TEST_F(VCardFileBackEndTest, shouldAddTheNewCardsAfterTheFilesOwnBytes) {
  struct Case {
    const char* what;
    std::string before;
    std::string between;
  };
  const std::string other = "BEGIN:VCARD\nVERSION:4.0\nFN:Other program\nX-ODD;A=b:c\nEND:VCARD\n";
  const std::vector<Case> cases = {
      {"ends with a line end", other, ""},
      {"last line without its end", other.substr(0, other.size() - 1), "\r\n"},
      {"not cards at all", "some notes\xff kept", "\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mTemp.Write("book.vcf", c.before);
    ABVCardFileBackEnd backEnd(File());
    ASSERT_TRUE(backEnd.Begin()) << backEnd.LastError();
    ASSERT_EQ(backEnd.Add("n1", Card("n1", "New"), nullptr), Result::Done);
    // Nothing reaches the file before the commit.
    EXPECT_EQ(ReadFile(File()), c.before);
    ASSERT_EQ(backEnd.Commit(nullptr), Result::Done) << backEnd.LastError();
    EXPECT_EQ(ReadFile(File()), c.before + c.between + Card("n1", "New"));
    EXPECT_EQ(FolderNames(mTemp.Path()), std::vector<std::string>{"book.vcf"});
  }
}

TEST_F(VCardFileBackEndTest, shouldKeepTheFileAsItWasWhenTheWriteFails) {
  const std::string before = Card("old", "Old");
  mTemp.Write("book.vcf", before);
  chmod(File().c_str(), 0640);
  struct Case {
    const char* what;
    // Runs after the cards are added, before the commit; returns what the file is expected to be.
    std::function<std::string()> meanwhile;
  };
  const std::vector<Case> cases = {
      {"someone else changed the file",
       [&] {
         mTemp.Write("book.vcf", before + Card("theirs", "Theirs"));
         return before + Card("theirs", "Theirs");
       }},
      {"the file became a folder's name",
       [&] {
         fs::remove(File());
         fs::create_directory(File());
         return std::string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(File());
    mTemp.Write("book.vcf", before);
    ABVCardFileBackEnd backEnd(File());
    ASSERT_TRUE(backEnd.Begin());
    ASSERT_EQ(backEnd.Add("n1", Card("n1", "New"), nullptr), Result::Done);
    const std::string expected = c.meanwhile();
    EXPECT_EQ(backEnd.Commit(nullptr), Result::Failed);
    EXPECT_NE(backEnd.LastError().find(File().string()), std::string::npos) << backEnd.LastError();
    if (fs::is_regular_file(File())) {
      EXPECT_EQ(ReadFile(File()), expected);
    }
    EXPECT_EQ(FolderNames(mTemp.Path()), std::vector<std::string>{"book.vcf"});
  }
}

TEST_F(VCardFileBackEndTest, shouldRefuseWhatIsNotAFileAndFollowLinks) {
  fs::create_directory(mTemp.Path() / "folder.vcf");
  ABVCardFileBackEnd folder(mTemp.Path() / "folder.vcf");
  EXPECT_FALSE(folder.Begin());
  EXPECT_NE(folder.LastError().find("not a regular file"), std::string::npos) << folder.LastError();

  ABVCardFileBackEnd missing(mTemp.Path() / "no" / "such" / "book.vcf");
  EXPECT_FALSE(missing.Begin());
  EXPECT_NE(missing.LastError().find(mTemp.Path().string()), std::string::npos);

  // A link stays a link: the file it names gets the cards, with its permissions kept.
  mTemp.Write("real.vcf", "");
  chmod((mTemp.Path() / "real.vcf").c_str(), 0604);
  fs::create_symlink("real.vcf", File());
  ABVCardFileBackEnd linked(File());
  ASSERT_TRUE(linked.Begin()) << linked.LastError();
  ASSERT_EQ(linked.Add("n1", Card("n1", "New"), nullptr), Result::Done);
  ASSERT_EQ(linked.Commit(nullptr), Result::Done) << linked.LastError();
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadFile(mTemp.Path() / "real.vcf"), Card("n1", "New"));
  struct stat status {};
  ASSERT_EQ(stat((mTemp.Path() / "real.vcf").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0604u);
}

TEST_F(VCardFileBackEndTest, shouldRemoveWhatAKilledImportLeftButNotWhatARunningOneHolds) {
  const std::string before = Card("old", "Old");
  mTemp.Write("book.vcf", before);
  mTemp.Write(".book.vcf.quillbrook-AbCd1234.tmp", "half a card");
  // Others' files stay, however alike.
  mTemp.Write(".book.vcf.AbCd1234.tmp", "someone else's");
  ABVCardFileBackEnd running(File());
  ASSERT_TRUE(running.Begin()) << running.LastError();
  const std::vector<std::string> notes = running.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(File().string()), std::string::npos) << notes[0];
  ASSERT_EQ(running.Add("r1", Card("r1", "Running"), nullptr), Result::Done);
  EXPECT_EQ(FolderNames(mTemp.Path()).size(), 3u);

  // A second import meanwhile takes the first one's file for no leftover.
  ABVCardFileBackEnd second(File());
  ASSERT_TRUE(second.Begin()) << second.LastError();
  EXPECT_TRUE(second.TakeNotes().empty());
  EXPECT_EQ(FolderNames(mTemp.Path()).size(), 4u);
  second.Rollback();
  ASSERT_EQ(running.Commit(nullptr), Result::Done) << running.LastError();
  EXPECT_EQ(ReadFile(File()), before + Card("r1", "Running"));
  EXPECT_EQ(FolderNames(mTemp.Path()),
            (std::vector<std::string>{".book.vcf.AbCd1234.tmp", "book.vcf"}));
}

TEST_F(VCardFileBackEndTest, shouldLeaveTheFileAloneWhenTheDiskFills) {
  // A tiny file system of its own, so the disk really fills up; needs the right to mount.
  const fs::path small = mTemp.Path() / "small";
  fs::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  const std::string before = Card("old", "Old");
  mTemp.Write("small/book.vcf", before);
  ABVCardFileBackEnd backEnd(small / "book.vcf");
  bool failed = !backEnd.Begin();
  for (int i = 0; !failed && i < 200; ++i) {
    const std::string uid = "n" + std::to_string(i);
    failed = backEnd.Add(uid, Card(uid, std::string(3000, 'n')), nullptr) != Result::Done;
  }
  failed = failed || backEnd.Commit(nullptr) != Result::Done;
  const std::string error = backEnd.LastError();
  const std::string after = ReadFile(small / "book.vcf");
  const std::vector<std::string> names = FolderNames(small);
  umount2(small.c_str(), MNT_DETACH);

  EXPECT_TRUE(failed);
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(after, before);
  EXPECT_EQ(names, std::vector<std::string>{"book.vcf"});
}

TEST(ABStoreTargetTest, shouldReadWhatStoreNames) {
  struct Case {
    const char* text;
    ABStoreTarget::Kind kind;
    const char* place;
  };
  const std::vector<Case> cases = {
      {"contacts", ABStoreTarget::Kind::Folder, "contacts"},
      {"/home/ann/vcards/", ABStoreTarget::Kind::Folder, "/home/ann/vcards/"},
      {"book.vcf", ABStoreTarget::Kind::File, "book.vcf"},
      {"/tmp/Export.VCF", ABStoreTarget::Kind::File, "/tmp/Export.VCF"},
      {"https://dav.example.org/", ABStoreTarget::Kind::CardDav, "https://dav.example.org/"},
      {"HTTP://127.0.0.1:5232/ann/", ABStoreTarget::Kind::CardDav, "HTTP://127.0.0.1:5232/ann/"},
      {"http://ann@dav.example.org", ABStoreTarget::Kind::CardDav, "http://ann@dav.example.org"},
      {"eds:", ABStoreTarget::Kind::Gnome, "GNOME Contacts"},
      {"eds:Work", ABStoreTarget::Kind::Gnome, "GNOME Contacts (Work)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<ABStoreTarget> target = ABStoreTarget::Parse(c.text, error);
    ASSERT_TRUE(target.has_value()) << error;
    EXPECT_EQ(target->kind, c.kind);
    EXPECT_EQ(target->Place(), c.place);
    EXPECT_EQ(target->Text(), c.text);
    std::string again;
    EXPECT_EQ(ABStoreTarget::Parse(target->Text(), again), target);
  }
  for (const char* wrong : {"", "http://", "https:///contacts", "http://ann@/", "https://:8443/",
                            "https://ann:secret@dav.example.org/"}) {
    SCOPED_TRACE(wrong);
    std::string error;
    EXPECT_FALSE(ABStoreTarget::Parse(wrong, error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

TEST(ABStoreFactoryTest, shouldOpenTheBackEndATargetNames) {
  TempDir temp;
  std::string error;
  const std::shared_ptr<ABStore> folder =
      ABStoreFactory::Open(ABStoreTarget::Folder(temp.Path() / "c"), {}, error);
  ASSERT_NE(folder, nullptr) << error;
  EXPECT_NE(dynamic_cast<ABVCardFolderBackEnd*>(&folder->BackEnd()), nullptr);
  const std::shared_ptr<ABStore> file =
      ABStoreFactory::Open(ABStoreTarget::File(temp.Path() / "c.vcf"), {}, error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_NE(dynamic_cast<ABVCardFileBackEnd*>(&file->BackEnd()), nullptr);
  EXPECT_EQ(file->Target().path, temp.Path() / "c.vcf");

  std::string unavailable;
  ABStoreTarget gnome;
  gnome.kind = ABStoreTarget::Kind::Gnome;
  EXPECT_EQ(ABStoreFactory::Open(gnome, {}, unavailable), nullptr);
  EXPECT_NE(unavailable.find("not available"), std::string::npos) << unavailable;
  // Nothing is touched until something is saved.
  EXPECT_TRUE(FolderNames(temp.Path()).empty());
}

}  // namespace
