/*
 * Tests the import program's command-line handling end to end through the fixture's mCli: rejected
 * usage, help and version output, each spelling of an option, encoding names, the order of numeric
 * dates and the field listing in each language. Each test writes its input with Write or WriteMap,
 * runs the binary and checks the exit code and both output streams. Some tests read the resulting
 * cards back with AllCards. Texts that depend on the application, such as the version and field
 * names, come from App() instead of literals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "app/ABApp.h"
#include "mapping/ABAddressBook.h"

namespace clitest {
namespace {

class CommandLineTest : public CliTest {};

// Every case must end with exit code 2 and nothing on standard output. The reason is searched for
// only on the first line of standard error, while the usage text may appear anywhere.
TEST_F(CommandLineTest, shouldRejectBadUsageWithReasonAndUsage) {
  const std::string csv = Write("people.csv", "a,b\n").string();
  const std::string map = WriteMap();
  struct Case {
    std::vector<std::string> Arguments;
    std::string Reason;
  };
  // A range starting at 0 fails just like the reversed "7-5". In the bare --date-order case the
  // file path is taken as the value, so only the start of the reason is expected and the quoted
  // value after it is not pinned.
  const std::vector<Case> cases = {
      {{"--frobnicate", csv}, "unknown option --frobnicate"},
      {{"-x", csv}, "unknown option -x"},
      {{csv, "--map"}, "option --map needs a value"},
      {{"--records", "--quiet=yes", csv}, "option --quiet takes no value"},
      {{csv}, "--map is required"},
      {{"--map", map, csv, csv}, "only one import file"},
      {{"--map", map}, "no import file"},
      {{"--map", map, "--range", "0-3", csv}, "invalid range \"0-3\""},
      {{"--map", map, "--range", "7-5", csv}, "invalid range \"7-5\""},
      {{"--map", map, "-r", "x", csv}, "invalid range \"x\""},
      {{"--map", map, "--range=-4", csv}, "invalid range \"-4\""},
      {{"--map", map, "--range", "3-4x", csv}, "invalid range \"3-4x\""},
      {{"--records", "--encoding", "ebcdic", csv}, "unknown encoding \"ebcdic\""},
      {{"--records", "--encoding", "utf-16xe", csv}, "unknown encoding \"utf-16xe\""},
      {{"--map", map, "--date-order", "ydm", csv}, "invalid date order \"ydm\""},
      {{"--map", map, "--date-order", csv}, "invalid date order"},
      {{"--map", map, "--duplicates", "ignore", csv}, "invalid duplicates mode \"ignore\""},
      {{"--map", map, "--phone-region", "NLD", csv}, "invalid phone region \"NLD\""},
      {{"--undo", "a", "b"}, "--undo takes one import ID at most"},
      {{"--undo", "--list-imports"}, "--undo cannot be combined with --list-imports"},
      {{"--list-imports", csv}, "--list-imports takes no file"},
  };
  for (const Case& c : cases) {
    // All cases share one loop, so the trace names the argument list of the case that failed.
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const CliResult result = mCli.Run(c.Arguments);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, "");
    const std::string firstLine = result.Err.substr(0, result.Err.find('\n'));
    EXPECT_NE(firstLine.find(c.Reason), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("Usage: quillbrook-import --map MAP.map"), std::string::npos);
  }
}

TEST_F(CommandLineTest, shouldPrintUsageAndVersionOnStandardOutput) {
  const CliResult help = mCli.Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_TRUE(
      help.Out.starts_with("Usage: quillbrook-import --map MAP.map [options] IMPORT_FILE\n"));
  EXPECT_NE(help.Out.find("--no-group"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  // An unknown option still fails with 2 when --help comes first, so help does not stop the
  // parsing of later options.
  EXPECT_EQ(mCli.Run({"-h", "--frobnicate"}).ExitCode, 2);

  const CliResult version = mCli.Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  // The expected version text comes from the application object, so this check needs no edit when
  // that text changes.
  EXPECT_EQ(version.Out, "quillbrook-import " + App().Version().Text() + "\n");
}

TEST_F(CommandLineTest, shouldAcceptEveryOptionSpelling) {
  const std::string csv = Write("people.csv", "First,Last,Phone\nAnneke,Berg,1\n").string();
  const std::string map = WriteMap();
  const std::string store = PathOf("store");
  struct Case {
    std::vector<std::string> Arguments;
  };
  // The same options in three spellings: the value as the next argument, long options with an
  // equals sign, and the value attached to the short option. The last case also ends options with
  // "--" before the file. Each must import and report on standard output.
  const std::vector<Case> cases = {
      {{"-m", map, "-e", "UTF-8", "-r", "all", "-g", "Friends", "-s", store, "-q", csv}},
      {{"--map=" + map, "--encoding=Windows-1252", "--range=2-", "--no-group", "--store=" + store,
        csv}},
      {{"-m" + map, "-eutf-8", "-r1-2", "-gFriends", "-s" + store, "--", csv}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const CliResult result = mCli.Run(c.Arguments);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(result.Out.starts_with("Imported ")) << result.Out;
  }
}

TEST_F(CommandLineTest, shouldReadTheUsualEncodingNames) {
  using namespace std::string_literals;
  struct Case {
    std::string Encoding;
    std::string Bytes;
    std::string Expected;
  };
  // --records prints each record as one line of quoted UTF-8 strings, so differently encoded bytes
  // are checked against decoded text. The UTF-16 inputs use the s suffix so their zero bytes stay
  // in the string instead of ending it.
  const std::vector<Case> cases = {
      {"utf8", "Jo\xC3\xABlle,\xE2\x82\xAC\n", "[\"Jo\xC3\xABlle\",\"\xE2\x82\xAC\"]\n"},
      {"UTF8", "Jo\xC3\xABlle\n", "[\"Jo\xC3\xABlle\"]\n"},
      {"cp1252", "Jo\xEBlle,\x80\n", "[\"Jo\xC3\xABlle\",\"\xE2\x82\xAC\"]\n"},
      {"latin1", "Jo\xEBlle,\xA4\n", "[\"Jo\xC3\xABlle\",\"\xC2\xA4\"]\n"},
      {"Latin1", "No\xEBl\n", "[\"No\xC3\xABl\"]\n"},
      {"macintosh", "Jo\x91lle,\xDB\n", "[\"Jo\xC3\xABlle\",\"\xE2\x82\xAC\"]\n"},
      // UTF-16 without a byte-order mark: the byte order comes from the text.
      {"utf-16le", "J\0o\0\xEB\0,\0\xAC\x20\n\0"s, "[\"Jo\xC3\xAB\",\"\xE2\x82\xAC\"]\n"},
      {"utf-16be", "\0J\0o\0\xEB\0,\x20\xAC\0\n"s, "[\"Jo\xC3\xAB\",\"\xE2\x82\xAC\"]\n"},
      {"UTF-16LE", "\xFF\xFEJ\0o\0\n\0"s, "[\"Jo\"]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Encoding);
    // The same file name is rewritten for each case.
    const std::string file = Write("names.csv", c.Bytes).string();
    const CliResult result = mCli.Run({"--records", "--encoding", c.Encoding, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, c.Expected);
  }
}

TEST_F(CommandLineTest, shouldReadNumericDatesInTheOrderGivenForTheRun) {
  // The fields 12, 04 and 03 could each be a day or a month, so the order decides. Month first
  // gives month 12 and day 04 with 03 as the year. dmy swaps month and day. YMD makes 12 the year,
  // 04 the month and 03 the day. The upper-case YMD shows that the value is read regardless of
  // case.
  const std::string csv = Write("birthdays.csv", "Anneke,Berg,12/04/03\n").string();
  const std::string map = Write("birthdays.map",
                                "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" "
                                "RangeStart=\"0\" RangeEnd=\"-1\">"
                                "<Link><AddressBookField ID=\"FirstName\"/><ImportField "
                                "Index=\"0\"/></Link>"
                                "<Link><AddressBookField ID=\"Birthday\"/><ImportField "
                                "Index=\"2\"/></Link></Map>")
                              .string();
  struct Case {
    std::vector<std::string> Options;
    std::string Birthday;
  };
  const std::vector<Case> cases = {
      // The preferences' language is English, which writes the month first.
      {{}, "BDAY:2003-12-04"},
      {{"--date-order", "mdy"}, "BDAY:2003-12-04"},
      {{"--date-order", "dmy"}, "BDAY:2003-04-12"},
      {{"--date-order=YMD"}, "BDAY:2012-04-03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Options));
    const std::filesystem::path store = PathOf("store");
    // The store is emptied before each run so AllCards sees only this run's card.
    std::filesystem::remove_all(store);
    std::vector<std::string> arguments = {"--map", map, "--store", store.string()};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.push_back(csv);
    const CliResult result = mCli.Run(arguments);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // Matching up to the CR LF that ends each card line stops a longer value from passing.
    EXPECT_NE(AllCards(store).find(c.Birthday + "\r\n"), std::string::npos) << AllCards(store);
  }
}

TEST_F(CommandLineTest, shouldListEveryFieldWithItsSubFieldsAndLabels) {
  // The listing's own words in each language, padded by characters to the same columns.
  struct Words {
    std::string language, subField, label, several, first;
  };
  for (const Words& words :
       std::vector<Words>{{"en", "sub-field ", "label     ", "(several values)",
                           "Fields of the Apple Address Book "},
                          {"fr", "sous-champ", "libellé   ", "(plusieurs valeurs)",
                           "Champs de «\u202fApple Address Book\u202f» "},
                          {"nl", "subveld   ", "label     ", "(meerdere waarden)",
                           "Velden van Apple Address Book "}}) {
    const std::string& language = words.language;
    SCOPED_TRACE(language);
    // Writing the preferences file into the config folder that CliProcess gives the child sets the
    // listing's language for the next run.
    const std::filesystem::path preferences =
        mCli.ConfigFolder() / "Quillbrook" / "Quillbrook Preferences";
    std::filesystem::create_directories(preferences.parent_path());
    std::ofstream(preferences, std::ios::binary)
        << "<Preferences Version=\"\"><Language>" + language + "</Language></Preferences>";
    const CliResult result = mCli.Run({"--list-fields"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const LumoLanguage& texts = *App().LanguageByIdentifier(language);
    // Every line of the listing, to find each field, sub-field and label on a line of its own.
    std::vector<std::string> lines;
    // Splits standard output at each newline into lines.
    for (std::size_t at = 0; at < result.Out.size();) {
      const std::size_t end = result.Out.find('\n', at);
      lines.push_back(result.Out.substr(at, end - at));
      at = end + 1;
    }
    // A line matches when it starts and ends as given and is longer than the start, so a line
    // holding nothing but the start does not count. An empty end matches any ending.
    auto hasLine = [&lines](const std::string& start, const std::string& end) {
      for (const std::string& line : lines) {
        if (line.starts_with(start) && line.ends_with(end) && line.size() > start.size()) {
          return true;
        }
      }
      return false;
    };
    const auto book = App().AddressBookByName("Apple Address Book");
    ASSERT_GT(book->FieldCount(), 20u);
    for (const auto& field : book->Fields()) {
      SCOPED_TRACE(field->ID());
      // Fields with several values must end in the localised marker; other fields only need some
      // text after their ID.
      EXPECT_TRUE(hasLine(field->ID() + " ", field->Multiple() ? " " + words.several : ""))
          << result.Out;
      for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
        const std::string id = field->SubField(i)->ID();
        // Sub-field and label lines are indented by four spaces, then the padded word, the ID and
        // the localised name.
        EXPECT_TRUE(hasLine("    " + words.subField + id + " ", texts.Text("Field" + id))) << id;
      }
      for (const std::string& label : field->Labels()) {
        EXPECT_TRUE(hasLine("    " + words.label + label + " ", texts.Text(label))) << label;
      }
    }
    EXPECT_TRUE(hasLine("FirstName ", texts.Text("FieldFirstName")));
    EXPECT_TRUE(result.Out.starts_with(words.first)) << result.Out;
    // Width is counted in characters: bytes of the form 10xxxxxx continue a UTF-8 character and
    // are not counted, so a two-byte letter counts once against the limit of 80.
    for (const std::string& line : lines) {
      EXPECT_LE(
          std::count_if(line.begin(), line.end(),
                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }),
          80)
          << line;
    }
    EXPECT_TRUE(hasLine("Phone ", texts.Text("FieldPhone") + " " + words.several));
    EXPECT_TRUE(hasLine("    " + words.label + "LabelMobile ", texts.Text("LabelMobile")));
    EXPECT_TRUE(hasLine("    " + words.subField + "PostalCode ", texts.Text("FieldPostalCode")));
  }
}

TEST_F(CommandLineTest, shouldNameTheNewOptionsInTheUsage) {
  const CliResult help = mCli.Run({"--help"});
  for (const std::string option : {"--list-fields", "--date-order ORDER", "cp1252", "latin1",
                                   "macintosh", "utf-16le", "--sheet SHEET"}) {
    // Each of these strings must appear somewhere in the help text.
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace clitest
