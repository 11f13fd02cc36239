#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "addressbook/store/ABStoreTarget.h"

class ABStore;
class QWidget;

// The store that the preferences choose for the window's imports, opened for one import with
// the password dialog on the window.
class ABStoreChoice final {
 public:
  ABStoreChoice() = delete;

  // The target the preferences name; none, after saying why on the window, when the file or
  // server address chosen cannot be used.
  static std::optional<ABStoreTarget> Target(QWidget* window);
  // A store over the target for one import from the window; none, after saying why, when it
  // cannot be opened.
  static std::shared_ptr<ABStore> Open(QWidget* window, const ABStoreTarget& target);
  // Where imports into a server keep what undo and recovery need: the preferences' folder, where
  // the command line looks too.
  static std::filesystem::path JournalFolder();
  // The sentence of the success dialog that says where the contacts went.
  static QString WhereText(const ABStoreTarget& target);
};
