/*
 * Tests LumoVersion, which splits version text into major, minor, bug, stage and non-release
 * numbers. Each test builds versions from text or from the five numbers, then checks the printed
 * form, field-by-field ordering, equality, the prerelease flag, and ParseLeadingInt, which the
 * parser uses for each number. In these cases, a "d" gives stage 0, an "a" gives 1, a "b" gives 2,
 * and no letter gives 3. The tables drive every check, so a new case only needs a new row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/LumoVersion.h"
#include "base/Integers.h"

namespace {

// The bounds that overflowing numbers are expected to saturate to, in version pieces and in
// ParseLeadingInt alike.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One input text, the five fields it should yield, and the text it should print back as.
struct ParseCase {
  std::string text;
  std::int32_t major, minor, bug, stage, nonRelease;
  // The printed form is canonical rather than the input: "1.0.0" prints "1.0" because a bug number
  // of 0 is dropped, and "1.2a" prints "1.2" because a non-release number of 0 drops the letter.
  std::string printed;
};

TEST(LumoVersionTest, shouldParseEveryPieceAndPrintItBack) {
  // The empty text gives 0.0 at the final stage, unlike the default constructor, which gives 1.0.
  // "1.2B3" shows that the stage letter is read in either case and printed in lower case.
  const std::vector<ParseCase> cases = {
      {"1.2.3b4", 1, 2, 3, 2, 4, "1.2.3b4"},
      {"1.2b4", 1, 2, 0, 2, 4, "1.2b4"},
      {"2.1.3a2", 2, 1, 3, 1, 2, "2.1.3a2"},
      {"2.1d5", 2, 1, 0, 0, 5, "2.1d5"},
      {"3", 3, 0, 0, 3, 0, "3.0"},
      {"", 0, 0, 0, 3, 0, "0.0"},
      {"1.0.0", 1, 0, 0, 3, 0, "1.0"},
      {"1.2B3", 1, 2, 0, 2, 3, "1.2b3"},
      {"1.2a", 1, 2, 0, 1, 0, "1.2"},
      {"1.0d", 1, 0, 0, 0, 0, "1.0"},
      {"2.1\n", 2, 1, 0, 3, 0, "2.1"},
      // A "b" anywhere wins over an earlier "a", an "a" over an earlier "d".
      {"1.2a3b4", 1, 2, 0, 2, 4, "1.2b4"},
      {"1.2d3a4", 1, 2, 0, 1, 4, "1.2a4"},
      // A second dot is looked for before any stage letter.
      {"1.2b4.5", 1, 2, 5, 3, 0, "1.2.5"},
      {"1.2.b3", 1, 2, 0, 2, 3, "1.2b3"},
      {"1.2.3 beta", 1, 2, 3, 2, 0, "1.2.3"},
      {"1.2.3.4", 1, 2, 3, 3, 0, "1.2.3"},
      {"1.", 1, 0, 0, 3, 0, "1.0"},
      {".", 0, 0, 0, 3, 0, "0.0"},
      {"x.y", 0, 0, 0, 3, 0, "0.0"},
      {"-3.-4", -3, -4, 0, 3, 0, "-3.-4"},
      // Numbers beyond 32 bits saturate.
      {"99999999999.1", kMax, 1, 0, 3, 0, "2147483647.1"},
      {"-99999999999999999999999999", kMin, 0, 0, 3, 0, "-2147483648.0"},
      {"1.2.3b99999999999999999999", 1, 2, 3, 2, kMax, "1.2.3b2147483647"},
  };
  for (const ParseCase& c : cases) {
    // Names the input text in any failure, since one loop checks every row.
    SCOPED_TRACE("text \"" + c.text + "\"");
    const LumoVersion version(c.text);
    EXPECT_EQ(version.MajorVersion(), c.major);
    EXPECT_EQ(version.MinorVersion(), c.minor);
    EXPECT_EQ(version.BugVersion(), c.bug);
    EXPECT_EQ(version.StageCode(), c.stage);
    EXPECT_EQ(version.NonReleaseVersion(), c.nonRelease);
    EXPECT_EQ(version.Text(), c.printed);
  }
}

// Printing from given numbers rather than parsed text, so combinations the parser never makes show
// up too.
TEST(LumoVersionTest, shouldPrintNumbersAsGiven) {
  struct PrintCase {
    LumoVersion version;
    std::string printed;
  };
  // A bug number of -1 is left out just as 0 is ("2.1a3"). The final stage hides a non-release
  // number of 9 ("2.1.4"). LumoVersion() prints "1.0".
  const std::vector<PrintCase> cases = {
      {LumoVersion(), "1.0"},
      {LumoVersion(2, 1, 0, LumoVersion::kStageBeta, 0), "2.1"},
      {LumoVersion(2, 1, -1, LumoVersion::kStageAlpha, 3), "2.1a3"},
      {LumoVersion(2, 1, 4, LumoVersion::kStageFinal, 9), "2.1.4"},
      // A stage code without a letter prints the number alone.
      {LumoVersion(2, 1, 0, 7, 5), "2.15"},
      {LumoVersion(-1, -2, 0, 3, 0), "-1.-2"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(c.version.Text(), c.printed);
    // The text method, the string conversion and to_string must all give the same text.
    EXPECT_EQ(static_cast<std::string>(c.version), c.printed);
    EXPECT_EQ(to_string(c.version), c.printed);
  }
}

TEST(LumoVersionTest, shouldOrderFieldByFieldAsNumbers) {
  struct CompareCase {
    std::string smaller;
    std::string greater;
  };
  // "2.9" < "2.10" shows the numbers compare as numbers, not as text. "2.1b3" < "2.1" shows the
  // final stage ranks above any prerelease. "1.9.9" < "2.0d1" shows a higher major number
  // outweighs a lower stage.
  const std::vector<CompareCase> cases = {
      {"2.1b3", "2.1"},   {"2.1", "2.1.1"},   {"2.9", "2.10"},  {"1.2a", "1.2"},
      {"2.1d5", "2.1a1"}, {"2.1a1", "2.1b3"}, {"2.0b3", "2.0"}, {"1.9.9", "2.0d1"},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.smaller + " < " + c.greater);
    const LumoVersion smaller(c.smaller);
    const LumoVersion greater(c.greater);
    // Compare takes a pointer and answers -1, 0 or 1; both directions are checked so the sign is
    // never fixed.
    EXPECT_EQ(smaller.Compare(&greater), -1);
    EXPECT_EQ(greater.Compare(&smaller), 1);
    EXPECT_LT(smaller, greater);
    EXPECT_GT(greater, smaller);
    EXPECT_NE(smaller, greater);
  }
}

TEST(LumoVersionTest, shouldCompareEqualWhenAllFiveFieldsAgree) {
  const LumoVersion shortForm("1.0");
  EXPECT_EQ(LumoVersion("1.0.0").Compare(&shortForm), 0);
  EXPECT_EQ(LumoVersion("1.0.0"), LumoVersion("1.0"));
  EXPECT_EQ(LumoVersion("1.2B3"), LumoVersion("1.2b3"));
  // The default version equals 1.0.0 at stage 3 with non-release 0, so it counts as a final
  // release.
  EXPECT_EQ(LumoVersion(), LumoVersion(1, 0, 0, 3, 0));
  // Same text, different stage: not equal.
  EXPECT_NE(LumoVersion("1.2a"), LumoVersion("1.2"));
}

// Compare against nullptr answers 1, so any version ranks above an absent one.
TEST(LumoVersionTest, shouldBeGreaterThanAMissingVersion) {
  EXPECT_EQ(LumoVersion().Compare(nullptr), 1);
  // This holds even for the lowest version the parser makes, 0.0 from empty text.
  EXPECT_EQ(LumoVersion("").Compare(nullptr), 1);
}

// Every stage below final counts as a prerelease: beta, alpha and development all do.
TEST(LumoVersionTest, shouldCallEveryStageButFinalAPrerelease) {
  EXPECT_TRUE(LumoVersion("2.1b3").Prerelease());
  EXPECT_TRUE(LumoVersion("1.2a").Prerelease());
  EXPECT_TRUE(LumoVersion("1.0d").Prerelease());
  EXPECT_FALSE(LumoVersion("2.1").Prerelease());
  EXPECT_FALSE(LumoVersion().Prerelease());
}

// The one reader of leading numbers: version pieces, preference bounds and map attributes.
TEST(LumoVersionTest, shouldReadLeadingNumbersWithoutOverflow) {
  struct NumberCase {
    std::string text;
    std::int32_t value;
  };
  // Leading white space, including line ends and tabs, is skipped. A sign must touch the digits
  // and only one sign is allowed, so "- 3" and "+-3" read as 0. "2147483648" is one past the
  // 32-bit maximum and clamps to kMax, just as "-2147483649" clamps to kMin.
  const std::vector<NumberCase> cases = {
      {"42", 42},
      {"42abc", 42},
      {"abc", 0},
      {"", 0},
      {"  7", 7},
      {"\n\r\t 8 9", 8},
      {"- 3", 0},
      {"+-3", 0},
      {"0012", 12},
      {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin},
      {"-12", -12},
      {"+5", 5},
      {"-", 0},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(ParseLeadingInt(c.text), c.value);
  }
}

}  // namespace
