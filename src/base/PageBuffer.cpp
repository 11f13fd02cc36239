/*
 * Maps anonymous memory for PageBuffer. Each capacity is rounded up to whole pages, or to whole 2
 * MiB units from 2 MiB on. Growing goes through mremap, so the content moves with its pages
 * instead of being copied. The first mapping is trimmed to a 2 MiB boundary so that huge pages can
 * back it.
 */
#include "base/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

// Huge pages need 2 MiB-aligned addresses: a larger mapping is cut down to an aligned one.
char* MapAligned(std::size_t length) {
  const std::size_t extra = length >= kHugePage ? kHugePage : 0;
  void* mapped =
      ::mmap(nullptr, length + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return nullptr;
  }
  auto* start = static_cast<char*>(mapped);
  if (extra > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    // A mapping that starts 1 MiB past a boundary has a head of 1 MiB: that much is cut from the
    // front, and the remaining 1 MiB of extra from the back.
    const std::size_t head = RoundUp(address, kHugePage) - address;
    if (head > 0) {
      ::munmap(start, head);
    }
    if (extra - head > 0) {
      ::munmap(start + head + length, extra - head);
    }
    start += head;
  }
  return start;
}

void AdviseHuge(char* data, std::size_t length) {
  if (length >= kHugePage) {
    // Only advice: without huge pages the buffer works the same, a little slower.
    ::madvise(data, length, MADV_HUGEPAGE);
  }
}

}  // namespace

PageBuffer::~PageBuffer() {
  Clear();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)),
      mSize(std::exchange(other.mSize, 0)),
      mCapacity(std::exchange(other.mCapacity, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    mData = std::exchange(other.mData, nullptr);
    mSize = std::exchange(other.mSize, 0);
    mCapacity = std::exchange(other.mCapacity, 0);
  }
  return *this;
}

void PageBuffer::Clear() {
  if (mData != nullptr) {
    ::munmap(mData, mCapacity);
  }
  mData = nullptr;
  mSize = 0;
  mCapacity = 0;
}

bool PageBuffer::Reserve(std::size_t capacity) {
  if (capacity <= mCapacity) {
    return true;
  }
  static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t unit = capacity >= kHugePage ? kHugePage : pageSize;
  // Keeps RoundUp, and the extra 2 MiB that MapAligned adds, from overflowing.
  if (capacity > SIZE_MAX - kHugePage * 2) {
    return false;
  }
  const std::size_t length = RoundUp(capacity, unit);
  char* data;
  if (mData == nullptr) {
    data = MapAligned(length);
    if (data == nullptr) {
      return false;
    }
  } else {
    // MREMAP_MAYMOVE lets the kernel move the pages elsewhere when they cannot grow in place, and
    // the old address is then no longer mapped.
    void* moved = ::mremap(mData, mCapacity, length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
      return false;
    }
    data = static_cast<char*>(moved);
  }
  AdviseHuge(data, length);
  mData = data;
  mCapacity = length;
  return true;
}
