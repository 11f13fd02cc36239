// Writes records made of arbitrary bytes as JSON Lines and checks the output byte for byte against
// a plain escaper that looks at one byte at a time, then parses every line back: an array of the
// fields' text, each byte that starts no well-formed UTF-8 sequence read as U+FFFD.
//
// Input: a separator byte, a flags byte, then the fields split at the separator. With flags 0x81
// both set (a quarter of the inputs: long ones are slow) the last field is repeated past the
// writer's piece size, and the record is written 1 + (flags >> 1 & 15) times, so that pieces and
// buffer flushes fall at every offset.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/JsonRecordWriter.h"
#include "import/ABRecord.h"

// The checks are not what is fuzzed: left without coverage, long inputs run several times faster.
#define UNCOVERED __attribute__((no_sanitize("coverage")))

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

UNCOVERED unsigned char Byte(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

UNCOVERED bool Continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or code
// points above U+10FFFF), or 0.
UNCOVERED std::size_t SequenceAt(std::string_view text, std::size_t i) {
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
UNCOVERED std::string Repaired(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceAt(text, i);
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

// The reference escaper: a JSON string, quotes included.
UNCOVERED std::string Reference(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : Repaired(text)) {
    const auto byte = static_cast<unsigned char>(c);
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
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

UNCOVERED void AppendUtf8(std::string& out, std::uint32_t code) {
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

// A strict JSON reader of one line that must be an array of strings (RFC 8259).
class LineParser {
 public:
  explicit LineParser(std::string_view line) : mLine(line) {}

  UNCOVERED std::vector<std::string> Array() {
    Expect('[');
    std::vector<std::string> values;
    if (Peek() != ']') {
      values.push_back(String());
      while (Peek() == ',') {
        ++mAt;
        values.push_back(String());
      }
    }
    Expect(']');
    Check(mAt == mLine.size());
    return values;
  }

 private:
  UNCOVERED char Peek() const { return mAt < mLine.size() ? mLine[mAt] : '\0'; }
  UNCOVERED void Expect(char c) {
    Check(Peek() == c);
    ++mAt;
  }
  UNCOVERED std::uint32_t Hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      ++mAt;
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        Check(false);
      }
    }
    return code;
  }
  UNCOVERED std::string String() {
    Expect('"');
    std::string value;
    for (;;) {
      Check(mAt < mLine.size());
      const auto c = static_cast<unsigned char>(mLine[mAt]);
      if (c == '"') {
        ++mAt;
        return value;
      }
      Check(c >= 0x20);
      if (c >= 0x80) {
        // Strings hold UTF-8 only.
        const std::size_t length = SequenceAt(mLine, mAt);
        Check(length > 0);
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
          std::uint32_t code = Hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            Expect('\\');
            Expect('u');
            const std::uint32_t low = Hex4();
            Check(low >= 0xDC00 && low <= 0xDFFF);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else {
            Check(code < 0xDC00 || code > 0xDFFF);
          }
          AppendUtf8(value, code);
          break;
        }
        default:
          Check(false);
      }
    }
  }

  std::string_view mLine;
  std::size_t mAt = 0;
};

UNCOVERED std::string ReadAll(int fd) {
  std::string out;
  Check(lseek(fd, 0, SEEK_SET) == 0);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    Check(got >= 0);
    if (got == 0) {
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const char separator = static_cast<char>(data[0]);
  const unsigned flags = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    fields.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  fields.emplace_back(text.substr(start));
  std::size_t copies = 1;
  if ((flags & 0x81) == 0x81) {
    std::string& last = fields.back();
    if (last.empty()) {
      last = "\xC3\xA9";
    }
    const std::string unit = last;
    while (last.size() <= (std::size_t{1} << 16) + unit.size()) {
      last += unit;
    }
    copies += flags >> 1 & 15;
  }

  std::vector<std::string_view> views(fields.begin(), fields.end());
  const ABRecord record{std::span<const std::string_view>(views)};
  std::string line = "[";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string appended;
    JsonRecordWriter::AppendString(appended, fields[i]);
    const std::string expected = Reference(fields[i]);
    Check(appended == expected);
    line += (i > 0 ? "," : "") + expected;
  }
  line += "]\n";

  const int fd = memfd_create("json-records", 0);
  Check(fd >= 0);
  {
    JsonRecordWriter writer(fd);
    for (std::size_t i = 0; i < copies; ++i) {
      writer.Write(record);
    }
    Check(writer.Flush());
  }
  const std::string written = ReadAll(fd);
  close(fd);
  Check(written.size() == line.size() * copies);
  for (std::size_t i = 0; i < copies; ++i) {
    Check(std::string_view(written).substr(i * line.size(), line.size()) == line);
  }

  const std::vector<std::string> parsed =
      LineParser(std::string_view(written).substr(0, line.size() - 1)).Array();
  Check(parsed.size() == fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Check(parsed[i] == Repaired(fields[i]));
  }
  return 0;
}
