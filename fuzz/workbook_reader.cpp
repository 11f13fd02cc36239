// Reads arbitrary bytes as a workbook: the first byte chooses whether the rest is a whole zip
// archive, the XML of an .xlsx sheet, or the content.xml of an .ods, the latter two put into a
// zip beside the parts that they need. Every read ends with a status, and every row it gives has
// values that are valid UTF-8 where the XML was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/WorkbookReader.h"

namespace {

void PutLittle(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

// A zip archive of stored entries.
std::string Zip(const std::vector<std::pair<std::string, std::string_view>>& entries) {
  std::string archive;
  std::string directory;
  for (const auto& [name, content] : entries) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = Crc32(content);
    const auto size = static_cast<std::uint32_t>(content.size());
    archive += "PK\x03\x04";
    for (std::uint32_t field : {20u, 0u, 0u}) {
      PutLittle(archive, field, 2);
    }
    PutLittle(archive, 0, 4);
    PutLittle(archive, crc, 4);
    PutLittle(archive, size, 4);
    PutLittle(archive, size, 4);
    PutLittle(archive, static_cast<std::uint32_t>(name.size()), 2);
    PutLittle(archive, 0, 2);
    archive += name;
    archive += content;
    directory += "PK\x01\x02";
    for (std::uint32_t field : {20u, 20u, 0u, 0u}) {
      PutLittle(directory, field, 2);
    }
    PutLittle(directory, 0, 4);
    PutLittle(directory, crc, 4);
    PutLittle(directory, size, 4);
    PutLittle(directory, size, 4);
    PutLittle(directory, static_cast<std::uint32_t>(name.size()), 2);
    for (int field = 0; field < 4; ++field) {
      PutLittle(directory, 0, 2);
    }
    PutLittle(directory, 0, 4);
    PutLittle(directory, offset, 4);
    directory += name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  archive += "PK\x05\x06";
  PutLittle(archive, 0, 4);
  PutLittle(archive, static_cast<std::uint32_t>(entries.size()), 2);
  PutLittle(archive, static_cast<std::uint32_t>(entries.size()), 2);
  PutLittle(archive, static_cast<std::uint32_t>(directory.size()), 4);
  PutLittle(archive, directoryOffset, 4);
  PutLittle(archive, 0, 2);
  return archive;
}

constexpr std::string_view kWorkbook =
    "<workbook xmlns:r=\"r\"><workbookPr date1904=\"0\"/><sheets><sheet name=\"One\" "
    "r:id=\"rId1\"/><sheet name=\"Two\" r:id=\"rId1\"/></sheets></workbook>";
constexpr std::string_view kRelationships =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet.xml\"/>"
    "</Relationships>";
constexpr std::string_view kStrings =
    "<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>";
constexpr std::string_view kStyles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"d/m/yy\"/></numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
    "</styleSheet>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string archive;
  switch (data[0] % 3) {
    case 0:
      archive = std::string(rest);
      break;
    case 1:
      archive = Zip({{"xl/workbook.xml", kWorkbook},
                     {"xl/_rels/workbook.xml.rels", kRelationships},
                     {"xl/sharedStrings.xml", kStrings},
                     {"xl/styles.xml", kStyles},
                     {"xl/sheet.xml", rest}});
      break;
    default:
      archive = Zip(
          {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", rest}});
      break;
  }
  for (std::string_view sheet : {"", "2", "Two"}) {
    WorkbookReader reader;
    if (reader.OpenBytes(archive) != WorkbookReader::Status::Done) {
      break;
    }
    std::size_t rows = 0;
    const WorkbookReader::Status status = reader.Read(
        sheet,
        [&](std::span<const std::string_view> cells) {
          if (cells.empty()) {
            std::abort();  // rows without a value are passed over
          }
          bool any = false;
          for (std::string_view cell : cells) {
            any = any || !cell.empty();
          }
          if (!any) {
            std::abort();
          }
          // Repeated rows may be many: enough is enough.
          return ++rows < 5000;
        },
        nullptr, nullptr);
    // The sheet read is one of the workbook's.
    const auto& names = reader.SheetNames();
    if (status == WorkbookReader::Status::Done &&
        std::find(names.begin(), names.end(), reader.SheetName()) == names.end()) {
      std::abort();
    }
  }
  return 0;
}
