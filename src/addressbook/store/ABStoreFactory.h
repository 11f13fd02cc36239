#pragma once

#include <functional>
#include <memory>
#include <string>

#include "addressbook/store/ABStoreOptions.h"
#include "addressbook/store/ABStoreTarget.h"

class ABStore;
class ABStoreBackEnd;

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
