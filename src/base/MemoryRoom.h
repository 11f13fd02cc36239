#pragma once

#include <cstdint>
#include <string_view>

// How much memory this process may still take, from what the system, its cgroup and its own
// limits say.
namespace memoryroom {

// The size of a line of /proc/meminfo ("MemAvailable:  123 kB") in bytes; 0 when missing.
std::uint64_t MemInfo(std::string_view name);
// The memory that a cgroup v2 limit leaves this process's group; 0 when there is none.
std::uint64_t CgroupRoom();
// The least of the physical memory, MemAvailable, the cgroup's room and the address-space and
// data limits (RLIMIT_AS, RLIMIT_DATA) of the process; 4 GiB when none of them can be read.
std::uint64_t Available();

}  // namespace memoryroom
