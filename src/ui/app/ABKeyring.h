#pragma once

#include <optional>
#include <string>

// Passwords of CardDAV servers kept in the desktop's secret service (GNOME Keyring, KWallet)
// through libsecret, under the server's address and the user name. Each call waits for the
// service; with none running, nothing is found and nothing is kept.
class ABKeyring final {
 public:
  ABKeyring() = delete;

  static std::optional<std::string> Lookup(const std::string& address, const std::string& user);
  // Keeps the password, replacing one kept for the same address and user; false when it could not.
  static bool Store(const std::string& address, const std::string& user,
                    const std::string& password);
  static bool Remove(const std::string& address, const std::string& user);
};
