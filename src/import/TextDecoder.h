#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "import/TextEncoding.h"

// Turns the bytes of a file in one of the import encodings into UTF-8 text. A byte-order mark at
// the start decides the encoding and is dropped, every invalid sequence becomes U+FFFD, and NUL
// bytes stay as characters.
class TextDecoder final {
 public:
  explicit TextDecoder(TextEncoding encoding);

  TextEncoding Encoding() const { return mEncoding; }

  // Decodes bytes into text. False only when the system's code set is one iconv does not know.
  bool Decode(std::string_view bytes, std::string& text) const;
  // Replaces the bytes in buffer by their text; valid UTF-8 stays where it is, without a copy.
  bool DecodeInPlace(std::string& buffer) const;

  // Whether the encoding maps each byte to a character on its own (Mac OS Roman, Windows Latin 1,
  // ISO Latin 1), so that a file may be decoded piece by piece as it is read.
  bool DecodesBytewise() const;
  // For an encoding that DecodesBytewise: writes the text of bytes at out, which has room for
  // BytewiseRoom(bytes.size()) bytes, and returns its size; the bytes after it may change. The
  // pieces carry no byte-order mark: the caller reads the encoding from the first bytes
  // (EncodingOf).
  std::size_t DecodeBytewise(std::string_view bytes, char* out) const;
  static constexpr std::size_t BytewiseRoom(std::size_t bytes) { return 3 * bytes + 16; }

  // The code set of the locale named by LC_ALL, LC_CTYPE or LANG, the first one set; "UTF-8"
  // when none is set or the locale names no code set (C, POSIX).
  static std::string SystemCodeSet();
  // The encoding that the system code set stands for; false when it is none of ours.
  static bool SystemEncoding(TextEncoding& encoding);

  // The encoding in which bytes that begin with start are read: the one that their byte-order
  // mark names (UTF-8, or UTF-16 in either order) whatever was chosen, else chosen.
  static TextEncoding EncodingOf(std::string_view start, TextEncoding chosen);
  // Whether UTF-16 bytes without a byte-order mark read as big-endian: among the first 1024 code
  // units, those that are an ASCII character in big-endian order (00 41) outnumber those that are
  // one in little-endian order (41 00) more than twice and make up at least half the units.
  static bool LooksBigEndian(std::string_view bytes);
  // Whether bytes without a byte-order mark are UTF-16, as their zero bytes show: among the first
  // 1024 code units, those that are an ASCII character in one byte order (41 00, or 00 41 as
  // LooksBigEndian counts them) make up at least half the units and outnumber those in the other
  // order more than twice. Text in the other encodings has no zero bytes, or few.
  static bool LooksLikeUtf16(std::string_view bytes);

 private:
  TextEncoding mEncoding;
};
