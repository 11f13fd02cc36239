#pragma once

#include <string>
#include <string_view>
#include <vector>

// Why an import file could not be loaded, for callers that show more than a Boolean: the window
// and the command line turn the code and its arguments into their own texts. The first argument
// is always the file's name.
struct ABLoadError {
  enum class Code {
    None,
    // The file does not open; arguments: name, the system's reason.
    CannotOpen,
    // Reading failed on the way; arguments: name, the system's reason.
    CannotRead,
    // The file is a known kind of binary file; arguments: name, its kind (one of the kinds below).
    NotText,
    // The input is more than memory can hold; arguments: name, the limit in megabytes.
    TooLarge,
    // The locale's code set is one the decoder does not know; arguments: name, the code set.
    UnknownSystemEncoding,
    // Cancel ended the load; arguments: name.
    Cancelled,
    // A quoted field runs to the end of the text: its closing quote is missing; arguments: name,
    // the line where the quote opened.
    UnclosedQuote,
    // The file changed while it was read (its size or modification time differ at the end from
    // the start); arguments: name.
    Changed,
    // A workbook protected by a password; arguments: name.
    Encrypted,
    // A workbook whose archive or XML is damaged; arguments: name, what is damaged.
    BrokenWorkbook,
    // The workbook has no sheet of the name or number asked for; arguments: name, the sheet
    // asked for, the names of the sheets there are, separated by commas.
    UnknownSheet,
  };

  // The kinds of files that are not text, as NotText names them.
  static constexpr std::string_view kSpreadsheet = "spreadsheet";
  static constexpr std::string_view kDocument = "document";
  static constexpr std::string_view kPresentation = "presentation";
  static constexpr std::string_view kPDF = "PDF document";
  static constexpr std::string_view kImage = "image";
  static constexpr std::string_view kArchive = "archive";
  // Programs, databases, sound and video: anything else with a known signature.
  static constexpr std::string_view kBinary = "binary";

  Code code = Code::None;
  std::vector<std::string> arguments;
};
