#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads the rows of one sheet of a workbook: Office Open XML (.xlsx, .xlsm) or OpenDocument
// (.ods). Each row that holds a value becomes one list of texts, one per column in the order of
// the columns' letters, as the user sees them: numbers without float noise, dates as ISO dates,
// booleans as TRUE and FALSE. The sheet is unpacked and read a piece at a time, never whole.
class WorkbookReader final {
 public:
  enum class Status {
    Done,
    // The row handler asked to stop.
    Stopped,
    Cancelled,
    // A zip archive that is no workbook.
    NotWorkbook,
    // A workbook encrypted with a password.
    Encrypted,
    // A damaged archive or XML part; Error() says what.
    Broken,
    // No sheet has the name or number asked for; SheetNames() lists those there are.
    UnknownSheet,
  };
  // Gets the values of one row (cells past the last value are left out); false stops the read.
  using RowHandler = std::function<bool(std::span<const std::string_view> cells)>;
  // Told how many bytes of the sheet's XML were read of how many, now and then.
  using ProgressHandler = std::function<void(std::uint64_t read, std::uint64_t total)>;

  WorkbookReader();
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader&) = delete;
  WorkbookReader& operator=(const WorkbookReader&) = delete;

  // Opens the workbook in a file, or in bytes that outlive the reader.
  Status Open(const std::filesystem::path& file);
  Status OpenBytes(std::string_view bytes);

  // Reads the sheet named sheet, or numbered so from 1 when no sheet has that name; the first
  // sheet when sheet is empty. Rows without a value are passed over.
  Status Read(std::string_view sheet, const RowHandler& rows, const ProgressHandler& progress,
              const std::atomic<bool>* cancelled);

  // The sheets in the workbook's order: after Open for .xlsx, after Read for .ods.
  const std::vector<std::string>& SheetNames() const { return mSheetNames; }
  // The name of the sheet that Read read.
  const std::string& SheetName() const { return mSheetName; }
  // What was broken, in a few words.
  const std::string& Error() const { return mError; }

  // The text of a cell that holds a number (as written in the XML) in a format that shows a
  // date (date1904: the workbook counts from 1904): an ISO date, with the time when there is one.
  static std::string DateText(double serial, bool date1904);
  // A number as a spreadsheet shows it in its general format: 15 significant digits at most,
  // integers without a decimal point or exponent.
  static std::string NumberText(double value);
  // Whether a number format code shows a date: a d, m or y outside quotes and brackets.
  static bool IsDateFormat(std::string_view code);

 private:
  class Archive;
  Status OpenArchive();
  Status ReadXlsx(std::size_t index, const RowHandler& rows, const ProgressHandler& progress,
                  const std::atomic<bool>* cancelled);
  Status ReadOds(std::string_view sheet, const RowHandler& rows, const ProgressHandler& progress,
                 const std::atomic<bool>* cancelled);
  Status LoadSharedStrings(const std::atomic<bool>* cancelled);
  Status LoadStyles();

  std::unique_ptr<Archive> mArchive;
  bool mOds = false;
  bool mDate1904 = false;
  std::vector<std::string> mSheetNames;
  // For .xlsx, the zip entry of each sheet.
  std::vector<std::string> mSheetParts;
  std::string mSharedStringsPart;
  std::string mStylesPart;
  std::string mSheetName;
  std::string mError;
  // The shared strings, one after the other, and where each ends.
  std::string mStrings;
  std::vector<std::size_t> mStringEnds;
  // For each cell format (the cells' s attribute), whether it shows a date.
  std::vector<bool> mDateStyles;
};
