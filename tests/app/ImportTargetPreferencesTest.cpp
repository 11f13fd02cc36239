#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "addressbook/store/ABStoreTarget.h"
#include "app/ABPreferences.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

ABStoreTarget Gnome(const std::string& book) {
  std::string error;
  return *ABStoreTarget::Parse("eds:" + book, error);
}

// The window's import target as the settings name it, written to the file and read back.
TEST(ImportTargetPreferencesTest, shouldReadWhereTheWindowImportsFromTheSettings) {
  struct Case {
    const char* kind;
    const char* value;
    const char* user;
    std::optional<ABStoreTarget> target;
  };
  const ABStoreTarget server = [] {
    ABStoreTarget target = ABStoreTarget::CardDav("https://dav.example/", "anna");
    return target;
  }();
  const Case cases[] = {
      {"", "", "", ABStoreTarget::DefaultFolder()},
      {"Folder", "", "", ABStoreTarget::DefaultFolder()},
      {"folder", "/srv/contacts", "", ABStoreTarget::Folder("/srv/contacts")},
      // An unknown kind is the default kind, never a failed import.
      {"Phone", "/srv/contacts", "", ABStoreTarget::Folder("/srv/contacts")},
      {"File", "/srv/all.vcf", "", ABStoreTarget::File("/srv/all.vcf")},
      {"FILE", "/srv/All.VCF", "", ABStoreTarget::File("/srv/All.VCF")},
      {"File", "/srv/all.txt", "", std::nullopt},
      {"File", "", "", std::nullopt},
      {"CardDAV", "https://dav.example/", "anna", server},
      {"carddav", "http://127.0.0.1:5232/anna/", "",
       ABStoreTarget::CardDav("http://127.0.0.1:5232/anna/")},
      {"CardDAV", "dav.example", "anna", std::nullopt},
      {"CardDAV", "https://", "anna", std::nullopt},
      // A password never comes from the preferences, not even inside the address.
      {"CardDAV", "https://anna:secret@dav.example/", "", std::nullopt},
      {"CardDAV", "", "", std::nullopt},
      // GNOME Contacts: the built-in address book, or one by its display name.
      {"GNOME", "", "", Gnome("")},
      {"gnome", "Work", "", Gnome("Work")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.value);
    TempDir dir;
    {
      ABPreferences preferences(dir.Path() / "Quillbrook Preferences");
      preferences.Setting(ABPreferences::kImportInto, c.kind);
      const std::string kind = c.kind;
      const char* setting = ABPreferences::kImportIntoFolder;
      if (kind == "File" || kind == "FILE") {
        setting = ABPreferences::kImportIntoFile;
      } else if (kind == "CardDAV" || kind == "carddav") {
        setting = ABPreferences::kImportIntoAddress;
      } else if (kind == "GNOME" || kind == "gnome") {
        setting = ABPreferences::kImportIntoAddressBook;
      }
      preferences.Setting(setting, c.value);
      preferences.Setting(ABPreferences::kImportIntoUserName, c.user);
      ASSERT_TRUE(preferences.Save());
    }
    ABPreferences preferences(dir.Path() / "Quillbrook Preferences");
    ASSERT_TRUE(preferences.Load());
    EXPECT_EQ(preferences.ImportTarget(), c.target);
  }
}

TEST(ImportTargetPreferencesTest, shouldKeepEachKindsValueWhenTheKindChanges) {
  TempDir dir;
  ABPreferences preferences(dir.Path() / "Quillbrook Preferences");
  preferences.Setting(ABPreferences::kImportIntoFolder, "/srv/contacts");
  preferences.Setting(ABPreferences::kImportIntoFile, "/srv/all.vcf");
  preferences.Setting(ABPreferences::kImportIntoAddress, "https://dav.example/");
  preferences.Setting(ABPreferences::kImportIntoUserName, "anna");
  preferences.Setting(ABPreferences::kImportInto, "CardDAV");
  EXPECT_EQ(preferences.ImportTarget(), ABStoreTarget::CardDav("https://dav.example/", "anna"));
  preferences.Setting(ABPreferences::kImportInto, "File");
  EXPECT_EQ(preferences.ImportTarget(), ABStoreTarget::File("/srv/all.vcf"));
  preferences.Setting(ABPreferences::kImportInto, "Folder");
  EXPECT_EQ(preferences.ImportTarget(), ABStoreTarget::Folder("/srv/contacts"));
}

}  // namespace
