/*
 * Parses the import tool's arguments into member settings and builds its translated usage text.
 * Parse matches each dash argument against the option table, takes its value from an "=" suffix,
 * the rest of a short option or the next argument, and hands the pair to Apply, which stores it or
 * records a keyed error through Fail. Once all arguments are read, Parse checks which combinations
 * of modes, files and maps are allowed. Usage lays out the synopsis and the option list from a
 * second table, wrapping at 80 columns.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/LumoLanguage.h"
#include "base/CaseInsensitive.h"
#include "import/TextEncoding.h"

namespace {

// TakesValue makes Parse require a value and take the next argument when none is attached; a Short
// of '\0' means the option has only a long spelling.
struct OptionName {
  char Short;
  std::string_view Long;
  bool TakesValue;
};

// One option a line, so that options added on different branches merge apart.
// clang-format off
constexpr OptionName kOptions[] = {
    {'m', "map", true},
    {'e', "encoding", true},
    {'r', "range", true},
    {'g', "group", true},
    {'s', "store", true},
    {'\0', "no-group", false},
    {'\0', "records", false},
    {'q', "quiet", false},
    {'h', "help", false},
    {'\0', "version", false},
    {'\0', "list-fields", false},
    {'\0', "date-order", true},
    {'\0', "separator", true},
    {'\0', "sheet", true},
    {'\0', "map-from-header", false},
    {'\0', "write-map", true},
    {'\0', "address-book", true},
    {'\0', "password-command", true},
    {'\0', "ca-file", true},
    {'\0', "duplicates", true},
    {'\0', "dry-run", false},
    {'\0', "report", true},
    {'\0', "phone-region", true},
    {'\0', "undo", false},
    {'\0', "list-imports", false},
};
// clang-format on

const OptionName* FindLong(std::string_view name) {
  // Exact, case-sensitive match on the name without its dashes; nullptr when the name is not in
  // the table.
  for (const OptionName& option : kOptions) {
    if (option.Long == name) {
      return &option;
    }
  }
  return nullptr;
}

const OptionName* FindShort(char name) {
  for (const OptionName& option : kOptions) {
    // The '\0' check keeps long-only options from matching.
    if (option.Short != '\0' && option.Short == name) {
      return &option;
    }
  }
  return nullptr;
}

// A record number counted from 1: digits only, at least 1, within int.
std::optional<int> RecordNumber(std::string_view text) {
  // from_chars accepts a leading minus but not a plus; both are refused here so that only digits
  // get through.
  if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses overflow, trailing characters as in "3x", and 0.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

// The options in the order the usage lists them, with the strings keys of their value and help.
struct UsageOption {
  char Short;
  std::string_view Long;
  // The strings key of the value's name, or the name itself when it is not a word to translate.
  const char* ValueKey;
  // Shown as typed when ValueKey is null; empty when the option takes no value.
  std::string_view Value;
  const char* Help;
};

// clang-format off
constexpr UsageOption kUsageOptions[] = {
    {'m', "map", "CliUsageFile", "", "CliUsageHelpMap"},
    {'\0', "map-from-header", nullptr, "", "CliUsageHelpMapFromHeader"},
    {'\0', "write-map", "CliUsageFile", "", "CliUsageHelpWriteMap"},
    {'e', "encoding", "CliUsageName", "", "CliUsageHelpEncoding"},
    {'\0', "separator", "CliUsageCharacter", "", "CliUsageHelpSeparator"},
    {'\0', "sheet", "CliUsageSheet", "", "CliUsageHelpSheet"},
    {'r', "range", "CliUsageRange", "", "CliUsageHelpRange"},
    {'g', "group", "CliUsageName", "", "CliUsageHelpGroup"},
    {'\0', "no-group", nullptr, "", "CliUsageHelpNoGroup"},
    {'s', "store", "CliUsageStore", "", "CliUsageHelpStore"},
    {'\0', "address-book", "CliUsageName", "", "CliUsageHelpAddressBook"},
    {'\0', "password-command", "CliUsageCommand", "", "CliUsageHelpPasswordCommand"},
    {'\0', "ca-file", "CliUsageFile", "", "CliUsageHelpCaFile"},
    {'\0', "duplicates", "CliUsageMode", "", "CliUsageHelpDuplicates"},
    {'\0', "phone-region", nullptr, "CC", "CliUsageHelpPhoneRegion"},
    {'\0', "dry-run", nullptr, "", "CliUsageHelpDryRun"},
    {'\0', "report", "CliUsageFile", "", "CliUsageHelpReport"},
    {'\0', "undo", nullptr, "[ID]", "CliUsageHelpUndo"},
    {'\0', "list-imports", nullptr, "", "CliUsageHelpListImports"},
    {'\0', "date-order", "CliUsageOrder", "", "CliUsageHelpDateOrder"},
    {'\0', "records", nullptr, "", "CliUsageHelpRecords"},
    {'\0', "list-fields", nullptr, "", "CliUsageHelpListFields"},
    {'q', "quiet", nullptr, "", "CliUsageHelpQuiet"},
    {'h', "help", nullptr, "", "CliUsageHelpHelp"},
    {'\0', "version", nullptr, "", "CliUsageHelpVersion"},
};
// clang-format on

constexpr std::size_t kUsageWidth = 80;
// A space the usage's wrapping does not break at; no text holds this control character.
constexpr char kKeptSpace = '\x1F';
// Every description starts at this column; a spelling of 23 columns or more puts its description
// on the next line.
constexpr std::size_t kDescriptionColumn = 23;

}  // namespace

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte "é" takes one
// column.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Greedy wrap: first is the column the text starts at and indent the column of each later line. A
// word moves to a new line only when it is not first on its line and would pass column 80, so an
// overlong word stays whole; runs of spaces collapse to one. At column 78 the word "ab" needs 78 +
// 1 + 2 = 81 and starts a new line.
std::string Wrapped(std::string_view text, std::size_t first, std::size_t indent) {
  std::string lines;
  std::size_t column = first;
  bool lineStart = true;
  while (!text.empty()) {
    const std::size_t space = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, space);
    // Drops the word and the space after it; when no space is left, space equals the size and min
    // keeps the removal within the text.
    text.remove_prefix(std::min(space + 1, text.size()));
    if (word.empty()) {
      continue;
    }
    if (!lineStart && column + 1 + Columns(word) > kUsageWidth) {
      lines += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      lines += ' ';
      ++column;
    }
    lines += word;
    column += Columns(word);
    lineStart = false;
  }
  return lines + "\n";
}

std::string CommandLine::Usage(const LumoLanguage& language) {
  const auto text = [&language](const char* key) { return language.Text(key); };
  const std::string name = "quillbrook-import";
  const std::string title = text("CliUsageTitle") + " ";
  const std::string mapFile = text("CliUsageMapFile");
  const std::string options = "[" + text("CliUsageOptions") + "]";
  const std::string importFile = text("CliUsageImportFile");
  // An option and its value stay on one line: kKeptSpace becomes a space after the wrapping.
  const std::string store = std::string("[--store") + kKeptSpace + text("CliUsageStore") + "]";
  const std::vector<std::string> synopsis = {
      "--map" + std::string(1, kKeptSpace) + mapFile + " " + options + " " + importFile,
      "--map-from-header [--write-map" + std::string(1, kKeptSpace) + mapFile + "] " + options +
          " " + importFile,
      "--write-map" + std::string(1, kKeptSpace) + mapFile + " " + importFile,
      "--records [--encoding" + std::string(1, kKeptSpace) + text("CliUsageName") + "] " +
          importFile,
      "--list-fields",
      "--undo [ID] " + store,
      "--list-imports " + store,
  };
  // What the user types as it is, kept out of the texts (whose lines cannot hold "=" or "~").
  const std::vector<std::string> typed = {"eds:", "eds:" + text("CliUsageName"), "~/.netrc",
                                          "sep=X"};
  std::string usage;
  for (const std::string& line : synopsis) {
    // A line too long for the terminal goes on under the program's arguments.
    const std::size_t arguments = Columns(title) + name.size() + 1;
    // Only the first synopsis line shows the title; later lines put spaces of its width in its
    // place.
    usage += (usage.empty() ? title : std::string(Columns(title), ' ')) + name + " " +
             Wrapped(line, arguments, arguments);
  }
  // Done only after every synopsis line is wrapped, since Wrapped splits only at plain spaces.
  std::replace(usage.begin(), usage.end(), kKeptSpace, ' ');
  // The about text starts at column 0 and its continuation lines are not indented.
  usage += "\n" + Wrapped(text("CliUsageAbout"), 0, 0) + "\n";
  for (const UsageOption& option : kUsageOptions) {
    std::string spelling =
        option.Short != '\0' ? std::string("  -") + option.Short + ", --" : std::string("      --");
    spelling += option.Long;
    if (option.ValueKey != nullptr) {
      spelling += " " + text(option.ValueKey);
    } else if (!option.Value.empty()) {
      spelling += " " + std::string(option.Value);
    }
    // The description starts on the spelling's line when one space is left before its column.
    const bool ownLine = Columns(spelling) >= kDescriptionColumn;
    // For example "  -q, --quiet" is 13 columns, so 10 spaces pad it to column 23 before its help.
    usage += spelling +
             (ownLine ? "\n" + std::string(kDescriptionColumn, ' ')
                      : std::string(kDescriptionColumn - Columns(spelling), ' ')) +
             Wrapped(language.Text(option.Help, typed), kDescriptionColumn, kDescriptionColumn);
  }
  return usage;
}

// Gives zero-based records with -1 as an open end: "all" gives {0, -1}, "all-but-first" {1, -1},
// "3-" {2, -1} and "2-5" {1, 4}. A text with no dash, a bad number or an end before its start
// gives none.
std::optional<CommandLine::Range> CommandLine::ParseRange(std::string_view text) {
  if (caseinsensitive::Equal(text, "all")) {
    return Range{0, -1};
  }
  if (caseinsensitive::Equal(text, "all-but-first")) {
    return Range{1, -1};
  }
  // Splits at the first dash, so "1-2-3" fails on "2-3", and "-3" fails on its empty start.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> from = RecordNumber(text.substr(0, dash));
  if (!from) {
    return std::nullopt;
  }
  const std::string_view toText = text.substr(dash + 1);
  if (toText.empty()) {
    return Range{*from - 1, -1};
  }
  const std::optional<int> to = RecordNumber(toText);
  if (!to || *to < *from) {
    return std::nullopt;
  }
  return Range{*from - 1, *to - 1};
}

// Keeps only the latest reason and returns false so that callers can return the call directly.
bool CommandLine::Fail(KeyedText reason) {
  mError = std::move(reason);
  return false;
}

// "auto" clears any fixed separator and turns detection on; any other value turns it off. A quote,
// carriage return or line feed is refused.
bool CommandLine::ApplySeparator(std::string_view value) {
  mDetectSeparator = caseinsensitive::Equal(value, "auto");
  if (mDetectSeparator) {
    mSeparator.reset();
  } else if (caseinsensitive::Equal(value, "tab")) {
    mSeparator = '\t';
  } else if (value.size() == 1 && static_cast<unsigned char>(value[0]) < 0x80 && value[0] != '"' &&
             value[0] != '\r' && value[0] != '\n') {
    // One byte: a character beyond ASCII takes several in UTF-8.
    mSeparator = value[0];
  } else {
    return Fail({"CliUsageBadSeparator", {std::string(value)}, {}});
  }
  return true;
}

// Options come by long name, and options without a value arrive with an empty one; a later
// occurrence of an option replaces what an earlier one stored.
bool CommandLine::Apply(std::string_view option, std::string_view value) {
  if (option == "map") {
    mMapFile = std::filesystem::path(value);
  } else if (option == "encoding") {
    // "auto" turns detection on and is kept as the name too; any other name must parse as a known
    // encoding.
    mDetectEncoding = caseinsensitive::Equal(value, "auto");
    if (TextEncoding encoding; !mDetectEncoding && !ParseTextEncoding(value, encoding)) {
      return Fail({"CliUsageUnknownEncoding", {std::string(value)}, {}});
    }
    mEncodingName = std::string(value);
  } else if (option == "range") {
    mRange = ParseRange(value);
    if (!mRange) {
      return Fail({"CliUsageBadRange", {std::string(value)}, {}});
    }
  } else if (option == "group") {
    mGroup = std::string(value);
  } else if (option == "no-group") {
    // Stores an empty name rather than leaving mGroup unset; whichever of --group and --no-group
    // comes last wins.
    mGroup = std::string();
  } else if (option == "store") {
    KeyedText error;
    mStore = ABStoreTarget::Parse(value, error);
    if (!mStore) {
      return Fail(error);
    }
  } else if (option == "address-book") {
    mAddressBook = std::string(value);
  } else if (option == "password-command") {
    mPasswordCommand = std::string(value);
  } else if (option == "ca-file") {
    mCaFile = std::filesystem::path(value);
  } else if (option == "records") {
    mRecords = true;
  } else if (option == "quiet") {
    mQuiet = true;
  } else if (option == "help") {
    mHelp = true;
  } else if (option == "version") {
    mShowVersion = true;
  } else if (option == "list-fields") {
    mListFields = true;
  } else if (option == "map-from-header") {
    mMapFromHeader = true;
  } else if (option == "write-map") {
    mWriteMap = std::filesystem::path(value);
  } else if (option == "separator") {
    return ApplySeparator(value);
  } else if (option == "sheet") {
    mSheet = std::string(value);
  } else if (option == "duplicates") {
    mDuplicates = ParseDuplicateMode(value);
    if (!mDuplicates) {
      return Fail({"CliUsageBadDuplicates", {std::string(value)}, {}});
    }
  } else if (option == "dry-run") {
    mDryRun = true;
  } else if (option == "report") {
    mReportFile = std::filesystem::path(value);
  } else if (option == "phone-region") {
    // Exactly two letters, as in "us"; their case is kept as given.
    if (value.size() != 2 || !std::isalpha(static_cast<unsigned char>(value[0])) ||
        !std::isalpha(static_cast<unsigned char>(value[1]))) {
      return Fail({"CliUsageBadPhoneRegion", {std::string(value)}, {}});
    }
    mPhoneRegion = std::string(value);
  } else if (option == "undo") {
    mUndo = true;
    // A bare --undo leaves mUndoId as it was; --undo=ID sets it.
    if (!value.empty()) {
      mUndoId = std::string(value);
    }
  } else if (option == "list-imports") {
    mListImports = true;
  } else if (option == "date-order") {
    mDateOrder = DateParser::OrderByName(value);
    if (!mDateOrder) {
      return Fail({"CliUsageBadDateOrder", {std::string(value)}, {}});
    }
  }
  return true;
}

bool CommandLine::Parse(const std::vector<std::string_view>& arguments) {
  std::vector<std::string_view> files;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-", any argument without a leading dash and everything after "--" count as files.
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionName* option = nullptr;
    std::optional<std::string_view> value;
    std::string shown(argument);
    // The name ends at the first "=", so the value may itself hold "="; shown keeps only the
    // option part for messages.
    if (argument.starts_with("--")) {
      std::string_view name = argument.substr(2);
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        shown = "--" + std::string(name);
      }
      option = FindLong(name);
    } else {
      // A short option's value may be attached, as in -mfile; grouped flags such as -qh are
      // refused as unknown.
      option = FindShort(argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) {
        if (option == nullptr || !option->TakesValue) {
          return Fail({"CliUsageUnknownOption", {std::string(argument)}, {}});
        }
        value = argument.substr(2);
      }
    }
    if (option == nullptr) {
      return Fail({"CliUsageUnknownOption", {shown}, {}});
    }
    // Only a missing value takes the next argument, even one starting with a dash; an "=" value on
    // an option without one fails, except for --undo, whose ID may come that way.
    if (option->TakesValue && !value) {
      if (i + 1 >= arguments.size()) {
        return Fail({"CliUsageNeedsValue", {shown}, {}});
      }
      value = arguments[++i];
    } else if (!option->TakesValue && value && option->Long != "undo") {
      return Fail({"CliUsageTakesNoValue", {shown}, {}});
    }
    if (!Apply(option->Long, value.value_or(std::string_view()))) {
      return false;
    }
  }
  // Help, version and the field list need no file, so none of the checks below apply.
  if (mHelp || mShowVersion || mListFields) {
    return true;
  }
  if (mUndo || mListImports) {
    if (mUndo && mListImports) {
      return Fail({"CliUsageUndoWithList", {}, {}});
    }
    // What --undo takes back is named by its ID, if at all; nothing is imported.
    if (files.size() > (mUndo && !mUndoId ? 1U : 0U)) {
      return Fail({mUndo ? "CliUsageUndoOneId" : "CliUsageListImportsNoFile", {}, {}});
    }
    if (!files.empty()) {
      mUndoId = std::string(files.front());
    }
    return true;
  }
  if (files.empty()) {
    return Fail({"CliUsageNoImportFile", {}, {}});
  }
  if (files.size() > 1) {
    // The count goes into the message, as in "2" for two file arguments.
    return Fail({"CliUsageOneImportFile", {std::to_string(files.size())}, {}});
  }
  mImportFile = std::filesystem::path(files.front());
  // A given map file cannot be combined with building one from the header or writing one.
  if (mMapFile && (mMapFromHeader || mWriteMap)) {
    return Fail({"CliUsageMapWithHeader", {}, {}});
  }
  // Without --records, an import needs a map file, --map-from-header or --write-map.
  if (!mRecords && !mMapFile && !mMapFromHeader && !mWriteMap) {
    return Fail({"CliUsageMapRequired", {}, {}});
  }
  return true;
}
