/*
 * Reads the rows of one sheet out of a zip package, either an Office Open XML workbook or an
 * OpenDocument spreadsheet, and hands each row's cell texts to the caller's handler. Open or
 * OpenBytes builds the Archive, and OpenArchive tells the two formats apart; for .xlsx it follows
 * the relationship parts to the workbook, sheet, shared-strings and styles parts. Read picks a
 * sheet by name or 1-based number, loads shared strings and date styles, then streams the sheet
 * through an XmlStream handler one piece at a time; .ods content is streamed and its sheet is
 * picked as the tables arrive. Numbers come out with 15 significant digits and date-styled serials
 * as ISO dates. Open must succeed before Read.
 */
#include "import/WorkbookReader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "import/XmlStream.h"

namespace {

// The most columns a sheet has (XFD) and rows a repeated row is copied to.
constexpr std::uint32_t kMaxColumns = 16384;
// Caps, over the whole sheet, how many copies of repeated .ods rows are handed on: 1 << 20 is
// 1048576 rows.
constexpr std::uint64_t kMaxRows = 1 << 20;
// Size of the buffer for each zip_fread call: 256 KiB.
constexpr std::size_t kPiece = 256 << 10;

// A null flag means the read cannot be cancelled. A relaxed load is enough because only the flag's
// own value is read.
bool Cancelled(const std::atomic<bool>* cancelled) {
  return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

// The whole text must be digits. "", "12x", "-1" and values too big for 64 bits all give fallback.
// For example, ParseCount("3", 0) is 3 and ParseCount("", 1) is 1.
std::uint64_t ParseCount(std::string_view text, std::uint64_t fallback) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// from_chars takes neither leading spaces nor '+', so these are stripped first, along with
// trailing spaces. Infinities and NaN are refused, so only finite numbers count. For example, "
// +2.5 " gives 2.5.
bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The days from 1970-01-01 to a civil date and back (Howard Hinnant's algorithms).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // The shift moves the epoch to a March 1 so that leap days fall at the end of each counted year.
  // era counts 400-year blocks of 146097 days and rounds down for negative days. Traced for days
  // 0: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, which gives day 1,
  // month 1, year 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // monthIndex runs from March (0) to February (11). Its January and February belong to the
  // following civil year, which is why year gets one more for months 1 and 2.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// A part's name resolved against the folder of the part that names it ("xl/").
std::string ResolvePart(std::string_view folder, std::string_view target) {
  // A target that starts with '/' is resolved from the package root; any other target is resolved
  // from folder. ".." drops the last segment and never climbs past the root, and "." and empty
  // segments are skipped. For example, "xl/" with "worksheets/sheet1.xml" gives
  // "xl/worksheets/sheet1.xml", and with "../media/a.xml" gives "media/a.xml".
  std::string path;
  if (!target.empty() && target.front() == '/') {
    target.remove_prefix(1);
  } else {
    path = folder;
  }
  std::vector<std::string> parts;
  std::string joined = path + std::string(target);
  std::size_t at = 0;
  // The test uses <= so that the segment after the last slash is taken too.
  while (at <= joined.size()) {
    std::size_t slash = joined.find('/', at);
    if (slash == std::string::npos) {
      slash = joined.size();
    }
    const std::string part = joined.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) {
    result += result.empty() ? part : "/" + part;
  }
  return result;
}

// Office Open XML keeps characters that XML cannot hold as "_xHHHH_".
void UnescapeOoxml(std::string& text) {
  // Fast path: text without "_x" is left as it is, with no copy.
  if (text.find("_x") == std::string::npos) {
    return;
  }
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // An escape is exactly seven characters: "_x", four hex digits and "_". Anything else is
    // copied unchanged. "_x000D_" gives code 0x0D and is pushed as that one byte. Code 0 becomes
    // U+FFFD, and codes from 0x80 up go through XmlStream::AppendDecoded as a numeric character
    // reference.
    if (text.compare(at, 2, "_x") == 0 && at + 7 <= text.size() && text[at + 6] == '_' &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 2),
                    text.begin() + static_cast<std::ptrdiff_t>(at + 6),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
      const unsigned code = static_cast<unsigned>(std::stoul(text.substr(at + 2, 4), nullptr, 16));
      if (code > 0 && code < 0x80) {
        out.push_back(static_cast<char>(code));
      } else {
        std::string reference = "&#" + std::to_string(code == 0 ? 0xFFFD : code) + ";";
        XmlStream::AppendDecoded(reference, out);
      }
      at += 7;
    } else {
      out.push_back(text[at++]);
    }
  }
  text = std::move(out);
}

// The cells of the row being read: each value with its column, in the order they came.
class RowBuilder final {
 public:
  // Empty values and columns at or past kMaxColumns are dropped. The text is stored once, and each
  // of the repeat columns, clamped to kMaxColumns, gets an entry with the same offsets. For
  // example, Add(2, "x", 3) adds columns 2, 3 and 4, all pointing at one "x".
  void Add(std::uint32_t column, std::string_view value, std::uint64_t repeat = 1) {
    if (value.empty() || column >= kMaxColumns) {
      return;
    }
    const std::size_t begin = mText.size();
    mText.append(value);
    const std::uint64_t last = std::min<std::uint64_t>(column + repeat, kMaxColumns);
    for (std::uint64_t c = column; c < last; ++c) {
      // A column that is not above the previous entry's marks the row unordered, so Values sorts
      // before it lays the row out.
      if (!mCells.empty() && std::get<0>(mCells.back()) >= c) {
        mOrdered = false;
      }
      // Offsets are stored rather than views because appending to mText may move its bytes. Views
      // are made only in Values.
      mCells.emplace_back(static_cast<std::uint32_t>(c), begin, mText.size());
    }
  }
  bool Empty() const { return mCells.empty(); }
  void Clear() {
    mText.clear();
    mCells.clear();
    mOrdered = true;
  }
  // The row's values by column, the gaps empty; the latest value of a column that came twice.
  std::span<const std::string_view> Values() {
    if (!mOrdered) {
      std::stable_sort(mCells.begin(), mCells.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) < std::get<0>(b);
      });
    }
    // Must not be called on an empty row, since it reads mCells.back(); callers check Empty first.
    // After the stable sort, the last entry has the highest column. Equal columns keep the order
    // they arrived in, so the later value overwrites the earlier one. The returned views point
    // into mText and mValues and last until the next Add or Clear.
    mValues.assign(std::get<0>(mCells.back()) + 1, std::string_view());
    for (const auto& [column, begin, end] : mCells) {
      mValues[column] = std::string_view(mText).substr(begin, end - begin);
    }
    return mValues;
  }

 private:
  std::string mText;
  // Each entry holds the column, then the begin and end offsets of its value in mText.
  std::vector<std::tuple<std::uint32_t, std::size_t, std::size_t>> mCells;
  std::vector<std::string_view> mValues;
  bool mOrdered = true;
};

// The 0-based column of a cell reference ("C5" is 2); -1 when it names none.
std::int64_t ColumnOf(std::string_view reference) {
  // Only the leading letters are read, folded to upper case, as base 26 with A as 1; the digits
  // after them are ignored. "C5" gives 3 - 1 = 2, and "XFD" gives 16384 - 1 = 16383. A fourth
  // letter, or no letter at all, gives -1.
  std::int64_t column = 0;
  std::size_t letters = 0;
  for (char c : reference) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (c < 'A' || c > 'Z') {
      break;
    }
    column = column * 26 + (c - 'A' + 1);
    if (++letters > 3) {
      return -1;
    }
  }
  return letters == 0 ? -1 : column - 1;
}

}  // namespace

// A zip archive open for reading, from a file or from bytes in memory.
class WorkbookReader::Archive final {
 public:
  ~Archive() {
    if (mZip != nullptr) {
      // zip_discard closes the archive without writing anything back, which suits an archive
      // opened read-only.
      zip_discard(mZip);
    }
  }

  bool Open(const std::filesystem::path& file, std::string& error) {
    int code = 0;
    // On failure, libzip only fills in an error code. The message is made from that code through a
    // temporary zip_error_t.
    mZip = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (mZip == nullptr) {
      zip_error_t reason;
      zip_error_init_with_code(&reason, code);
      error = zip_error_strerror(&reason);
      zip_error_fini(&reason);
    }
    return mZip != nullptr;
  }

  bool OpenBytes(std::string_view bytes, std::string& error) {
    zip_error_t reason;
    zip_error_init(&reason);
    // With freep 0, libzip neither copies nor frees the buffer, so the bytes must outlive this
    // Archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &reason);
    if (source != nullptr) {
      mZip = zip_open_from_source(source, ZIP_RDONLY, &reason);
      if (mZip == nullptr) {
        // The source is released here only when opening failed; on success the opened archive
        // takes it over.
        zip_source_free(source);
      }
    }
    if (mZip == nullptr) {
      error = zip_error_strerror(&reason);
    }
    zip_error_fini(&reason);
    return mZip != nullptr;
  }

  // The index of an entry, its name compared exactly and then without regard to case; -1 when
  // there is none.
  std::int64_t Find(const std::string& name) const {
    // The exact name is tried first so that an entry differing only in case cannot shadow it.
    zip_int64_t index = zip_name_locate(mZip, name.c_str(), 0);
    if (index < 0) {
      index = zip_name_locate(mZip, name.c_str(), ZIP_FL_NOCASE);
    }
    return index;
  }
  bool Has(const std::string& name) const { return Find(name) >= 0; }

  // Hands the entry's bytes to take a piece at a time, until it returns false.
  Status Read(const std::string& name, const std::function<bool(std::string_view)>& take,
              const ProgressHandler& progress, const std::atomic<bool>* cancelled,
              std::string& error) {
    const std::int64_t index = Find(name);
    if (index < 0) {
      error = "the part " + name + " is missing";
      return Status::Broken;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // total is 0 when the size is not known. progress then receives max(total, read), so its total
    // never falls below what has been read.
    const std::uint64_t total =
        zip_stat_index(mZip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
                (stat.valid & ZIP_STAT_SIZE) != 0
            ? stat.size
            : 0;
    zip_file_t* file = zip_fopen_index(mZip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
      const int code = zip_error_code_zip(zip_get_error(mZip));
      // Password and encryption errors return Encrypted and leave error untouched; every other
      // open failure is Broken with libzip's message.
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP) {
        return Status::Encrypted;
      }
      error = zip_strerror(mZip);
      return Status::Broken;
    }
    std::vector<char> buffer(kPiece);
    std::uint64_t read = 0;
    Status status = Status::Done;
    // Cancellation is checked before each read, so pieces already handed to take stay taken.
    // Stopped means take returned false. progress is called only after a piece has been taken.
    for (;;) {
      if (Cancelled(cancelled)) {
        status = Status::Cancelled;
        break;
      }
      const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
      if (got < 0) {
        error = zip_file_strerror(file);
        status = Status::Broken;
        break;
      }
      if (got == 0) {
        break;
      }
      read += static_cast<std::uint64_t>(got);
      if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
        status = Status::Stopped;
        break;
      }
      if (progress) {
        progress(read, std::max(total, read));
      }
    }
    // Every exit from the loop is a break, so the entry is closed on every path.
    zip_fclose(file);
    return status;
  }

  // The whole entry, for the small parts.
  Status ReadWhole(const std::string& name, std::string& text, std::string& error) {
    text.clear();
    // take returns false once text reaches 64 MiB (64u << 20). Read then returns Stopped rather
    // than Done, and text holds what was read by then, which can exceed the limit by up to one
    // piece.
    return Read(
        name,
        [&](std::string_view piece) {
          text.append(piece);
          return text.size() < (64u << 20);
        },
        nullptr, nullptr, error);
  }

 private:
  zip_t* mZip = nullptr;
};

namespace {

using Status = WorkbookReader::Status;

// Reads a part through a handler; Broken when its XML is not well-formed.
Status ParsePart(WorkbookReader::Status read, XmlStream& stream, const std::string& name,
                 std::string& error) {
  // Done needs a document that finishes, so a truncated part is Broken. take returns false either
  // when Feed fails or when the row handler stopped the stream, and only the second case is
  // accepted. An accepted stop is reported as Done; callers check stream.Stopped() themselves.
  if (read == Status::Done && !stream.Finish()) {
    error = "the part " + name + " is not well-formed XML";
    return Status::Broken;
  }
  if (read == Status::Stopped && !stream.Stopped()) {
    error = "the part " + name + " is not well-formed XML";
    return Status::Broken;
  }
  return read == Status::Stopped ? Status::Done : read;
}

// Collects the start tags of a small part with the attributes asked for.
class TagCollector final : public XmlStream::Handler {
 public:
  struct Tag {
    std::string name;
    std::vector<std::string> values;
  };
  TagCollector(std::vector<std::string_view> names, std::vector<std::string_view> attributes)
      : mNames(std::move(names)), mAttributes(std::move(attributes)) {}

  // Only start tags whose name is in mNames are kept. values[i] belongs to the i-th attribute
  // asked for, so callers index by that order: {"Type", "Target"} puts Type at values[0].
  void Start(std::string_view name, const XmlStream::Attributes& attributes) override {
    if (std::find(mNames.begin(), mNames.end(), name) == mNames.end()) {
      return;
    }
    Tag tag{std::string(name), {}};
    for (std::string_view attribute : mAttributes) {
      tag.values.emplace_back(attributes.Get(attribute));
    }
    tags.push_back(std::move(tag));
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

  std::vector<Tag> tags;

 private:
  // These are views of the names passed in, which must outlive the collector; every caller passes
  // literals.
  std::vector<std::string_view> mNames;
  std::vector<std::string_view> mAttributes;
};

Status Collect(WorkbookReader::Status read, const std::string& text, TagCollector& collector,
               const std::string& name, std::string& error) {
  // A read that did not end Done is passed on as it is, and text is not parsed. Otherwise the
  // whole text is fed at once and the stream finished.
  if (read != Status::Done) {
    return read;
  }
  XmlStream stream(collector);
  if (!stream.Feed(text) || !stream.Finish()) {
    error = "the part " + name + " is not well-formed XML";
    return Status::Broken;
  }
  return Status::Done;
}

std::string FolderOf(const std::string& part) {
  // Includes the trailing slash: "xl/workbook.xml" gives "xl/". A name without a slash gives "",
  // the package root.
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelationshipsOf(const std::string& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "book.xml" gives
  // "_rels/book.xml.rels".
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos
             ? "_rels/" + part + ".rels"
             : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

WorkbookReader::Status WorkbookReader::Open(const std::filesystem::path& file) {
  // A new Archive replaces any earlier one, so the same reader can be opened again.
  mArchive = std::make_unique<Archive>();
  if (!mArchive->Open(file, mError)) {
    // libzip's reasons begin as sentences do; ours go inside one.
    if (!mError.empty() && mError[0] >= 'A' && mError[0] <= 'Z' &&
        (mError.size() < 2 || mError[1] < 'A' || mError[1] > 'Z')) {
      // For example, "Not a zip archive" becomes "not a zip archive", while a reason that begins
      // with two capitals keeps its first letter.
      mError[0] = static_cast<char>(mError[0] - 'A' + 'a');
    }
    return Status::Broken;
  }
  return OpenArchive();
}

WorkbookReader::Status WorkbookReader::OpenBytes(std::string_view bytes) {
  mArchive = std::make_unique<Archive>();
  // Unlike Open, the error text is kept as libzip words it.
  if (!mArchive->OpenBytes(bytes, mError)) {
    return Status::Broken;
  }
  return OpenArchive();
}

WorkbookReader::Status WorkbookReader::OpenArchive() {
  mSheetNames.clear();
  mSheetParts.clear();
  // A package with content.xml but no xl/workbook.xml is read as OpenDocument. Only a mimetype
  // entry that reads fine and does not begin with the spreadsheet type makes it NotWorkbook;
  // rfind(..., 0) is a prefix test. .ods sheet names are learned only in ReadOds.
  if (mArchive->Has("content.xml") && !mArchive->Has("xl/workbook.xml")) {
    std::string type;
    if (mArchive->Has("mimetype") &&
        mArchive->ReadWhole("mimetype", type, mError) == Status::Done &&
        type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) != 0) {
      return Status::NotWorkbook;
    }
    mOds = true;
    return Status::Done;
  }
  // The package's relationships name the workbook part; xl/workbook.xml by convention.
  std::string workbook = "xl/workbook.xml";
  std::string text;
  if (mArchive->Has("_rels/.rels")) {
    TagCollector rels({"Relationship"}, {"Type", "Target"});
    if (Status status = Collect(mArchive->ReadWhole("_rels/.rels", text, mError), text, rels,
                                "_rels/.rels", mError);
        status != Status::Done) {
      return status;
    }
    for (const auto& tag : rels.tags) {
      // values are Type, then Target. The last officeDocument relationship wins, resolved from the
      // package root.
      if (EndsWith(tag.values[0], "/officeDocument")) {
        workbook = ResolvePart("", tag.values[1]);
      }
    }
  }
  if (!mArchive->Has(workbook)) {
    return Status::NotWorkbook;
  }
  // values are name, id and date1904 in that order. A sheet tag fills the first two, and
  // workbookPr fills the third.
  TagCollector book({"sheet", "workbookPr"}, {"name", "id", "date1904"});
  if (Status status =
          Collect(mArchive->ReadWhole(workbook, text, mError), text, book, workbook, mError);
      status != Status::Done) {
    return status;
  }
  const std::string folder = FolderOf(workbook);
  const std::string relsPart = RelationshipsOf(workbook);
  TagCollector rels({"Relationship"}, {"Id", "Type", "Target"});
  if (mArchive->Has(relsPart)) {
    if (Status status =
            Collect(mArchive->ReadWhole(relsPart, text, mError), text, rels, relsPart, mError);
        status != Status::Done) {
      return status;
    }
  }
  // Conventional locations next to the workbook part, used unless a relationship names other
  // parts.
  mSharedStringsPart = folder + "sharedStrings.xml";
  mStylesPart = folder + "styles.xml";
  for (const auto& tag : rels.tags) {
    if (EndsWith(tag.values[1], "/sharedStrings")) {
      mSharedStringsPart = ResolvePart(folder, tag.values[2]);
    } else if (EndsWith(tag.values[1], "/styles")) {
      mStylesPart = ResolvePart(folder, tag.values[2]);
    }
  }
  for (const auto& tag : book.tags) {
    if (tag.name == "workbookPr") {
      // "1" or "true" selects the 1904 date system that DateText uses.
      mDate1904 = tag.values[2] == "1" || tag.values[2] == "true";
      continue;
    }
    std::string part;
    // A sheet is matched to the relationship with its id, and the last match wins. A sheet with no
    // match keeps an empty part, which Read reports as missing. Sheets keep the order of the
    // workbook part, which is what sheet numbers count.
    for (const auto& rel : rels.tags) {
      if (rel.values[0] == tag.values[1]) {
        part = ResolvePart(folder, rel.values[2]);
      }
    }
    mSheetNames.push_back(tag.values[0]);
    mSheetParts.push_back(part);
  }
  if (mSheetNames.empty()) {
    mError = "the workbook has no sheet";
    return Status::Broken;
  }
  return Status::Done;
}

WorkbookReader::Status WorkbookReader::Read(std::string_view sheet, const RowHandler& rows,
                                            const ProgressHandler& progress,
                                            const std::atomic<bool>* cancelled) {
  if (!mArchive) {
    return Status::Broken;
  }
  if (mOds) {
    return ReadOds(sheet, rows, progress, cancelled);
  }
  std::size_t index = 0;
  // An empty sheet means the first one. A name match beats a number, so a sheet named "2" is
  // chosen even when it is not second. With sheets A and B, "2" picks B, while "3" and "0" are
  // UnknownSheet.
  if (!sheet.empty()) {
    const auto named = std::find(mSheetNames.begin(), mSheetNames.end(), sheet);
    const std::uint64_t number = ParseCount(sheet, 0);
    if (named != mSheetNames.end()) {
      index = static_cast<std::size_t>(named - mSheetNames.begin());
    } else if (number >= 1 && number <= mSheetNames.size()) {
      index = static_cast<std::size_t>(number - 1);
    } else {
      return Status::UnknownSheet;
    }
  }
  mSheetName = mSheetNames[index];
  if (mSheetParts[index].empty() || !mArchive->Has(mSheetParts[index])) {
    mError = "the sheet " + mSheetName + " is missing";
    return Status::Broken;
  }
  // Both are reloaded on every Read, before the sheet is streamed, because its cells refer to them
  // by index.
  if (Status status = LoadSharedStrings(cancelled); status != Status::Done) {
    return status;
  }
  if (Status status = LoadStyles(); status != Status::Done) {
    return status;
  }
  return ReadXlsx(index, rows, progress, cancelled);
}

WorkbookReader::Status WorkbookReader::LoadSharedStrings(const std::atomic<bool>* cancelled) {
  // All strings are joined into mStrings, and mStringEnds[i] is where item i ends; item i starts
  // where item i - 1 ends, or at 0. For example, items "ab" and "c" give mStrings "abc" and ends
  // {2, 3}. Without the part, both stay empty and every "s" cell reads as empty.
  mStrings.clear();
  mStringEnds.clear();
  if (!mArchive->Has(mSharedStringsPart)) {
    return Status::Done;
  }
  // Each <si> holds its text in <t>, directly or in runs <r>; the phonetic runs <rPh> are hints.
  class Handler final : public XmlStream::Handler {
   public:
    Handler(std::string& strings, std::vector<std::size_t>& ends)
        : mStrings(strings), mEnds(ends) {}
    void Start(std::string_view name, const XmlStream::Attributes&) override {
      if (name == "si") {
        mItem.clear();
        mInItem = true;
      } else if (name == "rPh") {
        ++mPhonetic;
      } else if (name == "t" && mInItem && mPhonetic == 0) {
        mInText = true;
      }
    }
    void End(std::string_view name) override {
      if (name == "si" && mInItem) {
        // Escapes are decoded once per item, after all its runs have been joined.
        UnescapeOoxml(mItem);
        mStrings.append(mItem);
        mEnds.push_back(mStrings.size());
        mInItem = false;
      } else if (name == "rPh" && mPhonetic > 0) {
        --mPhonetic;
      } else if (name == "t") {
        mInText = false;
      }
    }
    void Text(std::string_view text) override {
      if (mInText) {
        mItem.append(text);
      }
    }

   private:
    std::string& mStrings;
    std::vector<std::size_t>& mEnds;
    std::string mItem;
    bool mInItem = false;
    bool mInText = false;
    int mPhonetic = 0;
  } handler(mStrings, mStringEnds);
  XmlStream stream(handler);
  // Cancellation applies here, but no progress is reported for this part.
  const Status read = mArchive->Read(
      mSharedStringsPart, [&](std::string_view piece) { return stream.Feed(piece); }, nullptr,
      cancelled, mError);
  return ParsePart(read, stream, mSharedStringsPart, mError);
}

WorkbookReader::Status WorkbookReader::LoadStyles() {
  // mDateStyles[i] says whether the i-th xf inside cellXfs shows a date; cells name that index in
  // their s attribute. Only custom formats seen before cellXfs are known when an xf is checked,
  // because the vector is filled as the stream goes.
  mDateStyles.clear();
  if (!mArchive->Has(mStylesPart)) {
    return Status::Done;
  }
  class Handler final : public XmlStream::Handler {
   public:
    explicit Handler(std::vector<bool>& dates) : mDates(dates) {}
    void Start(std::string_view name, const XmlStream::Attributes& attributes) override {
      if (name == "numFmt") {
        const std::uint64_t id = ParseCount(attributes.Get("numFmtId"), 0);
        if (IsDateFormat(attributes.Get("formatCode"))) {
          mCustomDates.push_back(id);
        }
      } else if (name == "cellXfs") {
        mInCellFormats = true;
      } else if (name == "xf" && mInCellFormats) {
        const std::uint64_t id = ParseCount(attributes.Get("numFmtId"), 0);
        // Built-in ids 14 to 22 and 45 to 47 count as date or time formats. An id that does not
        // parse is 0, which is not one of them. xf tags outside cellXfs are skipped so that the
        // indices line up.
        const bool builtIn = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
        mDates.push_back(builtIn || std::find(mCustomDates.begin(), mCustomDates.end(), id) !=
                                        mCustomDates.end());
      }
    }
    void End(std::string_view name) override {
      if (name == "cellXfs") {
        mInCellFormats = false;
      }
    }
    void Text(std::string_view) override {}

   private:
    std::vector<bool>& mDates;
    std::vector<std::uint64_t> mCustomDates;
    bool mInCellFormats = false;
  } handler(mDateStyles);
  XmlStream stream(handler);
  const Status read = mArchive->Read(
      mStylesPart, [&](std::string_view piece) { return stream.Feed(piece); }, nullptr, nullptr,
      mError);
  return ParsePart(read, stream, mStylesPart, mError);
}

bool WorkbookReader::IsDateFormat(std::string_view code) {
  // Only the first section, for positive numbers, decides.
  for (std::size_t at = 0; at < code.size(); ++at) {
    const char c = code[at];
    if (c == '"') {
      const std::size_t close = code.find('"', at + 1);
      if (close == std::string_view::npos) {
        return false;
      }
      at = close;
    } else if (c == '[') {
      const std::size_t close = code.find(']', at + 1);
      if (close == std::string_view::npos) {
        return false;
      }
      at = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++at;  // the next character is shown as it is, or pads
    } else if (c == ';') {
      return false;
    } else if (c == 'd' || c == 'D' || c == 'm' || c == 'M' || c == 'y' || c == 'Y') {
      return true;
    }
  }
  return false;
}

std::string WorkbookReader::NumberText(double value) {
  // The digits a spreadsheet shows: 15 significant ones, which drops the float noise.
  char rounded[40];
  // Two steps. %.15g rounds to 15 significant digits, and that text is parsed back. The value is
  // then written in the shortest form to_chars gives: fixed for magnitudes from 1e-5 up to 1e15,
  // so no exponent shows, and general otherwise. 0.1 + 0.2 gives "0.3", and 1e20 gives "1e+20".
  std::snprintf(rounded, sizeof rounded, "%.15g", value);
  double shown = value;
  ParseDouble(rounded, shown);
  // Negative zero also compares equal here and is shown as "0".
  if (shown == 0) {
    return "0";
  }
  char text[400];
  const double magnitude = std::fabs(shown);
  const auto format =
      magnitude >= 1e-5 && magnitude < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  const auto [end, error] = std::to_chars(text, text + sizeof text, shown, format);
  return error == std::errc() ? std::string(text, end) : std::string(rounded);
}

std::string WorkbookReader::DateText(double serial, bool date1904) {
  // NaN fails !(serial >= 0), so NaN, negative serials and serials above 2958466 are shown as
  // plain numbers.
  if (!(serial >= 0) || serial > 2958466) {
    return NumberText(serial);
  }
  // To the nearest second, as a spreadsheet shows the time.
  const auto seconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
  std::int64_t days = seconds / 86400;
  const std::int64_t time = seconds % 86400;
  char text[64];
  std::string date;
  // In the 1900 system, day 0 has no date and shows only its time: serial 0.5 gives 43200 seconds,
  // "12:00". In the 1904 system, day 0 is a date.
  if (days > 0 || date1904) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (!date1904 && days == 60) {
      // The day that 1900 did not have, which spreadsheets keep for Lotus 1-2-3's sake.
      year = 1900;
      month = 2;
      day = 29;
    } else {
      // 1900: day 1 is 1900-01-01, and past day 60 one day too many is counted.
      const std::int64_t fromEpoch = date1904 ? days - 24107 : days - 25569 + (days < 60 ? 1 : 0);
      CivilFromDays(fromEpoch, year, month, day);
    }
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    date = text;
  }
  // Seconds appear only when they are non-zero: serial 1.75 gives the date of day 1 followed by "
  // 18:00".
  if (time != 0 || date.empty()) {
    const auto hour = static_cast<int>(time / 3600);
    const auto minute = static_cast<int>(time / 60 % 60);
    const auto second = static_cast<int>(time % 60);
    if (second != 0) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    } else {
      std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    }
    date += date.empty() ? std::string(text) : " " + std::string(text);
  }
  return date;
}

WorkbookReader::Status WorkbookReader::ReadXlsx(std::size_t index, const RowHandler& rows,
                                                const ProgressHandler& progress,
                                                const std::atomic<bool>* cancelled) {
  class Handler final : public XmlStream::Handler {
   public:
    // mStream refers to a pointer that is filled in after the stream exists, since the handler has
    // to be built before the stream that calls it.
    Handler(const WorkbookReader& reader, const RowHandler& rows, XmlStream*& stream)
        : mReader(reader), mRows(rows), mStream(stream) {}

    void Start(std::string_view name, const XmlStream::Attributes& attributes) override {
      if (name == "c" && mInRow) {
        const std::int64_t column = ColumnOf(attributes.Get("r"));
        // A cell without a usable r takes the column after the previous cell, so sheets that omit
        // r still line up. A style index outside mDateStyles counts as not a date.
        mColumn = column >= 0 ? static_cast<std::uint32_t>(column) : mNextColumn;
        mType = attributes.Get("t");
        const std::uint64_t style = ParseCount(attributes.Get("s"), 0);
        mDate = style < mReader.mDateStyles.size() && mReader.mDateStyles[style];
        mValue.clear();
        mInCell = true;
      } else if (name == "v" && mInCell) {
        mInValue = true;
      } else if (name == "is" && mInCell) {
        mInInline = true;
      } else if (name == "rPh") {
        ++mPhonetic;
      } else if (name == "t" && mInInline && mPhonetic == 0) {
        mInValue = true;
      } else if (name == "row") {
        mInRow = true;
        mNextColumn = 0;
        mRow.Clear();
      }
    }
    void End(std::string_view name) override {
      if (name == "v" || name == "t") {
        mInValue = false;
      } else if (name == "is") {
        mInInline = false;
      } else if (name == "rPh" && mPhonetic > 0) {
        --mPhonetic;
      } else if (name == "c" && mInCell) {
        mInCell = false;
        // Add drops empty values, but an empty cell still moves mNextColumn past its column.
        mRow.Add(mColumn, Shown());
        mNextColumn = mColumn + 1;
      } else if (name == "row" && mInRow) {
        mInRow = false;
        // A row with no non-empty value is not handed on, and the row's own number is never read,
        // so blank rows leave no trace. A handler returning false stops the stream, and the
        // feeding loop then ends.
        if (!mRow.Empty() && !mRows(mRow.Values())) {
          mStream->Stop();
        }
      }
    }
    void Text(std::string_view text) override {
      if (mInValue) {
        mValue.append(text);
      }
    }

   private:
    // The cell's value as the user sees it.
    std::string_view Shown() {
      // The result views mReader.mStrings or mValue and is valid only until the next cell.
      // RowBuilder::Add copies it at once. An "s" index that does not parse or is out of range
      // gives an empty value.
      if (mType == "s") {
        const std::uint64_t item = ParseCount(mValue, UINT64_MAX);
        if (item >= mReader.mStringEnds.size()) {
          return {};
        }
        const std::size_t begin = item == 0 ? 0 : mReader.mStringEnds[item - 1];
        return std::string_view(mReader.mStrings).substr(begin, mReader.mStringEnds[item] - begin);
      }
      if (mType == "inlineStr" || mType == "str") {
        UnescapeOoxml(mValue);
        return mValue;
      }
      if (mType == "b") {
        // "1" or "true" gives TRUE, empty stays empty, and anything else gives FALSE.
        return mValue == "1" || mValue == "true" ? "TRUE" : mValue.empty() ? "" : "FALSE";
      }
      if (mType == "d") {
        // An ISO date and time; midnight is a date alone.
        if (EndsWith(mValue, "T00:00:00") || EndsWith(mValue, "T00:00:00Z")) {
          mValue.resize(mValue.find('T'));
        }
        return mValue;
      }
      if (mType == "e") {
        return mValue;
      }
      // This covers "n" cells and cells without a type. Text that is not a finite number is passed
      // on as it is.
      double number = 0;
      if (!ParseDouble(mValue, number)) {
        return mValue;
      }
      mValue = mDate ? DateText(number, mReader.mDate1904) : NumberText(number);
      return mValue;
    }

    const WorkbookReader& mReader;
    const RowHandler& mRows;
    XmlStream*& mStream;
    RowBuilder mRow;
    std::string mValue;
    std::string mType;
    std::uint32_t mColumn = 0;
    std::uint32_t mNextColumn = 0;
    bool mDate = false;
    bool mInRow = false;
    bool mInCell = false;
    bool mInValue = false;
    bool mInInline = false;
    int mPhonetic = 0;
  };
  XmlStream* streamPointer = nullptr;
  Handler handler(*this, rows, streamPointer);
  XmlStream stream(handler);
  // The pointer is set only now, after the stream is built, and before any feeding.
  streamPointer = &stream;
  const std::string& part = mSheetParts[index];
  const Status read = mArchive->Read(
      part, [&](std::string_view piece) { return stream.Feed(piece) && !stream.Stopped(); },
      progress, cancelled, mError);
  const Status status = ParsePart(read, stream, part, mError);
  // ParsePart turns an accepted stop into Done, and this line reports it to the caller as Stopped
  // again.
  return status == Status::Done && stream.Stopped() ? Status::Stopped : status;
}

WorkbookReader::Status WorkbookReader::ReadOds(std::string_view sheet, const RowHandler& rows,
                                               const ProgressHandler& progress,
                                               const std::atomic<bool>* cancelled) {
  // Sheet names are rebuilt as the tables arrive, so .ods names are known only after a Read.
  mSheetNames.clear();
  // The sheet is chosen by name as the tables come; a number counts them.
  class Handler final : public XmlStream::Handler {
   public:
    Handler(std::string_view sheet, std::vector<std::string>& names, const RowHandler& rows)
        : mSheet(sheet), mNames(names), mRows(rows) {
      const std::uint64_t number = ParseCount(sheet, 0);
      // An empty sheet stands for table 1. A sheet that is not a number gives 0, which matches no
      // position.
      mNumber = sheet.empty() ? 1 : number;
    }

    void Start(std::string_view name, const XmlStream::Attributes& attributes) override {
      // Only top-level tables are counted and named; mTableDepth keeps nested tables from being
      // seen as sheets. A table is chosen only while none has been: by exact name, by position
      // when no table has that name, or as the first table when no sheet was asked for.
      if (name == "table" && !mInCell) {
        if (mTableDepth++ == 0) {
          mNames.emplace_back(attributes.Get("name"));
          mActive = mChosen < 0 && (mNames.back() == mSheet ||
                                    (mNumber == mNames.size() && !mSheet.empty() && !mSheetNamed) ||
                                    (mSheet.empty() && mNames.size() == 1));
          if (mActive) {
            mChosen = static_cast<std::int64_t>(mNames.size() - 1);
          }
        }
        return;
      }
      // Only the direct content of the chosen table, at depth 1, is read.
      if (!mActive || mTableDepth != 1) {
        return;
      }
      if (mInCell) {
        CellStart(name, attributes);
        return;
      }
      if (name == "table-row") {
        // The row repeat defaults to 1 when the attribute is missing or does not parse.
        mRowRepeat = ParseCount(attributes.Get("number-rows-repeated"), 1);
        mColumn = 0;
        mRow.Clear();
      } else if (name == "table-cell" || name == "covered-table-cell") {
        mInCell = true;
        mColumnRepeat =
            std::max<std::uint64_t>(ParseCount(attributes.Get("number-columns-repeated"), 1), 1);
        mValue.clear();
        mParagraphs = 0;
        mAnnotation = 0;
        mInParagraph = 0;
        // Values come from attributes for float, date, boolean and string-value; every other type
        // uses the cell's paragraph text. A float whose value does not parse also falls back to
        // the text.
        mUseText = true;
        const std::string_view type = attributes.Get("value-type");
        if (type == "float") {
          double number = 0;
          if (ParseDouble(attributes.Get("value"), number)) {
            mValue = NumberText(number);
            mUseText = false;
          }
        } else if (type == "date") {
          mValue = attributes.Get("date-value");
          // Shown as .xlsx dates are: midnight is the date alone, whole minutes without seconds.
          if (const std::size_t t = mValue.find('T'); t != std::string::npos) {
            mValue.resize(std::min(mValue.find('.', t), mValue.size()));
            if (EndsWith(mValue, "T00:00:00")) {
              mValue.resize(t);
            } else {
              mValue[t] = ' ';
              if (mValue.size() == t + 9 && EndsWith(mValue, ":00")) {
                mValue.resize(t + 6);
              }
            }
          }
          // An empty date-value falls back to the cell's text.
          mUseText = mValue.empty();
        } else if (type == "boolean") {
          const std::string_view value = attributes.Get("boolean-value");
          mValue = value == "true" || value == "1" ? "TRUE" : "FALSE";
          mUseText = false;
        } else if (type == "string" && attributes.Has("string-value")) {
          mValue = attributes.Get("string-value");
          mUseText = false;
        }
      }
    }
    void End(std::string_view name) override {
      if (name == "table" && !mInCell) {
        if (mTableDepth > 0 && --mTableDepth == 0) {
          mActive = false;
        }
        return;
      }
      if (!mActive || mTableDepth != 1) {
        return;
      }
      // Inside a cell, the end of any other element only closes annotation or paragraph depths.
      if (mInCell && name != "table-cell" && name != "covered-table-cell") {
        if (name == "annotation" && mAnnotation > 0) {
          --mAnnotation;
        } else if (name == "p" && mInParagraph > 0 && mAnnotation == 0) {
          --mInParagraph;
        }
        return;
      }
      if (name == "table-cell" || name == "covered-table-cell") {
        mInCell = false;
        const std::uint64_t repeat = mColumnRepeat;
        // A cell repeated 3 times at column 2 fills columns 2, 3 and 4 and moves mColumn to 5. An
        // empty cell only moves the column on, and the column never goes past kMaxColumns.
        if (!mValue.empty() && mColumn < kMaxColumns) {
          mRow.Add(static_cast<std::uint32_t>(mColumn), mValue, repeat);
        }
        mColumn = std::min<std::uint64_t>(mColumn + repeat, kMaxColumns);
      } else if (name == "table-row") {
        if (mRow.Empty()) {
          // Empty rows are counted toward kMaxRows but are not handed on.
          mRowsSeen += mRowRepeat;
          return;
        }
        const auto values = mRow.Values();
        // A non-empty row repeated n times is handed on n times, as long as fewer than kMaxRows
        // rows have been counted over the sheet.
        for (std::uint64_t i = 0; i < mRowRepeat && mRowsSeen < kMaxRows; ++i, ++mRowsSeen) {
          if (!mRows(values)) {
            mStream->Stop();
            return;
          }
        }
      }
    }
    void Text(std::string_view text) override {
      // Text is kept only inside a paragraph of a cell in the chosen table, outside annotations,
      // and only when no attribute already gave the value.
      if (mActive && mInCell && mInParagraph > 0 && mAnnotation == 0 && mUseText) {
        mValue.append(text);
      }
    }

    // Set by ReadOds: the stream after it is built, the index of the chosen table, and whether any
    // table bears the sheet's name.
    XmlStream* mStream = nullptr;
    std::int64_t mChosen = -1;
    bool mSheetNamed = false;

   private:
    void CellStart(std::string_view name, const XmlStream::Attributes& attributes) {
      // Annotations nest and hide everything inside them. Each paragraph after the first starts on
      // a new line, so <p>a</p><p>b</p> gives "a\nb". <s> adds c spaces, 1 by default and at most
      // 1000.
      if (name == "annotation") {
        ++mAnnotation;
      } else if (mAnnotation > 0 || !mUseText) {
        return;
      } else if (name == "p") {
        if (mParagraphs++ > 0) {
          mValue.push_back('\n');
        }
        ++mInParagraph;
      } else if (name == "s" && mInParagraph > 0) {
        mValue.append(std::min<std::uint64_t>(ParseCount(attributes.Get("c"), 1), 1000), ' ');
      } else if (name == "tab" && mInParagraph > 0) {
        mValue.push_back('\t');
      } else if (name == "line-break" && mInParagraph > 0) {
        mValue.push_back('\n');
      }
    }

    std::string mSheet;
    std::uint64_t mNumber = 0;
    std::vector<std::string>& mNames;
    const RowHandler& mRows;
    RowBuilder mRow;
    std::string mValue;
    int mTableDepth = 0;
    bool mActive = false;
    bool mInCell = false;
    bool mUseText = true;
    int mAnnotation = 0;
    int mInParagraph = 0;
    int mParagraphs = 0;
    std::uint64_t mColumn = 0;
    std::uint64_t mColumnRepeat = 1;
    std::uint64_t mRowRepeat = 1;
    std::uint64_t mRowsSeen = 0;
  };
  // A sheet's name wins over its number: find out first whether a sheet has that name.
  Handler handler(sheet, mSheetNames, rows);
  XmlStream stream(handler);
  handler.mStream = &stream;
  bool named = false;
  // Only a positive number needs this first pass over content.xml: it learns whether some table is
  // named by that number, because a name is chosen over a position.
  if (!sheet.empty() && ParseCount(sheet, 0) > 0) {
    TagCollector tables({"table"}, {"name"});
    XmlStream scan(tables);
    const Status read = mArchive->Read(
        "content.xml", [&](std::string_view piece) { return scan.Feed(piece); }, nullptr, cancelled,
        mError);
    if (Status status = ParsePart(read, scan, "content.xml", mError); status != Status::Done) {
      return status;
    }
    for (const auto& tag : tables.tags) {
      named = named || tag.values[0] == sheet;
    }
  }
  handler.mSheetNamed = named;
  // The second pass feeds pieces until the handler stops the stream or the part ends.
  const Status read = mArchive->Read(
      "content.xml",
      [&](std::string_view piece) { return stream.Feed(piece) && !stream.Stopped(); }, progress,
      cancelled, mError);
  const Status status = ParsePart(read, stream, "content.xml", mError);
  if (status != Status::Done) {
    return status;
  }
  if (handler.mChosen >= 0) {
    // The chosen name is recorded even when the row handler stopped the read early.
    mSheetName = mSheetNames[static_cast<std::size_t>(handler.mChosen)];
  }
  if (stream.Stopped()) {
    return Status::Stopped;
  }
  // When no table was chosen, a package without any table is Broken; otherwise the sheet asked for
  // does not exist.
  if (handler.mChosen < 0) {
    if (mSheetNames.empty()) {
      mError = "the workbook has no sheet";
      return Status::Broken;
    }
    return Status::UnknownSheet;
  }
  return Status::Done;
}
