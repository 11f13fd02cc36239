/*
 * Interrupts the command-line import with signals and checks what it leaves behind. Each test
 * waits for the English "importing" message on stderr before signalling; when a run finishes
 * first, the next attempt uses a CSV twice as large, from 200000 up to 1600000 rows. After a
 * signal, folder stores and a single vCard file keep what they held and the program reports that
 * nothing was saved. A run killed outright is finished up by the next run, which leaves no .tmp
 * files behind.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "CliFixture.h"
#include "app/ABApp.h"

namespace clitest {
namespace {

class CancelTest : public CliTest {};

TEST_F(CancelTest, shouldSaveNothingWhenInterruptedDuringTheImport) {
  const std::string map = WriteMap("Many", 1, -1);
  const std::string importing =
      App().LanguageByIdentifier("en")->Text("ImportImportingOperationMessage", {"many.csv"});
  // The waits below need a non-empty message to look for.
  ASSERT_FALSE(importing.empty());
  const std::string kept = "BEGIN:VCARD\r\nEND:VCARD\r\n";
  struct Case {
    int Signal;
    // A folder that was there keeps its cards; one the run had to create is gone again.
    bool FolderExisted;
  };
  // SIGHUP: the terminal closed or the SSH session dropped.
  for (const Case c : {Case{SIGINT, true}, Case{SIGTERM, false}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(testing::Message() << "signal " << c.Signal << " existed " << c.FolderExisted);
    const std::filesystem::path created = PathOf("new");
    const std::filesystem::path store =
        c.FolderExisted ? std::filesystem::path(PathOf("store")) : created / "contacts";
    bool interrupted = false;
    // A machine fast enough to finish the import first gets a larger file.
    for (int rows = 200000; !interrupted && rows <= 1600000; rows *= 2) {
      // Both paths are reset on every attempt so each retry starts from the case's initial state.
      std::filesystem::remove_all(store);
      std::filesystem::remove_all(created);
      if (c.FolderExisted) {
        std::filesystem::create_directories(store);
        Write("store/kept.vcf", kept);
      }
      const std::string csv = WritePeople(rows);
      mCli.Start({"--map", map, "--store", store.string(), csv}, true);
      if (mCli.WaitForErr(importing)) {
        mCli.Signal(c.Signal);
      }
      const CliResult result = mCli.Wait();
      // Exit status 0 means the import finished before the signal; retry with twice the rows.
      if (result.ExitCode == 0) {
        continue;
      }
      interrupted = true;
      // Every signal in the list is expected to end the run with status 130.
      EXPECT_EQ(result.ExitCode, 130);
      EXPECT_NE(result.Err.find("nothing was saved"), std::string::npos) << result.Err;
      EXPECT_EQ(result.Out, "");
      // The bar is redrawn now and then, never once per record.
      EXPECT_LT(std::count(result.Err.begin(), result.Err.end(), '\r'), rows / 100);
      if (c.FolderExisted) {
        // Only kept.vcf is left: the interrupted run added no card to the folder.
        EXPECT_EQ(CountFiles(store, ""), 1);
        EXPECT_EQ(testsupport::ReadFile(store / "kept.vcf"), kept);
      } else {
        EXPECT_FALSE(std::filesystem::exists(created));
      }
    }
    // Fails when even 1600000 rows finished before the signal could land.
    EXPECT_TRUE(interrupted);
  }
}

TEST_F(CancelTest, shouldLeaveAVCardFileAsItWasWhenInterrupted) {
  const std::string map = WriteMap("Many", 1, -1);
  const std::string importing =
      App().LanguageByIdentifier("en")->Text("ImportImportingOperationMessage", {"many.csv"});
  const std::string kept = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";
  const std::filesystem::path folder = PathOf("export");
  const std::filesystem::path file = folder / "book.vcf";
  bool interrupted = false;
  for (int rows = 200000; !interrupted && rows <= 1600000; rows *= 2) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Write("export/book.vcf", kept);
    const std::string csv = WritePeople(rows);
    mCli.Start({"--map", map, "--store", file.string(), csv}, true);
    if (mCli.WaitForErr(importing)) {
      mCli.Signal(SIGINT);
    }
    const CliResult result = mCli.Wait();
    if (result.ExitCode == 0) {
      continue;
    }
    interrupted = true;
    EXPECT_EQ(result.ExitCode, 130);
    EXPECT_NE(result.Err.find("nothing was saved"), std::string::npos) << result.Err;
    EXPECT_EQ(testsupport::ReadFile(file), kept);
    // No temporary file is left beside the vCard file.
    EXPECT_EQ(CountFiles(folder, ""), 1);
  }
  EXPECT_TRUE(interrupted);
}

TEST_F(CancelTest, shouldFinishWithAKilledImportIntoAVCardFileOnTheNextRun) {
  const std::string map = WriteMap("Many", 1, -1);
  const std::string importing =
      App().LanguageByIdentifier("en")->Text("ImportImportingOperationMessage", {"many.csv"});
  const std::string kept = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n";
  const std::filesystem::path file = PathOf("book.vcf");
  Write("book.vcf", kept);
  mCli.Start({"--map", map, "--store", file.string(), WritePeople(400000)}, true);
  ASSERT_TRUE(mCli.WaitForErr(importing));
  // Killed once the cards are being written beside the file.
  for (int i = 0; i < 400 && CountFiles(mDir.Path(), ".tmp") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // SIGKILL cannot be caught, so the program gets no chance to remove its temporary file.
  mCli.Signal(SIGKILL);
  const CliResult killed = mCli.Wait();
  ASSERT_NE(killed.ExitCode, 0) << "the import ended before the kill";
  // The file was not yet replaced, so it still holds only the old card.
  EXPECT_EQ(testsupport::ReadFile(file), kept);

  const CliResult next =
      mCli.Run({"--map", map, "--store", file.string(), "--range", "1-3", WritePeople(3)});
  ASSERT_EQ(next.ExitCode, 0) << next.Err;
  EXPECT_NE(next.Err.find("was interrupted"), std::string::npos) << next.Err;
  EXPECT_TRUE(testsupport::ReadFile(file).starts_with(kept));
  EXPECT_EQ(CountFiles(mDir.Path(), ".tmp"), 0);
}

}  // namespace
}  // namespace clitest
