/*
 * Tests InputFile together with ReadUntil, which fills a PageBuffer. The constructor takes a path,
 * a cancel flag, a wake-up descriptor (-1 for none) and a size limit in bytes. The tests cover
 * reading a regular file in steps, noticing later changes, refusing input over the limit,
 * reporting errno for paths that cannot be opened, and cancelling a read that is blocked on a
 * pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "base/InputFile.h"
#include "base/PageBuffer.h"
#include "support/TestSupport.h"

namespace {

TEST(InputFileTest, readsARegularFileWholeAndSeesItChange) {
  testsupport::TempDir folder;
  const std::string text(200000, 'x');
  const auto path = folder.Write("input.txt", text);
  std::atomic<bool> cancelled{false};
  // The limit of 1 << 20 bytes (1048576) is well above the 200000-byte text, so size never stops
  // this read.
  InputFile input(path, cancelled, -1, 1 << 20);
  ASSERT_TRUE(input.IsOpen());
  EXPECT_EQ(input.Size(), text.size());
  PageBuffer bytes;
  bool ended = false;
  // In two steps: up to a size, then to the end.
  ASSERT_EQ(ReadUntil(input, bytes, 1000, ended), ReadStatus::Done);
  EXPECT_EQ(bytes.Size(), 1000u);
  EXPECT_FALSE(ended);
  // Asking for one byte more than the file holds can only stop at end of file, so ended must
  // become true.
  ASSERT_EQ(ReadUntil(input, bytes, text.size() + 1, ended), ReadStatus::Done);
  EXPECT_TRUE(ended);
  EXPECT_EQ(bytes.View(), text);
  EXPECT_FALSE(input.Changed());
  // Appending four bytes after the read must be seen as a change.
  std::ofstream(path, std::ios::app) << "more";
  EXPECT_TRUE(input.Changed());
}

TEST(InputFileTest, inputBeyondTheLimitAFolderAndAMissingFileFail) {
  testsupport::TempDir folder;
  std::atomic<bool> cancelled{false};
  {
    // 5000 bytes exceed the 4096-byte limit, so the read fails with TooLarge even though it asked
    // for far more.
    InputFile input(folder.Write("big.txt", std::string(5000, 'y')), cancelled, -1, 4096);
    PageBuffer bytes;
    bool ended = false;
    EXPECT_EQ(ReadUntil(input, bytes, 1 << 20, ended), ReadStatus::TooLarge);
  }
  {
    // A folder can still be constructed as an input, but it stays closed and keeps EISDIR as its
    // error.
    InputFile input(folder.Path(), cancelled, -1, 4096);
    EXPECT_FALSE(input.IsOpen());
    EXPECT_EQ(input.Error(), EISDIR);
  }
  InputFile input(folder.Path() / "missing.txt", cancelled, -1, 4096);
  EXPECT_FALSE(input.IsOpen());
  EXPECT_EQ(input.Error(), ENOENT);
}

TEST(InputFileTest, aCancelWakesAReadThatWaitsForAPipe) {
  testsupport::TempDir folder;
  const auto fifo = folder.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With a wake-up descriptor and without one, when the flag is looked at now and then.
  for (const bool withWakeUp : {true, false}) {
    std::atomic<bool> cancelled{false};
    const int wakeUp = withWakeUp ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    InputFile input(fifo, cancelled, wakeUp, 1 << 20);
    ASSERT_TRUE(input.IsOpen());
    // A writer that writes nothing keeps the read waiting.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::thread canceller([&] {
      // The 50 ms delay lets the read start waiting before the flag is set.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancelled.store(true);
      if (wakeUp >= 0) {
        const std::uint64_t one = 1;
        // An eventfd takes an 8-byte count, and writing 1 makes it readable, which wakes the wait.
        EXPECT_EQ(::write(wakeUp, &one, sizeof one), static_cast<ssize_t>(sizeof one));
      }
    });
    PageBuffer bytes;
    bool ended = false;
    EXPECT_EQ(ReadUntil(input, bytes, 100, ended), ReadStatus::Cancelled);
    // The thread is joined before the descriptors it uses are closed.
    canceller.join();
    ::close(writer);
    if (wakeUp >= 0) {
      ::close(wakeUp);
    }
  }
}

}  // namespace
