#include "app/ABSite.h"

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "base/CaseInsensitive.h"
#include "base/Subprocess.h"

std::string ABSite::BaseAddress() {
  std::string address = App().Preferences().StringSetting(kBaseAddressSetting);
  // Anything else (file:, a typing error) would hand a local file or a command to the browser.
  if (!IsWebAddress(address)) {
    address = std::string(kDefaultBaseAddress);
  }
  if (address.back() != '/') {
    address += '/';
  }
  return address;
}

std::string ABSite::Address(std::string_view fileName) {
  return BaseAddress() + std::string(fileName);
}

bool ABSite::IsWebAddress(std::string_view address) {
  for (const std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    if (address.size() > scheme.size() &&
        caseinsensitive::Equal(address.substr(0, scheme.size()), scheme)) {
      return true;
    }
  }
  return false;
}

std::string ABSite::HelpAddress() {
  // English is the site's own; the other languages have a page of their own beside it.
  const std::shared_ptr<LumoLanguage> language = App().Language();
  if (!language || caseinsensitive::Equal(language->Identifier(), "en")) {
    return Address(kHelpPage);
  }
  return Address("help-" + language->Identifier() + ".html");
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
  return "mailto:" + std::string(kSupportAddress) + "?subject=" + Escape(programName) + "%20" +
         Escape(version);
}

bool ABSite::Open(const std::string& address) {
  return Subprocess::StartDetached({"xdg-open", address});
}
