/*
 * Checks that spreadsheet workbooks load through ABImportFile just as the CSV files written beside
 * them do, and that bad workbooks are refused with a reason. A Python script run once per suite
 * writes every .xlsx, .ods and .csv fixture into a shared temporary folder that the TEST_F cases
 * read through PathOf. Each case loads a workbook, sometimes with a recording or cancelling
 * observer, then compares its records, sheet names, error codes and arguments. WorkbookReaderTest
 * calls the static text helpers for number cells, date serials and format codes directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Subprocess.h"
#include "import/ABImportFile.h"
#include "import/ABProgressObserver.h"
#include "import/NotTextFiles.h"
#include "import/WorkbookReader.h"
#include "support/RecordingObserver.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RecordingObserver;
using testsupport::TempDir;

// The workbooks that python3-openpyxl and python3-odf write, with their data as CSV beside them.
class WorkbookTest : public ::testing::Test {
 protected:
  // Runs once before any test in the suite. If python3 cannot write the files, the ASSERT stops
  // setup, and the folder it made is still freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    sFolder = new TempDir();
    const auto written = Subprocess::Capture(
        {"/usr/bin/python3", testsupport::Fixture("import/fixtures/write_workbooks.py").string(),
         sFolder->Path().string()});
    ASSERT_TRUE(written.has_value()) << "python3-openpyxl or python3-odf could not write";
  }
  static void TearDownTestSuite() {
    delete sFolder;
    sFolder = nullptr;
  }
  static std::filesystem::path PathOf(const std::string& name) { return sFolder->Path() / name; }

  static TempDir* sFolder;
};

TempDir* WorkbookTest::sFolder = nullptr;

// The records field by field, to the widest of the two: a workbook leaves out the empty cells
// at the end of a row that CSV writes as empty fields.
void ExpectSameRecords(const ABImportFile& loaded, const ABImportFile& expected) {
  // The ASSERT returns before the loop when the counts differ, so Record(i) is only called for
  // indices both files have.
  ASSERT_EQ(loaded.RecordCount(), expected.RecordCount());
  for (std::size_t i = 0; i < expected.RecordCount(); ++i) {
    const ABRecord& a = loaded.Record(i);
    const ABRecord& b = expected.Record(i);
    // Field is read past the shorter record's count, so a missing trailing cell must compare equal
    // to an empty CSV field.
    for (std::size_t field = 0; field < std::max(a.FieldCount(), b.FieldCount()); ++field) {
      EXPECT_EQ(a.Field(field), b.Field(field)) << "record " << i + 1 << ", field " << field + 1;
    }
  }
}

// The sheet is chosen by name, by number counted from 1 ("2" is the second sheet), or left empty
// for the first sheet. "many.xlsx" with "1" checks the number path on a one-sheet workbook.
TEST_F(WorkbookTest, shouldReadEachSheetAsItsCsvReads) {
  struct Case {
    std::string workbook;
    std::string sheet;
    std::string csv;
    std::string sheetName;
  };
  const std::vector<Case> cases = {
      {"contacts.xlsx", "", "contacts.csv", "Contacts"},
      {"contacts.xlsx", "Ünïcode Other", "other.csv", "Ünïcode Other"},
      {"contacts.xlsx", "2", "other.csv", "Ünïcode Other"},
      {"contacts.ods", "", "contacts.csv", "Contacts"},
      {"contacts.ods", "Ünïcode Other", "other.csv", "Ünïcode Other"},
      {"contacts.ods", "2", "other.csv", "Ünïcode Other"},
      {"shared.xlsx", "", "shared.csv", "Only"},
      {"many.xlsx", "1", "many.csv", "Sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workbook + " " + c.sheet);
    ABImportFile workbook(PathOf(c.workbook), TextEncoding::System);
    workbook.Sheet(c.sheet);
    RecordingObserver observer;
    // On failure, prints the last argument of the error, which carries the reason.
    ASSERT_TRUE(workbook.Load(&observer)) << workbook.LastError().arguments.back();
    ABImportFile csv(PathOf(c.csv), TextEncoding::Utf8);
    ASSERT_TRUE(csv.Load(nullptr));
    ExpectSameRecords(workbook, csv);
    EXPECT_TRUE(workbook.IsWorkbook());
    EXPECT_EQ(workbook.SheetName(), c.sheetName);
    // Apart from one step per record, the observer must see started, one length and ended, in that
    // order.
    EXPECT_EQ(observer.CallsButSteps(),
              (std::vector<std::string>{"started", "length " + std::to_string(observer.Length()),
                                        "ended"}));
    EXPECT_EQ(observer.Steps(), workbook.RecordCount());
    EXPECT_GE(observer.Length(), 1);
  }
  ABImportFile contacts(PathOf("contacts.ods"), TextEncoding::System);
  ASSERT_TRUE(contacts.Load(nullptr));
  EXPECT_EQ(contacts.SheetNames(), (std::vector<std::string>{"Contacts", "Ünïcode Other"}));
  EXPECT_EQ(contacts.FieldCount(), 9u);
}

// Both "3" and "0" count as unknown for a two-sheet workbook, since numbers run from 1 to the
// sheet count.
TEST_F(WorkbookTest, shouldNameTheSheetsWhenTheOneAskedForIsMissing) {
  for (const std::string name : {"contacts.xlsx", "contacts.ods"}) {
    for (const std::string sheet : {"Nowhere", "3", "0"}) {
      SCOPED_TRACE(name + " " + sheet);
      ABImportFile workbook(PathOf(name), TextEncoding::System);
      workbook.Sheet(sheet);
      EXPECT_FALSE(workbook.Load(nullptr));
      EXPECT_EQ(workbook.LastError().code, ABLoadError::Code::UnknownSheet);
      // The arguments are the file name, the sheet asked for and every sheet name joined with ",
      // ".
      EXPECT_EQ(workbook.LastError().arguments,
                (std::vector<std::string>{name, sheet, "Contacts, Ünïcode Other"}));
      EXPECT_EQ(workbook.RecordCount(), 0u);
    }
  }
}

TEST_F(WorkbookTest, shouldStopAndCancelAsTextFilesDo) {
  // As the expectations show, this observer ends the load after 25 records: the load still
  // succeeds with 25 records, and no "ended" call is made.
  RecordingObserver stopping(25);
  ABImportFile stopped(PathOf("many.xlsx"), TextEncoding::System);
  EXPECT_TRUE(stopped.Load(&stopping));
  EXPECT_EQ(stopped.RecordCount(), 25u);
  EXPECT_EQ(stopping.CallsButSteps(),
            (std::vector<std::string>{"started", "length " + std::to_string(stopping.Length())}));

  class CancellingObserver final : public ABProgressObserver {
   public:
    explicit CancellingObserver(ABImportFile& file) : mFile(file) {}
    // Returns false on every step, so the only thing that stops the load is Cancel on the tenth
    // record.
    bool ProgressStep(const ABRecord&) override {
      if (++mSteps == 10) {
        mFile.Cancel();
      }
      return false;
    }
    void ProgressLength(std::int64_t) override {}
    void ProgressEnded() override {}
    void ProgressStarted() override {}

   private:
    ABImportFile& mFile;
    std::size_t mSteps = 0;
  };
  for (const std::string name : {"many.xlsx", "contacts.ods"}) {
    ABImportFile cancelled(PathOf(name), TextEncoding::System);
    CancellingObserver observer(cancelled);
    // many.xlsx must fail with Cancelled and keep no records, while the same observer does not
    // make contacts.ods fail.
    EXPECT_EQ(cancelled.Load(&observer), name == "contacts.ods") << name;
    if (name == "many.xlsx") {
      EXPECT_EQ(cancelled.LastError().code, ABLoadError::Code::Cancelled);
      EXPECT_EQ(cancelled.RecordCount(), 0u);
    }
  }
}

// The uncompressed values of the 4000 rows exceed the packed size plus 1000 bytes but fit within
// twice it, so one limit fails and the other loads.
TEST_F(WorkbookTest, shouldFailWhenTheValuesAreMoreThanTheInputLimit) {
  // The values take more room than the packed file: the limit counts the values.
  const auto packed = std::filesystem::file_size(PathOf("many.xlsx"));
  ABImportFile workbook(PathOf("many.xlsx"), TextEncoding::System);
  workbook.SetInputLimit(packed + 1000);
  EXPECT_FALSE(workbook.Load(nullptr));
  EXPECT_EQ(workbook.LastError().code, ABLoadError::Code::TooLarge);
  EXPECT_EQ(workbook.RecordCount(), 0u);
  ABImportFile roomy(PathOf("many.xlsx"), TextEncoding::System);
  roomy.SetInputLimit(2 * packed);
  EXPECT_TRUE(roomy.Load(nullptr));
  EXPECT_EQ(roomy.RecordCount(), 4000u);
}

// A refusal is judged by the bytes, not by the extension: an encrypted compound file named .csv is
// still reported as encrypted. Each refusal names the file, plus the detail when there is one, and
// keeps no records.
TEST_F(WorkbookTest, shouldRefuseWorkbooksItCannotReadWithTheReason) {
  using namespace nottext;
  const std::string xlsx = testsupport::ReadFile(PathOf("contacts.xlsx"));
  struct Case {
    std::string name;
    std::string bytes;
    ABLoadError::Code code;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"secret.xlsx", CompoundFile(u"EncryptedPackage"), ABLoadError::Code::Encrypted, ""},
      {"secret.csv", CompoundFile(u"EncryptedPackage"), ABLoadError::Code::Encrypted, ""},
      // Its directory lies beyond what is looked at: the name tells.
      {"large.xlsx", CompoundFile(u"EncryptedPackage", 200), ABLoadError::Code::Encrypted, ""},
      {"old.xls", CompoundFile(u"Workbook"), ABLoadError::Code::NotText,
       std::string(ABLoadError::kSpreadsheet)},
      {"cut.xlsx", xlsx.substr(0, xlsx.size() / 2), ABLoadError::Code::BrokenWorkbook,
       "not a zip archive"},
      {"empty.xlsx", OfficeOpenXml("xl/workbook.xml"), ABLoadError::Code::BrokenWorkbook,
       "the workbook has no sheet"},
      {"empty.ods", OpenDocument("spreadsheet"), ABLoadError::Code::BrokenWorkbook,
       "the workbook has no sheet"},
      {"bad.xlsx", Zip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"</workbook>"}}),
       ABLoadError::Code::BrokenWorkbook, "the part xl/workbook.xml is not well-formed XML"},
      {"lost.xlsx",
       Zip({{"xl/workbook.xml",
             "<workbook><sheets><sheet name=\"A\" r:id=\"r1\"/></sheets>"
             "</workbook>"}}),
       ABLoadError::Code::BrokenWorkbook, "the sheet A is missing"},
      {"binary.xlsb", OfficeOpenXml("xl/workbook.bin"), ABLoadError::Code::NotText,
       std::string(ABLoadError::kSpreadsheet)},
      {"plain.xlsx", Zip({{"contacts.csv", "a,b\n"}}), ABLoadError::Code::NotText,
       std::string(ABLoadError::kArchive)},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ABImportFile file(folder.Write(c.name, c.bytes), TextEncoding::System);
    EXPECT_FALSE(file.Load(nullptr));
    EXPECT_EQ(file.LastError().code, c.code);
    // The expected arguments are the file name alone when a case has no detail, or the name
    // followed by the detail.
    std::vector<std::string> arguments{c.name};
    if (!c.detail.empty()) {
      arguments.push_back(c.detail);
    }
    EXPECT_EQ(file.LastError().arguments, arguments);
    EXPECT_EQ(file.RecordCount(), 0u);
  }
}

TEST(WorkbookReaderTest, shouldShowCellValuesAsASpreadsheetDoes) {
  // Whole values up to fifteen digits are printed in full, and 0.1 + 0.2 must print as 0.3 instead
  // of the double's full digits. 1e20 switches to exponent form.
  const std::vector<std::pair<double, std::string>> numbers = {
      {1234567, "1234567"},   {31612345678, "31612345678"},
      {0.1 + 0.2, "0.3"},     {-12.5, "-12.5"},
      {1e20, "1e+20"},        {123456789012345, "123456789012345"},
      {0.000123, "0.000123"}, {0, "0"},
  };
  for (const auto& [value, text] : numbers) {
    EXPECT_EQ(WorkbookReader::NumberText(value), text);
  }
  struct Date {
    double serial;
    bool date1904;
    std::string text;
  };
  // Serial 60 yields 1900-02-29, so from 61 on the 1900 dates run one day behind a plain count.
  // The fraction is the time of day, and seconds appear only when non-zero (0.000011574 is about
  // one second). In the 1904 system, serial 0 is 1904-01-01.
  const std::vector<Date> dates = {
      {1, false, "1900-01-01"},         {59, false, "1900-02-28"},
      {60, false, "1900-02-29"},        {61, false, "1900-03-01"},
      {29358, false, "1980-05-17"},     {43831.5, false, "2020-01-01 12:00"},
      {0.75, false, "18:00"},           {0, true, "1904-01-01"},
      {1.25, true, "1904-01-02 06:00"}, {44000.000011574, false, "2020-06-18 00:00:01"},
  };
  for (const Date& date : dates) {
    EXPECT_EQ(WorkbookReader::DateText(date.serial, date.date1904), date.text) << date.serial;
  }
  // Quoted text, escaped letters and the E of scientific notation do not make a format a date,
  // while a leading [$-409] locale tag does not stop one.
  const std::vector<std::pair<std::string, bool>> formats = {
      {"dd/mm/yyyy", true},         {"[$-409]d\\-mmm\\-yyyy;@", true},
      {"yyyy-mm-dd hh:mm", true},   {"\"Day\" 0", false},
      {"0.00E+00", false},          {"General", false},
      {"[Red]#,##0", false},        {"0\\d", false},
      {"#,##0;[Red]\"-\"d", false}, {"_(* #,##0_)", false},
  };
  for (const auto& [code, date] : formats) {
    EXPECT_EQ(WorkbookReader::IsDateFormat(code), date) << code;
  }
}

}  // namespace
