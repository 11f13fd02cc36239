#pragma once

#include <string>
#include <string_view>

// The product web site and the support mailbox: one base address under which the version file,
// the download page (the base address itself) and the help pages live, and the address users
// write to. A distributor's mirror (or a test) may replace the base address with the
// "UpdateBaseAddress" setting.
class ABSite final {
 public:
  ABSite() = delete;

  // The published site; the files of site/ in the repository are what it serves.
  static constexpr std::string_view kDefaultBaseAddress = "https://quillbrook.org/";
  static constexpr const char* kBaseAddressSetting = "UpdateBaseAddress";
  static constexpr std::string_view kVersionFile = "latest_version.txt";
  static constexpr std::string_view kHelpPage = "help.html";
  static constexpr std::string_view kSupportAddress = "support@quillbrook.org";

  // The "UpdateBaseAddress" setting when it holds an http or https address, else the default;
  // always ending in "/".
  static std::string BaseAddress();
  // The base address followed by a file name ("latest_version.txt", "help.html").
  static std::string Address(std::string_view fileName);
  // True for an address the application may fetch or hand to the browser: http or https.
  static bool IsWebAddress(std::string_view address);
  // The help page of the current language: "help.html" in English, else "help-nl.html"...
  static std::string HelpAddress();

  // "mailto:" the support address with the subject "NAME VERSION", both percent-encoded.
  static std::string SupportMailAddress(std::string_view programName, std::string_view version);
  // Percent-encodes UTF-8 text for a URL: everything but letters, digits and "-._~" becomes
  // "%XX", so a space is "%20".
  static std::string Escape(std::string_view text);

  // Asks the desktop's opener (xdg-open, started without a shell) to open the address: the
  // browser for http, the mail program for mailto. False when the opener could not be started.
  static bool Open(const std::string& address);
};
