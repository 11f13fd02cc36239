#pragma once

#include <optional>
#include <string>

#include "addressbook/store/ABStoreFactory.h"

// Where quillbrook-import gets a server's password when ~/.netrc has none: the first line a
// command prints, or else the terminal, asked without echo. Never from the command line itself.
class ServerPassword final {
 public:
  ServerPassword() = delete;

  // A command's password is given once: a server that refuses it is not asked again.
  static ABPasswordCallback Callback(std::optional<std::string> command);
};
