// An import writes each person's card as soon as its record is done and holds no people in
// memory; the save commits the cards, and a cancel or failure removes every one of them.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardReader.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

constexpr int kRecords = 2000;
const std::string kKeptCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";

// What the folder holds, counted by kind of name.
struct FolderCount {
  std::size_t cards = 0;
  std::size_t temporary = 0;
  std::size_t other = 0;
};

FolderCount Count(const fs::path& folder) {
  FolderCount count;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The hidden folder of the import journals stays after a save.
    if (name == ".quillbrook") {
      continue;
    }
    if (name.ends_with(".vcf.tmp")) {
      ++count.temporary;
    } else if (name.ends_with(".vcf")) {
      ++count.cards;
    } else {
      ++count.other;
    }
  }
  return count;
}

// Looks at the store and the folder at every step, and runs an action at one step.
class WatchingObserver final : public ABProgressObserver {
 public:
  WatchingObserver(std::shared_ptr<ABStore> store, fs::path folder, int actAt = 0,
                   std::function<bool()> action = {})
      : mStore(std::move(store)),
        mFolder(std::move(folder)),
        mActAt(actAt),
        mAction(std::move(action)) {}
  bool ProgressStep(const ABRecord&) override {
    ++mSteps;
    const std::size_t held = mStore->HeldCount();
    mMostHeld = std::max(mMostHeld, held);
    // Every hundredth step, so that the test stays quick on a slow disk.
    if (mSteps % 100 == 0) {
      const FolderCount count = Count(mFolder);
      // The records done so far, as temporary cards beside the card that was there.
      mWrittenAsTheyCame = mWrittenAsTheyCame && count.cards == 1 &&
                           count.temporary == static_cast<std::size_t>(mSteps);
    }
    return mSteps == mActAt && mAction && mAction();
  }
  void ProgressLength(std::int64_t) override {}
  void ProgressEnded() override { mEnded = true; }
  void ProgressStarted() override {}

  int Steps() const { return mSteps; }
  std::size_t MostHeld() const { return mMostHeld; }
  bool WrittenAsTheyCame() const { return mWrittenAsTheyCame; }
  bool Ended() const { return mEnded; }

 private:
  std::shared_ptr<ABStore> mStore;
  fs::path mFolder;
  int mActAt;
  std::function<bool()> mAction;
  int mSteps = 0;
  std::size_t mMostHeld = 0;
  bool mWrittenAsTheyCame = true;
  bool mEnded = false;
};

std::vector<ABRecord> People(int count) {
  std::vector<ABRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(ABRecord{"First" + std::to_string(i), "+31 20 555 " + std::to_string(i)});
  }
  return records;
}

class ImportWriteAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Folder());
    mDir.Write("contacts/kept.vcf", kKeptCard);
    mStore = testsupport::FolderStore(Folder());
    mBook.SetStore(mStore);
    mMap.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
    mMap.AppendLink(std::make_shared<ABMapLink>("Phone", 1, "LabelWork"));
    mMap.Group = "Club";
  }
  fs::path Folder() const { return mDir.Path() / "contacts"; }

  // Only the card that was there before: no new card, no temporary file, no lock file.
  void ExpectUntouched() const {
    const FolderCount count = Count(Folder());
    EXPECT_EQ(count.cards, 1u);
    EXPECT_EQ(count.temporary, 0u);
    EXPECT_EQ(count.other, 0u);
    EXPECT_EQ(ReadFile(Folder() / "kept.vcf"), kKeptCard);
    EXPECT_EQ(mStore->PendingCount(), 0u);
    EXPECT_FALSE(mStore->HasUnsavedChanges());
  }

  TempDir mDir;
  ABMap mMap{std::shared_ptr<ABAddressBook>{}};
  ABAppleAddressBook mBook;
  std::shared_ptr<ABStore> mStore;
};

TEST_F(ImportWriteAheadTest, shouldWriteEachCardAsItsRecordIsDoneAndHoldNoPeople) {
  WatchingObserver observer(mStore, Folder());
  const ABImportResult result = mBook.ImportWithResult(People(kRecords), mMap, &observer);
  ASSERT_EQ(result.outcome, ABImportResult::Outcome::Imported) << result.arguments.back();
  EXPECT_EQ(result.imported, static_cast<std::size_t>(kRecords));
  EXPECT_EQ(observer.MostHeld(), 0u);
  EXPECT_TRUE(observer.WrittenAsTheyCame());

  // The save committed every card, each in the group, and nothing else is left.
  const FolderCount count = Count(Folder());
  EXPECT_EQ(count.cards, kRecords + 1u);
  EXPECT_EQ(count.temporary, 0u);
  EXPECT_EQ(count.other, 0u);
  std::size_t inClub = 0;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    if (entry.path().extension() != ".vcf") {
      continue;
    }
    const std::string card = ReadFile(entry.path());
    inClub += card.find("\r\nCATEGORIES:Club\r\n") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(inClub, static_cast<std::size_t>(kRecords));
  EXPECT_EQ(testsupport::FolderStore(Folder())->GroupsNamed("Club").size(), 1u);
}

TEST_F(ImportWriteAheadTest, shouldRemoveEveryCardWrittenAheadOnACancel) {
  struct Case {
    const char* what;
    bool atStep;
  };
  for (const Case c : {Case{"during the records", true}, Case{"during the save", false}}) {
    SCOPED_TRACE(c.what);
    WatchingObserver observer(mStore, Folder(), kRecords / 2, [&] { return c.atStep; });
    const ABImportResult result = mBook.ImportWithResult(
        People(kRecords), mMap, &observer, [&] { return !c.atStep && observer.Ended(); });
    EXPECT_EQ(result.outcome, ABImportResult::Outcome::Cancelled);
    EXPECT_TRUE(observer.WrittenAsTheyCame());
    ExpectUntouched();
  }
}

TEST_F(ImportWriteAheadTest, shouldRemoveEveryCardWrittenAheadWhenACardFails) {
  // Halfway the store can make no more names for cards, as when the system's randomness fails.
  WatchingObserver observer(mStore, Folder(), kRecords / 2, [this] {
    mStore->SetUniqueIdSource([] { return std::string(); });
    return false;
  });
  const ABImportResult result = mBook.ImportWithResult(People(kRecords), mMap, &observer);
  EXPECT_EQ(result.outcome, ABImportResult::Outcome::Failed);
  EXPECT_EQ(result.reason, ABImportResult::Reason::SaveFailed);
  ASSERT_EQ(result.arguments.size(), 2u);
  EXPECT_EQ(result.arguments[0], Folder().string());
  EXPECT_NE(result.arguments[1].find("unique name"), std::string::npos) << result.arguments[1];
  EXPECT_EQ(result.imported, 0u);
  EXPECT_EQ(observer.Steps(), kRecords / 2);
  EXPECT_TRUE(observer.Ended());
  ExpectUntouched();
}

TEST_F(ImportWriteAheadTest, shouldRemoveEveryCardWrittenAheadWhenTheDiskFills) {
  // A tiny file system of its own, so the disk really fills up halfway; needs the right to mount.
  const fs::path small = mDir.Path() / "small";
  fs::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  mDir.Write("small/kept.vcf", kKeptCard);
  mStore = testsupport::FolderStore(small);
  mBook.SetStore(mStore);
  mMap.AppendLink(std::make_shared<ABMapLink>("Note", 2));
  std::vector<ABRecord> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(ABRecord{"First" + std::to_string(i), "", std::string(3000, 'n')});
  }
  WatchingObserver observer(mStore, small);
  const ABImportResult result = mBook.ImportWithResult(records, mMap, &observer);
  const FolderCount count = Count(small);
  const std::string kept = ReadFile(small / "kept.vcf");
  umount2(small.c_str(), MNT_DETACH);

  EXPECT_EQ(result.outcome, ABImportResult::Outcome::Failed);
  EXPECT_EQ(result.reason, ABImportResult::Reason::SaveFailed);
  ASSERT_EQ(result.arguments.size(), 2u);
  EXPECT_NE(result.arguments[1].find(std::strerror(ENOSPC)), std::string::npos)
      << result.arguments[1];
  // It failed while the records were read, long before the save.
  EXPECT_GT(observer.Steps(), 0);
  EXPECT_LT(observer.Steps(), 100);
  EXPECT_TRUE(observer.Ended());
  EXPECT_EQ(count.cards, 1u);
  EXPECT_EQ(count.temporary, 0u);
  EXPECT_EQ(count.other, 0u);
  EXPECT_EQ(kept, kKeptCard);
  EXPECT_EQ(mStore->PendingCount(), 0u);
}

}  // namespace
