// A huge value must not cost its size several times over on its way into a card: the card is the
// one copy the writer makes. This program's operator new counts the bytes alive at any moment.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABStorePerson.h"
#include "addressbook/store/ABVCardWriter.h"

namespace {

std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

void Allocated(void* pointer) {
  const auto size = static_cast<std::int64_t>(malloc_usable_size(pointer));
  const std::int64_t live = gLive.fetch_add(size) + size;
  std::int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}

TEST(CardMemoryTest, aHugeNoteTakesLittleMoreThanItsCard) {
  // 16 MB of text with commas, semicolons, line breaks and accents to escape and fold.
  std::string note;
  while (note.size() < (16u << 20)) {
    note += "Met at the fair, Köln; likes tulips\\and jazz\r\nCall after 10.\n";
  }
  ABStorePerson person;
  ASSERT_TRUE(person.SetValue(abstore::kNoteProperty, note));
  note = std::string();
  const std::size_t noteSize = person.Text(abstore::kNoteProperty).size();

  std::string card;
  const std::int64_t before = gLive.load();
  gPeak.store(before);
  ABVCardWriter(0, "2024-01-02T03:04:05Z").Write(person, "uid-1", {}, card);
  const std::int64_t extra = gPeak.load() - before;

  EXPECT_GT(card.size(), noteSize);
  // The card, and a little for everything else: no copy of the value beside it.
  EXPECT_LE(extra, static_cast<std::int64_t>(card.capacity() + (1u << 20)))
      << "note " << noteSize << ", card " << card.size();
  EXPECT_LE(card.capacity(), card.size() + card.size() / 8);
}

}  // namespace

// Take the place of the C++ library's in this test program: plain malloc and free, counted.
void* operator new(std::size_t size) {
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  Allocated(pointer);
  return pointer;
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

// Out of line, so that the compiler does not pair a free() it sees with the new beside it.
[[gnu::noinline]] static void Release(void* pointer) {
  if (pointer != nullptr) {
    gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
    std::free(pointer);
  }
}

void operator delete(void* pointer) noexcept {
  Release(pointer);
}

void operator delete[](void* pointer) noexcept {
  operator delete(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}
