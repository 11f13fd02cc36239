/*
 * Keeps the four shared file types in one function-local static. Whichever of Initialize or an
 * accessor runs first builds it, and every accessor then returns references into that same object.
 */
#include "import/FileTypes.h"

namespace {

struct SharedFileTypes {
  FileType mapFile{"Map file", ".map", "Map ", "????"};
  FileType csvFile{"CSV file", ".csv", "TEXT", "????"};
  FileType tabDelimitedFile{"Tab-delimited file", ".tab;.txt", "TEXT", "????"};
  FileType workbookFile{"Workbook", ".xlsx;.xlsm;.ods", "XLSX", "????"};
};

const SharedFileTypes& Shared() {
  // The language builds this once, even when the first calls come at the same time.
  static const SharedFileTypes types;
  return types;
}

}  // namespace

void FileTypes::Initialize() {
  Shared();
}

const FileType& FileTypes::MapFile() {
  return Shared().mapFile;
}

const FileType& FileTypes::CSVFile() {
  return Shared().csvFile;
}

const FileType& FileTypes::TabDelimitedFile() {
  return Shared().tabDelimitedFile;
}

const FileType& FileTypes::WorkbookFile() {
  return Shared().workbookFile;
}
