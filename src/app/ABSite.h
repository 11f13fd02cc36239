#pragma once

#include <string>
#include <string_view>

// The product web site and the support mailbox: where help, downloads and the latest version
// number are published, and where users write to.
class ABSite final {
 public:
  ABSite() = delete;

  // The published site, ending in "/".
  static constexpr const char* kDefaultBaseAddress = "https://quillbrook.org/";
  static constexpr const char* kSupportAddress = "support@quillbrook.org";
  // A preferences setting that replaces the base address (a distributor's mirror, a test server).
  static constexpr const char* kBaseAddressSetting = "UpdateBaseAddress";

  // The "UpdateBaseAddress" setting when it is set, else the default; always ending in "/", so
  // the resource names below can be appended.
  static std::string BaseAddress();
  // The help page: the base address and "help.html". The same page for every language.
  static std::string HelpAddress();

  // "mailto:" the support address with the subject "NAME VERSION", both percent-encoded.
  static std::string SupportMailAddress(std::string_view programName, std::string_view version);
  // Percent-encodes UTF-8 text for a URL: everything but letters, digits and "-._~" becomes
  // "%XX", a space "%20".
  static std::string Escape(std::string_view text);

  // Asks the desktop's opener (xdg-open, started without a shell) to open the address: the
  // browser for http, the mail program for mailto. False when the opener could not be started.
  static bool Open(const std::string& address);
};
