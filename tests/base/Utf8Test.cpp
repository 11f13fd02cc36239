#include <gtest/gtest.h>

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

}  // namespace
