#include "base/Utf8.h"

#include "base/ByteScan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QB_UTF8_AVX2 1
#endif

namespace {

// The sequence at p: its length when valid, else the length of its maximal subpart.
struct Sequence {
  bool valid;
  std::size_t length;
};

Sequence Examine(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) {
    return {true, 1};
  }
  std::size_t continuation;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
  } else {
    return {false, 1};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < continuation; ++i) {
    if (p + length >= end || p[length] < low || p[length] > high) {
      return {false, length};
    }
    ++length;
    low = 0x80;
    high = 0xBF;
  }
  return {true, length};
}

Sequence Examine(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Examine(p, p + bytes.size());
}

#if defined(QB_UTF8_AVX2)

// Checks 32 bytes at a time by looking up each pair of neighbouring bytes in three small tables
// (the method of Keiser and Lemire, "Validating UTF-8 in less than one instruction per byte",
// 2021): every error of a sequence shows as a bit that survives the three lookups. Returns how
// far the text is certainly valid, at the start of a sequence; the bytes after it are left to
// the byte-wise check, which finds the exact place of an error.
__attribute__((target("avx2"))) const unsigned char* SkipValidAvx2(const unsigned char* begin,
                                                                   const unsigned char* end) {
  constexpr char kTooShort = 1 << 0;
  constexpr char kTooLong = 1 << 1;
  constexpr char kOverlong3 = 1 << 2;
  constexpr char kTooLarge = 1 << 3;
  constexpr char kSurrogate = 1 << 4;
  constexpr char kOverlong2 = 1 << 5;
  constexpr char kTooLarge1000 = 1 << 6;
  constexpr char kOverlong4 = 1 << 6;
  constexpr char kTwoConts = static_cast<char>(1 << 7);
  constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
  // By the high nibble of the first byte of a pair.
  const __m256i firstHigh = _mm256_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
      kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
      kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  // By the low nibble of the first byte.
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m256i firstLow = _mm256_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
      kLarge | kSurrogate, kLarge, kLarge, kCarry | kOverlong3 | kOverlong2 | kOverlong4,
      kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge,
      kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
  // By the high nibble of the second byte.
  constexpr char kCont80 =
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  constexpr char kCont90 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr char kContA0 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m256i secondHigh = _mm256_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kCont80, kCont90, kContA0, kContA0, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kCont80, kCont90,
      kContA0, kContA0, kTooShort, kTooShort, kTooShort, kTooShort);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);

  __m256i previous = _mm256_setzero_si256();
  const unsigned char* p = begin;
  for (; end - p >= 32; p += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Long texts come from memory: asking for the bytes ahead hides the wait.
    __builtin_prefetch(p + 1024);
    // The bytes one, two and three places before each byte, across the previous block.
    const __m256i shifted = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, shifted, 15);
    __m256i error;
    if (_mm256_movemask_epi8(input) == 0 && _mm256_movemask_epi8(previous) == 0) {
      error = _mm256_setzero_si256();
    } else {
      const __m256i special = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(
                               firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), lowNibble)),
                           _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, lowNibble))),
          _mm256_shuffle_epi8(secondHigh,
                              _mm256_and_si256(_mm256_srli_epi16(input, 4), lowNibble)));
      const __m256i prev2 = _mm256_alignr_epi8(input, shifted, 14);
      const __m256i prev3 = _mm256_alignr_epi8(input, shifted, 13);
      // Third and fourth bytes of a sequence must be continuations.
      const __m256i must23 = _mm256_or_si256(
          _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
          _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))));
      error = _mm256_xor_si256(_mm256_and_si256(must23, _mm256_set1_epi8(static_cast<char>(0x80))),
                               special);
    }
    if (!_mm256_testz_si256(error, error)) {
      break;
    }
    previous = input;
  }
  // The last sequence that begins before p may run into the block that failed or was not
  // checked: it is checked again from its lead byte.
  for (std::ptrdiff_t back = 1; back <= 3 && p - back >= begin; ++back) {
    const unsigned char c = p[-back];
    if ((c & 0xC0) != 0x80) {
      return c >= 0xC0 ? p - back : p;
    }
  }
  return p;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

namespace utf8 {

std::size_t SequenceLength(std::string_view bytes) {
  if (bytes.empty()) {
    return 0;
  }
  const Sequence sequence = Examine(bytes);
  return sequence.valid ? sequence.length : 0;
}

std::size_t InvalidLength(std::string_view bytes) {
  if (bytes.empty()) {
    return 0;
  }
  const Sequence sequence = Examine(bytes);
  return sequence.valid ? 0 : sequence.length;
}

std::size_t ValidLength(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
#if defined(QB_UTF8_AVX2)
  if (HasAvx2() && bytescan::WideVectors()) {
    p = SkipValidAvx2(begin, end);
  }
#endif
  while ((p = bytescan::SkipAscii(p, end)) < end) {
    const Sequence sequence = Examine(p, end);
    if (!sequence.valid) {
      break;
    }
    p += sequence.length;
  }
  return static_cast<std::size_t>(p - begin);
}

}  // namespace utf8
