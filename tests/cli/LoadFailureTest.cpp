/*
 * Drives the command-line program through loads that fail: a signal arriving while it blocks
 * reading a named pipe that nobody writes to, and files whose contents or absence stop the load
 * with a stated reason. The pipe test first waits for the loading message on stderr, so the signal
 * lands after the load has begun. It then sends SIGINT or SIGTERM and waits for the exit under a
 * PipeWatchdog. The reason test runs each bad file through both the --records and the
 * map-and-store invocations and compares the whole of stderr.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "app/ABApp.h"
#include "import/NotTextFiles.h"

namespace clitest {
namespace {

class LoadFailureTest : public CliTest {};

// Ends a read that a cancel failed to wake, by opening the pipe's far end and closing it, once
// the program has had ten seconds; so that the test reports instead of hanging.
class PipeWatchdog final {
 public:
  // mThread is declared last, so it is built after mFifo, mMutex, mWake and mDone, which Watch
  // reads; starting the thread in the initialiser list relies on that member order.
  explicit PipeWatchdog(std::filesystem::path fifo)
      : mFifo(std::move(fifo)), mThread([this] { Watch(); }) {}
  // mDone is set under the lock before notifying, so Watch's predicate sees it whether or not
  // Watch is already waiting; the join keeps the members alive until the thread has left Watch.
  ~PipeWatchdog() {
    {
      const std::lock_guard lock(mMutex);
      mDone = true;
    }
    mWake.notify_one();
    mThread.join();
  }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock lock(mMutex);
    // wait_for with a predicate returns false only when ten seconds pass with mDone still false.
    // With O_NONBLOCK, a FIFO cannot be opened for writing while no process has it open for
    // reading, so writer is negative and nothing happens if the program has already let go of the
    // pipe.
    if (!mWake.wait_for(lock, std::chrono::seconds(10), [this] { return mDone; })) {
      const int writer = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        ::close(writer);
      }
    }
  }

  std::filesystem::path mFifo;
  std::mutex mMutex;
  std::condition_variable mWake;
  bool mDone = false;
  std::thread mThread;
};

TEST_F(LoadFailureTest, shouldStopReadingAPipeOnSigintOrSigterm) {
  const std::string map = WriteMap();
  const std::string loading =
      App().LanguageByIdentifier("en")->Text("LoadLoadingOperationMessage", {"silent.csv"});
  ASSERT_FALSE(loading.empty());
  struct Case {
    int Signal;
    bool Records;
  };
  // Both signals are tried on the map-and-store run, and SIGTERM alone on the --records run.
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(testing::Message() << "signal " << c.Signal << " records " << c.Records);
    // Nobody ever writes to the pipe, as with a process substitution whose program waits.
    const std::filesystem::path fifo = PathOf("silent.csv");
    // mkfifo fails if the path exists, so the previous case's pipe is removed first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string store = PathOf("store");
    if (c.Records) {
      mCli.Start({"--records", fifo.string()}, true);
    } else {
      mCli.Start({"--map", map, "--store", store, fifo.string()}, true);
    }
    // The message comes once the load has begun, with the signals ready to cancel it.
    ASSERT_TRUE(mCli.WaitForErr(loading));
    mCli.Signal(c.Signal);
    CliResult result;
    {
      // The watchdog is destroyed as soon as Wait returns, so a prompt exit joins it without the
      // pipe ever being opened.
      const PipeWatchdog watchdog(fifo);
      result = mCli.Wait();
    }
    // Both signals are expected to give 130 and the same message, with nothing on stdout and no
    // store folder left behind.
    EXPECT_EQ(result.ExitCode, 130) << result.Err;
    EXPECT_NE(result.Err.find("Cancelled: nothing was saved."), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out, "");
    EXPECT_FALSE(std::filesystem::exists(store));
  }
}

// Each case gives a file name, the bytes written to it, and the one-line reason expected after the
// generic "could not be loaded" line.
TEST_F(LoadFailureTest, shouldPrintWhyTheFileCouldNotBeLoaded) {
  struct Case {
    std::string Name;
    std::string Bytes;
    std::string Reason;
  };
  const std::vector<Case> cases = {
      {"people.xlsx", nottext::OfficeOpenXml("xl/workbook.xml"),
       "people.xlsx is a damaged workbook (the workbook has no sheet): open it in its spreadsheet "
       "program and save it again, or export it as CSV."},
      {"secret.xlsx", nottext::CompoundFile(u"EncryptedPackage"),
       "secret.xlsx is protected by a password: open it in its spreadsheet program, remove the "
       "password, save it and load it again."},
      {"renamed.csv", nottext::CompoundFile(u"Workbook"),
       "renamed.csv is a spreadsheet in a format that cannot be read here (such as an Excel "
       "97–2003 .xls file): save it as .xlsx or .ods, or export it as CSV."},
      {"scan.txt", "%PDF-1.4\n",
       "scan.txt is a PDF document, not a text file: export the contacts as CSV or tab-delimited "
       "text from the program that made it."},
      {"open.csv", "First,Last,Phone\nAnn,Smith,1\n\"Bob,Jones,2\nCid,Berg,3\n",
       "open.csv has a quote on line 3 that is never closed, so the rest of the file would be one "
       "value: add the missing quote and load it again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write(c.Name, c.Bytes).string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--records", file},
          std::vector<std::string>{"--map", WriteMap(), "--store", PathOf("store"), file}}) {
      const CliResult result = mCli.Run(arguments);
      EXPECT_EQ(result.ExitCode, 2);
      EXPECT_EQ(result.Err,
                "The import file \"" + c.Name + "\" could not be loaded.\n" + c.Reason + "\n");
      EXPECT_EQ(result.Out, "");
    }
  }
  // A path that does not exist is reported with the system's error text after the file name.
  const CliResult missing = mCli.Run({"--records", PathOf("missing.csv")});
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_EQ(missing.Err,
            "The import file \"missing.csv\" could not be loaded.\n"
            "missing.csv cannot be opened: No such file or directory.\n");
}

}  // namespace
}  // namespace clitest
