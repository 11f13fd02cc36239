#include "cli/JsonRecordWriter.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/Utf8.h"
#include "import/ABRecord.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The buffer is written out once it holds at least this much and the next piece might not fit.
constexpr std::size_t kBlockSize = 1 << 20;
// Long fields are escaped this many bytes at a time, so that the buffer never grows.
constexpr std::size_t kPiece = 1 << 16;
// The most bytes one byte of text can become: a control character written as \u00XX.
constexpr std::size_t kMaxGrowth = 6;
// Room for a piece of a field, its comma and quotes, and the brackets of the record.
constexpr std::size_t kPieceRoom = kPiece * kMaxGrowth + 8;

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Bit 7 of every byte of `word` (little-endian) that needs a look of its own: a control
// character, a quote, a backslash or a byte of a multibyte sequence. A borrow in the
// subtractions only starts at such a byte and only sets bits above it, so the lowest set bit
// is exact.
inline std::uint64_t Marked(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return ((word - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes) | word) & kHighBits;
}

inline std::size_t FirstMarked(std::uint64_t marked) {
  return static_cast<std::size_t>(std::countr_zero(marked)) / 8;
}

template <typename Word>
inline Word Load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

template <typename Word>
inline void Store(char* out, Word word) {
  std::memcpy(out, &word, sizeof word);
}

#if defined(__SSE2__)
// One bit for each byte of `chunk` that needs a look of its own. As signed bytes, the control
// characters and the bytes of multibyte sequences are exactly those below 0x20.
inline unsigned Marked(__m128i chunk) {
  const __m128i marked = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(marked));
}
#endif

// Copies the longest start of [p, p + size) that JSON takes as it is to `out` and answers its
// length. May write up to `size` bytes; those past the answer are overwritten by what follows.
// Works sixteen or eight bytes at a time: most fields are short runs of plain text.
inline std::size_t CopyPlain(char* out, const char* p, std::size_t size) {
#if defined(__SSE2__)
  if (size >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), chunk);
      if (const unsigned marked = Marked(chunk); marked != 0) {
        return i + static_cast<std::size_t>(std::countr_zero(marked));
      }
    }
    if (i == size) {
      return size;
    }
    // The last sixteen bytes, overlapping some that were already found plain.
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size - 16), chunk);
    const unsigned marked = Marked(chunk);
    return marked != 0 ? size - 16 + static_cast<std::size_t>(std::countr_zero(marked)) : size;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 8) {
      std::size_t i = 0;
      for (; i + 8 <= size; i += 8) {
        const auto word = Load<std::uint64_t>(p + i);
        Store(out + i, word);
        if (const std::uint64_t marked = Marked(word); marked != 0) {
          return i + FirstMarked(marked);
        }
      }
      if (i == size) {
        return size;
      }
      // The last eight bytes, overlapping some that were already found plain.
      const auto word = Load<std::uint64_t>(p + size - 8);
      Store(out + size - 8, word);
      const std::uint64_t marked = Marked(word);
      return marked != 0 ? size - 8 + FirstMarked(marked) : size;
    }
    if (size >= 4) {
      const auto low = Load<std::uint32_t>(p);
      const auto high = Load<std::uint32_t>(p + size - 4);
      Store(out, low);
      Store(out + size - 4, high);
      const std::uint64_t marked = Marked(low | std::uint64_t{high} << 32);
      if (marked == 0) {
        return size;
      }
      const std::size_t first = FirstMarked(marked);
      return first < 4 ? first : size - 8 + first;
    }
  }
  std::size_t i = 0;
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      break;
    }
    out[i] = p[i];
  }
  return i;
}

// Writes `text` as the inside of a JSON string to `out`, which has room for kMaxGrowth bytes per
// byte of text, and answers the end of what it wrote.
char* Escape(char* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    const std::size_t plain = CopyPlain(out, p, static_cast<std::size_t>(end - p));
    out += plain;
    p += plain;
    if (p == end) {
      return out;
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      // Two-byte sequences (Latin letters with accents) are by far the most common and need no
      // check beyond their two bytes.
      const std::size_t length =
          c >= 0xC2 && c <= 0xDF && end - p >= 2 &&
                  (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80
              ? 2
              : utf8::SequenceLength(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (length == 0) {
        std::memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        ++p;
        continue;
      }
      for (const char* const next = p + length; p < next;) {
        *out++ = *p++;
      }
      continue;
    }
    out[0] = '\\';
    switch (c) {
      case '"':
      case '\\':
        out[1] = static_cast<char>(c);
        break;
      case '\n':
        out[1] = 'n';
        break;
      case '\r':
        out[1] = 'r';
        break;
      case '\t':
        out[1] = 't';
        break;
      case '\b':
        out[1] = 'b';
        break;
      case '\f':
        out[1] = 'f';
        break;
      default:
        std::memcpy(out + 1, "u00", 3);
        out[4] = kHex[c >> 4];
        out[5] = kHex[c & 0xF];
        out += 4;
    }
    out += 2;
    ++p;
  }
}

// Where a piece of a long field that should end at `at` ends: never inside a well-formed UTF-8
// sequence, so that every piece is escaped as the whole text would be. Such a sequence has at
// most three continuation bytes (10xxxxxx) after its first byte.
std::size_t PieceEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return text.size();
  }
  for (std::size_t back = 0; back < 4 && back < at; ++back) {
    if ((static_cast<unsigned char>(text[at - back]) & 0xC0) != 0x80) {
      return at - back;
    }
  }
  return at;
}

}  // namespace

JsonRecordWriter::JsonRecordWriter(int fd)
    : mFd(fd),
      mBuffer(std::make_unique_for_overwrite<char[]>(kBlockSize + kPieceRoom)),
      mCapacity(kBlockSize + kPieceRoom) {}

JsonRecordWriter::~JsonRecordWriter() {
  Flush();
}

void JsonRecordWriter::AppendString(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size() * kMaxGrowth + 2);
  char* end = out.data() + start;
  *end++ = '"';
  end = Escape(end, text);
  *end++ = '"';
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void JsonRecordWriter::Write(const ABRecord& record) {
  *Room(1) = '[';
  ++mSize;
  const std::size_t count = record.FieldCount();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = record.Field(i);
    std::size_t to = PieceEnd(text, kPiece);
    // Room for the piece, the comma, both quotes and the end of the record.
    char* out = Room(to * kMaxGrowth + 5);
    if (i > 0) {
      *out++ = ',';
    }
    *out++ = '"';
    out = Escape(out, text.substr(0, to));
    while (to < text.size()) {
      mSize = static_cast<std::size_t>(out - mBuffer.get());
      const std::size_t from = to;
      to = PieceEnd(text, from + kPiece);
      out = Escape(Room((to - from) * kMaxGrowth + 3), text.substr(from, to - from));
    }
    *out++ = '"';
    mSize = static_cast<std::size_t>(out - mBuffer.get());
  }
  char* out = Room(2);
  out[0] = ']';
  out[1] = '\n';
  mSize += 2;
}

bool JsonRecordWriter::Flush() {
  const char* p = mBuffer.get();
  std::size_t left = mSize;
  mSize = 0;
  while (left > 0 && !mFailed) {
    const ssize_t written = ::write(mFd, p, left);
    if (written > 0) {
      p += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      mFailed = true;
    }
  }
  return !mFailed;
}
