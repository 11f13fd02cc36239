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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/JsonRecordWriter.h"
#include "import/ABRecord.h"
#include "support/PlainJson.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

PLAINJSON_UNCOVERED std::string ReadAll(int fd) {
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
    const std::string expected = testsupport::JsonString(fields[i]);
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

  const std::optional<std::vector<std::string>> parsed =
      testsupport::ReadJsonArray(std::string_view(written).substr(0, line.size() - 1));
  Check(parsed && parsed->size() == fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Check((*parsed)[i] == testsupport::RepairedUtf8(fields[i]));
  }
  return 0;
}
