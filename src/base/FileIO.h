#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small helpers over file descriptors that every writer of files shares.
class FileIO final {
 public:
  FileIO() = delete;

  // Writes every byte to the descriptor, retrying short and interrupted writes; false with errno
  // set. A write that takes nothing counts as a full device, so the loop always ends.
  static bool WriteAll(int fd, std::string_view bytes);
  // The whole content of a regular file no larger than `limit` bytes; none for anything else (a
  // FIFO named like a card does not hang the reader) or a read error.
  static std::optional<std::string> ReadRegular(const std::filesystem::path& path, off_t limit);
};
