#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/PageBuffer.h"
#include "import/ABLoadError.h"
#include "import/ABRecord.h"
#include "import/TextEncoding.h"

class ABProgressObserver;

// An import file: which file, in which encoding, and the records read from it. Loaded once (a
// workbook, .xlsx or .ods, known by its content, gives one record per row of a sheet; a name
// ending in ".csv", in any case, is comma-separated, or separated by the chosen Separator;
// anything else tab-delimited), then only read. The file's text is held once, in one buffer, and
// the records point into it: values are unquoted in place, which never makes them longer.
class ABImportFile final {
 public:
  ABImportFile(std::filesystem::path file, TextEncoding encoding);
  ~ABImportFile();
  ABImportFile(const ABImportFile&) = delete;
  ABImportFile& operator=(const ABImportFile&) = delete;

  // Reads the file into Records, reporting each record to the observer (which may be null) and
  // stopping when it asks to. False when the file cannot be read, is no text, is more than memory
  // can hold, or Cancel ended the load: LastError says which, and Records stays empty. Only the
  // first call reads; a later one returns true and changes nothing.
  bool Load(ABProgressObserver* observer);
  // Ends a load in progress (or the next one) with false, also while a read waits for input
  // from a pipe. Safe from any thread and from a signal handler.
  void Cancel();
  // Why the last Load returned false; Code::None when it did not.
  const ABLoadError& LastError() const { return mLastError; }

  // The most bytes a load reads before it fails with TooLarge: by default a share of the memory
  // available at the start of the load (DefaultInputLimit); 0 returns to that default.
  void SetInputLimit(std::size_t bytes) { mInputLimit = bytes; }
  // A quarter of the memory this process may still take, so that the bytes, their text and the
  // records fit together; never below 16 MB.
  static std::size_t DefaultInputLimit();

  std::size_t RecordCount() const { return mRecords.size(); }
  // The record at a 0-based index; throws std::out_of_range past the last one.
  const ABRecord& Record(std::size_t index) const { return mRecords.at(index); }
  const std::vector<ABRecord>& Records() const { return mRecords; }
  // The file's last path component, extension included.
  std::string Name() const;
  // The number of fields of the widest record; set when a load completes.
  std::size_t FieldCount() const { return mFieldCount; }
  bool Loaded() const { return mLoaded; }
  const std::filesystem::path& File() const { return mFile; }
  // The encoding chosen; a byte-order mark at the start of the file overrides it. After a load
  // that detected the encoding, the one the file was read in.
  TextEncoding Encoding() const { return mEncoding; }

  // Before Load: read the encoding from the bytes instead of the one chosen. A byte-order mark
  // still decides first; then UTF-16 that its zero bytes show (TextDecoder::LooksLikeUtf16) is
  // read as UTF-16, valid UTF-8 as UTF-8, anything else in GuessEncoding's.
  void DetectEncoding(bool detect) { mDetectEncoding = detect; }
  bool DetectsEncoding() const { return mDetectEncoding; }
  // After a load that read the file as UTF-8 (without byte-order mark) although it is not valid
  // UTF-8, or is UTF-16 by its zero bytes: the encoding in which it reads cleanly. None when the
  // file read cleanly.
  const std::optional<TextEncoding>& SuggestedEncoding() const { return mSuggestedEncoding; }

  // Before Load: the character between the fields of a .csv file (',' unless set; not a double
  // quote, CR or LF). Other files stay tab-delimited.
  void Separator(char separator) { mSeparator = separator; }
  char Separator() const { return mSeparator; }
  // Before Load: read a .csv file with the separator that its first lines show (GuessSeparator),
  // the chosen one when they show none. Separator() then names the one used.
  void DetectSeparator(bool detect) { mDetectSeparator = detect; }
  bool DetectsSeparator() const { return mDetectSeparator; }
  // After a load of a .csv file whose first lines show another separator than the one used:
  // that separator (';' or '\t' for a file read with commas), or the one its "sep=" line names
  // when KeepSeparator kept another. None otherwise.
  const std::optional<char>& SuggestedSeparator() const { return mSuggestedSeparator; }
  // Before Load: the Separator is the user's own choice, which a "sep=" line does not change.
  void KeepSeparator(bool keep) { mKeepSeparator = keep; }
  bool KeepsSeparator() const { return mKeepSeparator; }
  // After a load of a .csv file whose first line is "sep=X" (SeparatorLine): X. That line is no
  // record, and X is the separator, over a guess and the default, unless KeepSeparator.
  const std::optional<char>& NamedSeparator() const { return mNamedSeparator; }
  // After a load of a tab-delimited file that quotes its fields as CSV does (QuotesFieldsAsCSV):
  // true, and the file was read with the CSV rules and tabs between the fields.
  bool QuotesFields() const { return mQuotesFields; }

  // Before Load: the sheet of a workbook to read, by name or by number from 1; the first when
  // empty.
  void Sheet(std::string sheet) { mSheet = std::move(sheet); }
  const std::string& Sheet() const { return mSheet; }
  // After a load of a workbook: true, its sheets' names in order, and the name of the one read.
  bool IsWorkbook() const { return mWorkbook; }
  const std::vector<std::string>& SheetNames() const { return mSheetNames; }
  const std::string& SheetName() const { return mSheetName; }

 private:
  enum class Outcome { Finished, Stopped, Cancelled, TooLarge, UnclosedQuote };
  class LineTally;
  // The two loaders append records and raise widest; the number of records they announce is
  // counted as the text is read. The CSV loader unquotes values in place; on UnclosedQuote,
  // quoteLine is the line (from 1 at text) where the quote that the text never closes opened.
  Outcome LoadTabDelimited(std::string_view text, std::size_t records, ABProgressObserver* observer,
                           std::size_t& widest);
  Outcome LoadCSV(char* text, std::size_t size, char separator, std::size_t estimate,
                  ABProgressObserver* observer, std::size_t& widest, std::size_t& quoteLine);
  // The whole file decoded to UTF-8 into mText, text its part to read (without a byte-order
  // mark), its lines counted; false, with mLastError set, when it cannot be.
  bool ReadText(std::string_view& text, LineTally& lines);
  // Replaces the bytes in mText by their text in encoding, and counts its lines afresh.
  bool Redecode(TextEncoding encoding, std::string_view& text, LineTally& lines);
  // Reads the rows of a workbook's sheet into Records.
  bool LoadWorkbook(ABProgressObserver* observer);
  // Appends a record whose fields lie in text between bounds; separator is the byte between them
  // when no field holds it, else '\0'.
  void AddRecord(const char* text, std::span<const std::uint32_t> bounds, char separator = '\0');
  void AddRecord(const char* text, std::span<const std::uint32_t> bounds,
                 const ABRecord::IndexLayout& layout, char separator);
  // Room in mBounds for one more field after the first count bounds.
  std::uint32_t* BoundsRoom(std::size_t count) {
    if (count + 2 > mBounds.size()) {
      mBounds.resize(std::max<std::size_t>(64, 2 * mBounds.size()));
    }
    return mBounds.data() + count;
  }
  // Room for words of record index that stays where it is while records are added.
  std::uint32_t* IndexRoom(std::size_t words);
  bool Fail(ABLoadError::Code code, std::string detail = {});
  bool FailTooLarge(std::size_t limit);
  bool Cancelled() const { return mCancelled.load(std::memory_order_relaxed); }

  std::filesystem::path mFile;
  TextEncoding mEncoding;
  bool mDetectEncoding = false;
  std::optional<TextEncoding> mSuggestedEncoding;
  char mSeparator = ',';
  bool mDetectSeparator = false;
  std::optional<char> mSuggestedSeparator;
  bool mKeepSeparator = false;
  std::optional<char> mNamedSeparator;
  bool mQuotesFields = false;
  std::string mSheet;
  bool mWorkbook = false;
  // What a zip archive that turns out to hold no workbook is (ABLoadError's kinds).
  std::string_view mArchiveKind;
  std::vector<std::string> mSheetNames;
  std::string mSheetName;
  bool mLoaded = false;
  // The text that the records point into, and the blocks of their indexes: declared before the
  // records, which read their index when they go.
  PageBuffer mText;
  // A workbook's values, in blocks that stay where they are while records are added.
  std::vector<PageBuffer> mTextBlocks;
  std::vector<PageBuffer> mIndexBlocks;
  std::uint32_t* mIndexNext = nullptr;
  std::size_t mIndexFree = 0;
  std::vector<ABRecord> mRecords;
  // The begin and end of each field of the record being read, reused from record to record (its
  // size is room, not the record's).
  std::vector<std::uint32_t> mBounds;
  std::size_t mFieldCount = 0;
  ABLoadError mLastError;
  std::size_t mInputLimit = 0;
  std::atomic<bool> mCancelled{false};
  // An eventfd that Cancel writes to, so that a poll waiting for input wakes; -1 until a load
  // makes it.
  std::atomic<int> mWakeUp{-1};
};
