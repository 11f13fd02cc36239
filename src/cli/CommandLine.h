#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/DateParser.h"
#include "addressbook/store/ABStoreTarget.h"
#include "base/KeyedText.h"
#include "mapping/ABDuplicateMode.h"

class LumoLanguage;

// The columns a UTF-8 text takes on a terminal: one per character (accents and no-break spaces
// included; our texts have no wide characters).
std::size_t Columns(std::string_view text);

// The text broken at its spaces into lines of at most 80 columns where the words allow, the first
// continuing a line already at column `first`, the others indented to `indent`; ends in a line
// feed.
std::string Wrapped(std::string_view text, std::size_t first, std::size_t indent);

// What the user asked quillbrook-import to do, read from its arguments.
class CommandLine final {
 public:
  // A record range counted from 0, as a map holds it; End -1 means through the last record.
  struct Range {
    int Start = 0;
    int End = -1;
  };

  CommandLine() = default;

  // Reads the arguments after the program name; false with a one-line reason in Error().
  bool Parse(const std::vector<std::string_view>& arguments);
  const KeyedText& Error() const { return mError; }

  // The usage text in that language, several lines no wider than 80 columns where the words
  // allow, each ending in a line feed.
  static std::string Usage(const LumoLanguage& language);
  // Reads "all", "all-but-first", "FROM-TO" or "FROM-" (counted from 1); none when malformed.
  static std::optional<Range> ParseRange(std::string_view text);

  bool Help() const { return mHelp; }
  bool ShowVersion() const { return mShowVersion; }
  bool Records() const { return mRecords; }
  bool Quiet() const { return mQuiet; }
  // Print the address book's fields, labels and sub-fields instead of importing.
  bool ListFields() const { return mListFields; }
  const std::filesystem::path& ImportFile() const { return mImportFile; }
  const std::optional<std::filesystem::path>& MapFile() const { return mMapFile; }
  // Import with the mapping proposed from the file's column names instead of a map file.
  bool MapFromHeader() const { return mMapFromHeader; }
  // Where to save the mapping proposed from the column names.
  const std::optional<std::filesystem::path>& WriteMapFile() const { return mWriteMap; }
  // The encoding's name as given (checked against the known names); "system" by default.
  const std::string& EncodingName() const { return mEncodingName; }
  // --encoding auto: the encoding comes from the file's bytes.
  bool DetectEncoding() const { return mDetectEncoding; }
  // The separator for .csv files that --separator gave; none for the comma or auto.
  const std::optional<char>& Separator() const { return mSeparator; }
  // --separator auto: the separator comes from the file's first lines.
  bool DetectSeparator() const { return mDetectSeparator; }
  const std::optional<Range>& RangeOverride() const { return mRange; }
  // The group to use instead of the map's; the empty text for --no-group.
  const std::optional<std::string>& GroupOverride() const { return mGroup; }
  // Where --store imports into; none for the default vCard folder.
  const std::optional<ABStoreTarget>& Store() const { return mStore; }
  // The CardDAV address book by name, the command that prints the server's password, and the
  // certificates to trust besides the system's.
  const std::optional<std::string>& AddressBook() const { return mAddressBook; }
  const std::optional<std::string>& PasswordCommand() const { return mPasswordCommand; }
  const std::optional<std::filesystem::path>& CaFile() const { return mCaFile; }
  // What to do with records whose contacts are in the store already; none for the default, add.
  const std::optional<ABDuplicateMode>& Duplicates() const { return mDuplicates; }
  // Everything but writing.
  bool DryRun() const { return mDryRun; }
  // Where to write the CSV report of every record.
  const std::optional<std::filesystem::path>& ReportFile() const { return mReportFile; }
  // The region of phone numbers without a country code; empty for the locale's.
  const std::string& PhoneRegion() const { return mPhoneRegion; }
  // Take back an import into the store: the one with UndoId, or the most recent.
  bool Undo() const { return mUndo; }
  const std::optional<std::string>& UndoId() const { return mUndoId; }
  // List the imports into the store that can be undone.
  bool ListImports() const { return mListImports; }
  // The order of numeric dates for this run instead of the language's.
  const std::optional<DateParser::Order>& DateOrder() const { return mDateOrder; }
  // The sheet of a workbook to read, by name or number; the first when empty.
  const std::string& Sheet() const { return mSheet; }

 private:
  bool Fail(KeyedText reason);
  bool Apply(std::string_view option, std::string_view value);
  bool ApplySeparator(std::string_view value);

  KeyedText mError;
  bool mHelp = false;
  bool mShowVersion = false;
  bool mRecords = false;
  bool mQuiet = false;
  bool mListFields = false;
  std::filesystem::path mImportFile;
  std::optional<std::filesystem::path> mMapFile;
  bool mMapFromHeader = false;
  std::optional<std::filesystem::path> mWriteMap;
  std::string mEncodingName = "system";
  bool mDetectEncoding = false;
  std::optional<char> mSeparator;
  bool mDetectSeparator = false;
  std::optional<Range> mRange;
  std::optional<std::string> mGroup;
  std::optional<ABStoreTarget> mStore;
  std::optional<DateParser::Order> mDateOrder;
  std::string mSheet;
  std::optional<std::string> mAddressBook;
  std::optional<std::string> mPasswordCommand;
  std::optional<std::filesystem::path> mCaFile;
  std::optional<ABDuplicateMode> mDuplicates;
  bool mDryRun = false;
  std::optional<std::filesystem::path> mReportFile;
  std::string mPhoneRegion;
  bool mUndo = false;
  std::optional<std::string> mUndoId;
  bool mListImports = false;
};
