#pragma once

#include <string_view>

// Recognises files that are not text by the signature their formats begin with (zip-based
// spreadsheets and documents, OLE2 compound files, PDF, images, archives, programs), so that
// they are refused instead of being read as thousands of junk records.
class FileSignature final {
 public:
  FileSignature() = delete;

  // The kind (one of ABLoadError's kinds) of a file that begins with head, or the empty text when
  // head may begin a text file. The file's name only refines the kind of an OLE2 file whose
  // directory lies beyond head.
  static std::string_view NotTextKind(std::string_view head, std::string_view fileName);
  // Whether a file that begins with head is a zip archive that may hold a workbook (.xlsx, .xlsm,
  // .ods): its entries say so, or its name does.
  static bool MayBeWorkbook(std::string_view head, std::string_view fileName);
  // Whether a file that begins with head is a workbook encrypted with a password: an OLE2
  // compound file that holds an "EncryptedPackage", or that is named as a workbook.
  static bool IsEncryptedWorkbook(std::string_view head, std::string_view fileName);
};
