#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "addressbook/store/ABStoreTarget.h"
#include "app/LumoPreferences.h"

// The application's preferences: the store with the application's defaults. The file type and
// creator codes that mark the saved file on Mac OS have no counterpart here, so saving needs no
// extra step.
class ABPreferences final : public LumoPreferences {
 public:
  static constexpr const char* kLanguage = "Language";
  static constexpr const char* kCheckForUpdateAtLaunch = "CheckForUpdateAtLaunch";
  static constexpr const char* kIgnoredUpdateVersion = "IgnoredUpdateVersion";
  static constexpr const char* kFileName = "Quillbrook Preferences";
  // The import window's width, height and splitter place when the last one closed.
  static constexpr const char* kImportWindowBounds = "ImportWindowBounds";
  // Where the window imports: "Folder" (the default, also for an empty or unknown value), "File",
  // "CardDAV" or "GNOME", with the folder, the file, the server's address and user name, or the
  // GNOME address book's display name (empty for the built-in one). Each kind keeps its own
  // value, so switching back finds it again. Never a password.
  static constexpr const char* kImportInto = "ImportInto";
  static constexpr const char* kImportIntoFolder = "ImportIntoFolder";
  static constexpr const char* kImportIntoFile = "ImportIntoFile";
  static constexpr const char* kImportIntoAddress = "ImportIntoAddress";
  static constexpr const char* kImportIntoUserName = "ImportIntoUserName";
  static constexpr const char* kImportIntoAddressBook = "ImportIntoAddressBook";

  // Sets the defaults; nothing is read until Load.
  explicit ABPreferences(std::filesystem::path file);

  // "Quillbrook Preferences" in the Quillbrook folder of the user's configuration folder.
  static std::filesystem::path DefaultFile();

  // The kind the "ImportInto" setting names.
  ABStoreTarget::Kind ImportIntoKind() const;
  // Where the window's import goes, from the settings above: the default folder when the folder
  // is empty; none for a file whose name does not end in .vcf or a server address that is not
  // http:// or https:// with a host.
  std::optional<ABStoreTarget> ImportTarget() const;

 protected:
  void Open() override;
};
