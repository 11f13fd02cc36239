#include "cli/LoadNotices.h"

#include "import/ABImportFile.h"
#include "import/TextEncoding.h"

namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The separator in words, as the notices name it.
std::string SeparatorWords(char separator) {
  switch (separator) {
    case ',':
      return "commas";
    case ';':
      return "semicolons";
    case '\t':
      return "tabs";
    default:
      return "'" + std::string(1, separator) + "' characters";
  }
}

}  // namespace

std::string LoadNotices::SeparatorOption(char separator) {
  return separator == '\t' ? "tab" : "'" + std::string(1, separator) + "'";
}

std::vector<std::string> LoadNotices::Find(const ABImportFile& importFile) {
  std::vector<std::string> notices;
  const std::string file = "The import file " + Quoted(importFile.Name());
  if (const auto& encoding = importFile.SuggestedEncoding(); encoding == TextEncoding::Utf16) {
    notices.push_back("Warning: " + file +
                      " is UTF-16 text without a byte-order mark, as its zero bytes show: use "
                      "--encoding utf-16 or --encoding auto.");
  } else if (encoding) {
    notices.push_back("Warning: " + file + " is not valid UTF-8; it reads cleanly as " +
                      std::string(TextEncodingDisplayName(*encoding)) + ": use --encoding " +
                      std::string(TextEncodingName(*encoding)) + " or --encoding auto.");
  } else if (importFile.DetectsEncoding() && importFile.Encoding() != TextEncoding::Utf8) {
    notices.push_back(file + " was read as " +
                      std::string(TextEncodingDisplayName(importFile.Encoding())) + ".");
  }
  const auto& named = importFile.NamedSeparator();
  if (const auto& separator = importFile.SuggestedSeparator()) {
    const std::string says =
        named ? " names " + SeparatorWords(*separator) + " as its separator in its first line, not "
              : " separates its fields with " + SeparatorWords(*separator) + ", not ";
    notices.push_back("Warning: " + file + says + SeparatorWords(importFile.Separator()) +
                      ": use --separator " + SeparatorOption(*separator) + " or --separator auto.");
  } else if (named && *named != ',' && !importFile.KeepsSeparator()) {
    notices.push_back(file + " was read with " + SeparatorWords(*named) +
                      " between its fields, as its first line says.");
  } else if (importFile.QuotesFields()) {
    notices.push_back(file +
                      " is tab-delimited with fields in quotes, as in CSV: it was read "
                      "with the CSV rules and tabs between its fields.");
  } else if (importFile.DetectsSeparator() && importFile.Separator() != ',') {
    notices.push_back(file + " was read with " + SeparatorWords(importFile.Separator()) +
                      " between its fields.");
  }
  return notices;
}
