/*
 * Finds which of 64 bytes in a block equal any of four given bytes, as a mask with bit i set for
 * block[i]. It also keeps a process-wide switch for wide vectors, which starts on only when the
 * build targets x86-64 with a GCC-style compiler and the processor reports AVX2. In such builds
 * MaskWide uses AVX2 instructions; elsewhere a byte loop gives the same mask.
 */
#include "base/ByteScan.h"

#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QB_BYTESCAN_AVX2 1
#endif

namespace {

#if defined(QB_BYTESCAN_AVX2)
bool HasAvx2() {
  // The processor check runs once; the function-local static caches its answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
bool HasAvx2() {
  return false;
}
#endif

std::atomic<bool> gWide{HasAvx2()};

}  // namespace

namespace bytescan {

bool WideVectors() {
  return gWide.load(std::memory_order_relaxed);
}

void UseWideVectors(bool use) {
  // Asking for wide vectors without AVX2 support leaves the switch off.
  gWide.store(use && HasAvx2(), std::memory_order_relaxed);
}

#if defined(QB_BYTESCAN_AVX2)

__attribute__((target("avx2"))) std::uint64_t MaskWide(const char* block, const char (&bytes)[4]) {
  const __m256i a = _mm256_set1_epi8(bytes[0]);
  const __m256i b = _mm256_set1_epi8(bytes[1]);
  const __m256i c = _mm256_set1_epi8(bytes[2]);
  const __m256i d = _mm256_set1_epi8(bytes[3]);
  std::uint64_t mask = 0;
  for (int i = 0; i < 2; ++i) {
    // An aligned load, so the block must start on a 32-byte boundary; the loop reads two 32-byte
    // halves.
    const __m256i chunk = _mm256_load_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, a), _mm256_cmpeq_epi8(chunk, b)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, c), _mm256_cmpeq_epi8(chunk, d)));
    // Casting to 32 bits before widening keeps bit 31 from spreading sign bits into the upper half
    // when i is 0.
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)))
            << (32 * i);
  }
  return mask;
}

#else

std::uint64_t MaskWide(const char* block, const char (&bytes)[4]) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    if (block[i] == bytes[0] || block[i] == bytes[1] || block[i] == bytes[2] ||
        block[i] == bytes[3]) {
      // Bit i marks a match at block[i], the same layout as the vector path.
      mask |= std::uint64_t{1} << i;
    }
  }
  return mask;
}

#endif

}  // namespace bytescan
