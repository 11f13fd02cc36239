/*
 * Writes whole buffers and reads small regular files through raw descriptors, retrying calls that
 * a signal interrupts. ReadRegular sizes its buffer from fstat and refuses anything that is not
 * regular or is over the limit before reading a byte.
 */
#include "base/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

bool FileIO::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> FileIO::ReadRegular(const std::filesystem::path& path, off_t limit) {
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the S_ISREG test below then
  // turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<std::string> content;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
    // A file that shrank since fstat ends early, with read returning 0, and its shorter content is
    // kept; bytes added after fstat are not read.
    if (!failed) {
      bytes.resize(filled);
      content = std::move(bytes);
    }
  }
  close(fd);
  return content;
}
