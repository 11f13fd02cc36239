/*
 * Gives the application's preferences their defaults and reads the import destination from the
 * settings. The constructor calls Open, which sets the language, the update check and the ignored
 * version. ImportTarget combines the ImportInto setting with that kind's own setting to make a
 * store target.
 */
#include "app/ABPreferences.h"

#include <utility>

#include "base/CaseInsensitive.h"

ABPreferences::ABPreferences(std::filesystem::path file) : LumoPreferences(std::move(file)) {
  // The class is final, so this reaches our own handler, as the base constructor cannot.
  Open();
}

std::filesystem::path ABPreferences::DefaultFile() {
  return ConfigurationFolder() / "Quillbrook" / kFileName;
}

void ABPreferences::Open() {
  Setting(kLanguage, "en");
  Setting(kCheckForUpdateAtLaunch, true);
  Setting(kIgnoredUpdateVersion, "");
}

ABStoreTarget::Kind ABPreferences::ImportIntoKind() const {
  const std::string kind = StringSetting(kImportInto);
  if (caseinsensitive::Equal(kind, "File")) {
    return ABStoreTarget::Kind::File;
  }
  if (caseinsensitive::Equal(kind, "CardDAV")) {
    return ABStoreTarget::Kind::CardDav;
  }
  if (caseinsensitive::Equal(kind, "GNOME")) {
    return ABStoreTarget::Kind::Gnome;
  }
  return ABStoreTarget::Kind::Folder;
}

std::optional<ABStoreTarget> ABPreferences::ImportTarget() const {
  // Parse's error text is not used: a value that fails to parse, or that parses as another kind,
  // gives no target.
  std::string error;
  switch (ImportIntoKind()) {
    case ABStoreTarget::Kind::File: {
      std::optional<ABStoreTarget> target =
          ABStoreTarget::Parse(StringSetting(kImportIntoFile), error);
      if (!target || target->kind != ABStoreTarget::Kind::File) {
        return std::nullopt;
      }
      return target;
    }
    case ABStoreTarget::Kind::CardDav: {
      std::optional<ABStoreTarget> target =
          ABStoreTarget::Parse(StringSetting(kImportIntoAddress), error);
      if (!target || target->kind != ABStoreTarget::Kind::CardDav) {
        return std::nullopt;
      }
      // The user name is kept in its own setting and added after the address is parsed.
      target->user = StringSetting(kImportIntoUserName);
      return target;
    }
    case ABStoreTarget::Kind::Gnome: {
      ABStoreTarget target;
      target.kind = ABStoreTarget::Kind::Gnome;
      // No parsing is done here, so any name, including the empty one, gives a target.
      target.source = StringSetting(kImportIntoAddressBook);
      return target;
    }
    case ABStoreTarget::Kind::Folder:
      break;
  }
  const std::string folder = StringSetting(kImportIntoFolder);
  return folder.empty() ? ABStoreTarget::DefaultFolder() : ABStoreTarget::Folder(folder);
}
