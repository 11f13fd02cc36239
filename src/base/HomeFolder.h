#pragma once

#include <filesystem>

// The user's home folder, one rule for everything that places files below it.
class HomeFolder final {
 public:
  HomeFolder() = delete;

  // $HOME when it is an absolute path; otherwise (unset, empty or relative, which would depend
  // on the current folder) the home folder of the user database; empty when neither is absolute.
  static std::filesystem::path Path();
};
