// A file that another program writes while it loads: the load must fail, never give a cut-off or
// mixed last record. The read of the file is the moment to change it, so this program's read()
// lets a test act right after a piece was read.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "import/ABImportFile.h"
#include "support/TestSupport.h"

namespace {

// Run once, after the next read() that returned bytes; null when nothing is to happen.
std::function<void()>* gAfterRead = nullptr;
std::atomic<bool> gArmed{false};

// "First,Last" rows: a cut anywhere leaves a short last record.
std::string People(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    text += "Firstname" + std::to_string(i) + ",Lastname" + std::to_string(i) + "\n";
  }
  return text;
}

TEST(ChangingFileTest, aFileThatChangesWhileItIsReadFailsTheLoad) {
  testsupport::TempDir folder;
  // More than the first 64 KiB, so that the file is read in more than one piece.
  const std::string text = People(20000);
  ASSERT_GT(text.size(), std::size_t{1} << 19);
  struct Case {
    const char* name;
    TextEncoding encoding;
    std::function<void(const std::filesystem::path&)> change;
  };
  const std::vector<Case> cases = {
      {"shrinks", TextEncoding::Utf8,
       [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 100000); }},
      {"grows", TextEncoding::Utf8,
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << "Late,Comer\n";
       }},
      {"same size, new text", TextEncoding::Utf8,
       [&text](const std::filesystem::path& file) {
         std::string other = text;
         other[other.size() - 5] = 'X';
         // A modification time surely different from the first.
         std::ofstream(file, std::ios::binary | std::ios::in) << other;
         std::filesystem::last_write_time(
             file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
       }},
      {"shrinks, read in a single-byte encoding", TextEncoding::WindowsLatin1,
       [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder.Write("people.csv", text);
    ABImportFile file(path, c.encoding);
    std::function<void()> change = [&] { c.change(path); };
    gAfterRead = &change;
    gArmed = true;
    EXPECT_FALSE(file.Load(nullptr));
    gAfterRead = nullptr;
    EXPECT_EQ(file.LastError().code, ABLoadError::Code::Changed);
    EXPECT_EQ(file.LastError().arguments, std::vector<std::string>{"people.csv"});
    EXPECT_EQ(file.RecordCount(), 0u);
  }
  // Left alone, the same file loads whole.
  ABImportFile file(folder.Write("people.csv", text), TextEncoding::Utf8);
  ASSERT_TRUE(file.Load(nullptr));
  EXPECT_EQ(file.RecordCount(), 20000u);
}

}  // namespace

// Takes the place of the C library's read in this test program (the program's own definition wins
// at link time): passes every call on to the kernel, then runs the armed action once.
extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  const auto got = static_cast<ssize_t>(syscall(SYS_read, descriptor, buffer, count));
  if (got > 0 && gArmed.exchange(false) && gAfterRead != nullptr) {
    (*gAfterRead)();
  }
  return got;
}
