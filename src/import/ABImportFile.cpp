#include "import/ABImportFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "base/ByteScan.h"
#include "base/CaseInsensitive.h"
#include "import/ABProgressObserver.h"
#include "import/CSVParser.h"
#include "import/EncodingGuess.h"
#include "import/FileSignature.h"
#include "import/SeparatorGuess.h"
#include "import/TextDecoder.h"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Reading a file that is not the whole truth: a pipe may wait for input forever, and a stream
// may never end. Reads end early on a cancel and on input beyond the limit.
enum class ReadStatus { Done, Failed, Cancelled, TooLarge };

// A file open for reading, closed when it goes. Folders do not open.
class InputFile final {
 public:
  InputFile(const std::filesystem::path& file, const std::atomic<bool>& cancelled, int wakeUp,
            std::size_t limit)
      : mCancelled(cancelled), mWakeUp(wakeUp), mLimit(limit) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, where no cancel can reach it.
    mDescriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (mDescriptor < 0) {
      mError = errno;
      return;
    }
    struct stat info {};
    if (::fstat(mDescriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
      mError = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(mDescriptor);
      mDescriptor = -1;
    } else if (S_ISREG(info.st_mode)) {
      mRegular = true;
      mSize = static_cast<std::size_t>(info.st_size);
    }
  }
  ~InputFile() {
    if (mDescriptor >= 0) {
      ::close(mDescriptor);
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return mDescriptor >= 0; }
  // Why the file did not open, or why the last read failed.
  int Error() const { return mError; }
  // The size of a regular file when it was opened; 0 for other kinds.
  std::size_t Size() const { return mSize; }
  std::size_t Limit() const { return mLimit; }

  // Reads up to capacity bytes into count (0 at the end). A regular file is read at once;
  // anything else only once poll says it has input, so that a cancel wakes the wait.
  ReadStatus Read(char* into, std::size_t capacity, std::size_t& count) {
    for (;;) {
      if (mCancelled.load(std::memory_order_relaxed)) {
        return ReadStatus::Cancelled;
      }
      if (!mRegular) {
        pollfd waits[2] = {{mDescriptor, POLLIN, 0}, {mWakeUp, POLLIN, 0}};
        // Without a wake-up descriptor the flag is looked at now and then.
        const int ready = ::poll(waits, mWakeUp >= 0 ? 2 : 1, mWakeUp >= 0 ? -1 : 100);
        if (ready < 0 && errno != EINTR) {
          mError = errno;
          return ReadStatus::Failed;
        }
        if (ready <= 0 || waits[0].revents == 0) {
          continue;
        }
      }
      const ssize_t got = ::read(mDescriptor, into, capacity);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
          continue;
        }
        mError = errno;
        return ReadStatus::Failed;
      }
      count = static_cast<std::size_t>(got);
      mTotal += count;
      return mTotal > mLimit ? ReadStatus::TooLarge : ReadStatus::Done;
    }
  }

 private:
  int mDescriptor = -1;
  int mError = 0;
  bool mRegular = false;
  std::size_t mSize = 0;
  const std::atomic<bool>& mCancelled;
  int mWakeUp;
  std::size_t mLimit;
  std::size_t mTotal = 0;
};

// Reads into bytes, which holds `used` bytes read before, until it holds `until` bytes or the
// input ends (ended). bytes keeps its spare room; the caller cuts it to `used`.
ReadStatus ReadUntil(InputFile& input, std::string& bytes, std::size_t& used, std::size_t until,
                     bool& ended) {
  constexpr std::size_t kFirstBuffer = 64 * 1024;
  // One byte beyond the limit tells input that is too large from input that just fits.
  const std::size_t beyondLimit = std::max(input.Limit(), input.Limit() + 1);
  const std::size_t stop = std::min(until, beyondLimit);
  while (used < stop) {
    if (used == bytes.size()) {
      bytes.resize(std::min(stop, std::max(bytes.size() * 2, kFirstBuffer)));
    }
    std::size_t count = 0;
    if (const ReadStatus status = input.Read(bytes.data() + used, bytes.size() - used, count);
        status != ReadStatus::Done) {
      return status;
    }
    if (count == 0) {
      ended = true;
      break;
    }
    used += count;
  }
  return ReadStatus::Done;
}

// The size of a line in /proc/meminfo ("MemAvailable:  123 kB") in bytes; 0 when missing.
std::uint64_t MemInfo(std::string_view name) {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (file == nullptr) {
    return 0;
  }
  std::uint64_t bytes = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::string_view text(line);
    if (text.substr(0, name.size()) == name && text.size() > name.size() &&
        text[name.size()] == ':') {
      bytes = std::strtoull(line + name.size() + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

// The memory that a cgroup v2 limit leaves this process's group; 0 when there is none.
std::uint64_t CgroupRoom() {
  auto read = [](const char* path) -> std::optional<std::uint64_t> {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
      return std::nullopt;
    }
    char text[64] = {};
    const bool got = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!got || text[0] < '0' || text[0] > '9') {
      return std::nullopt;  // "max": no limit
    }
    return std::strtoull(text, nullptr, 10);
  };
  const auto limit = read("/sys/fs/cgroup/memory.max");
  const auto current = read("/sys/fs/cgroup/memory.current");
  if (!limit || !current) {
    return 0;
  }
  return *limit > *current ? *limit - *current : 1;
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

// Line breaks CR, LF and CR LF, each counted once, as the CSV parser ends lines.
std::size_t CountLineBreaks(std::string_view text) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = bytescan::FindAny<'\n', '\r'>(p, end)) != end) {
    ++count;
    p = AfterLineBreak(p, end);
  }
  return count;
}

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
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::uint64_t room = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                       static_cast<std::uint64_t>(pageSize)
                                                 : std::uint64_t{1} << 32;
  for (const std::uint64_t other : {MemInfo("MemAvailable"), CgroupRoom()}) {
    if (other > 0) {
      room = std::min(room, other);
    }
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      room = std::min<std::uint64_t>(room, limit.rlim_cur);
    }
  }
  constexpr std::uint64_t kFloor = 16 << 20;
  const std::uint64_t limit = std::min<std::uint64_t>(std::max(room / 4, kFloor),
                                                      std::numeric_limits<std::size_t>::max() - 1);
  return static_cast<std::size_t>(limit);
}

bool ABImportFile::Fail(ABLoadError::Code code, std::string detail) {
  mRecords.clear();
  mRecords.shrink_to_fit();
  mFieldCount = 0;
  mLastError.code = code;
  mLastError.arguments = {Name()};
  if (!detail.empty()) {
    mLastError.arguments.push_back(std::move(detail));
  }
  return false;
}

bool ABImportFile::Load(ABProgressObserver* observer) {
  if (mLoaded) {
    return true;
  }
  mLoaded = true;
  mLastError = {};
  mSuggestedEncoding.reset();
  mSuggestedSeparator.reset();
  if (observer != nullptr) {
    observer->ProgressStarted();
  }
  if (mWakeUp.load() < 0) {
    mWakeUp.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  }
  std::string text;
  if (!ReadText(text)) {
    return false;
  }
  const std::string name = Name();
  const bool csv = name.size() >= 4 &&
                   caseinsensitive::Equal(std::string_view(name).substr(name.size() - 4), ".csv");
  if (csv) {
    if (mSeparator == '"' || mSeparator == '\r' || mSeparator == '\n') {
      mSeparator = ',';
    }
    if (const std::optional<char> shown = GuessSeparator(text); shown && mDetectSeparator) {
      mSeparator = *shown;
    } else if (shown && *shown != mSeparator) {
      mSuggestedSeparator = shown;
    }
  }
  std::size_t widest = 0;
  const Outcome outcome =
      csv ? LoadCSV(std::move(text), observer, widest) : LoadTabDelimited(text, observer, widest);
  if (outcome == Outcome::Cancelled) {
    return Fail(ABLoadError::Code::Cancelled);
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

bool ABImportFile::ReadText(std::string& text) {
  const std::size_t limit = mInputLimit > 0 ? mInputLimit : DefaultInputLimit();
  InputFile input(mFile, mCancelled, mWakeUp.load(), limit);
  auto fail = [&](ReadStatus status) {
    switch (status) {
      case ReadStatus::Cancelled:
        return Fail(ABLoadError::Code::Cancelled);
      case ReadStatus::TooLarge:
        return Fail(ABLoadError::Code::TooLarge,
                    std::to_string(std::max<std::size_t>(limit >> 20, 1)));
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
  std::string bytes;
  std::size_t used = 0;
  bool ended = false;
  if (const ReadStatus status = ReadUntil(input, bytes, used, kHead, ended);
      status != ReadStatus::Done) {
    return fail(status);
  }
  const std::string_view head(bytes.data(), used);
  if (const std::string_view kind = FileSignature::NotTextKind(head, Name()); !kind.empty()) {
    return Fail(ABLoadError::Code::NotText, std::string(kind));
  }
  // Detection starts from UTF-8, which the bytes then confirm or refute.
  const TextEncoding chosen = mDetectEncoding ? TextEncoding::Utf8 : mEncoding;
  TextEncoding encoding = TextDecoder::EncodingOf(head, chosen);
  const bool marked = TextDecoder::EncodingOf(head, TextEncoding::System) != TextEncoding::System;
  TextEncoding resolved = encoding;
  if (resolved == TextEncoding::System) {
    TextDecoder::SystemEncoding(resolved);
  }
  // Text read as UTF-8 on no word of the file's own is checked against the bytes.
  const bool checkUtf8 = !marked && resolved == TextEncoding::Utf8;
  if (mDetectEncoding) {
    mEncoding = encoding;
  }
  const TextDecoder decoder(encoding);

  if (decoder.DecodesBytewise()) {
    // Decoded a piece at a time, so that the raw bytes never take memory beside the text.
    constexpr std::size_t kPiece = 1 << 20;
    text.clear();
    // Accented letters take two bytes in UTF-8; a quarter more is room for most texts.
    text.reserve(input.Size() + input.Size() / 4 + 64);
    decoder.AppendBytewise(head, text);
    bytes.resize(kPiece);
    while (!ended) {
      used = 0;
      if (const ReadStatus status = ReadUntil(input, bytes, used, kPiece, ended);
          status != ReadStatus::Done) {
        text.clear();
        return fail(status);
      }
      decoder.AppendBytewise(std::string_view(bytes.data(), used), text);
    }
    return true;
  }

  if (!ended) {
    // A regular file gets all its room at once, and one byte to spare, so that the end is seen
    // without growing the buffer.
    bytes.resize(std::max(bytes.size(), input.Size() + 1));
    if (const ReadStatus status =
            ReadUntil(input, bytes, used, std::numeric_limits<std::size_t>::max(), ended);
        status != ReadStatus::Done) {
      return fail(status);
    }
  }
  bytes.resize(used);
  if (checkUtf8) {
    if (const TextEncoding guess = GuessEncoding(bytes); guess != TextEncoding::Utf8) {
      if (mDetectEncoding) {
        mEncoding = guess;
        TextDecoder(guess).DecodeInPlace(bytes);
        text.swap(bytes);
        return true;
      }
      mSuggestedEncoding = guess;
    }
  }
  if (!decoder.DecodeInPlace(bytes)) {
    return Fail(ABLoadError::Code::UnknownSystemEncoding, TextDecoder::SystemCodeSet());
  }
  text.swap(bytes);
  return true;
}

ABImportFile::Outcome ABImportFile::LoadTabDelimited(std::string_view text,
                                                     ABProgressObserver* observer,
                                                     std::size_t& widest) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::size_t retained = 0;
  for (const char* p = begin; p < end;) {
    const char* stop;
    retained += IsBlankLine(p, end, stop) ? 0 : 1;
    p = AfterLineBreak(bytescan::FindAny<'\n', '\r'>(stop, end), end);
  }
  if (observer != nullptr) {
    observer->ProgressLength(static_cast<std::int64_t>(retained));
  }

  mRecords.reserve(retained);
  std::vector<std::string_view> fields;
  for (const char* p = begin; p < end;) {
    const char* stop;
    if (IsBlankLine(p, end, stop)) {
      p = AfterLineBreak(bytescan::FindAny<'\n', '\r'>(stop, end), end);
      continue;
    }
    if (Cancelled()) {
      return Outcome::Cancelled;
    }
    fields.clear();
    const char* fieldEnd;
    for (;;) {
      fieldEnd = bytescan::FindAny<'\t', '\n', '\r'>(p, end);
      fields.emplace_back(p, static_cast<std::size_t>(fieldEnd - p));
      if (fieldEnd == end || *fieldEnd != '\t') {
        break;
      }
      p = fieldEnd + 1;
    }
    p = AfterLineBreak(fieldEnd, end);
    widest = std::max(widest, fields.size());
    mRecords.emplace_back(std::span<const std::string_view>(fields));
    if (observer != nullptr && observer->ProgressStep(mRecords.back())) {
      return Outcome::Stopped;
    }
  }
  return Cancelled() ? Outcome::Cancelled : Outcome::Finished;
}

ABImportFile::Outcome ABImportFile::LoadCSV(std::string text, ABProgressObserver* observer,
                                            std::size_t& widest) {
  // Pieces between line breaks: an estimate, as quoted fields may hold line breaks, but never
  // below the number of records.
  const std::size_t estimate = CountLineBreaks(text) + 1;
  if (observer != nullptr) {
    observer->ProgressLength(static_cast<std::int64_t>(estimate));
  }
  mRecords.reserve(estimate);

  CSVParser parser(std::move(text), false, mSeparator);
  while (!parser.Eof()) {
    if (Cancelled()) {
      return Outcome::Cancelled;
    }
    widest = std::max(widest, parser.FieldCount());
    mRecords.emplace_back(parser.Values());
    if (observer != nullptr && observer->ProgressStep(mRecords.back())) {
      return Outcome::Stopped;
    }
    parser.MoveNext();
  }
  return Cancelled() ? Outcome::Cancelled : Outcome::Finished;
}
