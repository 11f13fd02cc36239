/*
 * Turns what an import file reports about its encoding and separator into localized notices for
 * the command line. Find runs two separate if-else chains, so it returns at most two notices: one
 * about the encoding and one about the separator. In each chain only the first case that matches
 * adds a notice. SeparatorWords and SeparatorOption supply the wording and the option value that
 * the separator notices quote.
 */
#include "cli/LoadNotices.h"

#include "app/ABApp.h"
#include "import/ABImportFile.h"
#include "import/TextEncoding.h"

namespace {

std::string Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return App().Language()->Text(key, arguments);
}

// The separator in words, as the notices name it.
std::string SeparatorWords(char separator) {
  switch (separator) {
    case ',':
      return Text("CliSeparatorCommas");
    case ';':
      return Text("CliSeparatorSemicolons");
    case '\t':
      return Text("CliSeparatorTabs");
    default:
      return Text("CliSeparatorCharacters", {std::string(1, separator)});
  }
}

}  // namespace

// A semicolon gives "';'" with its quotes, and a tab gives the bare word "tab".
std::string LoadNotices::SeparatorOption(char separator) {
  return separator == '\t' ? "tab" : "'" + std::string(1, separator) + "'";
}

std::vector<std::string> LoadNotices::Find(const ABImportFile& importFile) {
  std::vector<std::string> notices;
  const std::string& file = importFile.Name();
  // A suggested UTF-16 encoding comes first, then any other suggested encoding with both its
  // display name and its option name. Only when nothing is suggested is an encoding that detection
  // chose other than UTF-8 reported.
  if (const auto& encoding = importFile.SuggestedEncoding(); encoding == TextEncoding::Utf16) {
    notices.push_back(Text("CliNoticeUtf16", {file}));
  } else if (encoding) {
    notices.push_back(
        Text("CliNoticeNotUtf8", {file, std::string(TextEncodingDisplayName(*encoding)),
                                  std::string(TextEncodingName(*encoding))}));
  } else if (importFile.DetectsEncoding() && importFile.Encoding() != TextEncoding::Utf8) {
    notices.push_back(Text("CliNoticeReadAs",
                           {file, std::string(TextEncodingDisplayName(importFile.Encoding()))}));
  }
  const auto& named = importFile.NamedSeparator();
  // A suggested separator outranks every other separator case; its notice quotes the suggestion,
  // the separator actually used and the option value.
  if (const auto& separator = importFile.SuggestedSeparator()) {
    notices.push_back(Text(named ? "CliNoticeNamedSeparator" : "CliNoticeSeparatesWith",
                           {file, SeparatorWords(*separator),
                            SeparatorWords(importFile.Separator()), SeparatorOption(*separator)}));
  } else if (named && *named != ',' && !importFile.KeepsSeparator()) {
    notices.push_back(Text("CliNoticeReadWithNamed", {file, SeparatorWords(*named)}));
  } else if (importFile.QuotesFields()) {
    notices.push_back(Text("CliNoticeQuotedTabs", {file}));
  } else if (importFile.DetectsSeparator() && importFile.Separator() != ',') {
    notices.push_back(Text("CliNoticeReadWith", {file, SeparatorWords(importFile.Separator())}));
  }
  return notices;
}
