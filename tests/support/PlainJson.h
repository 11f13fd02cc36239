#pragma once

// JSON written and read back the plain way, one byte at a time, as the reference that the record
// writer's output is checked against by the command line's tests and by its fuzz program. Header
// only and without GoogleTest, so that the fuzz build can include it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The fuzz build leaves these without coverage: they are not what is fuzzed, and long inputs run
// several times faster.
#if defined(__clang__)
#define PLAINJSON_UNCOVERED __attribute__((no_sanitize("coverage")))
#else
#define PLAINJSON_UNCOVERED
#endif

namespace testsupport {

namespace plainjson {

PLAINJSON_UNCOVERED inline unsigned char Byte(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

PLAINJSON_UNCOVERED inline bool Continuation(unsigned char c, unsigned char low = 0x80,
                                             unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

PLAINJSON_UNCOVERED inline void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace plainjson

// The length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or code
// points above U+10FFFF), or 0.
PLAINJSON_UNCOVERED inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  using plainjson::Byte;
  using plainjson::Continuation;
  const unsigned char c = Byte(text, i);
  if (c < 0x80) {
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    return Continuation(Byte(text, i + 1)) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return Continuation(Byte(text, i + 1), low, high) && Continuation(Byte(text, i + 2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return Continuation(Byte(text, i + 1), low, high) && Continuation(Byte(text, i + 2)) &&
                   Continuation(Byte(text, i + 3))
               ? 4
               : 0;
  }
  return 0;
}

// The text as the writer promises it: each byte that starts no well-formed sequence is U+FFFD.
PLAINJSON_UNCOVERED inline std::string RepairedUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// A value as one JSON string, quotes included: the short escapes where JSON has one, \u00xx for
// the other control characters, every other character (DEL and non-ASCII included) as it is.
PLAINJSON_UNCOVERED inline std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char byte : RepairedUtf8(text)) {
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += byte;
        }
    }
  }
  out += '"';
  return out;
}

// A strict reader (RFC 8259) of one line that must be an array of strings: the strings, or none
// when the line is anything else.
class JsonArrayReader final {
 public:
  explicit JsonArrayReader(std::string_view line) : mLine(line) {}

  PLAINJSON_UNCOVERED std::optional<std::vector<std::string>> Read() {
    std::vector<std::string> values;
    if (!Expect('[')) {
      return std::nullopt;
    }
    if (Peek() != ']') {
      do {
        std::optional<std::string> value = String();
        if (!value) {
          return std::nullopt;
        }
        values.push_back(std::move(*value));
      } while (Peek() == ',' && Expect(','));
    }
    if (!Expect(']') || mAt != mLine.size()) {
      return std::nullopt;
    }
    return values;
  }

 private:
  PLAINJSON_UNCOVERED char Peek() const { return mAt < mLine.size() ? mLine[mAt] : '\0'; }

  PLAINJSON_UNCOVERED bool Expect(char c) {
    if (mAt >= mLine.size() || mLine[mAt] != c) {
      return false;
    }
    ++mAt;
    return true;
  }

  PLAINJSON_UNCOVERED std::optional<std::uint32_t> Hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i, ++mAt) {
      const char c = Peek();
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return code;
  }

  // The code point of a \u escape (the "\u" read), a surrogate pair joined.
  PLAINJSON_UNCOVERED std::optional<std::uint32_t> Escaped() {
    const std::optional<std::uint32_t> code = Hex4();
    if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) {
      return std::nullopt;
    }
    if (*code < 0xD800 || *code > 0xDBFF) {
      return code;
    }
    if (!Expect('\\') || !Expect('u')) {
      return std::nullopt;
    }
    const std::optional<std::uint32_t> low = Hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
      return std::nullopt;
    }
    return 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
  }

  PLAINJSON_UNCOVERED std::optional<std::string> String() {
    if (!Expect('"')) {
      return std::nullopt;
    }
    std::string value;
    while (mAt < mLine.size()) {
      const auto c = static_cast<unsigned char>(mLine[mAt]);
      if (c == '"') {
        ++mAt;
        return value;
      }
      if (c < 0x20) {
        return std::nullopt;
      }
      if (c >= 0x80) {
        // Strings hold UTF-8 only.
        const std::size_t length = Utf8SequenceAt(mLine, mAt);
        if (length == 0) {
          return std::nullopt;
        }
        value.append(mLine, mAt, length);
        mAt += length;
        continue;
      }
      ++mAt;
      if (c != '\\') {
        value += static_cast<char>(c);
        continue;
      }
      const char escape = Peek();
      ++mAt;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          value += escape;
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'u': {
          const std::optional<std::uint32_t> code = Escaped();
          if (!code) {
            return std::nullopt;
          }
          plainjson::AppendUtf8(value, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view mLine;
  std::size_t mAt = 0;
};

// The strings of a line that is a JSON array of strings, or none.
inline std::optional<std::vector<std::string>> ReadJsonArray(std::string_view line) {
  return JsonArrayReader(line).Read();
}

}  // namespace testsupport
