#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// What a server asks for when it wants a password.
struct ABPasswordRequest {
  // The address the server answered at, and the user name.
  std::string address;
  std::string user;
  // The server's realm, when it named one.
  std::string realm;
  // True when a password given before was refused.
  bool again = false;
};

// Gives the password for a request, or none when the user declines (the import then stops).
// Called on the thread that runs the import; the window's answer waits for its dialog.
using ABPasswordCallback = std::function<std::optional<std::string>(const ABPasswordRequest&)>;

// What a back end needs besides its target.
struct ABStoreOptions {
  // The offset of local time from GMT in seconds, east positive, for the cards' dates.
  std::int32_t gmtOffsetSeconds = 0;
  // Asked when a server wants a password that ~/.netrc does not give.
  ABPasswordCallback password;
  // Certificates to trust besides the system's, for a server with its own (CardDav).
  std::filesystem::path caFile;
  // Where a server's cards that a failed import could not remove are remembered, so the next
  // import into that address book removes them first: a folder beside the preferences (CardDav).
  std::filesystem::path journalFolder;
};
