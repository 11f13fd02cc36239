// Loads arbitrary bytes as a CSV import file with several separators and checks that the records
// are exactly the lines the CSV parser reads from the same text (after a "sep=" line, which is no
// record), or that the load fails on the same unclosed quote: the loader unquotes in place and
// must never differ from the parser it stands in for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "import/ABImportFile.h"
#include "import/CSVParser.h"
#include "import/SeparatorGuess.h"
#include "import/TextDecoder.h"

namespace {

const std::filesystem::path& File() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quillbrook-fuzz-csv-" + std::to_string(getpid()) + ".csv");
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remover;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(File(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string text;
  if (!TextDecoder(TextEncoding::Utf8).Decode(bytes, text)) {
    std::abort();
  }
  // The byte-order mark goes with decoding; a "sep=" line is passed over.
  std::string_view records = text;
  std::size_t lineLength = 0;
  const bool separatorLine = SeparatorLine(records, lineLength).has_value();
  records.remove_prefix(separatorLine ? lineLength : 0);
  for (const char separator : {',', ';', '\t', ' '}) {
    ABImportFile file(File(), TextEncoding::Utf8);
    file.Separator(separator);
    file.KeepSeparator(true);
    const bool loaded = file.Load(nullptr);
    // A file that is not text, or a zip that names a workbook's parts (the workbook reader's own
    // target covers those), is refused as the tab loader's target accepts.
    if (const ABLoadError::Code code = file.LastError().code;
        !loaded &&
        (code == ABLoadError::Code::NotText || code == ABLoadError::Code::BrokenWorkbook ||
         code == ABLoadError::Code::Encrypted)) {
      return 0;
    }
    CSVParser parser(std::string(records), false, separator);
    std::size_t index = 0;
    for (; !parser.Eof(); parser.MoveNext(), ++index) {
      if (!loaded) {
        continue;
      }
      if (index >= file.RecordCount()) {
        std::abort();
      }
      const ABRecord& record = file.Record(index);
      if (record.FieldCount() != parser.FieldCount()) {
        std::abort();
      }
      for (std::size_t i = 0; i < parser.FieldCount(); ++i) {
        if (record.Field(i) != parser.Values()[i]) {
          std::abort();
        }
      }
    }
    // A load fails only on a quote that the parser also found unclosed, on the same line.
    const std::size_t unclosed = parser.UnclosedQuoteLine();
    if (loaded != (unclosed == 0) || (loaded && index != file.RecordCount())) {
      std::abort();
    }
    if (!loaded &&
        (file.LastError().code != ABLoadError::Code::UnclosedQuote ||
         file.LastError().arguments.at(1) != std::to_string(unclosed + (separatorLine ? 1 : 0)))) {
      std::abort();
    }
  }
  return 0;
}
