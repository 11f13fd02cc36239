#pragma once

#include <string_view>

// Small helpers over file descriptors that every writer of files shares.
class FileIO final {
 public:
  FileIO() = delete;

  // Writes every byte to the descriptor, retrying short and interrupted writes; false with errno
  // set. A write that takes nothing counts as a full device, so the loop always ends.
  static bool WriteAll(int fd, std::string_view bytes);
};
