#pragma once

#include <string>
#include <vector>

class ABImportFile;

// What the command line tells about a loaded import file on standard error: the encoding in which
// a file that is not valid UTF-8 reads cleanly, the separator that a .csv file's lines show or its
// "sep=" line names, which of them a detecting load chose, and a tab-delimited file read with
// the CSV rules; each warning with the option that reads the file so.
class LoadNotices final {
 public:
  LoadNotices() = delete;

  static std::vector<std::string> Find(const ABImportFile& importFile);
  // How the option --separator writes a separator: tab, or the character in single quotes.
  static std::string SeparatorOption(char separator);
};
