#include "app/ABSite.h"

#include "app/ABApp.h"
#include "base/Subprocess.h"

std::string ABSite::BaseAddress() {
  std::string address = App().Preferences().StringSetting(kBaseAddressSetting);
  if (address.empty()) {
    address = kDefaultBaseAddress;
  }
  if (address.back() != '/') {
    address += '/';
  }
  return address;
}

std::string ABSite::HelpAddress() {
  return BaseAddress() + "help.html";
}

std::string ABSite::Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

std::string ABSite::SupportMailAddress(std::string_view programName, std::string_view version) {
  // Not only spaces: a name holding "&", "#" or "%" would otherwise end the subject early or add
  // header fields to the message.
  return std::string("mailto:") + kSupportAddress + "?subject=" + Escape(programName) + "%20" +
         Escape(version);
}

bool ABSite::Open(const std::string& address) {
  return Subprocess::StartDetached({"xdg-open", address});
}
