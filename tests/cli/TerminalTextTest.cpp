#include <gtest/gtest.h>

#include <string>

#include "CliFixture.h"

namespace clitest {
namespace {

class TerminalTextTest : public CliTest {};

// The output without the program's own escape sequence (the bar's "clear to the end of line").
std::string WithoutOwnSequences(std::string text) {
  for (std::size_t at = text.find("\x1b[K"); at != std::string::npos; at = text.find("\x1b[K")) {
    text.erase(at, 3);
  }
  return text;
}

// Escape sequences in a group or file name would retitle the window, clear the screen or colour
// the terminal; they are shown as text instead.
TEST_F(TerminalTextTest, shouldShowControlCharactersFromTheUserEscaped) {
  const std::string group =
      "Club\x1b]0;owned\x07\x1b[31m\xc2\x9b"
      "2J";
  const std::string escapedGroup = "Club\\x1B]0;owned\\x07\\x1B[31m\\u009B2J";
  const std::string name = "people\x1b[2J.csv";
  const std::string escapedName = "people\\x1B[2J.csv";
  const std::string csv = Write(name, "First,Last,Phone\nAnn,Lee,1\n").string();
  const std::string store = PathOf("store");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool terminal;
    int exitCode;
    std::string shown;
  };
  const Case cases[] = {
      {"group in the summary",
       {"--map", WriteMap(), "--group", group, "--store", store, csv},
       false,
       0,
       "(group \"" + escapedGroup + "\")"},
      {"file name on the bar", {"--map", WriteMap(), "--store", store, csv}, true, 0, escapedName},
      {"file that cannot be read",
       {"--map", WriteMap(), "--store", store, csv + "\x1b[2J"},
       false,
       2,
       escapedName + "\\x1B[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult result = mCli.Run(c.arguments, c.terminal);
    EXPECT_EQ(result.ExitCode, c.exitCode) << result.Err;
    const std::string shown = result.Out + WithoutOwnSequences(result.Err);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace clitest
