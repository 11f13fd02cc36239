/*
 * Turns a target into the back end of its kind and wraps it in a store. The GNOME kind depends on
 * an opener registered at run time and kept in a function-local static; without one, that kind
 * fails with an error naming the target.
 */
#include "addressbook/store/ABStoreFactory.h"

#include <utility>

#include "addressbook/store/ABCardDavBackEnd.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABVCardFileBackEnd.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"

namespace {

// A function-local static, so the opener exists before any call that sets or reads it; empty until
// SetGnomeOpener.
ABStoreFactory::GnomeOpener& RegisteredGnomeOpener() {
  static ABStoreFactory::GnomeOpener opener;
  return opener;
}

}  // namespace

void ABStoreFactory::SetGnomeOpener(GnomeOpener opener) {
  RegisteredGnomeOpener() = std::move(opener);
}

std::unique_ptr<ABStoreBackEnd> ABStoreFactory::OpenBackEnd(const ABStoreTarget& target,
                                                            const ABStoreOptions& options,
                                                            KeyedText& error) {
  // Cleared first, so a success leaves no reason behind.
  error.clear();
  switch (target.kind) {
    case ABStoreTarget::Kind::Folder:
      return std::make_unique<ABVCardFolderBackEnd>(target.path);
    case ABStoreTarget::Kind::File:
      return std::make_unique<ABVCardFileBackEnd>(target.path);
    case ABStoreTarget::Kind::CardDav:
      return std::make_unique<ABCardDavBackEnd>(target, options);
    case ABStoreTarget::Kind::Gnome:
      if (const GnomeOpener& opener = RegisteredGnomeOpener()) {
        return opener(target, options);
      }
      error = {"StoreGnomeNotAvailable", {target.Text()}, {}};
      return nullptr;
  }
  // Reached only for a kind value outside the listed cases.
  error = {"StoreUnknownKind", {}, {}};
  return nullptr;
}

std::shared_ptr<ABStore> ABStoreFactory::Open(const ABStoreTarget& target,
                                              const ABStoreOptions& options, KeyedText& error) {
  std::unique_ptr<ABStoreBackEnd> backEnd = OpenBackEnd(target, options, error);
  if (!backEnd) {
    return nullptr;
  }
  return std::make_shared<ABStore>(std::move(backEnd), options.gmtOffsetSeconds);
}

std::shared_ptr<ABStore> ABStoreFactory::Open(const ABStoreTarget& target,
                                              const ABStoreOptions& options, std::string& error) {
  KeyedText reason;
  std::shared_ptr<ABStore> store = Open(target, options, reason);
  // An empty reason gives an empty string, as after a success.
  error = reason.English();
  return store;
}
