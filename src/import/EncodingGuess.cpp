#include "import/EncodingGuess.h"

#include <array>
#include <cstddef>
#include <string>

#include "base/ByteScan.h"
#include "base/Utf8.h"
#include "import/TextDecoder.h"

namespace {

// Enough accented characters to settle any real file; the rest of a huge one changes nothing.
constexpr std::size_t kScoredBytes = 100000;

// The character of each byte 0x80-0xFF in a single-byte encoding, as the decoder reads it.
using HighTable = std::array<char32_t, 128>;

char32_t FirstCodePoint(const std::string& text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  switch (text.size()) {
    case 1:
      return b[0];
    case 2:
      return ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
    case 3:
      return ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
    default:
      return 0xFFFD;
  }
}

HighTable BuildTable(TextEncoding encoding) {
  const TextDecoder decoder(encoding);
  HighTable table{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string text;
    decoder.Decode(std::string(1, static_cast<char>(b)), text);
    table[b - 0x80] = FirstCodePoint(text);
  }
  return table;
}

const HighTable& TableFor(TextEncoding encoding) {
  static const HighTable windows = BuildTable(TextEncoding::WindowsLatin1);
  static const HighTable macRoman = BuildTable(TextEncoding::MacRoman);
  static const HighTable isoLatin1 = BuildTable(TextEncoding::IsoLatin1);
  switch (encoding) {
    case TextEncoding::MacRoman:
      return macRoman;
    case TextEncoding::WindowsLatin1:
      return windows;
    default:
      return isoLatin1;
  }
}

enum class Kind { Other, Upper, Lower };

// Letters of the Latin alphabets these encodings hold; the rest counts as other.
Kind KindOf(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x152 || c == 0x160 ||
      c == 0x178 || c == 0x17D) {
    return Kind::Upper;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0x153 || c == 0x161 ||
      c == 0x17E || c == 0x131 || c == 0x192) {
    return Kind::Lower;
  }
  return Kind::Other;
}

bool IsLetter(char32_t c) {
  return KindOf(c) != Kind::Other;
}

bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool IsSpaceOrEdge(char32_t c) {
  return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' ||
         c == '"' || c == '(' || c == 0xA0;
}

// How plausible the character c between prev and next is in a contact file: letters inside words
// and typographic punctuation where it belongs score, symbols inside words and control characters
// cost. The letters of French, German, Dutch and their neighbours weigh most.
int Plausibility(char32_t prev, char32_t c, char32_t next) {
  const Kind kind = KindOf(c);
  const Kind before = KindOf(prev);
  const Kind after = KindOf(next);
  if (kind != Kind::Other) {
    const int weight = c < 0x100 ? 2 : 1;
    if (kind == Kind::Lower) {
      if (before != Kind::Other || after == Kind::Lower) {
        return weight;
      }
      return -1;
    }
    // A capital after a small letter, or between a capital and a small one, breaks a word.
    if (before == Kind::Lower) {
      return -3;
    }
    if (before == Kind::Upper && after == Kind::Lower) {
      return -1;
    }
    if (before == Kind::Other && after == Kind::Upper) {
      return 0;
    }
    // A capital on its own is an initial at best.
    if (before == Kind::Other && after == Kind::Other) {
      return weight - 1;
    }
    return weight;
  }
  if (c >= 0x80 && c < 0xA0) {
    return -5;
  }
  switch (c) {
    case 0x2019:  // ’ as an apostrophe or closing quote
      return IsLetter(prev) ? (IsLetter(next) ? 2 : 1) : -1;
    case 0x201C:  // “ opening, or closing after German „
      if (IsLetter(prev) && !IsLetter(next)) {
        return 1;
      }
      [[fallthrough]];
    case 0x2018:  // ‘
    case 0x201E:  // „
      return IsSpaceOrEdge(prev) && (IsLetter(next) || IsDigit(next)) ? 2 : -1;
    case 0x201D:  // ”
      return !IsSpaceOrEdge(prev) && !IsLetter(next) ? 2 : -1;
    case 0x2013:  // –
    case 0x2014:  // —
      return (IsSpaceOrEdge(prev) && IsSpaceOrEdge(next)) || (IsDigit(prev) && IsDigit(next)) ? 2
                                                                                              : 0;
    case 0x2026:  // …
      return IsLetter(prev) || IsSpaceOrEdge(next) ? 1 : 0;
    case 0x20AC:  // €
    case 0xA3:    // £
      return IsDigit(prev) || IsDigit(next) || IsSpaceOrEdge(prev) ? 2 : 0;
    case 0xAB:  // «
    case 0xBB:  // »
    case 0xB0:  // °
    case 0xA0:  // no-break space
    case 0xA7:  // §
    case 0xA9:  // ©
    case 0xAE:  // ®
      return 0;
    default:
      // Daggers, per mille, accents on their own, mathematical signs: not in names.
      return IsLetter(prev) && IsLetter(next) ? -3 : -1;
  }
}

char32_t At(std::string_view bytes, std::size_t index, const HighTable& table) {
  if (index >= bytes.size()) {
    return 0;
  }
  const auto b = static_cast<unsigned char>(bytes[index]);
  return b < 0x80 ? b : table[b - 0x80];
}

long Score(std::string_view bytes, TextEncoding encoding) {
  const HighTable& table = TableFor(encoding);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  long score = 0;
  std::size_t scored = 0;
  for (const unsigned char* p = bytescan::SkipAscii(begin, end); p < end && scored < kScoredBytes;
       p = bytescan::SkipAscii(p + 1, end), ++scored) {
    const auto i = static_cast<std::size_t>(p - begin);
    score += Plausibility(i > 0 ? At(bytes, i - 1, table) : 0, table[*p - 0x80],
                          At(bytes, i + 1, table));
  }
  return score;
}

}  // namespace

TextEncoding GuessEncoding(std::string_view bytes) {
  if (TextDecoder::LooksLikeUtf16(bytes)) {
    return TextEncoding::Utf16;
  }
  // UTF-8 with a few damaged sequences among many sound ones is still UTF-8: another reading
  // would spoil all the sound ones. Sound sequences in single-byte text are rare.
  std::size_t sound = 0;
  std::size_t damaged = 0;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const auto* start = reinterpret_cast<const unsigned char*>(rest.data());
    const auto* high = bytescan::SkipAscii(start, start + rest.size());
    rest.remove_prefix(static_cast<std::size_t>(high - start));
    if (rest.empty()) {
      break;
    }
    if (const std::size_t length = utf8::SequenceLength(rest); length > 0) {
      ++sound;
      rest.remove_prefix(length);
    } else {
      ++damaged;
      rest.remove_prefix(1);
    }
  }
  if (damaged == 0 || sound > damaged) {
    return TextEncoding::Utf8;
  }
  bool c1 = false;
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  for (const unsigned char* p = bytescan::SkipAscii(begin, end); p < end && !c1;
       p = bytescan::SkipAscii(p + 1, end)) {
    c1 = *p < 0xA0;
  }
  // Without bytes in 0x80-0x9F, Windows Latin 1 and ISO Latin 1 read alike; the standard name
  // is the one to suggest.
  const TextEncoding latin = c1 ? TextEncoding::WindowsLatin1 : TextEncoding::IsoLatin1;
  // On a tie the Windows file is the likelier: far more of them are made.
  return Score(bytes, TextEncoding::MacRoman) > Score(bytes, latin) ? TextEncoding::MacRoman
                                                                    : latin;
}
