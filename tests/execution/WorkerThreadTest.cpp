/*
 * Tests the background load and import workers, and the shared progress state, by driving them
 * through progress sinks that either record every call or react to one. Each test starts a worker
 * with Run, passing a status-text function and a completion callback. It then blocks on that
 * callback through a condition variable before checking the worker's flags, counters and the
 * recorded call sequence. The expected sequences fix the reporting order: one maximum, then a
 * progress value and a counted status for each record, then maximum 0, and for imports a final
 * saving status. Cancellation is exercised through the sink's flag and through the worker's own
 * Cancel, including while a read waits on a pipe and while the save is under way.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/store/ABStore.h"
#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "execution/ABImportThread.h"
#include "execution/ABLoadThread.h"
#include "execution/ABProgressState.h"
#include "import/ABImportFile.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// A sink that keeps every call in order, with the status texts built as a display would.
class RecordingSink final : public ABProgressSink {
 public:
  // Each override prefixes the kind of call to its value, so a whole run compares as one vector of
  // strings in call order, e.g. "progress 2" or "maximum 0".
  void Message(const std::string& text) override { Add("message " + text); }
  void Status(const std::string& text) override { Add("status " + text); }
  void Progress(std::int64_t value) override { Add("progress " + std::to_string(value)); }
  void Maximum(std::int64_t value) override { Add("maximum " + std::to_string(value)); }
  // The worker reads this flag from its own thread while the test may set it, which is why it is
  // an atomic rather than a plain bool.
  bool Canceled() const override { return mCanceled.load(); }

  void Cancel() { mCanceled.store(true); }
  // Returns a copy taken under the lock, so the test never reads the vector while the worker
  // thread is appending to it.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(std::move(call));
  }

  // Mutable so that the const Calls can lock it.
  mutable std::mutex mMutex;
  std::vector<std::string> mCalls;
  std::atomic<bool> mCanceled{false};
};

// Waits for a worker's completion callback without polling.
class Completion final {
 public:
  // The lambda captures this, so the Completion must outlive the worker's call; each test keeps it
  // on the stack until Wait has returned.
  ABWorker::Completion Callback() {
    return [this] {
      std::lock_guard<std::mutex> lock(mMutex);
      // mDone is set under the mutex before the notify, so a Wait that starts after the callback
      // still sees it and does not block forever.
      mDone = true;
      mCondition.notify_all();
    };
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate form returns at once if the callback already ran and ignores spurious wakeups.
    mCondition.wait(lock, [this] { return mDone; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mDone = false;
};

// The application's language as a window hands it to a worker.
ABStatusTexts AppTexts() {
  // The shared_ptr is captured by value, so the returned function keeps the language alive for as
  // long as a worker holds it, even on another thread.
  const std::shared_ptr<LumoLanguage> language = App().Language();
  return [language](std::string_view key, const std::vector<std::string>& arguments) {
    return language->Text(key, arguments);
  };
}

// Builds the expected status exactly as the worker does with AppTexts, e.g. LoadedStatus(1, 3) is
// "status " followed by the LoadLoadedRecordStatus text with the arguments "1" and "3".
std::string LoadedStatus(int index, int count) {
  return "status " + App().Language()->Text("LoadLoadedRecordStatus",
                                            {std::to_string(index), std::to_string(count)});
}

std::string ImportingStatus(int index, int count) {
  return "status " + App().Language()->Text("ImportImportingRecordStatus",
                                            {std::to_string(index), std::to_string(count)});
}

TEST(LoadThreadTest, shouldBeBusyFromRunUntilTheLoadEndsAndThenPublishTheResult) {
  TempDir dir;
  ABImportFile file(dir.Write("a.csv", "Ann,Smith\nBob,Jones\nCy,Young\n"), TextEncoding::Utf8);
  RecordingSink sink;
  ABLoadThread thread(file, sink);
  EXPECT_FALSE(thread.Busy());
  EXPECT_FALSE(thread.Successful());

  // Starts true so that the check below only passes if the callback really ran and saw Busy as
  // false.
  std::atomic<bool> busyInCallback{true};
  std::atomic<bool> successfulInCallback{false};
  std::mutex mutex;
  std::condition_variable condition;
  bool done = false;
  // The callback reads the flags from inside itself, so the test shows that the worker has cleared
  // Busy and published Successful before it calls the completion, not after.
  thread.Run(AppTexts(), [&] {
    busyInCallback = thread.Busy();
    successfulInCallback = thread.Successful();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    condition.notify_all();
  });
  // The worker sets done under the lock, so it is read under the lock too.
  EXPECT_TRUE(thread.Busy() || [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }());
  {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return done; });
  }
  thread.Wait();
  EXPECT_FALSE(busyInCallback);
  EXPECT_TRUE(successfulInCallback);
  EXPECT_FALSE(thread.Busy());
  EXPECT_TRUE(thread.Successful());
  // Three lines with a trailing line break still give exactly three records.
  EXPECT_EQ(file.RecordCount(), 3u);
}

TEST(LoadThreadTest, shouldReportTotalsStepsAndTheUnmeasuredBarAtTheEnd) {
  TempDir dir;
  // No line break at the end: the CSV loader's count is then exact.
  ABImportFile file(dir.Write("a.csv", "Ann,Smith\nBob,Jones\nCy,Young"), TextEncoding::Utf8);
  RecordingSink sink;
  ABLoadThread thread(file, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();

  // The maximum is set once to the record count, and each step sets progress before its status,
  // with a 1-based index: record 1 of 3 gives "progress 1" and LoadedStatus(1, 3). The closing
  // "maximum 0" turns the bar into an unmeasured one.
  const std::vector<std::string> expected = {
      "maximum 3",        "progress 1", LoadedStatus(1, 3), "progress 2",
      LoadedStatus(2, 3), "progress 3", LoadedStatus(3, 3), "maximum 0"};
  EXPECT_EQ(sink.Calls(), expected);
  EXPECT_EQ(thread.RecordCount(), 3);
  // After a full load both counters stand at the total, 3.
  EXPECT_EQ(thread.RecordIndex(), 3);
}

TEST(LoadThreadTest, shouldFailWithoutAnyStepWhenTheFileCannotBeOpened) {
  TempDir dir;
  ABImportFile file(dir.Path() / "missing.csv", TextEncoding::Utf8);
  RecordingSink sink;
  ABLoadThread thread(file, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();
  EXPECT_FALSE(thread.Successful());
  EXPECT_EQ(thread.RecordIndex(), 0);
  // rfind with position 0 is true only for calls that begin with "progress", so this forbids any
  // step while still allowing messages or statuses.
  for (const std::string& call : sink.Calls()) {
    EXPECT_NE(call.rfind("progress", 0), 0u) << call;
  }
}

TEST(LoadThreadTest, shouldStopAtTheNextStepOnceCancelled) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "Person " + std::to_string(i) + ",Street\n";
  }
  ABImportFile file(dir.Write("many.csv", text), TextEncoding::Utf8);
  RecordingSink sink;
  // The flag is set before Run, so the very first step already sees it.
  sink.Cancel();
  ABLoadThread thread(file, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();
  // The first step returned the flag, so the load went no further.
  EXPECT_EQ(thread.RecordIndex(), 1);
  EXPECT_TRUE(sink.Canceled());
  // The load may have dropped its records or kept the single record read before it stopped; either
  // way there is no more than one.
  EXPECT_TRUE(file.Records().empty() || file.RecordCount() <= 1u);
}

TEST(LoadThreadTest, shouldWakeALoadThatWaitsForInputWhenCancelled) {
  TempDir dir;
  const std::filesystem::path fifo = dir.Path() / "pipe.csv";
  // A FIFO makes the loader's read block, which a regular file never does.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe has a writer that never writes: a read waits.
  const int holder = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ABImportFile file(fifo, TextEncoding::Utf8);
  // The real progress state serves as the sink here, as it would for a sheet.
  ABProgressState sink;
  ABLoadThread thread(file, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  // What the sheet's Cancel button does.
  sink.Cancel();
  // A blocked read reaches no step at which it could check the sink's flag, so the worker's own
  // Cancel is called too. completion.Wait returning is what shows that the read was woken.
  thread.Cancel();
  completion.Wait();
  ::close(holder);
  EXPECT_FALSE(thread.Busy());
  EXPECT_FALSE(thread.Successful());
  EXPECT_TRUE(file.Records().empty());
}

// Each test gets its own temporary folder store. CardCount counts the .vcf files the import saved
// there.
class ImportThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { mStore = testsupport::FolderStore(mDir.Path() / "contacts"); }

  // Makes count two-field records, "First0"/"Last", "First1"/"Last", and so on, so that every card
  // differs.
  static std::vector<ABRecord> People(int count) {
    std::vector<ABRecord> records;
    for (int i = 0; i < count; ++i) {
      const std::string first = "First" + std::to_string(i);
      records.push_back(ABRecord{first, "Last"});
    }
    return records;
  }

  std::size_t CardCount() const {
    const std::filesystem::path folder = mDir.Path() / "contacts";
    // The contacts folder may not exist until something is saved; that counts as no cards.
    if (!std::filesystem::exists(folder)) {
      return 0;
    }
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      count += entry.path().extension() == ".vcf" ? 1 : 0;
    }
    return count;
  }

  TempDir mDir;
  std::shared_ptr<ABStore> mStore;
};

TEST_F(ImportThreadTest, shouldCountRecordsBeforeEachStepAndThenShowTheSave) {
  auto book = std::make_shared<ABAppleAddressBook>();
  book->SetStore(mStore);
  ABMap map(book);
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0, ""));
  const std::vector<ABRecord> records = People(3);
  RecordingSink sink;
  ABImportThread thread(records, map, *book, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();

  ASSERT_TRUE(thread.Successful());
  EXPECT_EQ(thread.Result().outcome, ABImportResult::Outcome::Imported);
  // Import statuses count from 0 while progress counts from 1, unlike the load's statuses: the
  // step reported as "progress 1" carries ImportingStatus(0, 3). The saving status comes after
  // "maximum 0", once every record has been stepped.
  const std::vector<std::string> expected = {
      "maximum 3",
      "progress 1",
      ImportingStatus(0, 3),
      "progress 2",
      ImportingStatus(1, 3),
      "progress 3",
      ImportingStatus(2, 3),
      "maximum 0",
      "status " + App().Language()->Text("ImportSavingAddressBookStatus")};
  EXPECT_EQ(sink.Calls(), expected);
  // All three records ended up as saved cards.
  EXPECT_EQ(CardCount(), 3u);
}

TEST_F(ImportThreadTest, shouldReportInTheTextsItWasStartedWithRatherThanTheApplications) {
  // Builds "started", the key and each argument with spaces between them, e.g. key
  // ImportImportingRecordStatus with "0" and "2" gives "started ImportImportingRecordStatus 0 2".
  // These strings cannot come from the application's language.
  const ABStatusTexts texts = [](std::string_view key, const std::vector<std::string>& arguments) {
    std::string text = "started " + std::string(key);
    for (const std::string& argument : arguments) {
      text += " " + argument;
    }
    return text;
  };
  auto book = std::make_shared<ABAppleAddressBook>();
  book->SetStore(mStore);
  ABMap map(book);
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0, ""));
  const std::vector<ABRecord> records = People(2);
  RecordingSink sink;
  ABImportThread thread(records, map, *book, sink);
  Completion completion;
  thread.Run(texts, completion.Callback());
  completion.Wait();

  // Every status in the list comes from the texts passed to Run, including the final saving
  // status.
  const std::vector<std::string> expected = {"maximum 2",
                                             "progress 1",
                                             "status started ImportImportingRecordStatus 0 2",
                                             "progress 2",
                                             "status started ImportImportingRecordStatus 1 2",
                                             "maximum 0",
                                             "status started ImportSavingAddressBookStatus"};
  EXPECT_EQ(sink.Calls(), expected);
}

TEST_F(ImportThreadTest, shouldSaveNothingWhenCancelled) {
  struct CancelCase {
    const char* name;
    bool bySink;
  };
  // The same run is cancelled once through the sink's flag and once through the worker's Cancel,
  // both before Run.
  for (const CancelCase& c : {CancelCase{"sheet's flag", true}, CancelCase{"Cancel()", false}}) {
    SCOPED_TRACE(c.name);
    auto book = std::make_shared<ABAppleAddressBook>();
    book->SetStore(mStore);
    ABMap map(book);
    map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0, ""));
    const std::vector<ABRecord> records = People(50);
    RecordingSink sink;
    ABImportThread thread(records, map, *book, sink);
    if (c.bySink) {
      sink.Cancel();
    } else {
      thread.Cancel();
    }
    Completion completion;
    thread.Run(AppTexts(), completion.Callback());
    completion.Wait();
    // Successful stays true for a cancelled run; the cancellation shows only in the Result's
    // outcome.
    EXPECT_TRUE(thread.Successful());
    EXPECT_EQ(thread.Result().outcome, ABImportResult::Outcome::Cancelled);
    // One step was taken before the cancellation took effect, and no card reached the folder.
    EXPECT_EQ(thread.RecordIndex(), 1);
    EXPECT_EQ(CardCount(), 0u);
  }
}

TEST_F(ImportThreadTest, shouldSaveNothingWhenCancelledOnceTheSaveHasBegun) {
  // Cancel pressed when the sheet says the address book is being saved: every record has been
  // read, and the save still writes nothing.
  class CancelAtSaveSink final : public ABProgressSink {
   public:
    void Message(const std::string&) override {}
    void Status(const std::string& text) override {
      // The flag is raised exactly when the worker announces the save, after the last record has
      // been stepped.
      if (text == App().Language()->Text("ImportSavingAddressBookStatus")) {
        mCanceled.store(true);
      }
    }
    void Progress(std::int64_t) override {}
    void Maximum(std::int64_t) override {}
    bool Canceled() const override { return mCanceled.load(); }

   private:
    std::atomic<bool> mCanceled{false};
  };
  auto book = std::make_shared<ABAppleAddressBook>();
  book->SetStore(mStore);
  ABMap map(book);
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0, ""));
  const std::vector<ABRecord> records = People(200);
  CancelAtSaveSink sink;
  ABImportThread thread(records, map, *book, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();
  // All 200 records were stepped before the cancellation.
  EXPECT_EQ(thread.RecordIndex(), 200);
  EXPECT_EQ(thread.Result().outcome, ABImportResult::Outcome::Cancelled);
  EXPECT_EQ(CardCount(), 0u);
  // The store was left with no unsaved changes, so the cancelled save left nothing pending.
  EXPECT_FALSE(mStore->HasUnsavedChanges());
}

TEST_F(ImportThreadTest, shouldReportNoStepForAnEmptyRange) {
  auto book = std::make_shared<ABAppleAddressBook>();
  book->SetStore(mStore);
  ABMap map(book);
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0, ""));
  // A range from 5 to 9 over only 3 records leaves no record inside it.
  map.RangeStart = 5;
  map.RangeEnd = 9;
  const std::vector<ABRecord> records = People(3);
  RecordingSink sink;
  // The sink already holds a status before the worker starts. The check below only forbids
  // progress calls, so this earlier call does not fail it.
  sink.Status("preparing");
  ABImportThread thread(records, map, *book, sink);
  Completion completion;
  thread.Run(AppTexts(), completion.Callback());
  completion.Wait();
  EXPECT_EQ(thread.RecordIndex(), 0);
  for (const std::string& call : sink.Calls()) {
    EXPECT_NE(call.rfind("progress", 0), 0u) << call;
  }
}

TEST(ProgressStateTest, shouldKeepOnlyTheLatestStateAndBuildCountedStatusWhenRead) {
  ABProgressState state;
  // Taken before any update, so the comparison below shows that updates advance the generation.
  const std::uint64_t before = state.Generation();
  state.Message("Loading");
  state.Maximum(600000);
  const ABStatusTexts texts = AppTexts();
  // 600000 updates go into the state, yet a read sees only the latest progress and status.
  for (int i = 1; i <= 600000; ++i) {
    state.Progress(i);
    // Passes the key and numbers rather than finished text; the test name says the counted status
    // is built when the state is read.
    state.CountStatus(texts, "LoadLoadedRecordStatus", i, 600000);
  }
  const ABProgressState::Snapshot snapshot = state.Read();
  EXPECT_GT(snapshot.generation, before);
  EXPECT_EQ(snapshot.message, "Loading");
  EXPECT_EQ(snapshot.progress, 600000);
  EXPECT_EQ(snapshot.maximum, 600000);
  EXPECT_EQ(snapshot.status,
            App().Language()->Text("LoadLoadedRecordStatus", {"600000", "600000"}));
  // A plain Status replaces the counted status.
  state.Status("Saving");
  EXPECT_EQ(state.Read().status, "Saving");
  EXPECT_FALSE(state.Read().canceled);
  // Cancel returns true only for the call that first sets the flag; a repeat returns false.
  EXPECT_TRUE(state.Cancel());
  EXPECT_FALSE(state.Cancel());
  EXPECT_TRUE(state.Read().canceled);
}

}  // namespace
