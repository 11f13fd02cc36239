#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "CliFixture.h"
#include "app/ABApp.h"

namespace clitest {
namespace {

class ImportResultTest : public CliTest {};

TEST_F(ImportResultTest, shouldSaveNothingWhenCancelledWhileSaving) {
  const std::string map = WriteMap();
  const std::string saving =
      App().LanguageByIdentifier("en")->Text("ImportSavingAddressBookStatus");
  ASSERT_FALSE(saving.empty());
  const std::string cancelling = App().LanguageByIdentifier("en")->Text("ImportCancellingStatus");
  ASSERT_FALSE(cancelling.empty());
  const std::filesystem::path store = PathOf("store");
  const std::string kept = "BEGIN:VCARD\r\nEND:VCARD\r\n";
  bool interrupted = false;
  // A machine fast enough to finish the save before the signal lands gets a larger file.
  for (int rows = 20000; !interrupted && rows <= 320000; rows *= 2) {
    SCOPED_TRACE(rows);
    std::filesystem::remove_all(store);
    std::filesystem::create_directories(store);
    Write("store/kept.vcf", kept);
    const std::string csv = WritePeople(rows);
    mCli.Start({"--map", map, "--store", store.string(), csv}, true);
    ASSERT_TRUE(mCli.WaitForErr(saving));
    mCli.Signal(SIGTERM);
    const CliResult result = mCli.Wait();
    if (result.ExitCode == 0) {
      continue;
    }
    interrupted = true;
    EXPECT_EQ(result.ExitCode, 130);
    EXPECT_NE(result.Err.find("nothing was saved"), std::string::npos) << result.Err;
    // The bar says what happens while the cards written so far are removed.
    EXPECT_NE(result.Err.find("\r" + cancelling + "\x1b[K"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out, "");
    // Only the card that was there before: no new card, no temporary file.
    EXPECT_EQ(CountFiles(store, ""), 1);
    EXPECT_EQ(testsupport::ReadFile(store / "kept.vcf"), kept);
  }
  EXPECT_TRUE(interrupted);
}

TEST_F(ImportResultTest, shouldSkipBlankRowsAndCountThem) {
  const std::string csv = Write("blanks.csv",
                                "First,Last,Phone\n"
                                ",,\n"
                                "Anneke,van der Berg,+31 20 555 0142\n"
                                "\n"
                                ",,\n"
                                "Sjoerd,,\n"
                                ",,\n")
                              .string();
  const std::filesystem::path store = PathOf("store");
  const CliResult result = mCli.Run({"--map", WriteMap("", 1, -1), "--store", store.string(), csv});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(CountFiles(store, ".vcf"), 2);
  EXPECT_TRUE(result.Out.starts_with("Imported 2 contacts into " + store.string() + ", skipped "))
      << result.Out;
  EXPECT_TRUE(result.Out.ends_with(" empty records.\n")) << result.Out;
}

TEST_F(ImportResultTest, shouldImportAYearOneBirthdayAsNoBirthday) {
  const std::string map =
      Write("birthday.map",
            "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" RangeEnd=\"-1\">"
            "<Link><AddressBookField ID=\"FirstName\"/><ImportField Index=\"0\"/>"
            "</Link><Link><AddressBookField ID=\"Birthday\"/>"
            "<ImportField Index=\"1\"/></Link></Map>")
          .string();
  const std::string csv =
      Write("birthdays.csv", "Anneke,1980-05-01\nSjoerd,0001-01-01\nJoelle,1975-07-15\n").string();
  const std::filesystem::path store = PathOf("store");
  const CliResult result = mCli.Run({"--map", map, "--store", store.string(), csv});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "Imported 3 contacts into " + store.string() + ".\n");
  const std::string cards = AllCards(store);
  EXPECT_NE(cards.find("BDAY:1980-05-01"), std::string::npos);
  EXPECT_NE(cards.find("BDAY:1975-07-15"), std::string::npos);
  EXPECT_EQ(cards.find("BDAY:0001"), std::string::npos);
}

}  // namespace
}  // namespace clitest
