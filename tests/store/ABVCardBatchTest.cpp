/*
 * Tests the batch that writes cards to hidden temporary files beside a lock file and gives them
 * their names on Commit, along with the write-all loop the batch relies on. They cover a batch
 * that ends without committing, moving a file only to a free name, a device or file system that
 * fills up, and a card whose name cannot be taken. They also cover the leftovers of a batch killed
 * before its commit, which a later store save clears only when no other batch holds the folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

#include "StoreTestSupport.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABUuidGenerator.h"
#include "addressbook/store/ABVCardBatch.h"
#include "base/FileIO.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using storetest::CardFiles;
using storetest::FolderNames;
using storetest::RunProcess;
using testsupport::ReadFile;
using testsupport::TempDir;

// The one write-all loop of the code base, which every writer of files uses.
TEST(FileIOTest, shouldReportAFullDevice) {
  // Every write to /dev/full fails with ENOSPC; WriteAll must return false and leave that errno
  // for the caller to report.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  errno = 0;
  EXPECT_FALSE(FileIO::WriteAll(fd, std::string(10000, 'x')));
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
}

TEST(FileIOTest, shouldWriteEveryByte) {
  TempDir temp;
  const fs::path path = temp.Path() / "out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // One mebibyte, so that any partial write has to be continued until every byte is out.
  const std::string bytes(1 << 20, 'y');
  EXPECT_TRUE(FileIO::WriteAll(fd, bytes));
  close(fd);
  EXPECT_EQ(ReadFile(path), bytes);
}

// Each added card becomes a hidden temporary file beside a lock file; a repeated name, a name
// leading out of the folder and an empty name are refused. Destroying the batch uncommitted
// removes all of it, while a commit leaves the card and the journal folder but no lock.
TEST(ABVCardBatchTest, shouldRemoveEverythingOfABatchThatDoesNotCommit) {
  TempDir temp;
  {
    ABVCardBatch batch(temp.Path());
    ASSERT_TRUE(batch.Open());
    ASSERT_TRUE(batch.Add("a.vcf", "A"));
    ASSERT_TRUE(batch.Add("b.vcf", "B"));
    EXPECT_EQ(FolderNames(temp.Path()),
              (std::vector<std::string>{".quillbrook-a.vcf.tmp", ".quillbrook-b.vcf.tmp",
                                        ".quillbrook.lock"}));
    EXPECT_FALSE(batch.Add("a.vcf", "again"));
    EXPECT_FALSE(batch.Add("../c.vcf", "C"));
    EXPECT_FALSE(batch.Add("", "D"));
  }
  EXPECT_TRUE(FolderNames(temp.Path()).empty());

  ABVCardBatch batch(temp.Path());
  ASSERT_TRUE(batch.Open());
  ASSERT_TRUE(batch.Add("a.vcf", "A"));
  ASSERT_TRUE(batch.Commit()) << batch.LastError();
  EXPECT_EQ(FolderNames(temp.Path()), (std::vector<std::string>{".quillbrook", "a.vcf"}));
  EXPECT_EQ(ReadFile(temp.Path() / "a.vcf"), "A");
}

// Unlike a plain rename, which would replace an existing name, the move refuses a taken name with
// EEXIST and leaves both files as they were. To a free name, the temporary file is gone afterwards
// and its content sits under the new name.
TEST(ABVCardBatchTest, shouldMoveByLinkOnlyToAFreeName) {
  TempDir temp;
  temp.Write("card.vcf.tmp", "new");
  temp.Write("taken.vcf", "old");
  const int folder = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  errno = 0;
  EXPECT_FALSE(ABVCardBatch::MoveByLink(folder, "card.vcf.tmp", "taken.vcf"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(temp.Path() / "taken.vcf"), "old");
  EXPECT_EQ(ReadFile(temp.Path() / "card.vcf.tmp"), "new");

  EXPECT_TRUE(ABVCardBatch::MoveByLink(folder, "card.vcf.tmp", "card.vcf"));
  close(folder);
  EXPECT_EQ(FolderNames(temp.Path()), (std::vector<std::string>{"card.vcf", "taken.vcf"}));
  EXPECT_EQ(ReadFile(temp.Path() / "card.vcf"), "new");
}

// A tiny file system of its own, so the disk really fills up; needs the right to mount.
class SmallFileSystem final {
 public:
  // errno is kept right after the mount call so that a skip can say why the mount failed.
  explicit SmallFileSystem(fs::path path) : mPath(std::move(path)) {
    fs::create_directories(mPath);
    mMounted = mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    mError = errno;
  }
  // MNT_DETACH unmounts lazily, so the unmount goes through even if something in it is still open,
  // and it runs before the TempDir declared earlier removes the mount point.
  ~SmallFileSystem() {
    if (mMounted) {
      umount2(mPath.c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mMounted; }
  int Error() const { return mError; }

 private:
  fs::path mPath;
  bool mMounted = false;
  int mError = 0;
};

// Forty notes of 3000 bytes come to about 120 kB, more than the 64 kB file system holds, so a
// write fails with ENOSPC partway. The save must name the folder and that error and leave only
// kept.vcf.
TEST(ABVCardBatchTest, shouldLeaveNothingBehindWhenTheDiskIsFull) {
  TempDir temp;
  const fs::path folder = temp.Path() / "small";
  SmallFileSystem small(folder);
  if (!small.Mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(small.Error())
                 << "); the full-device case is covered by shouldReportAFullDevice";
  }
  const std::string existing = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";
  temp.Write("small/kept.vcf", existing);

  ABStore store(storetest::OnFolder(folder), storetest::Offset());
  for (int i = 0; i < 40; ++i) {
    auto person = store.CreatePerson();
    ASSERT_TRUE(person->SetValue(abstore::kNoteProperty, std::string(3000, 'n')));
    ASSERT_TRUE(store.AddRecord(person));
  }
  EXPECT_FALSE(store.Save());
  EXPECT_NE(store.LastError().find(folder.string()), std::string::npos) << store.LastError();
  EXPECT_NE(store.LastError().find(std::strerror(ENOSPC)), std::string::npos) << store.LastError();
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"kept.vcf"});
  EXPECT_EQ(ReadFile(folder / "kept.vcf"), existing);
  EXPECT_EQ(store.PendingCount(), 0u);
}

const std::string kKeptCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";

// Ids as the store makes them: longer than the inline buffer of a short string, so a name read
// after its string was freed shows up (garbled, or as an AddressSanitizer report).
std::vector<std::string> RealIds(std::size_t count) {
  ABUuidGenerator uuids;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) {
    ids.push_back(uuids.Next());
  }
  return ids;
}

// Like the helper of the store tests: a shared counter over the list that wraps at its end.
std::function<std::string()> IdsFrom(std::vector<std::string> ids) {
  auto next = std::make_shared<std::size_t>(0);
  return [ids = std::move(ids), next] { return ids.at((*next)++ % ids.size()); };
}

// An ASSERT in a void helper returns only from the helper, so the calling test carries on after a
// failure here.
void AddPeople(ABStore& store, int count) {
  for (int i = 0; i < count; ++i) {
    auto person = store.CreatePerson();
    ASSERT_TRUE(person->SetValue(abstore::kFirstProperty, "Person " + std::to_string(i)));
    ASSERT_TRUE(store.AddRecord(person));
  }
}

// chattr from the path, or empty when this system has none.
std::string Chattr() {
  for (const char* path : {"/usr/bin/chattr", "/bin/chattr", "/sbin/chattr"}) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return {};
}

// The rename to a card name fails in two ways: the second id's file already exists, or the folder
// is append-only, so the first rename fails. Either way the error quotes the failing name in curly
// quotes, and nothing stays pending.
TEST(ABVCardBatchTest, shouldNameTheCardThatCouldNotGetItsName) {
  struct Case {
    const char* what;
    // An append-only folder (chattr +a) lets files be made but not renamed or removed.
    bool appendOnly;
  };
  for (const Case c : {Case{"name taken", false}, Case{"append-only folder", true}}) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const fs::path folder = temp.Path() / "contacts";
    fs::create_directories(folder);
    const std::vector<std::string> ids = RealIds(3);
    std::string failing;
    if (c.appendOnly) {
      const std::string chattr = Chattr();
      if (chattr.empty() || RunProcess({chattr, "+a", folder.string()}).ExitCode != 0) {
        std::cout << "[  SKIPPED ] " << c.what << ": chattr +a needs root and ext2/3/4 or xfs\n";
        // continue skips only this case and prints the note by hand, since GTEST_SKIP would end
        // the whole test.
        continue;
      }
      failing = ids[0];
    } else {
      temp.Write("contacts/" + ids[1] + ".vcf", kKeptCard);
      failing = ids[1];
    }

    ABStore store(storetest::OnFolder(folder), storetest::Offset());
    store.SetUniqueIdSource(IdsFrom(ids));
    AddPeople(store, 3);
    EXPECT_FALSE(store.Save());
    EXPECT_NE(store.LastError().find("“" + failing + ".vcf”"), std::string::npos)
        << store.LastError();
    EXPECT_EQ(store.PendingCount(), 0u);
    if (c.appendOnly) {
      // The flag is cleared before the checks so that TempDir can later remove the folder.
      ASSERT_EQ(RunProcess({Chattr(), "-a", folder.string()}).ExitCode, 0);
      EXPECT_TRUE(CardFiles(folder).empty());
    } else {
      EXPECT_EQ(FolderNames(folder), std::vector<std::string>{ids[1] + ".vcf"});
      EXPECT_EQ(ReadFile(folder / (ids[1] + ".vcf")), kKeptCard);
    }
  }
}

// Runs a batch in a child process that writes the files and is killed before it commits.
void KilledBatch(const fs::path& folder,
                 const std::vector<std::pair<std::string, std::string>>& files) {
  // The child writes the files and kills itself with SIGKILL, so no destructor runs and the
  // temporary files and lock stay as a crash would leave them; _exit covers a raise that returns.
  const pid_t child = fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ABVCardBatch batch(folder);
    if (batch.Open()) {
      for (const auto& [name, content] : files) {
        batch.Add(name, content);
      }
    }
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The parent checks that the child died of SIGKILL rather than exiting some other way.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The killed batch leaves two temporary cards and its lock. The next save removes those three but
// no temporary file of another name, and reports one note counting the two cards; TakeNotes also
// empties the list.
TEST(ABVCardBatchTest, shouldRemoveOnlyItsOwnTemporaryFilesThatAKilledRunLeft) {
  TempDir temp;
  const fs::path folder = temp.Path() / "contacts";
  fs::create_directories(folder);
  temp.Write("contacts/kept.vcf", kKeptCard);
  // Not ours: temporary cards of other writers, hidden or not, and a temporary file of no card.
  temp.Write("contacts/.other.vcf.tmp", "other");
  temp.Write("contacts/other.vcf.tmp", "other");
  temp.Write("contacts/notes.tmp", "notes");
  const std::vector<std::string> ids = RealIds(2);
  // One card is cut off and one is empty, so the cleanup cannot depend on what the files contain.
  KilledBatch(folder, {{ids[0] + ".vcf", "BEGIN:VCARD\r\n"}, {ids[1] + ".vcf", ""}});
  std::vector<std::string> left = {".other.vcf.tmp",
                                   ".quillbrook-" + ids[0] + ".vcf.tmp",
                                   ".quillbrook-" + ids[1] + ".vcf.tmp",
                                   ".quillbrook.lock",
                                   "kept.vcf",
                                   "notes.tmp",
                                   "other.vcf.tmp"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(FolderNames(folder), left);

  ABStore store(storetest::OnFolder(folder), storetest::Offset());
  store.SetUniqueIdSource(IdsFrom({"new"}));
  AddPeople(store, 1);
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(FolderNames(folder),
            (std::vector<std::string>{".other.vcf.tmp", ".quillbrook", "kept.vcf", "new.vcf",
                                      "notes.tmp", "other.vcf.tmp"}));
  const std::vector<ABStoreNote> notes = store.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, ABStoreNote::Kind::TemporaryFilesRemoved);
  EXPECT_EQ(notes[0].count, 2u);
  EXPECT_TRUE(store.TakeNotes().empty());
}

TEST(ABVCardBatchTest, shouldLeaveTheTemporaryFilesOfAnotherRunAtWork) {
  TempDir temp;
  const fs::path folder = temp.Path() / "contacts";
  // A batch of another import that is still writing, and one killed beside it.
  auto live = std::make_unique<ABVCardBatch>(folder);
  // The live batch stays open and keeps its lock file while the store saves.
  ASSERT_TRUE(live->Open()) << live->LastError();
  ASSERT_TRUE(live->Add("live.vcf", "live")) << live->LastError();
  KilledBatch(folder, {{"dead.vcf", "dead"}});

  ABStore store(storetest::OnFolder(folder), storetest::Offset());
  store.SetUniqueIdSource(IdsFrom({"new"}));
  AddPeople(store, 1);
  ASSERT_TRUE(store.Save()) << store.LastError();
  // With a run at work nothing is cleared up, not even what the dead one left.
  EXPECT_EQ(FolderNames(folder),
            (std::vector<std::string>{".quillbrook", ".quillbrook-dead.vcf.tmp",
                                      ".quillbrook-live.vcf.tmp", ".quillbrook.lock", "new.vcf"}));
  // Committing the live batch names its card and removes its lock, but leaves the dead batch's
  // file in place.
  ASSERT_TRUE(live->Commit()) << live->LastError();
  live.reset();
  EXPECT_EQ(ReadFile(folder / "live.vcf"), "live");
  EXPECT_EQ(
      FolderNames(folder),
      (std::vector<std::string>{".quillbrook", ".quillbrook-dead.vcf.tmp", "live.vcf", "new.vcf"}));

  // The next save that has the folder to itself clears up.
  store.SetUniqueIdSource(IdsFrom({"later"}));
  // No lock is held now, so this save removes the dead batch's temporary file.
  AddPeople(store, 1);
  ASSERT_TRUE(store.Save()) << store.LastError();
  EXPECT_EQ(FolderNames(folder),
            (std::vector<std::string>{".quillbrook", "later.vcf", "live.vcf", "new.vcf"}));
}

}  // namespace
