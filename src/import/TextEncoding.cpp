/*
 * Maps each TextEncoding to the name that is read and written back and to the name shown to the
 * user, all from one table. ParseTextEncoding tries the table's names first and then the aliases,
 * in any letter case. The two name functions look the encoding up in the same table.
 */
#include "import/TextEncoding.h"

#include <array>
#include <utility>

#include "base/CaseInsensitive.h"

namespace {

struct EncodingNames {
  TextEncoding encoding;
  std::string_view name;
  std::string_view displayName;
};

constexpr std::array<EncodingNames, 6> kEncodings{{
    {TextEncoding::System, "system", "System default"},
    {TextEncoding::MacRoman, "mac-roman", "Mac OS Roman"},
    {TextEncoding::WindowsLatin1, "windows-1252", "Windows Latin 1"},
    {TextEncoding::IsoLatin1, "iso-8859-1", "ISO Latin 1"},
    {TextEncoding::Utf8, "utf-8", "UTF-8"},
    {TextEncoding::Utf16, "utf-16", "UTF-16"},
}};

// Other names in common use. UTF-16 is read in the byte order that the file's byte-order mark,
// or else its text, shows, so the LE and BE names both mean UTF-16.
constexpr std::array<std::pair<std::string_view, TextEncoding>, 9> kAliases{{
    {"utf8", TextEncoding::Utf8},
    {"utf16", TextEncoding::Utf16},
    {"utf-16le", TextEncoding::Utf16},
    {"utf-16be", TextEncoding::Utf16},
    {"cp1252", TextEncoding::WindowsLatin1},
    {"latin1", TextEncoding::IsoLatin1},
    {"iso8859-1", TextEncoding::IsoLatin1},
    {"macintosh", TextEncoding::MacRoman},
    {"macroman", TextEncoding::MacRoman},
}};

// A linear search over the six entries. An encoding that is not listed falls back to the first
// entry, so its names are those of System.
const EncodingNames& Names(TextEncoding encoding) {
  for (const EncodingNames& names : kEncodings) {
    if (names.encoding == encoding) {
      return names;
    }
  }
  return kEncodings[0];
}

}  // namespace

// Canonical names are tried before aliases. When nothing matches, false is returned and encoding
// is left as it was.
bool ParseTextEncoding(std::string_view name, TextEncoding& encoding) {
  for (const EncodingNames& names : kEncodings) {
    if (caseinsensitive::Equal(name, names.name)) {
      encoding = names.encoding;
      return true;
    }
  }
  for (const auto& [alias, aliased] : kAliases) {
    if (caseinsensitive::Equal(name, alias)) {
      encoding = aliased;
      return true;
    }
  }
  return false;
}

std::string_view TextEncodingName(TextEncoding encoding) {
  return Names(encoding).name;
}

std::string_view TextEncodingDisplayName(TextEncoding encoding) {
  return Names(encoding).displayName;
}
