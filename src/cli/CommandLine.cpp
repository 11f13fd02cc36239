#include "cli/CommandLine.h"

#include <cctype>
#include <charconv>

#include "base/CaseInsensitive.h"
#include "import/TextEncoding.h"

namespace {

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
  for (const OptionName& option : kOptions) {
    if (option.Long == name) {
      return &option;
    }
  }
  return nullptr;
}

const OptionName* FindShort(char name) {
  for (const OptionName& option : kOptions) {
    if (option.Short != '\0' && option.Short == name) {
      return &option;
    }
  }
  return nullptr;
}

// A record number counted from 1: digits only, at least 1, within int.
std::optional<int> RecordNumber(std::string_view text) {
  if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string CommandLine::Usage() {
  return "Usage: quillbrook-import --map MAP.map [options] IMPORT_FILE\n"
         "       quillbrook-import --map-from-header [--write-map MAP.map] [options] IMPORT_FILE\n"
         "       quillbrook-import --write-map MAP.map IMPORT_FILE\n"
         "       quillbrook-import --records [--encoding NAME] IMPORT_FILE\n"
         "       quillbrook-import --list-fields\n"
         "       quillbrook-import --undo [ID] [--store STORE]\n"
         "       quillbrook-import --list-imports [--store STORE]\n"
         "\n"
         "Imports the records of a CSV or tab-delimited file, or of a workbook's sheet\n"
         "(.xlsx, .xlsm, .ods), into the address book, one contact per record, through\n"
         "a map file made with Quillbrook.\n"
         "\n"
         "  -m, --map FILE       the map file to import with (required unless --records,\n"
         "                       --map-from-header or --write-map)\n"
         "      --map-from-header\n"
         "                       import with the mapping proposed from the file's column\n"
         "                       names (Google Contacts, Outlook, Thunderbird, LinkedIn and\n"
         "                       others; the first record, or the one of the first ten\n"
         "                       that names most fields), the records after it, into no\n"
         "                       group unless --group; standard error tells which column\n"
         "                       went to which field and which were left out\n"
         "      --write-map FILE save that proposed mapping as a map file (to adjust in the\n"
         "                       window or use with --map); imports only with\n"
         "                       --map-from-header\n"
         "  -e, --encoding NAME  the import file's encoding: system (the default), mac-roman\n"
         "                       (macintosh), windows-1252 (cp1252), iso-8859-1 (latin1),\n"
         "                       utf-8 (utf8), utf-16 (utf-16le, utf-16be: the byte order\n"
         "                       comes from the file's byte-order mark or its text), or\n"
         "                       auto: the byte-order mark's, else UTF-16 when its zero\n"
         "                       bytes show it, else UTF-8 when the file is valid UTF-8,\n"
         "                       else the one of windows-1252, mac-roman and iso-8859-1 in\n"
         "                       which it reads cleanly\n"
         "      --separator CHAR the character between the fields of a .csv file instead\n"
         "                       of the comma: one character such as ';', tab, or auto for\n"
         "                       the one the file's first lines show; a first line sep=X\n"
         "                       names it unless a character is given here\n"
         "      --sheet SHEET    the sheet of a workbook (.xlsx, .ods) to read, by its name\n"
         "                       or its number from 1, instead of the first\n"
         "  -r, --range RANGE    the records to import instead of the map's range: all,\n"
         "                       all-but-first, FROM-TO or FROM- (counted from 1)\n"
         "  -g, --group NAME     the group to import into instead of the map's group\n"
         "      --no-group       import into no group, whatever the map says\n"
         "  -s, --store STORE    where to import: a vCard folder (created when missing),\n"
         "                       a file ending in .vcf (the cards follow its own), a\n"
         "                       CardDAV server's http:// or https:// address, or eds:\n"
         "                       for GNOME Contacts' own address book and eds:NAME for\n"
         "                       its address book of that name (Evolution Data Server)\n"
         "      --address-book NAME\n"
         "                       the CardDAV address book to import into, by its name or\n"
         "                       the last part of its address\n"
         "      --password-command CMD\n"
         "                       run CMD for the server's password (its first line of\n"
         "                       output) when ~/.netrc has none, instead of asking\n"
         "      --ca-file FILE   also trust the certificates in FILE (a server with a\n"
         "                       certificate of its own)\n"
         "      --duplicates MODE\n"
         "                       what to do with a record whose contact is in the address\n"
         "                       book already (the same e-mail address, phone number or\n"
         "                       every value): add (import it all the same, the default),\n"
         "                       skip (leave the contact), merge (add the values the\n"
         "                       contact lacks)\n"
         "      --phone-region CC\n"
         "                       compare phone numbers without a country code as numbers\n"
         "                       of region CC (two letters, such as NL) instead of the\n"
         "                       locale's\n"
         "      --dry-run        do everything but write: tell what the import would do\n"
         "      --report FILE    write what became of each record to FILE as CSV: record,\n"
         "                       action (create, skip, merge, empty, possible-duplicate,\n"
         "                       fail), name, existing (the UID matched), reason\n"
         "      --undo [ID]      take back the last import into the store (or the one\n"
         "                       with that ID): its new contacts are deleted and merged\n"
         "                       ones restored, unless changed since\n"
         "      --list-imports   list the imports into the store that can be undone: ID,\n"
         "                       date, file, contacts created and merged\n"
         "      --date-order ORDER\n"
         "                       read numeric dates such as 3/4/80 in the order dmy, mdy\n"
         "                       or ymd instead of the order of the preferences' language\n"
         "      --records        print the file's records as JSON arrays, one per line,\n"
         "                       and import nothing\n"
         "      --list-fields    print the field IDs, sub-fields and label keys a map can use\n"
         "  -q, --quiet          show no progress\n"
         "  -h, --help           show this help\n"
         "      --version        show the version\n";
}

std::optional<CommandLine::Range> CommandLine::ParseRange(std::string_view text) {
  if (caseinsensitive::Equal(text, "all")) {
    return Range{0, -1};
  }
  if (caseinsensitive::Equal(text, "all-but-first")) {
    return Range{1, -1};
  }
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

bool CommandLine::Fail(std::string reason) {
  mError = std::move(reason);
  return false;
}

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
    return Fail("invalid separator \"" + std::string(value) +
                "\" (use one ASCII character but a double quote, tab or auto)");
  }
  return true;
}

bool CommandLine::Apply(std::string_view option, std::string_view value) {
  if (option == "map") {
    mMapFile = std::filesystem::path(value);
  } else if (option == "encoding") {
    mDetectEncoding = caseinsensitive::Equal(value, "auto");
    if (TextEncoding encoding; !mDetectEncoding && !ParseTextEncoding(value, encoding)) {
      return Fail("unknown encoding \"" + std::string(value) + "\"");
    }
    mEncodingName = std::string(value);
  } else if (option == "range") {
    mRange = ParseRange(value);
    if (!mRange) {
      return Fail("invalid range \"" + std::string(value) +
                  "\" (use all, all-but-first, FROM-TO or FROM-, counted from 1)");
    }
  } else if (option == "group") {
    mGroup = std::string(value);
  } else if (option == "no-group") {
    mGroup = std::string();
  } else if (option == "store") {
    std::string error;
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
      return Fail("invalid duplicates mode \"" + std::string(value) +
                  "\" (use add, skip or merge)");
    }
  } else if (option == "dry-run") {
    mDryRun = true;
  } else if (option == "report") {
    mReportFile = std::filesystem::path(value);
  } else if (option == "phone-region") {
    if (value.size() != 2 || !std::isalpha(static_cast<unsigned char>(value[0])) ||
        !std::isalpha(static_cast<unsigned char>(value[1]))) {
      return Fail("invalid phone region \"" + std::string(value) +
                  "\" (use two letters, such as NL or US)");
    }
    mPhoneRegion = std::string(value);
  } else if (option == "undo") {
    mUndo = true;
    if (!value.empty()) {
      mUndoId = std::string(value);
    }
  } else if (option == "list-imports") {
    mListImports = true;
  } else if (option == "date-order") {
    mDateOrder = DateParser::OrderByName(value);
    if (!mDateOrder) {
      return Fail("invalid date order \"" + std::string(value) + "\" (use dmy, mdy or ymd)");
    }
  }
  return true;
}

bool CommandLine::Parse(const std::vector<std::string_view>& arguments) {
  std::vector<std::string_view> files;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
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
    if (argument.starts_with("--")) {
      std::string_view name = argument.substr(2);
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        shown = "--" + std::string(name);
      }
      option = FindLong(name);
    } else {
      option = FindShort(argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) {
        if (option == nullptr || !option->TakesValue) {
          return Fail("unknown option " + std::string(argument));
        }
        value = argument.substr(2);
      }
    }
    if (option == nullptr) {
      return Fail("unknown option " + shown);
    }
    if (option->TakesValue && !value) {
      if (i + 1 >= arguments.size()) {
        return Fail("option " + shown + " needs a value");
      }
      value = arguments[++i];
    } else if (!option->TakesValue && value && option->Long != "undo") {
      return Fail("option " + shown + " takes no value");
    }
    if (!Apply(option->Long, value.value_or(std::string_view()))) {
      return false;
    }
  }
  if (mHelp || mShowVersion || mListFields) {
    return true;
  }
  if (mUndo || mListImports) {
    if (mUndo && mListImports) {
      return Fail("--undo cannot be combined with --list-imports");
    }
    // What --undo takes back is named by its ID, if at all; nothing is imported.
    if (files.size() > (mUndo && !mUndoId ? 1U : 0U)) {
      return Fail(mUndo ? "--undo takes one import ID at most" : "--list-imports takes no file");
    }
    if (!files.empty()) {
      mUndoId = std::string(files.front());
    }
    return true;
  }
  if (files.empty()) {
    return Fail("no import file given");
  }
  if (files.size() > 1) {
    return Fail("only one import file can be given, not " + std::to_string(files.size()));
  }
  mImportFile = std::filesystem::path(files.front());
  if (mMapFile && (mMapFromHeader || mWriteMap)) {
    return Fail("--map cannot be combined with --map-from-header or --write-map");
  }
  if (!mRecords && !mMapFile && !mMapFromHeader && !mWriteMap) {
    return Fail(
        "--map is required (or --map-from-header to map by column names, or --records to print "
        "the file's records)");
  }
  return true;
}
