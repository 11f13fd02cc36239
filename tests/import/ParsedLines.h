#pragma once

#include <string>
#include <vector>

#include "import/ABImportFile.h"
#include "import/CSVParser.h"

using Lines = std::vector<std::vector<std::string>>;

// The fields of every line as the CSV parser reads them.
inline Lines Parse(const std::string& text, char separator = ',') {
  Lines lines;
  for (CSVParser parser(text, false, separator); !parser.Eof(); parser.MoveNext()) {
    std::vector<std::string> values;
    for (std::size_t i = 1; i <= parser.FieldCount(); ++i) {
      values.push_back(parser.IdxField(i).Value());
    }
    lines.push_back(values);
  }
  return lines;
}

// The line where the CSV parser finds a quoted field that runs to the end of the text; 0 when
// every quote closes.
inline std::size_t UnclosedQuoteLine(const std::string& text, char separator = ',') {
  CSVParser parser(text, false, separator);
  while (!parser.Eof()) {
    parser.MoveNext();
  }
  return parser.UnclosedQuoteLine();
}

// The fields of every record a loaded import file holds.
inline Lines Records(const ABImportFile& file) {
  Lines lines;
  for (const ABRecord& record : file.Records()) {
    lines.push_back(record.Fields());
  }
  return lines;
}
