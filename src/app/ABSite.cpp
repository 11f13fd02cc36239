#include "app/ABSite.h"

#include "app/ABApp.h"
#include "base/CaseInsensitive.h"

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
