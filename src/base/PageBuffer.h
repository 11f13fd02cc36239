#pragma once

#include <cstddef>
#include <string_view>

// A growable block of anonymous memory for a whole file's text. The pages are advised for
// transparent huge pages, so that filling hundreds of megabytes faults in 2 MiB at a time
// rather than 4 KiB, and nothing is cleared beyond what the kernel clears: growing keeps the
// content without a copy where the kernel can move the pages.
class PageBuffer final {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Makes room for at least capacity bytes, keeping the content; false when the memory cannot
  // be had. The content may move.
  bool Reserve(std::size_t capacity);
  // Sets the size, which must not exceed the capacity; new bytes hold whatever was there.
  void Resize(std::size_t size) { mSize = size; }
  // Frees the memory.
  void Clear();

  char* Data() { return mData; }
  const char* Data() const { return mData; }
  std::size_t Size() const { return mSize; }
  std::size_t Capacity() const { return mCapacity; }
  std::string_view View() const { return {mData, mSize}; }

 private:
  char* mData = nullptr;
  std::size_t mSize = 0;
  std::size_t mCapacity = 0;
};
