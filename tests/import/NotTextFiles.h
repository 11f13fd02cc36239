#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Files that are not text, built byte by byte as their formats lay them out, for the tests of
// the loader and of the command line.
namespace nottext {

using namespace std::string_literals;

inline void PutLittle(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

inline std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

// A zip archive of stored entries, as unzip reads it: local headers, central directory, end.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  std::string directory;
  for (const auto& [name, content] : entries) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = Crc32(content);
    const auto size = static_cast<std::uint32_t>(content.size());
    archive += "PK\x03\x04";
    PutLittle(archive, 20, 2);  // version needed
    PutLittle(archive, 0, 2);   // flags
    PutLittle(archive, 0, 2);   // stored
    PutLittle(archive, 0, 4);   // time and date
    PutLittle(archive, crc, 4);
    PutLittle(archive, size, 4);
    PutLittle(archive, size, 4);
    PutLittle(archive, static_cast<std::uint32_t>(name.size()), 2);
    PutLittle(archive, 0, 2);
    archive += name + content;
    directory += "PK\x01\x02";
    PutLittle(directory, 20, 2);
    PutLittle(directory, 20, 2);
    PutLittle(directory, 0, 2);
    PutLittle(directory, 0, 2);
    PutLittle(directory, 0, 4);
    PutLittle(directory, crc, 4);
    PutLittle(directory, size, 4);
    PutLittle(directory, size, 4);
    PutLittle(directory, static_cast<std::uint32_t>(name.size()), 2);
    PutLittle(directory, 0, 2);  // extra
    PutLittle(directory, 0, 2);  // comment
    PutLittle(directory, 0, 2);  // disk
    PutLittle(directory, 0, 2);  // internal attributes
    PutLittle(directory, 0, 4);  // external attributes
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

inline std::string OfficeOpenXml(const std::string& part) {
  return Zip({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
              {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships/>"},
              {part, "<?xml version=\"1.0\"?><root/>"}});
}

inline std::string OpenDocument(const std::string& type) {
  return Zip({{"mimetype", "application/vnd.oasis.opendocument." + type},
              {"content.xml", "<?xml version=\"1.0\"?><office:document-content/>"}});
}

// An OLE2 compound file of 512-byte sectors: header, one FAT sector, a directory with the root
// and one stream, its directory sector at `directorySector` (the sectors before it are padding).
inline std::string CompoundFile(const std::u16string& stream, std::uint32_t directorySector = 1) {
  std::string file = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
  file.append(16, '\0');       // class id
  PutLittle(file, 0x3E, 2);    // minor version
  PutLittle(file, 3, 2);       // major version
  PutLittle(file, 0xFFFE, 2);  // byte order
  PutLittle(file, 9, 2);       // sector shift
  PutLittle(file, 6, 2);       // mini sector shift
  file.append(6, '\0');
  PutLittle(file, 0, 4);  // directory sectors
  PutLittle(file, 1, 4);  // FAT sectors
  PutLittle(file, directorySector, 4);
  PutLittle(file, 0, 4);           // transaction
  PutLittle(file, 0x1000, 4);      // mini stream cutoff
  PutLittle(file, 0xFFFFFFFE, 4);  // first mini FAT sector
  PutLittle(file, 0, 4);
  PutLittle(file, 0xFFFFFFFE, 4);  // first DIFAT sector
  PutLittle(file, 0, 4);
  PutLittle(file, 0, 4);  // DIFAT[0]: the FAT in sector 0
  while (file.size() < 512) {
    PutLittle(file, 0xFFFFFFFF, 4);
  }
  std::string fat;
  for (std::uint32_t sector = 0; sector < 128; ++sector) {
    PutLittle(fat,
              sector == 0                 ? 0xFFFFFFFD
              : sector == directorySector ? 0xFFFFFFFE
                                          : 0xFFFFFFFF,
              4);
  }
  file += fat;
  file.resize(512 * (directorySector + 1), '\0');
  auto entry = [](const std::u16string& name, int type) {
    std::string bytes;
    for (char16_t c : name) {
      PutLittle(bytes, c, 2);
    }
    bytes.resize(64, '\0');
    PutLittle(bytes, static_cast<std::uint32_t>((name.size() + 1) * 2), 2);
    bytes.push_back(static_cast<char>(type));
    bytes.push_back(1);  // black
    PutLittle(bytes, 0xFFFFFFFF, 4);
    PutLittle(bytes, 0xFFFFFFFF, 4);
    PutLittle(bytes, type == 5 ? 1 : 0xFFFFFFFF, 4);
    bytes.resize(116, '\0');
    PutLittle(bytes, 0xFFFFFFFE, 4);  // start sector
    PutLittle(bytes, 0, 8);           // size
    return bytes;
  };
  file += entry(u"Root Entry", 5) + entry(stream, 2);
  file.resize(512 * (directorySector + 2), '\0');
  return file;
}

}  // namespace nottext
