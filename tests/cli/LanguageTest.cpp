#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "support/LanguageWords.h"

namespace clitest {
namespace {

class LanguageTest : public CliTest {
 protected:
  // The preferences file with that "Language" setting, or none.
  void Preferences(const std::optional<std::string>& language) const {
    const std::filesystem::path file =
        mCli.ConfigFolder() / "Quillbrook" / "Quillbrook Preferences";
    std::filesystem::remove(file);
    if (language) {
      std::filesystem::create_directories(file.parent_path());
      std::filesystem::copy_file(Write("prefs", "<Preferences Version=\"\"><Language>" + *language +
                                                    "</Language></Preferences>"),
                                 file);
    }
  }
};

TEST_F(LanguageTest, shouldSpeakThePreferencesLanguageElseTheEnvironments) {
  struct Case {
    std::vector<std::string> Environment;
    std::optional<std::string> Preference;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {{"LANG=C"}, std::nullopt, "en"},
      {{}, std::nullopt, "en"},
      {{"LANG=nl_NL.UTF-8"}, std::nullopt, "nl"},
      {{"LANG=fr_FR.UTF-8"}, std::nullopt, "fr"},
      {{"LANG=fr_BE@euro"}, std::nullopt, "fr"},
      {{"LANGUAGE=de:fr_CA", "LANG=nl_NL.UTF-8"}, std::nullopt, "fr"},
      {{"LANGUAGE=de", "LANG=nl_NL.UTF-8"}, std::nullopt, "nl"},
      {{"LANG=fr_FR.UTF-8"}, "nl", "nl"},
      {{"LANG=nl_NL.UTF-8"}, "en", "en"},
  };
  Write("people.csv", "First,Last,Phone\nAnna,Berg,+31 6 1\n");
  Write("header.csv", "First,Last,Xyzzy\nAnna,Berg,1\n");
  Write("nocolumn.map",
        "<Map AddressBook=\"Apple Address Book\"><Link><AddressBookField ID=\"FirstName\"/>"
        "</Link></Map>");
  Write("semicolons.csv", "First;Last;Phone\nAnna;Berg;1\nBen;Dijk;2\n");
  int run = 0;
  for (const Case& c : cases) {
    const LumoLanguage& language = *App().LanguageByIdentifier(c.Expected);
    SCOPED_TRACE(c.Expected + " " + (c.Environment.empty() ? "" : c.Environment.back()));
    mCli.Environment(c.Environment);
    Preferences(c.Preference);
    const std::string store = PathOf("store" + std::to_string(++run));

    const CliResult imported =
        mCli.Run({"--map", WriteMap("", 1), "--store", store, PathOf("people.csv")});
    EXPECT_EQ(imported.ExitCode, 0) << imported.Err;
    const std::string done = language.Text("CliImportedOne", {""});
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(imported.Out.starts_with(done)) << imported.Out;

    // The summary of what an import would do is in the same language as its sentence.
    const CliResult dryRun = mCli.Run({"--map", WriteMap("", 1), "--store", store, "--dry-run",
                                       "--duplicates", "skip", PathOf("people.csv")});
    EXPECT_EQ(dryRun.ExitCode, 0) << dryRun.Err;
    EXPECT_EQ(dryRun.Out,
              language.Text("CliDryRun", {store, language.Text("PlanSkippedOne", {"1"})}) + "\n");

    const CliResult failed =
        mCli.Run({"--map", WriteMap(), "--store", store, PathOf("missing.csv")});
    EXPECT_EQ(failed.ExitCode, 2);
    const std::string notLoaded = language.Text("CliFileNotLoaded", {"missing.csv"});
    const std::string cannotOpen = language.Text("LoadErrorCannotOpen", {"missing.csv", ""});
    ASSERT_FALSE(notLoaded.empty());
    // The system's own text comes last, so the sentence before it is whole.
    EXPECT_TRUE(
        failed.Err.starts_with(notLoaded + "\n" + cannotOpen.substr(0, cannotOpen.size() - 1)))
        << failed.Err;

    const CliResult mapped =
        mCli.Run({"--map-from-header", "--store", store, PathOf("header.csv")});
    EXPECT_EQ(mapped.ExitCode, 0) << mapped.Err;
    EXPECT_NE(mapped.Err.find(language.Text("CliColumnMapped", {"1", "First", ""})),
              std::string::npos)
        << mapped.Err;
    EXPECT_NE(mapped.Err.find(language.Text("CliColumnLeftOut", {"3", "Xyzzy"}) + "\n"),
              std::string::npos)
        << mapped.Err;

    // The map loader's reason reads in the same language as the sentence before it.
    const CliResult badMap =
        mCli.Run({"--map", PathOf("nocolumn.map"), "--store", store, PathOf("people.csv")});
    EXPECT_EQ(badMap.ExitCode, 2);
    EXPECT_EQ(badMap.Err, language.Text("CliMapLoadFailed") + "\n" +
                              language.Text("MapErrorLinkWithoutColumn", {"FirstName"}) + "\n");

    const CliResult records = mCli.Run({"--records", PathOf("semicolons.csv")});
    EXPECT_EQ(records.ExitCode, 0) << records.Err;
    EXPECT_NE(
        records.Err.find(language.Text("CliNoticeSeparatesWith",
                                       {"semicolons.csv", language.Text("CliSeparatorSemicolons"),
                                        language.Text("CliSeparatorCommas"), "';'"})),
        std::string::npos)
        << records.Err;

    const CliResult undone = mCli.Run({"--undo", "--store", store});
    EXPECT_EQ(undone.ExitCode, 0) << undone.Err;
    EXPECT_NE(undone.Out.find(language.Text("CliUndoDeletedOne", {"1"})), std::string::npos)
        << undone.Out;
  }
}

TEST_F(LanguageTest, shouldSayWhyTheStoreFailedWhollyInTheEnvironmentsLanguage) {
  Write("people.csv", "First,Last,Phone\nAnna,Berg,+31 6 1\n");
  Write("in-the-way", "not a folder\n");
  std::filesystem::create_directories(PathOf("folder.vcf"));
  // The sentence up to the system's own words ("~" stands for them), which come last.
  const auto before = [](const std::string& text) { return text.substr(0, text.rfind('~')); };
  for (const char* identifier : {"fr", "nl"}) {
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    SCOPED_TRACE(identifier);
    mCli.Environment({std::string("LANGUAGE=") + identifier,
                      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + PathOf("no-bus")});
    const std::string error = language.Text("CliErrorOccurred") + "\n";

    const CliResult notAFile =
        mCli.Run({"--map", WriteMap(), "--store", PathOf("folder.vcf"), PathOf("people.csv")});
    EXPECT_EQ(notAFile.ExitCode, 1);
    const std::string notRegular = language.Text("StoreFileNotRegular", {PathOf("folder.vcf")});
    EXPECT_TRUE(notAFile.Err.starts_with(error)) << notAFile.Err;
    EXPECT_NE(notAFile.Err.find(": " + notRegular + "."), std::string::npos) << notAFile.Err;

    const std::string blocked = PathOf("in-the-way/contacts");
    const CliResult noFolder =
        mCli.Run({"--map", WriteMap(), "--store", blocked, PathOf("people.csv")});
    EXPECT_EQ(noFolder.ExitCode, 1);
    EXPECT_TRUE(noFolder.Err.starts_with(
        error + before(language.Text("CliFolderNotCreated", {blocked, "~"}))))
        << noFolder.Err;

    const CliResult noBus =
        mCli.Run({"--map", WriteMap(), "--store", "eds:Holiday", PathOf("people.csv")});
    EXPECT_EQ(noBus.ExitCode, 1);
    EXPECT_TRUE(noBus.Err.starts_with(error)) << noBus.Err;
    EXPECT_NE(noBus.Err.find(": " + before(language.Text("EdsNoSession", {"~"}))),
              std::string::npos)
        << noBus.Err;

    const std::string report = PathOf("in-the-way/report.csv");
    const CliResult noReport = mCli.Run({"--map", WriteMap(), "--store", PathOf("store"),
                                         "--report", report, PathOf("people.csv")});
    EXPECT_EQ(noReport.ExitCode, 0) << noReport.Err;
    const std::string reportReason = language.Text(
        "CliReportNotWritten", {language.Text("FileErrorCreate", {PathOf("in-the-way"), "~"})});
    EXPECT_NE(noReport.Err.find(before(reportReason)), std::string::npos) << noReport.Err;
  }
}

TEST_F(LanguageTest, shouldWordUndoAndTheDryRunWhollyInTheEnvironmentsLanguage) {
  Write("people.csv",
        "First,Last,Phone\nAnna,Berg,+31 6 11111111\nBen,Dijk,+31 6 22222222\n"
        "Cor,Vos,+31 6 33333333\n");
  Write("again.csv",
        "First,Last,Phone\nAnna,Berg,+31 6 11111111\nDirk,Eik,+31 6 44444444\n"
        "Dirk,Eik,+31 6 44444444\nCor,Veen,+31 6 33333333\n");
  for (const char* identifier : {"fr", "nl"}) {
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    SCOPED_TRACE(identifier);
    mCli.Environment({std::string("LANGUAGE=") + identifier});
    const std::string store = PathOf(std::string("store-") + identifier);
    // The English a line may hold: what it names, never its own words.
    const auto expectNoEnglish = [&](const std::string& text, const std::vector<std::string>& keys,
                                     const std::vector<std::string>& arguments) {
      EXPECT_EQ(testsupport::EnglishWordsLeft(text, identifier, keys, arguments),
                std::vector<std::string>())
          << text;
    };
    // A count as the command line words it: French counts none as one.
    const auto counted = [&](const std::string& key, std::size_t count) {
      const bool one = count == 1 || (count == 0 && std::string(identifier) == "fr");
      return key + (one ? "One" : "Many");
    };
    ASSERT_EQ(mCli.Run({"--map", WriteMap("", 1), "--store", store, PathOf("people.csv")}).ExitCode,
              0);

    // The dry run speaks the language; its report keeps the English reasons scripts may read.
    const std::string report = PathOf(std::string("plan-") + identifier + ".csv");
    const CliResult dryRun =
        mCli.Run({"--map", WriteMap("", 1), "--store", store, "--dry-run", "--duplicates", "skip",
                  "--report", report, PathOf("again.csv")});
    EXPECT_EQ(dryRun.ExitCode, 0) << dryRun.Err;
    const std::string summary = language.Text(counted("PlanCreated", 1), {"1"}) + ", " +
                                language.Text(counted("PlanSkipped", 3), {"3"});
    EXPECT_EQ(dryRun.Out, language.Text("CliDryRun", {store, summary}) + "\n");
    expectNoEnglish(dryRun.Out, {"CliDryRun", "PlanCreatedOne", "PlanSkippedMany"}, {store});
    const std::vector<std::string> lines = testsupport::Lines(testsupport::ReadFile(report));
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0], "record,action,name,existing,reason\r");
    EXPECT_TRUE(lines[1].starts_with("2,skip,Anna Berg,")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(",same contact\r")) << lines[1];
    EXPECT_EQ(lines[2], "3,create,Dirk Eik,,\r");
    EXPECT_EQ(lines[3], "4,skip,Dirk Eik,,same contact as record 3\r");
    EXPECT_TRUE(lines[4].ends_with(",same phone number +31633333333\r")) << lines[4];

    const CliResult listed = mCli.Run({"--list-imports", "--store", store});
    EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
    const std::string id = listed.Out.substr(0, listed.Out.find('\t'));
    EXPECT_NE(listed.Out.find("\tpeople.csv\t" + language.Text(counted("PlanCreated", 3), {"3"}) +
                              ", " + language.Text(counted("PlanMerged", 0), {"0"}) + "\n"),
              std::string::npos)
        << listed.Out;

    // Ben's card is edited since the import, Cor's is gone: undo keeps the one and counts the
    // other.
    std::string ben;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
      if (entry.path().extension() != ".vcf") {
        continue;
      }
      std::string card = testsupport::ReadFile(entry.path());
      if (card.find("Dijk") != std::string::npos) {
        ben = entry.path().stem().string();
        card.insert(card.find("END:VCARD"), "NOTE:met at a fair\r\n");
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << card;
      } else if (card.find("Vos") != std::string::npos) {
        std::filesystem::remove(entry.path());
      }
    }
    ASSERT_FALSE(ben.empty());
    const CliResult undone = mCli.Run({"--undo", "--store", store});
    EXPECT_EQ(undone.ExitCode, 0) << undone.Err;
    const std::vector<std::string> counts = {
        counted("CliUndoDeleted", 1), counted("CliUndoRestored", 0), counted("CliUndoGone", 1)};
    const std::string done = language.Text(
        "CliUndone", {"people.csv", id, store,
                      language.Text(counts[0], {"1"}) + ", " + language.Text(counts[1], {"0"}) +
                          ", " + language.Text(counts[2], {"1"})});
    EXPECT_EQ(undone.Out, done + "\n");
    std::vector<std::string> keys = counts;
    keys.push_back("CliUndone");
    expectNoEnglish(undone.Out, keys, {"people.csv", id, store});
    EXPECT_EQ(undone.Err, language.Text("CliUndoKeptOne", {"1", ben}) + "\n");
    expectNoEnglish(undone.Err, {"CliUndoKeptOne"}, {ben});

    // Nothing left to undo, or no such import: the reason in the language, then its period.
    const CliResult nothing = mCli.Run({"--undo", "--store", store});
    EXPECT_EQ(nothing.ExitCode, 1);
    EXPECT_EQ(nothing.Err, language.Text("UndoNoImport", {store}) + ".\n");
    expectNoEnglish(nothing.Err, {"UndoNoImport"}, {store});
    const CliResult unknown = mCli.Run({"--undo", "20200101T000000Z-1", "--store", store});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_EQ(unknown.Err,
              language.Text("UndoNoImportNamed", {"20200101T000000Z-1", store}) + ".\n");
    expectNoEnglish(unknown.Err, {"UndoNoImportNamed"}, {"20200101T000000Z-1", store});
  }
}

TEST_F(LanguageTest, shouldTellEveryMisuseWhollyInTheEnvironmentsLanguage) {
  const std::string csv = Write("people.csv", "First,Last,Phone\nAnna,Berg,1\n").string();
  const std::string map = WriteMap();
  struct Case {
    std::vector<std::string> Arguments;
    std::string Key;
    // The text's arguments: what the user typed, repeated as it is.
    std::vector<std::string> Values;
    // Values the text names as the user types them.
    std::vector<std::string> Typed = {};
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", csv}, "CliUsageUnknownOption", {"--frobnicate"}},
      {{"-x", csv}, "CliUsageUnknownOption", {"-x"}},
      {{csv, "--map"}, "CliUsageNeedsValue", {"--map"}},
      {{"--records", "--quiet=yes", csv}, "CliUsageTakesNoValue", {"--quiet"}},
      {{csv}, "CliUsageMapRequired", {}},
      {{"--map", map, csv, csv}, "CliUsageOneImportFile", {"2"}},
      {{"--map", map}, "CliUsageNoImportFile", {}},
      {{"--map", map, "--range", "7-5", csv},
       "CliUsageBadRange",
       {"7-5"},
       {"all-but-first", "all"}},
      {{"--records", "--encoding", "ebcdic", csv}, "CliUsageUnknownEncoding", {"ebcdic"}},
      {{"--records", "--separator", ";;", csv}, "CliUsageBadSeparator", {";;"}, {"tab", "auto"}},
      {{"--map", map, "--date-order", "ydm", csv},
       "CliUsageBadDateOrder",
       {"ydm"},
       {"dmy", "mdy", "ymd"}},
      {{"--map", map, "--duplicates", "ignore", csv},
       "CliUsageBadDuplicates",
       {"ignore"},
       {"add", "skip", "merge"}},
      {{"--map", map, "--phone-region", "NLD", csv}, "CliUsageBadPhoneRegion", {"NLD"}},
      {{"--undo", "a", "b"}, "CliUsageUndoOneId", {}},
      {{"--undo", "--list-imports"}, "CliUsageUndoWithList", {}},
      {{"--list-imports", csv}, "CliUsageListImportsNoFile", {}},
      {{"--map", map, "--map-from-header", csv}, "CliUsageMapWithHeader", {}},
      {{"--map", map, "--store", "", csv}, "StoreTargetEmpty", {}, {"https://", "http://", ".vcf"}},
      {{"--map", map, "--store", "https://", csv}, "StoreTargetNoServer", {"https://"}},
      {{"--map", map, "--store", "https://me:secret@dav.example/", csv}, "StoreTargetPassword", {}},
  };
  const LumoLanguage& english = *App().LanguageByIdentifier("en");
  // Words these languages share with English: "records" is the Dutch term, "option" French.
  const std::map<std::string, std::set<std::string>> shared = {
      {"nl", {"records", "import", "letters", "server", "ascii"}},
      {"fr", {"option", "double", "ascii"}}};
  for (const char* identifier : {"fr", "nl"}) {
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    mCli.Environment({std::string("LANGUAGE=") + identifier});
    const CliResult help = mCli.Run({"--help"});
    ASSERT_EQ(help.ExitCode, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(identifier) + " " + testing::PrintToString(c.Arguments));
      const CliResult result = mCli.Run(c.Arguments);
      EXPECT_EQ(result.ExitCode, 2);
      EXPECT_EQ(result.Out, "");
      const std::string reason = language.Text(c.Key, c.Values);
      ASSERT_FALSE(reason.empty());
      EXPECT_NE(reason, english.Text(c.Key, c.Values));
      // The reason's line, then the usage that --help prints, both in the language.
      EXPECT_EQ(result.Err, "quillbrook-import: " + reason + "\n\n" + help.Out);
      std::vector<std::string> typed = c.Values;
      typed.insert(typed.end(), c.Typed.begin(), c.Typed.end());
      EXPECT_EQ(testsupport::EnglishWordsIn(testsupport::Without(reason, typed),
                                            english.Text(c.Key), shared.at(identifier)),
                std::set<std::string>());
    }
  }
}

TEST_F(LanguageTest, shouldPrintTheUsageInTheLanguageWithinEightyColumns) {
  for (const char* identifier : {"en", "fr", "nl"}) {
    SCOPED_TRACE(identifier);
    const LumoLanguage& language = *App().LanguageByIdentifier(identifier);
    mCli.Environment({std::string("LANGUAGE=") + identifier});
    const CliResult help = mCli.Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Err, "");
    EXPECT_TRUE(help.Out.starts_with(language.Text("CliUsageTitle") + " quillbrook-import --map " +
                                     language.Text("CliUsageMapFile") + " [" +
                                     language.Text("CliUsageOptions") + "]"))
        << help.Out;
    // Every help text is there whole, wherever the lines break.
    std::string flowing;
    for (const std::string& line : testsupport::Lines(help.Out)) {
      flowing += " " + line.substr(std::min(line.find_first_not_of(' '), line.size()));
      std::size_t columns = 0;
      for (const char c : line) {
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
      }
      EXPECT_LE(columns, 80U) << line;
    }
    const std::vector<std::string> typed = {"eds:", "eds:" + language.Text("CliUsageName"),
                                            "~/.netrc", "sep=X"};
    for (const char* key :
         {"CliUsageAbout", "CliUsageHelpMap", "CliUsageHelpMapFromHeader", "CliUsageHelpEncoding",
          "CliUsageHelpStore", "CliUsageHelpSeparator", "CliUsageHelpPasswordCommand",
          "CliUsageHelpDuplicates", "CliUsageHelpVersion"}) {
      const std::string text = language.Text(key, typed);
      ASSERT_FALSE(text.empty()) << key;
      EXPECT_NE(flowing.find(" " + text), std::string::npos) << key << ": " << text;
    }
    for (const std::string& spelling : std::vector<std::string>{
             "  -s, --store " + language.Text("CliUsageStore") + " ",
             "      --date-order " + language.Text("CliUsageOrder") + "\n",
             "      --phone-region CC\n", "      --undo [ID] ", "  -q, --quiet "}) {
      EXPECT_NE(help.Out.find(spelling), std::string::npos) << spelling;
    }
  }
}

TEST_F(LanguageTest, shouldKeepTheEnglishOutputAsItWas) {
  mCli.Environment({"LANG=C"});
  Write("header.csv", "First,Last,Xyzzy\nAnna,Berg,1\n");
  const CliResult mapped = mCli.Run({"--map-from-header", "--store", PathOf("store"), "--write-map",
                                     PathOf("out.map"), PathOf("header.csv")});
  EXPECT_EQ(mapped.ExitCode, 0) << mapped.Err;
  EXPECT_NE(mapped.Err.find("column 1 \"First\" -> "), std::string::npos) << mapped.Err;
  EXPECT_NE(mapped.Err.find("column 3 \"Xyzzy\" left out\n"), std::string::npos) << mapped.Err;
  EXPECT_NE(mapped.Err.find("Map saved to " + PathOf("out.map") + "\n"), std::string::npos)
      << mapped.Err;
  EXPECT_TRUE(mapped.Out.starts_with("Imported 1 contact into ")) << mapped.Out;

  const CliResult failed =
      mCli.Run({"--map", PathOf("out.map"), "--store", PathOf("store"), PathOf("missing.csv")});
  EXPECT_TRUE(failed.Err.starts_with("The import file \"missing.csv\" could not be loaded.\n"))
      << failed.Err;
}

}  // namespace
}  // namespace clitest
