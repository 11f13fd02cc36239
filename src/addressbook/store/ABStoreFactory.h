#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "addressbook/store/ABStoreTarget.h"

class ABStore;
class ABStoreBackEnd;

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

// Opens the back end a target names; none with `error` set (naming the place) when it cannot be
// opened, such as a kind not available in this build. Nothing is touched until it is needed.
class ABStoreFactory final {
 public:
  // Opens a back end for the GNOME address book; its library registers one where the program
  // starts, so that the core needs no GLib.
  using GnomeOpener = std::function<std::unique_ptr<ABStoreBackEnd>(const ABStoreTarget& target,
                                                                    const ABStoreOptions& options)>;

  ABStoreFactory() = delete;

  // Without one, "eds:" targets are not available.
  static void SetGnomeOpener(GnomeOpener opener);

  static std::unique_ptr<ABStoreBackEnd> OpenBackEnd(const ABStoreTarget& target,
                                                     const ABStoreOptions& options,
                                                     KeyedText& error);
  // A store over the target's back end, with the options' offset.
  static std::shared_ptr<ABStore> Open(const ABStoreTarget& target, const ABStoreOptions& options,
                                       KeyedText& error);
  // Open with the reason in English.
  static std::shared_ptr<ABStore> Open(const ABStoreTarget& target, const ABStoreOptions& options,
                                       std::string& error);
};
