#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/TabFields.h"

TEST(TabFieldsTest, everyFieldSplitsBackFromOneLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\r\nbreak", "line\\r\\nbreak"},
      {"back\\slash\\t", "back\\\\slash\\\\t"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(tabfields::Escaped(text), escaped) << text;
    EXPECT_EQ(tabfields::Unescaped(escaped), text) << escaped;
    EXPECT_EQ(tabfields::Escaped(text).find_first_of("\t\n"), std::string::npos);
  }
  // A lone backslash at the end, as a cut line leaves it, stays as it is.
  EXPECT_EQ(tabfields::Unescaped("end\\"), "end\\");
}
