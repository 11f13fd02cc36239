/*
 * Estimates the memory left to this process by taking the smallest of several readings; each
 * reading gives 0 or no limit when it cannot be read.
 */
#include "base/MemoryRoom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace memoryroom {

std::uint64_t MemInfo(std::string_view name) {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (file == nullptr) {
    return 0;
  }
  std::uint64_t bytes = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::string_view text(line);
    // The name must be followed directly by a colon, so "MemAvailable" does not match a longer
    // name that begins with it.
    if (text.substr(0, name.size()) == name && text.size() > name.size() &&
        text[name.size()] == ':') {
      // strtoull skips the blanks after the colon, and the figure, given in kB, becomes bytes.
      bytes = std::strtoull(line + name.size() + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

std::uint64_t CgroupRoom() {
  auto read = [](const char* path) -> std::optional<std::uint64_t> {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
      return std::nullopt;
    }
    char text[64] = {};
    const bool got = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!got || text[0] < '0' || text[0] > '9') {
      return std::nullopt;  // "max": no limit
    }
    return std::strtoull(text, nullptr, 10);
  };
  const auto limit = read("/sys/fs/cgroup/memory.max");
  const auto current = read("/sys/fs/cgroup/memory.current");
  if (!limit || !current) {
    return 0;
  }
  // A group at or over its limit yields 1 rather than 0, since 0 means no limit to Available.
  return *limit > *current ? *limit - *current : 1;
}

std::uint64_t Available() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::uint64_t room = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                       static_cast<std::uint64_t>(pageSize)
                                                 : std::uint64_t{1} << 32;
  // Readings of 0 mean unknown and are skipped, so they never shrink the room to nothing.
  for (const std::uint64_t other : {MemInfo("MemAvailable"), CgroupRoom()}) {
    if (other > 0) {
      room = std::min(room, other);
    }
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      room = std::min<std::uint64_t>(room, limit.rlim_cur);
    }
  }
  return room;
}

}  // namespace memoryroom
