#include "base/Utf8.h"

#include "base/ByteScan.h"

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
