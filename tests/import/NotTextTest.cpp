/*
 * Checks three things about loading. Files whose bytes belong to another format must fail with
 * NotText, giving the file name and a kind string. Text that only starts like such a format must
 * still load. Every load error must have its own wording in each language. NotTextFiles builds the
 * inputs in memory, partly with the zip and compound-file builders. Each test writes them into a
 * temporary folder, loads them through ABImportFile with a null argument, and reads back LastError
 * and RecordCount.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "import/ABImportFile.h"
#include "import/ABLoadError.h"
#include "import/NotTextFiles.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;
using namespace nottext;

// One refused input: the name it is written under, its contents, and the kind string expected as
// the second argument of the NotText error.
struct NotText {
  std::string name;
  std::string bytes;
  std::string_view kind;
};

std::vector<NotText> NotTextFiles() {
  // Each of these holds only the first bytes of its format, and the tests require these bytes to
  // be enough for the kind to be reported.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s;
  const std::string jpeg = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s;
  const std::string gzip = "\x1F\x8B\x08\0\0\0\0\0\0\x03\x4B\x04\0"s;
  // Four little-endian fields, then zeros up to 58 bytes in all.
  std::string bitmap = "BM"s;
  PutLittle(bitmap, 58, 4);
  PutLittle(bitmap, 0, 4);
  PutLittle(bitmap, 54, 4);
  PutLittle(bitmap, 40, 4);
  bitmap.resize(58, '\0');
  // One 512-byte tar header block for an empty contacts.csv: name at offset 0, mode at 100, a size
  // of zero at 124 and the ustar marker at 257.
  std::string tar(512, '\0');
  tar.replace(0, 12, "contacts.csv");
  tar.replace(257, 8,
              "ustar\0"
              "00"s);
  tar.replace(100, 8, "0000644\0"s);
  tar.replace(124, 12, "00000000000\0"s);
  // The checksum counts its own field as spaces.
  tar.replace(148, 8, std::string(8, ' '));
  // The plain sum of all 512 header bytes, taken while the checksum field still holds spaces.
  unsigned sum = 0;
  for (const char c : tar) {
    sum += static_cast<unsigned char>(c);
  }
  char checksum[8];
  // Six octal digits and a NUL fill the first seven bytes of the field, so the eighth keeps its
  // space; a sum of 4000, for example, is written "007640".
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  tar.replace(148, 7, std::string(checksum, 6) + '\0');
  // Names ending in .csv or .txt carry contents of another kind, so the bytes must decide. With
  // directory sector 200, the directory starts at byte 512 × 201 = 102,912, past 65,536; the
  // default sector 1 puts it at byte 1,024. An empty zip still counts as an archive. A compound
  // file whose only stream is not a known one counts as binary.
  return {
      // Workbooks load (WorkbookTest), but for the binary one.
      {"people.xlsb", OfficeOpenXml("xl/workbook.bin"), ABLoadError::kSpreadsheet},
      // Renamed: the contents decide, not the name.
      {"people.csv", OfficeOpenXml("xl/workbook.bin"), ABLoadError::kSpreadsheet},
      {"letter.docx", OfficeOpenXml("word/document.xml"), ABLoadError::kDocument},
      {"letter.odt", OpenDocument("text"), ABLoadError::kDocument},
      {"slides.pptx", OfficeOpenXml("ppt/presentation.xml"), ABLoadError::kPresentation},
      {"contacts.zip", Zip({{"contacts.csv", "First,Last\nAnn,Lee\n"}}), ABLoadError::kArchive},
      {"empty.csv", Zip({}), ABLoadError::kArchive},
      {"old.xls", CompoundFile(u"Workbook"), ABLoadError::kSpreadsheet},
      {"old.csv", CompoundFile(u"Workbook"), ABLoadError::kSpreadsheet},
      {"excel5.txt", CompoundFile(u"Book"), ABLoadError::kSpreadsheet},
      {"old.doc", CompoundFile(u"WordDocument"), ABLoadError::kDocument},
      {"old.ppt", CompoundFile(u"PowerPoint Document"), ABLoadError::kPresentation},
      // Only the first 64 KiB are looked at: for a directory beyond them the name tells, or
      // nothing does.
      {"large.xls", CompoundFile(u"Workbook", 200), ABLoadError::kSpreadsheet},
      {"large.csv", CompoundFile(u"Workbook", 200), ABLoadError::kBinary},
      {"mail.msg", CompoundFile(u"__properties_version1.0"), ABLoadError::kBinary},
      {"export.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", ABLoadError::kPDF},
      {"export.csv", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", ABLoadError::kPDF},
      {"photo.png", png, ABLoadError::kImage},
      {"photo.jpg", jpeg, ABLoadError::kImage},
      {"photo.txt", jpeg, ABLoadError::kImage},
      {"anim.gif", "GIF89a\x01\0\x01\0\0\0\0;"s, ABLoadError::kImage},
      {"scan.tif", "II*\0\x08\0\0\0"s, ABLoadError::kImage},
      {"pic.bmp", bitmap, ABLoadError::kImage},
      {"pic.webp", "RIFF\x1A\0\0\0WEBPVP8 "s, ABLoadError::kImage},
      {"people.csv.gz", gzip, ABLoadError::kArchive},
      {"people.tar", tar, ABLoadError::kArchive},
      {"people.csv.bz2", "BZh91AY&SY\x01\x02"s, ABLoadError::kArchive},
      {"people.csv.xz",
       "\xFD"
       "7zXZ\0\0\x04"s,
       ABLoadError::kArchive},
      {"program",
       "\x7F"
       "ELF\x02\x01\x01\0"s,
       ABLoadError::kBinary},
      {"contacts.db", "SQLite format 3\0\x10\0"s, ABLoadError::kBinary},
  };
}

// Both encodings are tried for every file, so the refusal must not depend on the encoding. A
// refused file must also leave no records.
TEST(NotTextTest, filesThatAreNotTextFailWithTheirKind) {
  testsupport::TempDir folder;
  for (const NotText& file : NotTextFiles()) {
    for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::MacRoman}) {
      SCOPED_TRACE(file.name + " " + std::string(TextEncodingName(encoding)));
      ABImportFile importFile(folder.Write(file.name, file.bytes), encoding);
      EXPECT_FALSE(importFile.Load(nullptr));
      EXPECT_EQ(importFile.LastError().code, ABLoadError::Code::NotText);
      EXPECT_EQ(importFile.LastError().arguments,
                (std::vector<std::string>{file.name, std::string(file.kind)}));
      EXPECT_EQ(importFile.RecordCount(), 0u);
    }
  }
}

// Each text opens with bytes a signature also starts with, or holds NUL bytes, yet must load with
// records and no error; "BM" followed by zeros is one such case.
TEST(NotTextTest, textThatBeginsLikeASignatureStaysText) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"cars.txt", "BMW\tX5\nBM\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\tx\n"s},
      {"codes.csv", "PK,1\nPK\x03,2\n"},
      {"notes.txt", "%PDF is a format\n"},
      {"ids.csv", "ID3,x\nMZ,y\n"},
      {"gif.csv", "GIF,87a\n"},
      {"riff.txt", "RIFF\traff\n"},
      {"nul.txt", "\0\na\0b\tc\n"s},
  };
  testsupport::TempDir folder;
  for (const auto& [name, bytes] : texts) {
    SCOPED_TRACE(name);
    ABImportFile file(folder.Write(name, bytes), TextEncoding::Utf8);
    EXPECT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.LastError().code, ABLoadError::Code::None);
    EXPECT_GT(file.RecordCount(), 0u);
  }
}

TEST(NotTextTest, everyReasonHasItsTextInEveryLanguage) {
  // One entry per error code, and one NotText entry per kind string, each with the arguments its
  // message is built from.
  const std::vector<ABLoadError> errors = {
      {ABLoadError::Code::CannotOpen, {"people.csv", "No such file or directory"}},
      {ABLoadError::Code::CannotRead, {"people.csv", "Input/output error"}},
      {ABLoadError::Code::TooLarge, {"zero", "4096"}},
      {ABLoadError::Code::UnknownSystemEncoding, {"people.csv", "KOI9"}},
      {ABLoadError::Code::Cancelled, {"people.csv"}},
      {ABLoadError::Code::NotText, {"people.csv", "binary"}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kSpreadsheet)}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kDocument)}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kPresentation)}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kPDF)}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kImage)}},
      {ABLoadError::Code::NotText, {"people.csv", std::string(ABLoadError::kArchive)}},
      {ABLoadError::Code::Encrypted, {"people.xlsx"}},
      {ABLoadError::Code::BrokenWorkbook, {"people.xlsx", "not a zip archive"}},
      {ABLoadError::Code::UnknownSheet, {"people.ods", "Clients", "Sheet1, Sheet2"}},
  };
  // Within a language every text must differ from the ones before it, so two reasons that share a
  // wording fail the test.
  for (const char* identifier : {"en", "nl", "fr"}) {
    const auto language = App().LanguageByIdentifier(identifier);
    ASSERT_TRUE(language);
    std::vector<std::string> seen;
    for (const ABLoadError& error : errors) {
      const std::string text = LoadErrorText(error, *language);
      SCOPED_TRACE(std::string(identifier) + ": " + text);
      // Each names the file and says something of its own.
      EXPECT_NE(text.find(error.arguments[0]), std::string::npos);
      // For NotText the second argument is a kind string and is not looked for in the text. For
      // the other codes with more than one argument, such as TooLarge or UnknownSheet, the second
      // must appear.
      if (error.arguments.size() > 1 && error.code != ABLoadError::Code::NotText) {
        EXPECT_NE(text.find(error.arguments[1]), std::string::npos);
      }
      EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0);
      seen.push_back(text);
    }
    // A default ABLoadError must give an empty text in every language.
    EXPECT_EQ(LoadErrorText({}, *language), "");
  }
  const auto english = App().LanguageByIdentifier("en");
  // errors[6] is the NotText entry with the spreadsheet kind, checked word for word in English.
  EXPECT_EQ(LoadErrorText(errors[6], *english),
            "people.csv is a spreadsheet in a format that cannot be read here (such as an Excel "
            "97–2003 .xls file): save it as .xlsx or .ods, or export it as CSV.");
  EXPECT_EQ(LoadErrorText(errors.back(), *english),
            "people.ods has no sheet “Clients”: its sheets are Sheet1, Sheet2.");
}

}  // namespace
