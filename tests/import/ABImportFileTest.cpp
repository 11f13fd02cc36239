/*
 * Tests how ABImportFile loads contact text: splitting tab-delimited and CSV input into records,
 * choosing a loader by name ending, decoding by the chosen encoding or a byte-order mark,
 * reporting to a progress observer, and failing on unreadable, cancelled or oversized input. A
 * further test checks the FileTypes descriptions. Each test writes its text into a temporary
 * folder, calls Load with a RecordingObserver or with none, and compares the records, counts, last
 * error and the observer's calls. A complete load reports started, a length, one step per record
 * and ended in that order, while the failures shown stop after started. A second Load returns true
 * and reads nothing again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "import/ABImportFile.h"
#include "import/ABProgressObserver.h"
#include "import/FileTypes.h"
#include "support/RecordingObserver.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;
using testsupport::RecordingObserver;
using Lines = std::vector<std::vector<std::string>>;

// Turns each record into its field list, so that cases can be written and compared as nested
// vectors.
Lines Records(const ABImportFile& file) {
  Lines lines;
  for (const ABRecord& record : file.Records()) {
    lines.push_back(record.Fields());
  }
  return lines;
}

TEST(ABImportFileTest, splitsTabDelimitedLinesAndDropsBlankOnes) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
    std::size_t fieldCount;
  };
  // Blank lines are lines of white space only, such as space, tab, CR, form feed or vertical tab.
  // Fields are not trimmed (" x " stays as it is), quotes are kept literally in tab files, and a
  // NUL counts as content. FieldCount is the widest record's count: records of 2, 5 and 3 fields
  // give 5.
  const std::vector<Case> cases = {
      {"two tabs", "a\t\tb\n", {{"a", "", "b"}}, 3},
      {"trailing tab", "a\t\n", {{"a", ""}}, 2},
      {"leading tab", "\ta", {{"", "a"}}, 2},
      {"blank lines dropped", " \t \n x \n\t\n", {{" x "}}, 1},
      {"quotes kept", "\"q\"\t\"a,b\"\n", {{"\"q\"", "\"a,b\""}}, 2},
      {"records of 2, 5 and 3 fields",
       "a\tb\nc\td\te\tf\tg\nh\ti\tj\n",
       {{"a", "b"}, {"c", "d", "e", "f", "g"}, {"h", "i", "j"}},
       5},
      {"empty file", "", {}, 0},
      {"blank lines only", "\n  \n\t\r\n\f\v\n", {}, 0},
      {"LF, CR LF and CR all end lines", "a\r\nb\rc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}, 1},
      {"CR CR leaves a blank line", "a\r\rb\r", {{"a"}, {"b"}}, 1},
      {"NUL is no white space", "\0\na\0b\tc\n"s, {{"\0"s}, {"a\0b"s, "c"}}, 2},
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFname\tx\n", {{"name", "x"}}, 2},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write("case.txt", c.text), TextEncoding::Utf8);
    RecordingObserver observer;
    ASSERT_TRUE(file.Load(&observer));
    EXPECT_EQ(Records(file), c.lines);
    EXPECT_EQ(file.RecordCount(), c.lines.size());
    EXPECT_EQ(file.FieldCount(), c.fieldCount);
    ASSERT_GE(observer.Calls().size(), 2u);
    // The second call is the length report; for tab files it equals the number of records kept,
    // because blank lines are not counted.
    EXPECT_EQ(observer.Calls()[1], "length " + std::to_string(c.lines.size()));
  }
}

TEST(ABImportFileTest, choosesTheLoaderByTheNameEnding) {
  // Only a name ending in .csv, in any case and even ".csv" alone, gets the CSV loader, which
  // splits "a,b\tc" at the comma and keeps the tab. Every other name, including .csv.txt, .xcsv
  // and no ending at all, gets the tab loader.
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"people.csv", {{"a", "b\tc"}}}, {"PEOPLE.CSV", {{"a", "b\tc"}}},
      {"people.Csv", {{"a", "b\tc"}}}, {".csv", {{"a", "b\tc"}}},
      {"people.txt", {{"a,b", "c"}}},  {"people.tab", {{"a,b", "c"}}},
      {"people", {{"a,b", "c"}}},      {"people.csv.txt", {{"a,b", "c"}}},
      {"people.xcsv", {{"a,b", "c"}}},
  };
  testsupport::TempDir folder;
  for (const auto& [name, lines] : cases) {
    SCOPED_TRACE(name);
    ABImportFile file(folder.Write(name, "a,b\tc\n"), TextEncoding::Utf8);
    EXPECT_EQ(file.Name(), name);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(Records(file), lines);
  }
}

TEST(ABImportFileTest, reportsStartLengthEachRecordAndEndInOrder) {
  testsupport::TempDir folder;
  for (const char* name : {"four.txt", "four.csv"}) {
    SCOPED_TRACE(name);
    ABImportFile file(folder.Write(name, "a\nb\n\nc\nd\n"), TextEncoding::Utf8);
    RecordingObserver observer;
    ASSERT_TRUE(file.Load(&observer));
    // Both loaders step once for each of the four records, but their lengths differ. The tab
    // loader reports 4 records, while the CSV loader reports its line breaks plus one: 5 breaks
    // give 6.
    const std::string length = std::string(name) == "four.txt" ? "length 4" : "length 6";
    EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"started", length, "step a", "step b",
                                                          "step c", "step d", "ended"}));
    EXPECT_EQ(file.FieldCount(), 1u);
  }
}

TEST(ABImportFileTest, stopAfterTheThirdStepKeepsThreeRecordsAndNoFieldCount) {
  testsupport::TempDir folder;
  for (const char* name : {"five.txt", "five.csv"}) {
    SCOPED_TRACE(name);
    ABImportFile file(folder.Write(name, "a\nb\nc\nd\ne\n"), TextEncoding::Utf8);
    // The test name says this observer stops the load after its third step.
    RecordingObserver observer(3);
    // Stopping from a step is not a failure: Load returns true, keeps the three records read and
    // marks the file loaded, but leaves FieldCount at 0.
    ASSERT_TRUE(file.Load(&observer));
    EXPECT_EQ(file.RecordCount(), 3u);
    EXPECT_EQ(file.FieldCount(), 0u);
    EXPECT_TRUE(file.Loaded());
    // The five calls are started, the length and three steps, with no ended.
    ASSERT_EQ(observer.Calls().size(), 5u);
    EXPECT_EQ(observer.Calls().back(), "step c");
  }
}

TEST(ABImportFileTest, secondLoadReturnsTrueAndLeavesRecordsAlone) {
  testsupport::TempDir folder;
  const auto path = folder.Write("again.txt", "a\tb\n");
  ABImportFile file(path, TextEncoding::Utf8);
  EXPECT_FALSE(file.Loaded());
  ASSERT_TRUE(file.Load(nullptr));
  // The file is rewritten with different content, yet the second Load must not read it.
  folder.Write("again.txt", "x\ny\tz\tw\n");
  RecordingObserver observer;
  EXPECT_TRUE(file.Load(&observer));
  EXPECT_TRUE(observer.Calls().empty());
  EXPECT_EQ(Records(file), (Lines{{"a", "b"}}));
  EXPECT_EQ(file.FieldCount(), 2u);
  // Only one record was loaded, so index 1 throws.
  EXPECT_THROW(file.Record(1), std::out_of_range);
}

TEST(ABImportFileTest, fileThatCannotBeReadFailsAndStaysEmpty) {
  testsupport::TempDir folder;
  const auto locked = folder.Write("locked.txt", "a\n");
  ::chmod(locked.c_str(), 0);
  // When permission bits are not enforced, as for the superuser, the mode-0 file stays readable
  // and is left out of the cases.
  const bool lockedIsReadable = ::access(locked.c_str(), R_OK) == 0;
  std::filesystem::create_directory(folder.Path() / "folder.csv");
  // Failures come from a missing file under either ending, a folder with a .csv name, a path under
  // a regular file, and a file that opens but cannot be read.
  std::vector<std::filesystem::path> paths = {
      folder.Path() / "missing.txt", folder.Path() / "missing.csv", folder.Path() / "folder.csv",
      folder.Path() / "locked.txt" / "inside.txt",
      // Opens, but reading it fails.
      "/proc/self/mem"};
  if (!lockedIsReadable) {
    paths.push_back(locked);
  }
  for (const auto& path : paths) {
    SCOPED_TRACE(path.string());
    ABImportFile file(path, TextEncoding::Utf8);
    RecordingObserver observer;
    EXPECT_FALSE(file.Load(&observer));
    EXPECT_TRUE(file.Loaded());
    EXPECT_EQ(file.RecordCount(), 0u);
    EXPECT_EQ(file.FieldCount(), 0u);
    // A failed load reports only started, with no length or steps.
    EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"started"}));
    // A failed load still counts as loaded, so a second Load returns true without trying again.
    EXPECT_TRUE(file.Load(nullptr));
  }
}

TEST(ABImportFileTest, readsLargeFilesAndPipesWhole) {
  // Well over the piece size of the bytewise reader and the first buffer for pipes.
  std::string latin1;
  std::string utf8;
  for (int i = 0; i < 60000; ++i) {
    // The same names in a single-byte form and in UTF-8, so each encoding's decoding must give
    // identical records.
    latin1 += "Zo\xEB\tM\xFCller " + std::to_string(i) + "\n";
    utf8 += "Zoë\tMüller " + std::to_string(i) + "\n";
  }
  testsupport::TempDir folder;
  const std::filesystem::path fifo = folder.Path() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path file;
    TextEncoding encoding;
    const std::string* bytes;
  };
  const std::vector<Case> cases = {
      {folder.Write("large.txt", latin1), TextEncoding::IsoLatin1, &latin1},
      {folder.Write("large-utf8.txt", utf8), TextEncoding::Utf8, &utf8},
      {fifo, TextEncoding::WindowsLatin1, &latin1},
      {fifo, TextEncoding::Utf8, &utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " " + std::string(TextEncodingName(c.encoding)));
    std::thread writer;
    if (c.file == fifo) {
      // Opening a FIFO for reading waits for a writer, so the writer runs on its own thread. The
      // ofstream temporary is destroyed at the end of the statement, which closes the pipe and
      // gives the reader its end of input.
      writer = std::thread([&] { std::ofstream(fifo, std::ios::binary) << *c.bytes; });
    }
    ABImportFile file(c.file, c.encoding);
    const bool loaded = file.Load(nullptr);
    // Joined only after Load has returned, because the load is what lets the writer's open and
    // writes finish.
    if (writer.joinable()) {
      writer.join();
    }
    ASSERT_TRUE(loaded);
    ASSERT_EQ(file.RecordCount(), 60000u);
    // Checking the first and last records shows that nothing was lost at any buffer boundary.
    EXPECT_EQ(file.Record(0), (ABRecord{"Zoë", "Müller 0"}));
    EXPECT_EQ(file.Record(59999), (ABRecord{"Zoë", "Müller 59999"}));
  }
}

TEST(ABImportFileTest, keepsFileAndEncoding) {
  // The path does not exist. Construction only records the path and encoding, and Name is the last
  // path component.
  ABImportFile file("/some/where/Contacts Export.csv", TextEncoding::MacRoman);
  EXPECT_EQ(file.File(), std::filesystem::path("/some/where/Contacts Export.csv"));
  EXPECT_EQ(file.Name(), "Contacts Export.csv");
  EXPECT_EQ(file.Encoding(), TextEncoding::MacRoman);
  EXPECT_FALSE(file.Loaded());
}

TEST(FileTypesTest, describesTheKindsOfFiles) {
  FileTypes::Initialize();
  const FileType& map = FileTypes::MapFile();
  EXPECT_EQ(map.DisplayName(), "Map file");
  EXPECT_EQ(map.Extensions(), ".map");
  EXPECT_EQ(map.TypeCode(), "Map ");
  EXPECT_EQ(map.CreatorCode(), "????");
  EXPECT_EQ(FileTypes::CSVFile().DisplayName(), "CSV file");
  EXPECT_EQ(FileTypes::CSVFile().TypeCode(), "TEXT");
  const FileType& tab = FileTypes::TabDelimitedFile();
  EXPECT_EQ(tab.DisplayName(), "Tab-delimited file");
  EXPECT_EQ(tab.Extensions(), ".tab;.txt");
  // Extensions is the ';'-joined form of ExtensionList.
  EXPECT_EQ(tab.ExtensionList(), (std::vector<std::string>{".tab", ".txt"}));
  EXPECT_EQ(tab.CreatorCode(), "????");
  // Each accessor returns the same object on every call.
  EXPECT_EQ(&FileTypes::CSVFile(), &FileTypes::CSVFile());
  // Matches compares the name ending without regard to case and ignores the folders before the
  // name.
  EXPECT_TRUE(FileTypes::CSVFile().Matches("x/People.CSV"));
  EXPECT_TRUE(tab.Matches("people.TXT"));
  EXPECT_FALSE(tab.Matches("people.csv"));
  EXPECT_FALSE(map.Matches("people"));
  const FileType& workbook = FileTypes::WorkbookFile();
  EXPECT_EQ(workbook.ExtensionList(), (std::vector<std::string>{".xlsx", ".xlsm", ".ods"}));
  EXPECT_TRUE(workbook.Matches("People.XLSX"));
  EXPECT_FALSE(workbook.Matches("people.xls"));
}

}  // namespace

namespace {

TEST(ABImportFileTest, csvTotalCountsCrLfAndCrLfAsOneBreakEach) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t total;
    std::size_t records;
  };
  // The total is the number of breaks plus one, with CR LF counted as a single break. "a\nb\nc\n"
  // has three breaks, giving 4. "a\r\rb" has two, giving 3, and unlike the tab loader the CSV
  // loader keeps the empty line, so there are 3 records. Breaks inside quotes also count: four
  // breaks give 5, yet there are only 2 records.
  const std::vector<Case> cases = {
      {"LF", "a\nb\nc\n", 4, 3},
      {"CR LF", "a\r\nb\r\nc\r\n", 4, 3},
      {"CR, as classic Macs wrote", "a\rb\rc\r", 4, 3},
      {"mixed, no break at the end", "a\rb\nc\r\nd", 4, 4},
      {"CR CR is two breaks", "a\r\rb", 3, 3},
      {"quoted breaks count too", "\"a\rb\"\r\"c\r\nd\"\r", 5, 2},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write("breaks.csv", c.text), TextEncoding::Utf8);
    RecordingObserver observer;
    ASSERT_TRUE(file.Load(&observer));
    EXPECT_EQ(file.RecordCount(), c.records);
    ASSERT_GE(observer.Calls().size(), 2u);
    EXPECT_EQ(observer.Calls()[1], "length " + std::to_string(c.total));
    // The bar never runs past its end.
    EXPECT_LE(c.records, c.total);
  }
}

// UTF-16 bytes with a byte-order mark, for text of the Basic Multilingual Plane.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  // The mark comes first. Each unit is then split into its high and low byte and written high byte
  // first for big-endian, low byte first otherwise; only BMP text is passed, so each character is
  // one unit.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

TEST(ABImportFileTest, byteOrderMarkDecidesTheEncodingWhateverWasChosen) {
  // As Outlook's "Unicode" export writes it: UTF-16 little-endian with a mark, tabs, CR LF.
  const std::u16string text = u"First\tLast\r\nZo\u00EB\tM\u00FCller\r\n\u00C7a\t\u20AC\r\n";
  const Lines expected = {{"First", "Last"}, {"Zoë", "Müller"}, {"Ça", "€"}};
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-16 LE", Utf16(text, false)},
      {"UTF-16 BE", Utf16(text, true)},
      {"UTF-8",
       "\xEF\xBB\xBF"
       "First\tLast\r\nZo\xC3\xAB\tM\xC3\xBCller\r\n\xC3\x87"
       "a\t\xE2\x82\xAC\r\n"},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    // Every encoding on offer is tried, to show that a byte-order mark overrides whichever one was
    // chosen.
    for (TextEncoding encoding :
         {TextEncoding::System, TextEncoding::MacRoman, TextEncoding::WindowsLatin1,
          TextEncoding::IsoLatin1, TextEncoding::Utf8, TextEncoding::Utf16}) {
      for (const char* name : {"export.txt", "export.csv"}) {
        SCOPED_TRACE(std::string(c.name) + " chosen " + std::string(TextEncodingName(encoding)) +
                     " " + name);
        std::string bytes = c.bytes;
        // The CSV variant swaps each tab byte for a comma; with this text, that byte occurs only
        // in the tabs, even in the UTF-16 cases.
        if (std::string(name) == "export.csv") {
          for (char& b : bytes) {
            b = b == '\t' ? ',' : b;
          }
        }
        ABImportFile file(folder.Write(name, bytes), encoding);
        ASSERT_TRUE(file.Load(nullptr));
        EXPECT_EQ(Records(file), expected);
      }
    }
  }
}

// Runs Load on a thread of its own; Wait says whether it ended within a few seconds.
class BackgroundLoad final {
 public:
  explicit BackgroundLoad(ABImportFile& file)
      : mFuture(std::async(std::launch::async, [&file, this] { return file.Load(&mObserver); })) {}

  // Waits up to five seconds, so a load that never wakes fails the test instead of hanging it.
  bool Ended() { return mFuture.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
  // A future can be read only once, so Result is called once per load.
  bool Result() { return mFuture.get(); }
  const RecordingObserver& Observer() const { return mObserver; }

 private:
  RecordingObserver mObserver;
  std::future<bool> mFuture;
};

TEST(ABImportFileTest, cancelWakesAReadThatWaitsForAPipe) {
  testsupport::TempDir folder;
  struct Case {
    const char* name;
    TextEncoding encoding;
    // What a writer sends before it falls silent; none opens the pipe at all.
    std::optional<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"nobody.txt", TextEncoding::Utf8, std::nullopt},
      {"nobody.csv", TextEncoding::MacRoman, std::nullopt},
      {"silent.txt", TextEncoding::Utf8, "a\tb\n"},
      {"silent.csv", TextEncoding::WindowsLatin1, "a,b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path fifo = folder.Path() / c.name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ABImportFile file(fifo, c.encoding);
    BackgroundLoad load(file);
    int writer = -1;
    if (c.sent) {
      // Opening for writing waits for the loader to open the pipe for reading.
      writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, c.sent->data(), c.sent->size()),
                static_cast<ssize_t>(c.sent->size()));
    }
    // Time for the loader to reach its wait; the test holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Called from the test thread while the load waits either to open the pipe or to read more
    // data.
    file.Cancel();
    const bool ended = load.Ended();
    if (!ended) {
      // Let the load end by an end of input, so that the test can report instead of hanging.
      const int unblock = writer >= 0 ? writer : ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      ::close(unblock);
      writer = -1;
    }
    EXPECT_TRUE(ended) << "Load went on waiting after Cancel";
    EXPECT_FALSE(load.Result());
    EXPECT_EQ(file.LastError().code, ABLoadError::Code::Cancelled);
    // The error carries the file name as its argument.
    EXPECT_EQ(file.LastError().arguments, std::vector<std::string>{c.name});
    EXPECT_EQ(file.RecordCount(), 0u);
    // Even the silent writer's complete line produced no step, and no length was reported either.
    EXPECT_EQ(load.Observer().Calls(), std::vector<std::string>{"started"});
    if (writer >= 0) {
      ::close(writer);
    }
  }
}

TEST(ABImportFileTest, cancelBeforeOrDuringALoadEndsItWithNoRecords) {
  testsupport::TempDir folder;
  std::string many;
  for (int i = 0; i < 1000; ++i) {
    many += "Person " + std::to_string(i) + "\tx\n";
  }
  for (const char* name : {"many.txt", "many.csv"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = folder.Write(name, many);
    ABImportFile before(path, TextEncoding::Utf8);
    // A Cancel made before Load makes the load fail with the Cancelled error and no records.
    before.Cancel();
    EXPECT_FALSE(before.Load(nullptr));
    EXPECT_EQ(before.LastError().code, ABLoadError::Code::Cancelled);
    EXPECT_EQ(before.RecordCount(), 0u);

    // A cancel from the observer's own step, as a Cancel button on another thread may come.
    class CancellingObserver final : public ABProgressObserver {
     public:
      explicit CancellingObserver(ABImportFile& file) : mFile(file) {}
      // Returning false lets the load go on; the Cancel on the tenth step is what ends it.
      bool ProgressStep(const ABRecord&) override {
        if (++mSteps == 10) {
          mFile.Cancel();
        }
        return false;
      }
      void ProgressLength(std::int64_t) override {}
      void ProgressEnded() override { mEnded = true; }
      void ProgressStarted() override {}
      std::size_t mSteps = 0;
      bool mEnded = false;

     private:
      ABImportFile& mFile;
    };
    ABImportFile during(path, TextEncoding::Utf8);
    CancellingObserver observer(during);
    EXPECT_FALSE(during.Load(&observer));
    EXPECT_EQ(during.LastError().code, ABLoadError::Code::Cancelled);
    EXPECT_EQ(observer.mSteps, 10u);
    // A cancelled load never reports ended and drops the records it had already read.
    EXPECT_FALSE(observer.mEnded);
    EXPECT_EQ(during.RecordCount(), 0u);
    EXPECT_EQ(during.FieldCount(), 0u);
  }
}

TEST(ABImportFileTest, inputBeyondTheLimitFailsEarly) {
  constexpr std::size_t kLimit = 1 << 20;
  testsupport::TempDir folder;
  const std::string line = "Zo\xEB\tM\xFCller\n";
  std::string atLimit;
  // Adds whole lines while they fit, then pads with line breaks to exactly kLimit bytes, so
  // "at.txt" is exactly at the limit and "over.txt" is one byte over.
  while (atLimit.size() + line.size() <= kLimit) {
    atLimit += line;
  }
  atLimit.resize(kLimit, '\n');
  struct Case {
    std::filesystem::path file;
    TextEncoding encoding;
    bool loads;
  };
  const std::vector<Case> cases = {
      // Endless streams, read piece by piece and whole.
      {"/dev/zero", TextEncoding::Utf8, false},
      {"/dev/zero", TextEncoding::MacRoman, false},
      {"/dev/urandom", TextEncoding::Utf16, false},
      // A regular file is measured before it is read.
      {folder.Write("over.txt", atLimit + "x"), TextEncoding::IsoLatin1, false},
      {folder.Path() / "over.txt", TextEncoding::Utf8, false},
      {folder.Write("at.txt", atLimit), TextEncoding::IsoLatin1, true},
      {folder.Path() / "at.txt", TextEncoding::Utf8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + std::string(TextEncodingName(c.encoding)));
    ABImportFile file(c.file, c.encoding);
    file.SetInputLimit(kLimit);
    RecordingObserver observer;
    // A regular file of exactly kLimit bytes loads; one more byte fails, and so does any endless
    // stream.
    EXPECT_EQ(file.Load(&observer), c.loads);
    if (c.loads) {
      EXPECT_EQ(file.LastError().code, ABLoadError::Code::None);
      EXPECT_GT(file.RecordCount(), 0u);
      continue;
    }
    EXPECT_EQ(file.LastError().code, ABLoadError::Code::TooLarge);
    // The error arguments are the file name followed by "1".
    EXPECT_EQ(file.LastError().arguments,
              (std::vector<std::string>{c.file.filename().string(), "1"}));
    EXPECT_EQ(file.RecordCount(), 0u);
    // An oversized input fails right after started, before any length or step.
    EXPECT_EQ(observer.Calls(), std::vector<std::string>{"started"});
  }
}

TEST(ABImportFileTest, defaultLimitIsAShareOfTheMemory) {
  const std::size_t limit = ABImportFile::DefaultInputLimit();
  // Physical memory is the page count times the page size, as sysconf reports them.
  const auto physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // The default is at least 16 MiB and at most a quarter of physical memory, or 16 MiB where that
  // quarter is smaller.
  EXPECT_GE(limit, std::size_t{16} << 20);
  EXPECT_LE(limit, std::max<std::uint64_t>(physical / 4, std::uint64_t{16} << 20));
}

}  // namespace
