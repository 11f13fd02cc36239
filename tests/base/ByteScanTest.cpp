// The block scanner builds its masks 16 bytes at a time everywhere and 32 at a time where the
// processor has AVX2; both ways must find the same bytes wherever they fall in a block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/ByteScan.h"

namespace {

// Turns the wide way on or off for a test and back on after it.
class WideVectors final {
 public:
  explicit WideVectors(bool use) { bytescan::UseWideVectors(use); }
  ~WideVectors() { bytescan::UseWideVectors(true); }
  WideVectors(const WideVectors&) = delete;
  WideVectors& operator=(const WideVectors&) = delete;
};

std::vector<std::size_t> Found(const char* text, std::size_t size, const char (&bytes)[4]) {
  bytescan::Finder finder(text, size, bytes[0], bytes[1], bytes[2], bytes[3]);
  std::vector<std::size_t> positions;
  for (std::size_t at = finder.Next(0); at < size; at = finder.Next(at + 1)) {
    positions.push_back(at);
  }
  return positions;
}

std::vector<std::size_t> Expected(const std::string& text, const char (&bytes)[4]) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const char byte : bytes) {
      if (text[i] == byte) {
        positions.push_back(i);
        break;
      }
    }
  }
  return positions;
}

TEST(ByteScanTest, bothWaysFindEveryByteWhereverItFalls) {
  // Bytes beyond the text are looked at but never reported: the block's tail holds hits too.
  alignas(64) static char buffer[1024];
  std::mt19937 random(5);
  const std::string alphabet = "a,\"\r\n;\t \xC3\xA9\x80\xFF";
  const std::vector<std::vector<char>> sets = {{'"', ',', '\r', '\n'},
                                               {'"', ';', '\r', '\n'},
                                               {'\t', '\t', '\r', '\n'},
                                               {'\xFF', ' ', 'a', 'a'}};
  for (const std::vector<char>& set : sets) {
    const char bytes[4] = {set[0], set[1], set[2], set[3]};
    for (const std::size_t offset : {0, 1, 31, 32, 33, 63}) {
      for (const std::size_t size : {0, 1, 31, 32, 63, 64, 65, 200, 700}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
          text += alphabet[random() % alphabet.size()];
        }
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
          buffer[i] = alphabet[random() % alphabet.size()];
        }
        text.copy(buffer + offset, text.size());
        SCOPED_TRACE(testing::Message() << "offset " << offset << ", size " << size);
        const std::vector<std::size_t> expected = Expected(text, bytes);
        for (const bool wide : {true, false}) {
          const WideVectors use(wide);
          EXPECT_EQ(Found(buffer + offset, size, bytes), expected) << (wide ? "wide" : "narrow");
        }
      }
    }
  }
}

}  // namespace
