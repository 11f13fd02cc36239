#pragma once

#include <cstddef>
#include <string_view>

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF): the one check that
// the decoder, the store and the record writer share.
namespace utf8 {

// The length of the well-formed sequence at the start of bytes, or 0 when none starts there.
std::size_t SequenceLength(std::string_view bytes);
// For bytes that start with no well-formed sequence: the length of its maximal subpart (the
// longest start of a valid sequence, at least one byte), which one U+FFFD replaces.
std::size_t InvalidLength(std::string_view bytes);
// The length of the longest valid prefix of bytes.
std::size_t ValidLength(std::string_view bytes);
inline bool IsValid(std::string_view bytes) {
  return ValidLength(bytes) == bytes.size();
}

}  // namespace utf8
