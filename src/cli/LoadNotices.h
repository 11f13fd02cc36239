#pragma once

#include <string>
#include <vector>

class ABImportFile;

// What the command line tells about a loaded import file on standard error: the encoding in which
// a file that is not valid UTF-8 reads cleanly, the separator that a .csv file's lines show, and
// which of them a detecting load chose; each with the option that reads the file so.
class LoadNotices final {
 public:
  LoadNotices() = delete;

  static std::vector<std::string> Find(const ABImportFile& importFile);
  // How the option --separator writes a separator: tab, or the character in single quotes.
  static std::string SeparatorOption(char separator);
};
