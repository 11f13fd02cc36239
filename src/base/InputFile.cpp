/*
 * Opens an input without blocking and reads it in pieces that a cancel can cut short. Regular
 * files are read directly and keep their size and modification time for Changed; other kinds wait
 * in poll on the file and the wake-up descriptor. ReadUntil grows a PageBuffer through repeated
 * Read calls until it holds enough or the input ends.
 */
#include "base/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

InputFile::InputFile(const std::filesystem::path& file, const std::atomic<bool>& cancelled,
                     int wakeUp, std::size_t limit)
    : mCancelled(cancelled), mWakeUp(wakeUp), mLimit(limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, where no cancel can reach it.
  mDescriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (mDescriptor < 0) {
    mError = errno;
    return;
  }
  struct stat info {};
  // Folders are refused with EISDIR, and an fstat failure also closes the descriptor, so IsOpen
  // then reports false.
  if (::fstat(mDescriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    mError = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(mDescriptor);
    mDescriptor = -1;
  } else if (S_ISREG(info.st_mode)) {
    mRegular = true;
    mSize = static_cast<std::size_t>(info.st_size);
    mModified = info.st_mtim;
  }
}

InputFile::~InputFile() {
  if (mDescriptor >= 0) {
    ::close(mDescriptor);
  }
}

bool InputFile::Changed() const {
  if (!mRegular) {
    return false;
  }
  struct stat info {};
  if (::fstat(mDescriptor, &info) != 0) {
    return true;
  }
  // Files of /proc show size 0 and yet have text.
  const bool sized = mSize > 0 || info.st_size > 0;
  // The check that the bytes read match the size at opening is skipped only when both the old and
  // the new size are 0.
  return static_cast<std::size_t>(info.st_size) != mSize || (sized && mTotal != mSize) ||
         info.st_mtim.tv_sec != mModified.tv_sec || info.st_mtim.tv_nsec != mModified.tv_nsec;
}

ReadStatus InputFile::Read(char* into, std::size_t capacity, std::size_t& count) {
  for (;;) {
    if (mCancelled.load(std::memory_order_relaxed)) {
      return ReadStatus::Cancelled;
    }
    if (!mRegular) {
      pollfd waits[2] = {{mDescriptor, POLLIN, 0}, {mWakeUp, POLLIN, 0}};
      // Without a wake-up descriptor the flag is looked at now and then.
      const int ready = ::poll(waits, mWakeUp >= 0 ? 2 : 1, mWakeUp >= 0 ? -1 : 100);
      if (ready < 0 && errno != EINTR) {
        mError = errno;
        return ReadStatus::Failed;
      }
      // A timeout, a signal, or readiness of only the wake-up descriptor goes back to the cancel
      // check at the top of the loop.
      if (ready <= 0 || waits[0].revents == 0) {
        continue;
      }
    }
    const ssize_t got = ::read(mDescriptor, into, capacity);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      mError = errno;
      return ReadStatus::Failed;
    }
    count = static_cast<std::size_t>(got);
    mTotal += count;
    return mTotal > mLimit ? ReadStatus::TooLarge : ReadStatus::Done;
  }
}

ReadStatus ReadUntil(InputFile& input, PageBuffer& bytes, std::size_t until, bool& ended) {
  constexpr std::size_t kFirstBuffer = 64 * 1024;
  constexpr std::size_t kLargestRead = 8 << 20;
  // One byte beyond the limit tells input that is too large from input that just fits.
  const std::size_t beyondLimit = std::max(input.Limit(), input.Limit() + 1);
  const std::size_t stop = std::min(until, beyondLimit);
  while (bytes.Size() < stop) {
    if (bytes.Size() == bytes.Capacity() &&
        !bytes.Reserve(std::min(stop, std::max(bytes.Capacity() * 2, kFirstBuffer)))) {
      return ReadStatus::TooLarge;
    }
    const std::size_t room =
        std::min({bytes.Capacity() - bytes.Size(), stop - bytes.Size(), kLargestRead});
    std::size_t count = 0;
    if (const ReadStatus status = input.Read(bytes.Data() + bytes.Size(), room, count);
        status != ReadStatus::Done) {
      return status;
    }
    if (count == 0) {
      ended = true;
      break;
    }
    bytes.Resize(bytes.Size() + count);
  }
  return ReadStatus::Done;
}
