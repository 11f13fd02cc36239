#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Scanning text for the few bytes that matter to a parser, sixteen bytes at a time where the
// machine allows it, and 64-byte blocks thirty-two bytes at a time where it has AVX2.
namespace bytescan {

// Whether block masks are built 32 bytes at a time: the processor has AVX2 and no test turned it
// off.
bool WideVectors();
// For tests, which hold both ways to the same results: false keeps to the 16-byte way; true
// takes the wide one again where the processor has it.
void UseWideVectors(bool use);
// Finder's mask of a block, built with AVX2; only where WideVectors says so.
std::uint64_t MaskWide(const char* block, const char (&bytes)[4]);

// The first byte at or after p that equals one of Bytes, or end.
template <char... Bytes>
inline const char* FindAny(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = (_mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)) | ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    p += 16;
  }
#endif
  while (p < end && !((*p == Bytes) || ...)) {
    ++p;
  }
  return p;
}

// The first byte at or after p that is not ASCII, or end.
inline const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    p += 16;
  }
#else
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) {
      break;
    }
    p += 8;
  }
#endif
  while (p < end && *p < 0x80) {
    ++p;
  }
  return p;
}

// Masks of an aligned 64-byte block: its CR bytes, its LF bytes, and its white space (tab, LF,
// vertical tab, form feed, CR and space), bit i for byte i.
inline void LineMasks(const char* block, std::uint64_t& cr, std::uint64_t& lf,
                      std::uint64_t& white) {
#if defined(__SSE2__)
  cr = 0;
  lf = 0;
  white = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    // Bytes 9 to 13 are the control characters of white space.
    const __m128i fromTab = _mm_sub_epi8(chunk, _mm_set1_epi8(9));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
    const __m128i space = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '));
    const auto bits = [](__m128i hits) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
    };
    cr |= bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))) << (16 * i);
    lf |= bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))) << (16 * i);
    white |= bits(_mm_or_si128(control, space)) << (16 * i);
  }
#else
  cr = lf = white = 0;
  for (int i = 0; i < 64; ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    cr |= std::uint64_t{byte == '\r'} << i;
    lf |= std::uint64_t{byte == '\n'} << i;
    white |= std::uint64_t{(byte >= 9 && byte <= 13) || byte == ' '} << i;
  }
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// LineMasks with AVX2, for callers built for it (inlined, so that masks a caller leaves unused
// cost nothing); only where WideVectors says so.
__attribute__((target("avx2"))) inline void LineMasksWide(const char* block, std::uint64_t& cr,
                                                          std::uint64_t& lf, std::uint64_t& white) {
  cr = 0;
  lf = 0;
  white = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i chunk = _mm256_load_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
    const __m256i fromTab = _mm256_sub_epi8(chunk, _mm256_set1_epi8(9));
    const __m256i control =
        _mm256_cmpeq_epi8(_mm256_min_epu8(fromTab, _mm256_set1_epi8(4)), fromTab);
    const __m256i space = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' '));
    const auto crBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\r'))));
    const auto lfBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n'))));
    const auto whiteBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, space)));
    cr |= std::uint64_t{crBits} << (32 * i);
    lf |= std::uint64_t{lfBits} << (32 * i);
    white |= std::uint64_t{whiteBits} << (32 * i);
  }
}
#endif

// The positions of the bytes of a text that equal one of four, one after another. Each aligned
// 64-byte block is compared once, into a mask whose set bits are then taken in turn, so a scan
// costs a few instructions per block and per hit rather than per byte. The text must lie in
// memory that is readable to the ends of its first and last blocks (page-granular memory is;
// a 64-byte aligned block never crosses a page). Bytes before a position already passed may be
// changed while the scan goes on.
class Finder final {
 public:
  Finder(const char* text, std::size_t size, char a, char b, char c, char d)
      : mText(text), mSize(size), mBytes{a, b, c, d} {}

  // The first of the bytes at or after from, or the size.
  std::size_t Next(std::size_t from) {
    while (from < mSize) {
      const char* p = mText + from;
      const auto block = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{63};
      if (block != mBlock) {
        mBlock = block;
        mMask = mWide ? MaskWide(reinterpret_cast<const char*>(block), mBytes)
                      : Mask(reinterpret_cast<const char*>(block));
        // Scans go forward: asking for the text ahead hides the wait for memory.
        __builtin_prefetch(reinterpret_cast<const char*>(block) + kPrefetchAhead);
      }
      const unsigned shift = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) - block);
      if (const std::uint64_t hits = mMask >> shift; hits != 0) {
        const std::size_t at = from + static_cast<std::size_t>(__builtin_ctzll(hits));
        return at < mSize ? at : mSize;
      }
      from += 64 - shift;
    }
    return mSize;
  }

 private:
  static constexpr std::size_t kPrefetchAhead = 1024;

  std::uint64_t Mask(const char* block) const {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(mBytes[0]);
    const __m128i b = _mm_set1_epi8(mBytes[1]);
    const __m128i c = _mm_set1_epi8(mBytes[2]);
    const __m128i d = _mm_set1_epi8(mBytes[3]);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b)),
                       _mm_or_si128(_mm_cmpeq_epi8(chunk, c), _mm_cmpeq_epi8(chunk, d)));
      mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
              << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
      const char byte = block[i];
      if (byte == mBytes[0] || byte == mBytes[1] || byte == mBytes[2] || byte == mBytes[3]) {
        mask |= std::uint64_t{1} << i;
      }
    }
    return mask;
#endif
  }

  const char* mText;
  std::size_t mSize;
  char mBytes[4];
  bool mWide = WideVectors();
  std::uintptr_t mBlock = ~std::uintptr_t{0};
  std::uint64_t mMask = 0;
};

}  // namespace bytescan
