#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <string>

#include "base/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// How often anything in this program changed the umask (see umask below).
std::atomic<int> gUmaskChanges{0};

// Sets the umask for as long as it lives.
class ScopedUmask final {
 public:
  explicit ScopedUmask(mode_t mask) : mSaved(umask(mask)) {}
  ~ScopedUmask() { umask(mSaved); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t mSaved;
};

// The umask belongs to the whole process: were it changed for a moment, a file or folder that
// another thread made in that moment would get mode 0777. A thread that watches for it only
// catches such a moment now and then; counting every change catches it each time.
TEST(AtomicFileTest, shouldNeverChangeTheUmaskOfOtherThreads) {
  const ScopedUmask mask(022);
  TempDir temp;
  const int before = gUmaskChanges.load();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(AtomicFile::Write(temp.Path() / "settings.xml", std::to_string(i)));
  }
  EXPECT_EQ(gUmaskChanges.load(), before);
  EXPECT_EQ(ReadFile(temp.Path() / "settings.xml"), "19");
}

TEST(AtomicFileTest, shouldGiveTheFileThePermissionsOfANewFile) {
  struct Case {
    mode_t mask;
    fs::perms expected;
  };
  using enum fs::perms;
  for (const Case c :
       {Case{022, owner_read | owner_write | group_read | others_read},
        Case{077, owner_read | owner_write},
        Case{002, owner_read | owner_write | group_read | group_write | others_read}}) {
    SCOPED_TRACE(c.mask);
    const ScopedUmask mask(c.mask);
    TempDir temp;
    const fs::path target = temp.Path() / "settings.xml";
    for (const char* content : {"first", "second"}) {
      KeyedText error;
      ASSERT_TRUE(AtomicFile::Write(target, content, &error)) << error.English();
      EXPECT_EQ(ReadFile(target), content);
      EXPECT_EQ(fs::status(target).permissions(), c.expected);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
  }
}

}  // namespace

// Takes the place of the C library's umask in this test program (the program's own definition
// wins at link time) and passes every call on to the kernel, counting the calls that change it.
extern "C" mode_t umask(mode_t mask) noexcept {
  const auto previous = static_cast<mode_t>(syscall(SYS_umask, mask));
  if (previous != mask) {
    ++gUmaskChanges;
  }
  return previous;
}
