#include "import/FileSignature.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "base/CaseInsensitive.h"
#include "import/ABLoadError.h"

namespace {

using Kind = std::string_view;

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

bool At(std::string_view head, std::size_t at, std::string_view signature) {
  return head.size() >= at + signature.size() && head.substr(at, signature.size()) == signature;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The kind of an OpenDocument or EPUB file from its "mimetype" entry.
Kind KindOfMimeType(std::string_view type) {
  if (StartsWith(type, "application/vnd.oasis.opendocument.spreadsheet")) {
    return ABLoadError::kSpreadsheet;
  }
  if (StartsWith(type, "application/vnd.oasis.opendocument.presentation")) {
    return ABLoadError::kPresentation;
  }
  if (StartsWith(type, "application/vnd.oasis.opendocument.text") ||
      StartsWith(type, "application/epub+zip")) {
    return ABLoadError::kDocument;
  }
  return {};
}

// The kind that an entry of an Office Open XML package names ("xl/workbook.xml").
Kind KindOfEntry(std::string_view name) {
  if (StartsWith(name, "xl/")) {
    return ABLoadError::kSpreadsheet;
  }
  if (StartsWith(name, "word/")) {
    return ABLoadError::kDocument;
  }
  if (StartsWith(name, "ppt/")) {
    return ABLoadError::kPresentation;
  }
  return {};
}

// A zip archive: a spreadsheet, document or presentation when its entries say so. The names
// stand in clear in every local header ("PK\3\4") and in the central directory ("PK\1\2"), so
// looking at each one in head is enough, whatever the compression and data descriptors.
Kind KindOfZip(std::string_view head) {
  constexpr std::string_view kLocal = "PK\x03\x04";
  constexpr std::string_view kCentral = "PK\x01\x02";
  for (const auto& [signature, nameLengthAt, nameAt] :
       {std::tuple{kLocal, 26u, 30u}, std::tuple{kCentral, 28u, 46u}}) {
    for (std::size_t at = head.find(signature); at != std::string_view::npos;
         at = head.find(signature, at + 1)) {
      if (head.size() < at + nameAt) {
        break;
      }
      const std::size_t nameLength = Little(head, at + nameLengthAt, 2);
      const std::string_view name = head.substr(at + nameAt, nameLength);
      if (Kind kind = KindOfEntry(name); !kind.empty()) {
        return kind;
      }
      // OpenDocument keeps its type, uncompressed, as the first entry's content.
      if (signature == kLocal && name == "mimetype" && Little(head, at + 8, 2) == 0) {
        const std::size_t extraLength = Little(head, at + 28, 2);
        const std::size_t contentAt = at + nameAt + nameLength + extraLength;
        if (contentAt < head.size()) {
          if (Kind kind = KindOfMimeType(head.substr(contentAt, 80)); !kind.empty()) {
            return kind;
          }
        }
      }
    }
  }
  return ABLoadError::kArchive;
}

// The kind of a stream name in an OLE2 directory entry (UTF-16 little-endian, ASCII here).
Kind KindOfStream(std::string_view entry) {
  const std::size_t nameBytes = Little(entry, 64, 2);
  if (nameBytes < 2 || nameBytes > 64) {
    return {};
  }
  // The length counts the closing NUL.
  std::string name;
  for (std::size_t i = 0; i + 1 < nameBytes / 2; ++i) {
    name.push_back(entry[2 * i + 1] == '\0' ? entry[2 * i] : '?');
  }
  if (name == "Workbook" || name == "Book") {
    return ABLoadError::kSpreadsheet;
  }
  if (name == "WordDocument") {
    return ABLoadError::kDocument;
  }
  if (name == "PowerPoint Document") {
    return ABLoadError::kPresentation;
  }
  return {};
}

// An OLE2 compound file (the Office formats before 2007): the streams in its first directory
// sector say which application wrote it; when that sector lies beyond head, the file's name.
Kind KindOfCompoundFile(std::string_view head, std::string_view fileName) {
  const std::uint32_t sectorShift = head.size() >= 0x20 ? Little(head, 0x1E, 2) : 0;
  if (sectorShift == 9 || sectorShift == 12) {
    const std::uint32_t firstSector = Little(head, 0x30, 4);
    const std::size_t sectorSize = std::size_t{1} << sectorShift;
    const std::size_t directory = (std::size_t{firstSector} + 1) * sectorSize;
    if (firstSector < 0xFFFFFFFA && directory + sectorSize <= head.size()) {
      for (std::size_t entry = directory; entry < directory + sectorSize; entry += 128) {
        if (Kind kind = KindOfStream(head.substr(entry, 128)); !kind.empty()) {
          return kind;
        }
      }
    }
  }
  const std::size_t dot = fileName.rfind('.');
  const std::string extension =
      caseinsensitive::Lower(dot == std::string_view::npos ? "" : fileName.substr(dot));
  for (std::string_view known : {".xls", ".xlt", ".xla", ".xlsx", ".xlsm", ".xlsb"}) {
    if (extension == known) {
      return ABLoadError::kSpreadsheet;
    }
  }
  for (std::string_view known : {".doc", ".dot", ".docx", ".wps"}) {
    if (extension == known) {
      return ABLoadError::kDocument;
    }
  }
  for (std::string_view known : {".ppt", ".pps", ".pot", ".pptx"}) {
    if (extension == known) {
      return ABLoadError::kPresentation;
    }
  }
  // Outlook messages, installers and the like.
  return ABLoadError::kBinary;
}

// A Windows bitmap: "BM", reserved bytes that are zero and a known size of the second header,
// so that a text that begins with "BM" stays text.
bool IsBitmap(std::string_view head) {
  if (!At(head, 0, "BM") || head.size() < 18 || Little(head, 6, 4) != 0) {
    return false;
  }
  const std::uint32_t headerSize = Little(head, 14, 4);
  for (std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (headerSize == known) {
      return true;
    }
  }
  return false;
}

// An ISO media file ("....ftyp"): still images in HEIF and AVIF, else sound or video.
Kind KindOfMediaFile(std::string_view head) {
  if (head.size() < 12 || head[0] != '\0' || !At(head, 4, "ftyp")) {
    return {};
  }
  const std::string_view brand = head.substr(8, 4);
  for (std::string_view image : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif"}) {
    if (brand == image) {
      return ABLoadError::kImage;
    }
  }
  return ABLoadError::kBinary;
}

// A Windows program: "MZ" and, where its header says, "PE\0\0".
bool IsWindowsProgram(std::string_view head) {
  if (!At(head, 0, "MZ") || head.size() < 0x40) {
    return false;
  }
  return At(head, Little(head, 0x3C, 4), std::string_view("PE\0\0", 4));
}

struct Signature {
  std::size_t at;
  std::string_view bytes;
  Kind kind;
};

using namespace std::string_view_literals;

constexpr std::array kSignatures{
    Signature{0, "%PDF-"sv, ABLoadError::kPDF},
    Signature{0, "\x89PNG\r\n\x1A\n"sv, ABLoadError::kImage},
    Signature{0, "\xFF\xD8\xFF"sv, ABLoadError::kImage},
    Signature{0, "GIF87a"sv, ABLoadError::kImage},
    Signature{0, "GIF89a"sv, ABLoadError::kImage},
    Signature{0, "II*\0"sv, ABLoadError::kImage},
    Signature{0, "MM\0*"sv, ABLoadError::kImage},
    Signature{0, "8BPS\0\x01"sv, ABLoadError::kImage},
    Signature{0, "\x1F\x8B\x08"sv, ABLoadError::kArchive},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              ABLoadError::kArchive},
    Signature{0, "\x28\xB5\x2F\xFD"sv, ABLoadError::kArchive},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, ABLoadError::kArchive},
    Signature{0, "Rar!\x1A\x07"sv, ABLoadError::kArchive},
    Signature{0, "MSCF\0\0\0\0"sv, ABLoadError::kArchive},
    Signature{4, "1AY&SY"sv, ABLoadError::kArchive},  // bzip2, after "BZh" and a digit
    Signature{257, "ustar"sv, ABLoadError::kArchive},
    Signature{0,
              "\x7F"
              "ELF"sv,
              ABLoadError::kBinary},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, ABLoadError::kBinary},
    Signature{0, "\xCF\xFA\xED\xFE"sv, ABLoadError::kBinary},
    Signature{0, "\xCE\xFA\xED\xFE"sv, ABLoadError::kBinary},
    Signature{0, "SQLite format 3\0"sv, ABLoadError::kBinary},
    Signature{4, "Standard Jet DB\0"sv, ABLoadError::kBinary},
    Signature{4, "Standard ACE DB\0"sv, ABLoadError::kBinary},
    Signature{0, "bplist0"sv, ABLoadError::kBinary},
    Signature{0, "OggS\0"sv, ABLoadError::kBinary},
    Signature{0, "fLaC\0"sv, ABLoadError::kBinary},
    Signature{0, "\x1A\x45\xDF\xA3"sv, ABLoadError::kBinary},
};

}  // namespace

std::string_view FileSignature::NotTextKind(std::string_view head, std::string_view fileName) {
  if (At(head, 0, "PK\x03\x04") || At(head, 0, "PK\x05\x06") || At(head, 0, "PK\x07\x08")) {
    return KindOfZip(head);
  }
  if (At(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return KindOfCompoundFile(head, fileName);
  }
  for (const Signature& signature : kSignatures) {
    if (At(head, signature.at, signature.bytes)) {
      if (signature.at == 4 && signature.bytes == "1AY&SY" && !At(head, 0, "BZh")) {
        continue;
      }
      return signature.kind;
    }
  }
  if (At(head, 0, "RIFF") && head.size() >= 12) {
    return head.substr(8, 4) == "WEBP" ? ABLoadError::kImage : ABLoadError::kBinary;
  }
  if (At(head, 0, "ID3") && head.size() >= 10 && head[3] >= 2 && head[3] <= 4 && head[4] == 0) {
    return ABLoadError::kBinary;
  }
  if (IsBitmap(head)) {
    return ABLoadError::kImage;
  }
  if (IsWindowsProgram(head)) {
    return ABLoadError::kBinary;
  }
  return KindOfMediaFile(head);
}

namespace {

// Whether the file's name ends in the extension of a workbook that is a zip archive.
bool NamedAsWorkbook(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::string extension =
      caseinsensitive::Lower(dot == std::string_view::npos ? "" : fileName.substr(dot));
  return extension == ".xlsx" || extension == ".xlsm" || extension == ".ods";
}

}  // namespace

bool FileSignature::MayBeWorkbook(std::string_view head, std::string_view fileName) {
  if (!At(head, 0, "PK\x03\x04")) {
    return false;
  }
  return KindOfZip(head) == ABLoadError::kSpreadsheet || NamedAsWorkbook(fileName);
}

bool FileSignature::IsEncryptedWorkbook(std::string_view head, std::string_view fileName) {
  if (!At(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return false;
  }
  // The stream's name in the directory, in UTF-16 little-endian.
  std::string name;
  for (char c : std::string_view("EncryptedPackage")) {
    name.push_back(c);
    name.push_back('\0');
  }
  return head.find(name) != std::string_view::npos || NamedAsWorkbook(fileName);
}
