#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <filesystem>

#include "base/PageBuffer.h"

// Reading a file that is not the whole truth: a pipe may wait for input forever, and a stream
// may never end. Reads end early on a cancel and on input beyond the limit.
enum class ReadStatus { Done, Failed, Cancelled, TooLarge };

// A file open for reading, closed when it goes. Folders do not open. A regular file is read at
// once; anything else (a pipe, a FIFO, a terminal) only once poll says it has input, so that a
// cancel, with a write to the wake-up descriptor, ends a wait.
class InputFile final {
 public:
  // wakeUp is an eventfd (or any descriptor) that becomes readable on a cancel; -1 for none, and
  // then the cancel flag is looked at every 100 ms.
  InputFile(const std::filesystem::path& file, const std::atomic<bool>& cancelled, int wakeUp,
            std::size_t limit);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return mDescriptor >= 0; }
  // Why the file did not open, or why the last read failed.
  int Error() const { return mError; }
  // The size of a regular file when it was opened; 0 for other kinds.
  std::size_t Size() const { return mSize; }
  std::size_t Limit() const { return mLimit; }
  // Whether a regular file read to its end changed since it was opened: another size or
  // modification time now, or another number of bytes read than its size then.
  bool Changed() const;

  // Reads up to capacity bytes into count (0 at the end); TooLarge once more than the limit
  // came in.
  ReadStatus Read(char* into, std::size_t capacity, std::size_t& count);

 private:
  int mDescriptor = -1;
  int mError = 0;
  bool mRegular = false;
  std::size_t mSize = 0;
  timespec mModified{};
  const std::atomic<bool>& mCancelled;
  int mWakeUp;
  std::size_t mLimit;
  std::size_t mTotal = 0;
};

// Reads into bytes, after what it holds, until it holds `until` bytes or the input ends (ended).
// Large reads go a piece at a time, so that a cancel is seen between them.
ReadStatus ReadUntil(InputFile& input, PageBuffer& bytes, std::size_t until, bool& ended);
