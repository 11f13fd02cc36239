#pragma once

#include <string>
#include <string_view>

// The product web site: one base address under which the version file, the download page (the
// base address itself) and the help pages live. A distributor's mirror (or a test) may replace it
// with the "UpdateBaseAddress" setting.
class ABSite final {
 public:
  ABSite() = delete;

  // The published site; the files of site/ in the repository are what it serves.
  static constexpr std::string_view kDefaultBaseAddress = "https://quillbrook.org/";
  static constexpr const char* kBaseAddressSetting = "UpdateBaseAddress";
  static constexpr std::string_view kVersionFile = "latest_version.txt";
  static constexpr std::string_view kHelpPage = "help.html";

  // The "UpdateBaseAddress" setting when it holds an http or https address, else the default;
  // always ending in "/".
  static std::string BaseAddress();
  // The base address followed by a file name ("latest_version.txt", "help.html").
  static std::string Address(std::string_view fileName);
  // True for an address the application may fetch or hand to the browser: http or https.
  static bool IsWebAddress(std::string_view address);
};
