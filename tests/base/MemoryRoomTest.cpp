#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "base/MemoryRoom.h"

TEST(MemoryRoomTest, roomIsWithinThePhysicalMemoryAndTheMemInfoLines) {
  const std::uint64_t total = memoryroom::MemInfo("MemTotal");
  ASSERT_GT(total, 0u);
  EXPECT_EQ(memoryroom::MemInfo("NoSuchLine"), 0u);
  // A name is matched whole: "Mem" is no line of its own.
  EXPECT_EQ(memoryroom::MemInfo("Mem"), 0u);
  const std::uint64_t room = memoryroom::Available();
  EXPECT_GT(room, 0u);
  EXPECT_LE(room, total);
}

TEST(MemoryRoomTest, theProcessesOwnAddressSpaceLimitBoundsTheRoom) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory already takes more address space than any such limit.
  GTEST_SKIP() << "address space limits do not go with a sanitizer";
#endif
  // In a child, so that the limit stays there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr std::uint64_t kLimit = std::uint64_t{3} << 30;
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = kLimit;
    const bool set = ::setrlimit(RLIMIT_AS, &limit) == 0;
    ::_exit(set && memoryroom::Available() <= kLimit ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
