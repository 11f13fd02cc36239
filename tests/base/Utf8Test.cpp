#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Utf8.h"

namespace {

using namespace std::string_literals;

TEST(Utf8Test, measuresSequencesStrictly) {
  struct Case {
    std::string bytes;
    std::size_t sequence;
    // The bytes one U+FFFD replaces when no sequence starts here.
    std::size_t invalid;
  };
  const std::vector<Case> cases = {
      {"a", 1, 0},
      {"\0"s, 1, 0},
      {"\xC3\xA9x", 2, 0},
      {"\xE2\x82\xAC", 3, 0},
      {"\xF0\x9F\x98\x80", 4, 0},
      {"\xF4\x8F\xBF\xBF", 4, 0},
      {"\xC0\xAF", 0, 1},          // overlong
      {"\xC1\xBF", 0, 1},          // overlong
      {"\xE0\x80\x80", 0, 1},      // overlong
      {"\xF0\x80\x80\x80", 0, 1},  // overlong
      {"\xED\xA0\x80", 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1},  // no such lead
      {"\xFF", 0, 1},
      {"\x80", 0, 1},      // lone continuation
      {"\xC3", 0, 1},      // cut short
      {"\xE2\x82", 0, 2},  // cut short: one replacement for both
      {"\xF0\x9F\x98", 0, 3},
      {"\xE2\x82x", 0, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8::SequenceLength(c.bytes), c.sequence);
    EXPECT_EQ(utf8::InvalidLength(c.bytes), c.invalid);
    EXPECT_EQ(utf8::IsValid(c.bytes), c.invalid == 0);
  }
}

TEST(Utf8Test, findsTheLongestValidPrefix) {
  // Long enough for the sixteen-byte ASCII scan, with the fault before, inside and after it.
  const std::string ascii = "0123456789abcdefghij";
  EXPECT_EQ(utf8::ValidLength(ascii), ascii.size());
  EXPECT_EQ(utf8::ValidLength(ascii + "\xFF"), 20u);
  EXPECT_EQ(utf8::ValidLength("\xFF" + ascii), 0u);
  EXPECT_EQ(utf8::ValidLength(ascii + "\xC3\xA9" + ascii + "\xED\xA0\x80" + ascii), 42u);
  EXPECT_EQ(utf8::ValidLength(ascii + "\xE2\x82"), 20u);
  EXPECT_TRUE(utf8::IsValid(""));
  EXPECT_TRUE(utf8::IsValid("Zo\xC3\xAB M\xC3\xBCller \xF0\x9F\x98\x80"));
  EXPECT_FALSE(utf8::IsValid("Zo\xEB"));
}

// The valid prefix found one sequence at a time, as a reference for the block-wise check.
std::size_t ValidLengthBySequence(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = utf8::SequenceLength(bytes.substr(at));
    if (length == 0) {
      break;
    }
    at += length;
  }
  return at;
}

// Long texts are checked 32 bytes at a time where the processor allows: every sequence of up to
// four bytes, sound or not, placed across the blocks' edges, must give the same answer.
TEST(Utf8Test, blockwiseCheckAgreesWithTheSequenceBySequenceOne) {
  const std::string background(96, 'a');
  const std::vector<unsigned char> tails = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                            0x9F, 0xA0, 0xBF, 0xC0, 0xF0, 0xFF};
  std::vector<std::string> sequences;
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
      sequences.push_back(pair);
      if (first >= 0xE0) {
        for (const unsigned char third : tails) {
          sequences.push_back(pair + static_cast<char>(third));
          if (first >= 0xF0) {
            for (const unsigned char fourth : tails) {
              sequences.push_back(pair + static_cast<char>(third) + static_cast<char>(fourth));
            }
          }
        }
      }
    }
  }
  for (const std::size_t offset : {29, 30, 31, 32, 33, 62, 63}) {
    for (const std::string& sequence : sequences) {
      std::string text = background;
      text.replace(offset, sequence.size(), sequence);
      ASSERT_EQ(utf8::ValidLength(text), ValidLengthBySequence(text))
          << "offset " << offset << ", bytes " << testing::PrintToString(sequence);
      // The same cut short just after the sequence: a sequence may end with the text.
      const std::string cut = text.substr(0, offset + sequence.size());
      ASSERT_EQ(utf8::ValidLength(cut), ValidLengthBySequence(cut));
    }
  }
  // Random texts of mostly sound sequences with a fault here and there.
  std::mt19937 random(5);
  const std::vector<std::string> pieces = {"a",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xED\x9F\xBF",
                                           "\xEF\xBF\xBD",
                                           "\xF4\x8F\xBF\xBF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t size = random() % 200;
    while (text.size() < size) {
      text += pieces[random() % pieces.size()];
    }
    if (round % 2 == 0 && !text.empty()) {
      text[random() % text.size()] = static_cast<char>(random() % 256);
    }
    ASSERT_EQ(utf8::ValidLength(text), ValidLengthBySequence(text)) << testing::PrintToString(text);
  }
}

}  // namespace
