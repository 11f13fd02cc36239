#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/KeyedText.h"

// Replaces a file's content all at once: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over the target. A failure leaves the
// old file as it was and no temporary file behind. The file gets the permissions of any new file
// (0666 less the umask); the umask is never changed, so other threads are not disturbed.
// A symbolic link is written through: its target gets the content and the link stays. A path
// that is something else than a regular file (a FIFO, a device, a folder) is refused.
class AtomicFile final {
 public:
  AtomicFile() = delete;

  // False on failure, with the reason in `error` when given.
  static bool Write(const std::filesystem::path& target, std::string_view content,
                    KeyedText* error = nullptr);
  // The path the links at `path` lead to, which may not exist yet; empty with errno set on a loop
  // or a read error.
  static std::filesystem::path FollowLinks(std::filesystem::path path);
  // Creates a new hidden temporary file for `target` in `folder`, named ".NAME.TAG????????.tmp"
  // in `temp`, with the permissions any new file gets; the descriptor, or -1 with errno set.
  static int CreateTemporary(const std::filesystem::path& folder,
                             const std::filesystem::path& target, std::string& temp,
                             std::string_view tag = {});
};
