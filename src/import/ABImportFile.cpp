#include "import/ABImportFile.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "base/ByteScan.h"
#include "base/CaseInsensitive.h"
#include "base/InputFile.h"
#include "base/MemoryRoom.h"
#include "base/Utf8.h"
#include "import/ABProgressObserver.h"
#include "import/EncodingGuess.h"
#include "import/FileSignature.h"
#include "import/SeparatorGuess.h"
#include "import/TextDecoder.h"
#include "import/WorkbookReader.h"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Appends the text of bytes to text in a single-byte encoding, making room as needed.
bool AppendBytewise(const TextDecoder& decoder, std::string_view bytes, PageBuffer& text) {
  const std::size_t room = TextDecoder::BytewiseRoom(bytes.size());
  if (text.Capacity() - text.Size() < room &&
      !text.Reserve(std::max(text.Size() + room, text.Capacity() + text.Capacity() / 2))) {
    return false;
  }
  text.Resize(text.Size() + decoder.DecodeBytewise(bytes, text.Data() + text.Size()));
  return true;
}

// Lines end at LF, CR LF or CR alone: spreadsheets on classic Macs wrote CR.
// The position just past the line break at p (which is CR, LF or the end).
const char* AfterLineBreak(const char* p, const char* end) {
  if (p == end) {
    return end;
  }
  if (*p == '\r' && p + 1 < end && p[1] == '\n') {
    return p + 2;
  }
  return p + 1;
}

// Whether the line from p holds only white space; the end of its blank part goes to stop.
bool IsBlankLine(const char* p, const char* end, const char*& stop) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v')) {
    ++p;
  }
  stop = p;
  return p == end || *p == '\n' || *p == '\r';
}

}  // namespace

// Counts what the loaders announce before their first record, fed the text a piece at a time
// as it arrives, while the piece is still in the cache: the line breaks (CR, LF and CR LF, each
// once, as the CSV parser ends lines) and the lines that hold more than white space (the
// records of a tab-delimited file). Works on masks of aligned 64-byte blocks, so it costs a few
// instructions per block whatever the text; pieces lie in page-granular memory.
class ABImportFile::LineTally final {
 public:
  // withText: count the lines with text too; the breaks alone cost less.
  explicit LineTally(bool withText = true) : mWithText(withText) {}

  void Add(const char* piece, std::size_t size) {
    if (mWithText) {
      AddAny<true>(piece, size);
    } else {
      AddAny<false>(piece, size);
    }
  }

  bool CountsText() const { return mWithText; }
  std::size_t Breaks() const { return mBreaks; }
  // Includes a last line without a line break; only when counted withText.
  std::size_t LinesWithText() const { return mLines; }

 private:
  template <bool kWithText>
  void AddAny(const char* piece, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
    // Counting bits is one instruction on nearly every x86-64, but not on the first ones.
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt && bytescan::WideVectors()) {
      AddWithAvx2<kWithText>(piece, size);
      return;
    }
    if (popcnt) {
      AddWithPopcnt<kWithText>(piece, size);
      return;
    }
#endif
    AddBlocks<PortableCount, bytescan::LineMasks, kWithText>(piece, size);
  }
  static int PortableCount(std::uint64_t bits) {
    return __builtin_popcountll(bits);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  // The block loop is inlined here, so that the counts compile to the instruction.
  template <bool kWithText>
  __attribute__((target("popcnt"))) void AddWithPopcnt(const char* piece, std::size_t size) {
    AddBlocks<PopcntCount, bytescan::LineMasks, kWithText>(piece, size);
  }
  // And here the masks too, 32 bytes at a time.
  template <bool kWithText>
  __attribute__((target("avx2,popcnt"), flatten)) void AddWithAvx2(const char* piece,
                                                                   std::size_t size) {
    AddBlocks<PopcntCount, bytescan::LineMasksWide, kWithText>(piece, size);
  }
  __attribute__((target("popcnt"))) static int PopcntCount(std::uint64_t bits) {
    return __builtin_popcountll(bits);
  }
#endif
  template <int (*Count)(std::uint64_t),
            void (*Masks)(const char*, std::uint64_t&, std::uint64_t&, std::uint64_t&),
            bool kWithText>
  __attribute__((always_inline)) void AddBlocks(const char* piece, std::size_t size) {
    if (size == 0) {
      return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(piece);
    const std::uintptr_t end = start + size;
    for (std::uintptr_t block = start & ~std::uintptr_t{63}; block < end; block += 64) {
      std::uint64_t inRange = ~std::uint64_t{0};
      if (block < start) {
        inRange <<= start - block;
      }
      if (end - block < 64) {
        inRange &= (std::uint64_t{1} << (end - block)) - 1;
      }
      const unsigned first = static_cast<unsigned>(__builtin_ctzll(inRange));
      const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(inRange));
      std::uint64_t cr;
      std::uint64_t lf;
      std::uint64_t white;
      Masks(reinterpret_cast<const char*>(block), cr, lf, white);
      cr &= inRange;
      lf &= inRange;
      // CR LF is one break, also when the pair falls across two blocks or pieces.
      const std::uint64_t pairs =
          (cr & (lf >> 1)) | (mLastWasCR ? (lf & (std::uint64_t{1} << first)) : 0);
      mBreaks += static_cast<std::size_t>(Count(cr) + Count(lf) - Count(pairs));
      mLastWasCR = ((cr >> last) & 1) != 0;
      if constexpr (kWithText) {
        // The first text byte of each line: a carry that text sets, blanks pass on and line
        // breaks clear runs along the block as in an addition.
        const std::uint64_t text = ~white & inRange;
        const std::uint64_t breaks = cr | lf;
        const std::uint64_t passes = ~breaks & ~text;
        const std::uint64_t carrying = text | passes;
        std::uint64_t sum;
        const bool over = __builtin_add_overflow(carrying, text, &sum);
        const bool overAgain = __builtin_add_overflow(sum, mLineHasText ? 1 : 0, &sum);
        const std::uint64_t carries = sum ^ carrying ^ text;
        mLines += static_cast<std::size_t>(Count(text & ~carries));
        mLineHasText = over || overAgain;
      }
    }
  }

  bool mWithText;
  std::size_t mBreaks = 0;
  std::size_t mLines = 0;
  bool mLineHasText = false;
  bool mLastWasCR = false;
};

namespace {

// Checks UTF-8 a piece at a time as it arrives; a sequence cut by the end of a piece waits for
// the next one.
class Utf8Check final {
 public:
  explicit Utf8Check(std::size_t from) : mChecked(from) {}

  // The text now ends at end.
  void Extend(const char* text, std::size_t end) {
    if (!mValid || end <= mChecked) {
      return;
    }
    const std::string_view rest(text + mChecked, end - mChecked);
    const std::size_t valid = utf8::ValidLength(rest);
    mChecked += valid;
    const std::string_view tail = rest.substr(valid);
    mValid = tail.empty() || (tail.size() < 4 && utf8::InvalidLength(tail) == tail.size());
  }
  // Whether the text up to end is valid UTF-8.
  bool ValidTo(std::size_t end) const { return mValid && mChecked == end; }

 private:
  std::size_t mChecked;
  bool mValid = true;
};

}  // namespace

ABImportFile::ABImportFile(std::filesystem::path file, TextEncoding encoding)
    : mFile(std::move(file)), mEncoding(encoding) {}

ABImportFile::~ABImportFile() {
  if (const int wakeUp = mWakeUp.load(); wakeUp >= 0) {
    ::close(wakeUp);
  }
}

std::string ABImportFile::Name() const {
  return mFile.filename().string();
}

void ABImportFile::Cancel() {
  // Only atomics and write(): a signal handler may call this.
  const int savedErrno = errno;
  mCancelled.store(true);
  if (const int wakeUp = mWakeUp.load(); wakeUp >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp, &one, sizeof one);
  }
  errno = savedErrno;
}

std::size_t ABImportFile::DefaultInputLimit() {
  const std::uint64_t room = memoryroom::Available();
  constexpr std::uint64_t kFloor = 16 << 20;
  const std::uint64_t limit = std::min<std::uint64_t>(std::max(room / 4, kFloor),
                                                      std::numeric_limits<std::size_t>::max() - 1);
  return static_cast<std::size_t>(limit);
}

bool ABImportFile::Fail(ABLoadError::Code code, std::string detail) {
  mRecords.clear();
  mRecords.shrink_to_fit();
  mIndexBlocks.clear();
  mIndexNext = nullptr;
  mIndexFree = 0;
  mText.Clear();
  mTextBlocks.clear();
  mFieldCount = 0;
  mLastError.code = code;
  mLastError.arguments = {Name()};
  if (!detail.empty()) {
    mLastError.arguments.push_back(std::move(detail));
  }
  return false;
}

bool ABImportFile::FailTooLarge(std::size_t limit) {
  return Fail(ABLoadError::Code::TooLarge, std::to_string(std::max<std::size_t>(limit >> 20, 1)));
}

bool ABImportFile::Load(ABProgressObserver* observer) {
  if (mLoaded) {
    return true;
  }
  mLoaded = true;
  mLastError = {};
  mSuggestedEncoding.reset();
  mSuggestedSeparator.reset();
  mNamedSeparator.reset();
  mQuotesFields = false;
  mWorkbook = false;
  mSheetNames.clear();
  mSheetName.clear();
  if (observer != nullptr) {
    observer->ProgressStarted();
  }
  if (mWakeUp.load() < 0) {
    mWakeUp.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  }
  const std::string name = Name();
  const bool csv = name.size() >= 4 &&
                   caseinsensitive::Equal(std::string_view(name).substr(name.size() - 4), ".csv");
  std::string_view text;
  // A CSV file announces its line breaks; only a tab-delimited one its lines with text.
  LineTally lines(!csv);
  if (!ReadText(text, lines)) {
    return false;
  }
  if (mWorkbook) {
    return LoadWorkbook(observer);
  }
  // The line of the file on which the records begin.
  std::size_t firstLine = 1;
  if (csv) {
    if (mSeparator == '"' || mSeparator == '\r' || mSeparator == '\n') {
      mSeparator = ',';
    }
    std::size_t lineLength = 0;
    if (mNamedSeparator = SeparatorLine(text, lineLength); mNamedSeparator) {
      text.remove_prefix(lineLength);
      firstLine = 2;
      if (!mKeepSeparator) {
        mSeparator = *mNamedSeparator;
      } else if (*mNamedSeparator != mSeparator) {
        mSuggestedSeparator = mNamedSeparator;
      }
    } else if (const std::optional<char> shown = GuessSeparator(text); shown && mDetectSeparator) {
      mSeparator = *shown;
    } else if (shown && *shown != mSeparator) {
      mSuggestedSeparator = shown;
    }
  } else {
    mQuotesFields = QuotesFieldsAsCSV(text);
  }
  std::size_t widest = 0;
  std::size_t quoteLine = 0;
  // The text is ours to change: it lies in mText.
  const Outcome outcome =
      csv || mQuotesFields
          ? LoadCSV(const_cast<char*>(text.data()), text.size(), csv ? mSeparator : '\t',
                    lines.Breaks() + 1, observer, widest, quoteLine)
          : LoadTabDelimited(text, lines.LinesWithText(), observer, widest);
  if (outcome == Outcome::Cancelled) {
    return Fail(ABLoadError::Code::Cancelled);
  }
  if (outcome == Outcome::UnclosedQuote) {
    return Fail(ABLoadError::Code::UnclosedQuote, std::to_string(firstLine - 1 + quoteLine));
  }
  if (outcome == Outcome::TooLarge) {
    return FailTooLarge(mInputLimit > 0 ? mInputLimit : DefaultInputLimit());
  }
  // A stopped load keeps its records but leaves FieldCount as it was.
  if (outcome == Outcome::Finished) {
    mFieldCount = widest;
    if (observer != nullptr) {
      observer->ProgressEnded();
    }
  }
  return true;
}

bool ABImportFile::ReadText(std::string_view& text, LineTally& lines) {
  const std::size_t limit = mInputLimit > 0 ? mInputLimit : DefaultInputLimit();
  InputFile input(mFile, mCancelled, mWakeUp.load(), limit);
  auto fail = [&](ReadStatus status) {
    switch (status) {
      case ReadStatus::Cancelled:
        return Fail(ABLoadError::Code::Cancelled);
      case ReadStatus::TooLarge:
        return FailTooLarge(limit);
      default:
        return Fail(ABLoadError::Code::CannotRead, std::strerror(input.Error()));
    }
  };
  if (!input.IsOpen()) {
    return Fail(ABLoadError::Code::CannotOpen, std::strerror(input.Error()));
  }
  if (input.Size() > limit) {
    return fail(ReadStatus::TooLarge);
  }

  // The start says what the file is: a binary format by its signature, an encoding by its
  // byte-order mark.
  constexpr std::size_t kHead = 64 * 1024;
  PageBuffer bytes;
  bool ended = false;
  if (const ReadStatus status = ReadUntil(input, bytes, kHead, ended); status != ReadStatus::Done) {
    return fail(status);
  }
  const std::string_view head = bytes.View();
  if (FileSignature::IsEncryptedWorkbook(head, Name())) {
    return Fail(ABLoadError::Code::Encrypted);
  }
  // A workbook is read by its own reader, from the file.
  if (FileSignature::MayBeWorkbook(head, Name())) {
    mWorkbook = true;
    mArchiveKind = FileSignature::NotTextKind(head, Name());
    return true;
  }
  if (const std::string_view kind = FileSignature::NotTextKind(head, Name()); !kind.empty()) {
    return Fail(ABLoadError::Code::NotText, std::string(kind));
  }
  // Detection starts from UTF-8, which the bytes then confirm or refute, unless their zero bytes
  // show UTF-16.
  const bool looksUtf16 = TextDecoder::LooksLikeUtf16(head);
  const TextEncoding chosen =
      mDetectEncoding ? (looksUtf16 ? TextEncoding::Utf16 : TextEncoding::Utf8) : mEncoding;
  const TextEncoding encoding = TextDecoder::EncodingOf(head, chosen);
  const bool marked = TextDecoder::EncodingOf(head, TextEncoding::System) != TextEncoding::System;
  TextEncoding resolved = encoding;
  if (resolved == TextEncoding::System) {
    TextDecoder::SystemEncoding(resolved);
  }
  if (mDetectEncoding) {
    mEncoding = encoding;
  }
  const TextDecoder decoder(encoding);

  if (decoder.DecodesBytewise()) {
    // Decoded a piece at a time, so that the raw bytes never take memory beside the text.
    constexpr std::size_t kPiece = 1 << 20;
    // Accented letters take two bytes in UTF-8; a quarter more is room for most texts.
    if (!mText.Reserve(input.Size() + input.Size() / 4 + kHead) ||
        !AppendBytewise(decoder, head, mText)) {
      return fail(ReadStatus::TooLarge);
    }
    lines.Add(mText.Data(), mText.Size());
    while (!ended) {
      bytes.Resize(0);
      if (const ReadStatus status = ReadUntil(input, bytes, kPiece, ended);
          status != ReadStatus::Done) {
        return fail(status);
      }
      const std::size_t before = mText.Size();
      if (!AppendBytewise(decoder, bytes.View(), mText)) {
        return fail(ReadStatus::TooLarge);
      }
      lines.Add(mText.Data() + before, mText.Size() - before);
    }
    if (input.Changed()) {
      return Fail(ABLoadError::Code::Changed);
    }
    text = mText.View();
    return true;
  }

  // Everything else is read whole into the buffer that keeps it: a regular file gets all its
  // room at once, and one byte to spare, so that the end is seen without growing the buffer.
  if (!mText.Reserve(std::max(head.size(), input.Size() + 1))) {
    return fail(ReadStatus::TooLarge);
  }
  // UTF-8 is checked and counted a piece at a time, as each piece arrives; the byte-order mark
  // is passed over.
  const bool utf8 = resolved == TextEncoding::Utf8;
  const std::size_t mark = utf8 && head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  std::memcpy(mText.Data(), head.data(), head.size());
  mText.Resize(head.size());
  bytes.Clear();
  Utf8Check check(mark);
  auto arrived = [&](std::size_t from) {
    if (utf8) {
      check.Extend(mText.Data(), mText.Size());
      lines.Add(mText.Data() + from, mText.Size() - from);
    }
  };
  arrived(mark);
  constexpr std::size_t kPiece = 256 << 10;
  while (!ended) {
    const std::size_t before = mText.Size();
    if (const ReadStatus status = ReadUntil(input, mText, before + kPiece, ended);
        status != ReadStatus::Done) {
      return fail(status);
    }
    arrived(before);
  }
  // A file that another program writes meanwhile would give a cut-off or mixed last record.
  if (input.Changed()) {
    return Fail(ABLoadError::Code::Changed);
  }
  if (!utf8) {
    return Redecode(encoding, text, lines);
  }
  // Valid UTF-8, by far the most common case, stays where it is.
  const std::string_view raw = mText.View();
  // ASCII in UTF-16 is valid UTF-8, every other byte a NUL.
  if (check.ValidTo(raw.size()) && (marked || !looksUtf16)) {
    text = raw.substr(mark);
    return true;
  }
  // Text read as UTF-8 on no word of the file's own is checked against the bytes.
  if (!marked) {
    if (const TextEncoding guess = GuessEncoding(raw); guess != TextEncoding::Utf8) {
      if (mDetectEncoding) {
        mEncoding = guess;
        return Redecode(guess, text, lines);
      }
      mSuggestedEncoding = guess;
    }
  }
  return Redecode(encoding, text, lines);
}

bool ABImportFile::Redecode(TextEncoding encoding, std::string_view& text, LineTally& lines) {
  const TextDecoder decoder(encoding);
  PageBuffer decoded;
  if (decoder.DecodesBytewise()) {
    constexpr std::size_t kPiece = 1 << 20;
    const std::string_view bytes = mText.View();
    bool room = decoded.Reserve(bytes.size() + bytes.size() / 4 + kPiece);
    for (std::size_t at = 0; room && at < bytes.size(); at += kPiece) {
      room = AppendBytewise(decoder, bytes.substr(at, kPiece), decoded);
    }
    if (!room) {
      return FailTooLarge(mInputLimit > 0 ? mInputLimit : DefaultInputLimit());
    }
  } else {
    // UTF-16, text to repair and the system's own code sets: rare enough for a copy.
    std::string converted;
    if (!decoder.Decode(mText.View(), converted)) {
      return Fail(ABLoadError::Code::UnknownSystemEncoding, TextDecoder::SystemCodeSet());
    }
    mText.Clear();
    if (!decoded.Reserve(converted.size() + 1)) {
      return FailTooLarge(mInputLimit > 0 ? mInputLimit : DefaultInputLimit());
    }
    std::memcpy(decoded.Data(), converted.data(), converted.size());
    decoded.Resize(converted.size());
  }
  mText = std::move(decoded);
  text = mText.View();
  lines = LineTally(lines.CountsText());
  lines.Add(text.data(), text.size());
  return true;
}

std::uint32_t* ABImportFile::IndexRoom(std::size_t words) {
  // A large file's index goes in blocks of one huge page; a small file's takes less.
  const std::size_t blockBytes = std::clamp<std::size_t>(mText.Size() / 4, 64 << 10, 2 << 20);
  if (words > mIndexFree) {
    const std::size_t size = std::max(blockBytes / sizeof(std::uint32_t), words);
    PageBuffer block;
    if (!block.Reserve(size * sizeof(std::uint32_t))) {
      throw std::bad_alloc();
    }
    mIndexNext = reinterpret_cast<std::uint32_t*>(block.Data());
    mIndexFree = block.Capacity() / sizeof(std::uint32_t);
    mIndexBlocks.push_back(std::move(block));
  }
  std::uint32_t* room = mIndexNext;
  mIndexNext += words;
  mIndexFree -= words;
  return room;
}

void ABImportFile::AddRecord(const char* text, std::span<const std::uint32_t> bounds,
                             char separator) {
  AddRecord(text, bounds, ABRecord::LayoutOf(bounds, separator), separator);
}

void ABImportFile::AddRecord(const char* text, std::span<const std::uint32_t> bounds,
                             const ABRecord::IndexLayout& layout, char separator) {
  std::uint32_t* const index = layout.words > 0 ? IndexRoom(layout.words) : nullptr;
  mRecords.push_back(ABRecord::View(text, bounds, layout, index, separator));
}

ABImportFile::Outcome ABImportFile::LoadTabDelimited(std::string_view text, std::size_t records,
                                                     ABProgressObserver* observer,
                                                     std::size_t& widest) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const std::size_t size = text.size();
  bytescan::Finder lineBreaks(begin, size, '\r', '\n', '\r', '\n');
  auto nextLine = [&](const char* from) {
    return AfterLineBreak(begin + lineBreaks.Next(static_cast<std::size_t>(from - begin)), end);
  };
  if (observer != nullptr) {
    observer->ProgressLength(static_cast<std::int64_t>(records));
  }

  mRecords.reserve(records);
  bytescan::Finder specials(begin, size, '\t', '\t', '\r', '\n');
  for (const char* p = begin; p < end;) {
    const char* stop;
    if (IsBlankLine(p, end, stop)) {
      p = nextLine(stop);
      continue;
    }
    if (Cancelled()) {
      return Outcome::Cancelled;
    }
    const std::size_t record = static_cast<std::size_t>(p - begin);
    std::size_t count = 0;
    ABRecord::LayoutTally layout;
    std::size_t at;
    for (std::size_t from = record;; from = at + 1) {
      at = specials.Next(from);
      if (at - record > ABRecord::kMaxText || count == 2 * ABRecord::kMaxFields) {
        return Outcome::TooLarge;
      }
      std::uint32_t* const field = BoundsRoom(count);
      field[0] = static_cast<std::uint32_t>(from - record);
      field[1] = static_cast<std::uint32_t>(at - record);
      layout.Add(field[0], field[1]);
      count += 2;
      if (at == size || begin[at] != '\t') {
        break;
      }
    }
    p = AfterLineBreak(begin + at, end);
    widest = std::max(widest, count / 2);
    AddRecord(begin + record, {mBounds.data(), count}, layout.Layout('\t'), '\t');
    if (observer != nullptr && observer->ProgressStep(mRecords.back())) {
      return Outcome::Stopped;
    }
  }
  return Cancelled() ? Outcome::Cancelled : Outcome::Finished;
}

// Reads CSV as CSVParser does, value for value, but unquotes in place: a value stays where it
// is, between its quotes, and only the part after a doubled quote moves, by one byte for each.
ABImportFile::Outcome ABImportFile::LoadCSV(char* text, std::size_t size, char separator,
                                            std::size_t estimate, ABProgressObserver* observer,
                                            std::size_t& widest, std::size_t& quoteLine) {
  // Pieces between line breaks: an estimate, as quoted fields may hold line breaks, but never
  // below the number of records.
  if (observer != nullptr) {
    observer->ProgressLength(static_cast<std::int64_t>(estimate));
  }
  mRecords.reserve(estimate);

  bytescan::Finder specials(text, size, '"', separator, '\r', '\n');
  // Line breaks passed so far (CR LF once, LF LF twice), to name the line of an unclosed quote.
  std::size_t breaks = 0;
  std::size_t r = 0;
  while (r < size) {
    if (Cancelled()) {
      return Outcome::Cancelled;
    }
    const std::size_t record = r;
    // The end of the value being read: only a doubled quote moves the rest of a value.
    std::size_t w = r;
    auto append = [&](std::size_t from, std::size_t to) {
      if (from != w && to > from) {
        std::memmove(text + w, text + from, to - from);
      }
      w += to - from;
    };
    std::size_t count = 0;
    ABRecord::LayoutTally layout;
    for (;;) {
      // Blanks before the field and directly after its opening quote are skipped, but for a
      // blank that separates.
      bool quoted = false;
      while (r < size) {
        const char c = text[r];
        if ((c == ' ' || c == '\t') && c != separator) {
          ++r;
        } else if (c == '"' && !quoted) {
          quoted = true;
          quoteLine = breaks + 1;
          ++r;
        } else {
          break;
        }
      }
      std::size_t runStart = r;
      const std::size_t valueBegin = r;
      w = r;
      std::size_t valueEnd;
      bool more = false;
      for (;;) {
        const std::size_t at = specials.Next(r);
        if (at >= size) {
          if (quoted) {
            return Outcome::UnclosedQuote;
          }
          r = size;
          valueEnd = size;
          break;
        }
        const char c = text[at];
        r = at + 1;
        const bool atEnd = r >= size;
        const char d = atEnd ? '\0' : text[r];
        valueEnd = at;
        if (c == '"') {
          if (atEnd) {
            break;
          }
          if (d == '"') {
            // Keep the first quote of the pair, drop the second.
            append(runStart, r);
            runStart = ++r;
            continue;
          }
          if (d == separator) {
            ++r;
            more = true;
            break;
          }
          if (d == '\r' || d == '\n') {
            ++r;
            ++breaks;
            if (d == '\r' && r < size && text[r] == '\n') {
              ++r;
            }
            break;
          }
          // A stray quote is kept as a character, and quoting ends with it, so that it cannot
          // swallow the separators and line breaks after it.
          quoted = false;
          continue;
        }
        if (quoted) {
          breaks += c == '\n' || (c == '\r' && d != '\n') ? 1 : 0;
          continue;
        }
        if (c == separator) {
          more = true;
          break;
        }
        // An unquoted CR or LF ends the line, taking one directly following LF with it.
        ++breaks;
        if (!atEnd && d == '\n') {
          ++r;
          breaks += c == '\n' ? 1 : 0;
        }
        break;
      }
      append(runStart, valueEnd);
      if (w - record > ABRecord::kMaxText || count == 2 * ABRecord::kMaxFields) {
        return Outcome::TooLarge;
      }
      std::uint32_t* const field = BoundsRoom(count);
      field[0] = static_cast<std::uint32_t>(valueBegin - record);
      field[1] = static_cast<std::uint32_t>(w - record);
      layout.Add(field[0], field[1]);
      count += 2;
      if (!more) {
        break;
      }
    }
    widest = std::max(widest, count / 2);
    AddRecord(text + record, {mBounds.data(), count}, layout.Layout(separator), separator);
    if (observer != nullptr && observer->ProgressStep(mRecords.back())) {
      return Outcome::Stopped;
    }
  }
  return Cancelled() ? Outcome::Cancelled : Outcome::Finished;
}

bool ABImportFile::LoadWorkbook(ABProgressObserver* observer) {
  const std::size_t limit = mInputLimit > 0 ? mInputLimit : DefaultInputLimit();
  WorkbookReader reader;
  WorkbookReader::Status status = reader.Open(mFile);
  std::size_t held = 0;
  std::size_t widest = 0;
  bool tooLarge = false;
  // The number of records is known only at the end: the first piece of the sheet tells how
  // many its size holds, and the records read before that are reported then.
  bool announced = false;
  std::size_t reported = 0;
  bool stopped = false;
  auto report = [&] {
    for (; observer != nullptr && !stopped && reported < mRecords.size(); ++reported) {
      stopped = observer->ProgressStep(mRecords[reported]);
    }
  };
  auto announce = [&](std::uint64_t estimate) {
    if (observer != nullptr) {
      observer->ProgressLength(static_cast<std::int64_t>(estimate));
    }
    announced = true;
    report();
  };
  const auto rows = [&](std::span<const std::string_view> cells) {
    // The values one after the other, a tab between them, as the records' index expects.
    std::size_t size = cells.size();
    for (std::string_view cell : cells) {
      size += cell.size();
    }
    if (size > limit - std::min(held, limit) || size > ABRecord::kMaxText) {
      tooLarge = true;
      return false;
    }
    held += size;
    if (mTextBlocks.empty() || mTextBlocks.back().Capacity() - mTextBlocks.back().Size() < size) {
      PageBuffer block;
      if (!block.Reserve(std::max<std::size_t>(size, 1 << 20))) {
        tooLarge = true;
        return false;
      }
      mTextBlocks.push_back(std::move(block));
    }
    PageBuffer& block = mTextBlocks.back();
    char* const text = block.Data() + block.Size();
    std::size_t count = 0;
    std::size_t at = 0;
    for (std::string_view cell : cells) {
      if (!cell.empty()) {
        std::memcpy(text + at, cell.data(), cell.size());
      }
      std::uint32_t* const field = BoundsRoom(count);
      field[0] = static_cast<std::uint32_t>(at);
      field[1] = static_cast<std::uint32_t>(at + cell.size());
      count += 2;
      at += cell.size();
      text[at++] = '\t';
    }
    block.Resize(block.Size() + size);
    widest = std::max(widest, cells.size());
    // A cell may hold a tab: its fields are found by the index.
    AddRecord(text, {mBounds.data(), count});
    if (announced) {
      report();
    }
    return !stopped && !Cancelled();
  };
  const auto progress = [&](std::uint64_t read, std::uint64_t total) {
    if (!announced && read > 0) {
      announce(std::max<std::uint64_t>(mRecords.size(), mRecords.size() * total / read));
    }
  };
  if (status == WorkbookReader::Status::Done) {
    status = reader.Read(mSheet, rows, progress, &mCancelled);
  }
  mSheetNames = reader.SheetNames();
  mSheetName = reader.SheetName();
  if (tooLarge) {
    return FailTooLarge(limit);
  }
  if (Cancelled()) {
    return Fail(ABLoadError::Code::Cancelled);
  }
  switch (status) {
    case WorkbookReader::Status::Done:
    case WorkbookReader::Status::Stopped:
      break;
    case WorkbookReader::Status::Cancelled:
      return Fail(ABLoadError::Code::Cancelled);
    case WorkbookReader::Status::NotWorkbook:
      return Fail(ABLoadError::Code::NotText, std::string(mArchiveKind));
    case WorkbookReader::Status::Encrypted:
      return Fail(ABLoadError::Code::Encrypted);
    case WorkbookReader::Status::Broken:
      return Fail(ABLoadError::Code::BrokenWorkbook, reader.Error());
    case WorkbookReader::Status::UnknownSheet: {
      std::string names;
      for (const std::string& name : mSheetNames) {
        names += (names.empty() ? "" : ", ") + name;
      }
      Fail(ABLoadError::Code::UnknownSheet, mSheet);
      mLastError.arguments.push_back(names);
      return false;
    }
  }
  if (!announced) {
    announce(mRecords.size());
  }
  // A stopped load keeps the records up to the one it stopped at, as a text file's does, but
  // leaves FieldCount as it was.
  if (stopped) {
    mRecords.resize(reported);
  } else {
    mFieldCount = widest;
    if (observer != nullptr) {
      observer->ProgressEnded();
    }
  }
  return true;
}
