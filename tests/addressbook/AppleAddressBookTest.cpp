/*
 * Tests the address book's field catalogue, its time zone handling, its label translation and
 * Launch. SystemOverride pins the platform layer's version code and GMT offset for one test's
 * lifetime. Ids and FieldNamed read the catalogue that the constructor builds from those values.
 * OpenerOnPath puts a script named xdg-open first on PATH, and the script logs its arguments, so
 * the Launch tests can read which folder would have been shown.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "LanguageScope.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreFactory.h"
#include "app/ABApp.h"
#include "support/TestSupport.h"

namespace {

// Sets the platform layer's answers for one test and restores the system's afterwards.
class SystemOverride {
 public:
  // A nullopt argument leaves that answer to the system, which is how the destructor restores
  // both.
  SystemOverride(std::optional<std::uint32_t> code, std::optional<std::int32_t> offset) {
    SystemInfo::OverrideSystemVersionCode(code);
    SystemInfo::OverrideGmtOffsetSeconds(offset);
  }
  ~SystemOverride() {
    SystemInfo::OverrideSystemVersionCode(std::nullopt);
    SystemInfo::OverrideGmtOffsetSeconds(std::nullopt);
  }
};

// The field IDs in catalogue order, so that one comparison checks the whole order.
std::vector<std::string> Ids(const ABAddressBook& book) {
  std::vector<std::string> ids;
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    ids.push_back(field->ID());
  }
  return ids;
}

// The first field with that ID, or nullptr, so a test can assert that a field is absent.
const ABAddressBookField* FieldNamed(const ABAddressBook& book, std::string_view id) {
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    if (field->ID() == id) {
      return field.get();
    }
  }
  return nullptr;
}

TEST(AppleAddressBookTest, systemLevelDecidesTheCatalogue) {
  struct LevelCase {
    std::uint32_t code;
    int version;
    std::size_t fields;
    bool department;
    bool urlMultiple;
    std::size_t urlLabels;
  };
  // Each row sets one flag for Department, OtherDate and RelatedName together. 0x1020 expects
  // version 1 with 24 fields and none of the three. 0x1039 adds them, for 27 fields. From 0x1040
  // on, URL is multiple, with 4 labels and a custom label.
  const LevelCase cases[] = {
      {0x1020, 1, 24, false, false, 1},
      {0x1039, 2, 27, true, false, 1},
      {0x1040, 3, 27, true, true, 4},
      {0x1050, 3, 27, true, true, 4},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.code);
    // The offset is fixed at 0 so that only the version code varies; SCOPED_TRACE tags each
    // failure with the code.
    SystemOverride system(c.code, 0);
    ABAppleAddressBook book;
    EXPECT_EQ(book.Name(), "Apple Address Book");
    EXPECT_EQ(book.Version(), c.version);
    EXPECT_EQ(book.FieldCount(), c.fields);
    EXPECT_EQ(FieldNamed(book, "Department") != nullptr, c.department);
    EXPECT_EQ(FieldNamed(book, "OtherDate") != nullptr, c.department);
    EXPECT_EQ(FieldNamed(book, "RelatedName") != nullptr, c.department);
    const ABAddressBookField* url = FieldNamed(book, "URL");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->Multiple(), c.urlMultiple);
    EXPECT_EQ(url->LabelCount(), c.urlLabels);
    EXPECT_EQ(url->Label(0), "LabelHomepage");
    EXPECT_EQ(url->CustomLabel(), c.urlMultiple ? "LabelCustom" : "");
  }
}

TEST(AppleAddressBookTest, oldSystemsHaveNoAddressBook) {
  // A code below the lowest supported one must make the constructor throw. FAIL runs only when
  // nothing was thrown, and the message must match exactly.
  SystemOverride system(0x1019, 0);
  try {
    ABAppleAddressBook book;
    FAIL() << "constructed on 10.1.9";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unsupported OS version: Address Book doesn't exist");
  }
}

TEST(AppleAddressBookTest, catalogueOrderAndShapes) {
  SystemOverride system(0x1040, 0);
  ABAppleAddressBook book;
  const std::vector<std::string> expected = {"PhoneticFirstName",
                                             "PhoneticMiddleName",
                                             "PhoneticLastName",
                                             "Prefix",
                                             "FirstName",
                                             "MiddleName",
                                             "LastName",
                                             "Suffix",
                                             "Nickname",
                                             "JobTitle",
                                             "Department",
                                             "Company",
                                             "MaidenName",
                                             "Phone",
                                             "Email",
                                             "URL",
                                             "Birthday",
                                             "OtherDate",
                                             "RelatedName",
                                             "AIM",
                                             "ICQ",
                                             "Jabber",
                                             "MSN",
                                             "Yahoo",
                                             "Address",
                                             "Note",
                                             "Groups"};
  EXPECT_EQ(Ids(book), expected);
  const ABAddressBookField* phone = FieldNamed(book, "Phone");
  EXPECT_EQ(phone->Labels(),
            (std::vector<std::string>{"LabelWork", "LabelHome", "LabelMobile", "LabelMain",
                                      "LabelHomeFax", "LabelWorkFax", "LabelPager", "LabelOther"}));
  EXPECT_EQ(FieldNamed(book, "OtherDate")->Labels(), std::vector<std::string>{"LabelAniversary"});
  EXPECT_EQ(FieldNamed(book, "RelatedName")->LabelCount(), 12u);
  EXPECT_EQ(FieldNamed(book, "MaidenName")->Labels(), std::vector<std::string>{"LabelMaidenName"});
  EXPECT_FALSE(FieldNamed(book, "MaidenName")->Multiple());
  EXPECT_EQ(FieldNamed(book, "Note")->CustomLabel(), "");
  const ABAddressBookField* address = FieldNamed(book, "Address");
  // ASSERT stops the test before the indexed SubField calls if the count differs. Each of the five
  // parts must point back to Address and carry no labels.
  ASSERT_EQ(address->SubFieldCount(), 5u);
  const char* parts[] = {"Street", "City", "State", "PostalCode", "Country"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(address->SubField(i)->ID(), parts[i]);
    EXPECT_EQ(address->SubField(i)->Parent().get(), address);
    EXPECT_EQ(address->SubField(i)->LabelCount(), 0u);
  }
}

TEST(AppleAddressBookTest, gmtOffsetAndReferenceDate) {
  // The test expects these two location words to convert to −18000 and 3600 seconds.
  EXPECT_EQ(ABAppleAddressBook::GmtOffsetFromLocationWord(0xFFB9B0), -18000);
  EXPECT_EQ(ABAppleAddressBook::GmtOffsetFromLocationWord(0x000E10), 3600);
  struct OffsetCase {
    std::int32_t offset;
    int year, month, day, hour;
  };
  // The reference date follows the offset. At 0 it is 2000-12-31 23:00. Adding 3600 moves it one
  // hour later, to 2001-01-01 00:00. Subtracting 18000 moves it five hours earlier, to 18:00 on
  // the same day.
  const OffsetCase cases[] = {
      {0, 2000, 12, 31, 23}, {3600, 2001, 1, 1, 0}, {-18000, 2000, 12, 31, 18}};
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.offset);
    // The version code stays the system's; only the offset is pinned.
    SystemOverride system(std::nullopt, c.offset);
    ABAppleAddressBook book;
    EXPECT_EQ(book.GmtOffset(), c.offset);
    EXPECT_EQ(book.ReferenceDate().Year(), c.year);
    EXPECT_EQ(book.ReferenceDate().Month(), c.month);
    EXPECT_EQ(book.ReferenceDate().Day(), c.day);
    EXPECT_EQ(book.ReferenceDate().Hour(), c.hour);
    EXPECT_EQ(book.ReferenceDate().Minute(), 0);
  }
}

TEST(AppleAddressBookTest, labelsBecomeStoreLabels) {
  ABAppleAddressBook book;
  // Known labels match regardless of case ("labelwork") and become store markers. Unknown text and
  // the empty string come back unchanged.
  EXPECT_EQ(book.ReplaceKnownLabel("labelwork"), "_$!<Work>!$_");
  EXPECT_EQ(book.ReplaceKnownLabel("LabelWorkFax"), "_$!<WorkFAX>!$_");
  EXPECT_EQ(book.ReplaceKnownLabel("LabelHomepage"), "_$!<HomePage>!$_");
  EXPECT_EQ(book.ReplaceKnownLabel("Summer house"), "Summer house");
  EXPECT_EQ(book.ReplaceKnownLabel(""), "");
  for (const char* language : {"en", "nl", "fr"}) {
    SCOPED_TRACE(language);
    LanguageScope scope(language);
    const std::string father = App().Language()->Text("LabelFather");
    // The ASSERT keeps the next comparisons from passing on two empty strings.
    ASSERT_FALSE(father.empty());
    EXPECT_EQ(book.ReplaceKnownLabel("LabelFather"), father);
    EXPECT_EQ(book.ReplaceKnownLabel("LabelAniversary"), App().Language()->Text("LabelAniversary"));
    EXPECT_EQ(book.LocalizedLabelText("NoSuchLabel"), "");
  }
}

TEST(AppleAddressBookTest, fieldNamesInEveryLanguage) {
  ABAppleAddressBook book;
  for (const char* language : {"en", "nl", "fr"}) {
    SCOPED_TRACE(language);
    LanguageScope scope(language);
    const ABAddressBookField* address = FieldNamed(book, "Address");
    // Address must keep its ID in every language, while the other names come from the language
    // texts. SubField(3) is PostalCode by catalogue order, and a field outside the catalogue gives
    // back its ID.
    EXPECT_EQ(book.LocalizedFieldName(*address), "Address");
    EXPECT_EQ(book.LocalizedFieldName(*FieldNamed(book, "PhoneticFirstName")),
              App().Language()->Text("FieldPhoneticFirstname"));
    EXPECT_EQ(book.LocalizedFieldName(*address->SubField(3)),
              App().Language()->Text("FieldPostalCode"));
    EXPECT_EQ(book.LocalizedFieldName(*ABAddressBookField::Create("Unknown")), "Unknown");
  }
}

}  // namespace

namespace {

// Puts a stand-in for the desktop's opener first on PATH that writes what it was asked to open.
class OpenerOnPath {
 public:
  // If PATH was unset, the destructor sets it to an empty string rather than removing it.
  explicit OpenerOnPath(const testsupport::TempDir& dir) : mLog(dir.Path() / "opened") {
    const std::filesystem::path bin = dir.Path() / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path opener = bin / "xdg-open";
    // printf writes each argument on its own line exactly as received; owner_all then makes the
    // script executable.
    dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + mLog.string() + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* path = getenv("PATH");
    mPreviousPath = path ? path : "";
    setenv("PATH", (bin.string() + ":" + mPreviousPath).c_str(), 1);
  }
  ~OpenerOnPath() { setenv("PATH", mPreviousPath.c_str(), 1); }

  // What the opener was given, once it has run or a few seconds have passed.
  std::string Opened(bool expectRun) const {
    // While a run is expected, this polls every 50 ms, up to 100 times (about 5 s), for the log to
    // appear. It then waits 50 ms for the write to finish, or 300 ms when no run is expected, so
    // that a late run would still show.
    for (int i = 0; expectRun && i < 100 && !std::filesystem::exists(mLog); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(expectRun ? 50 : 300));
    return testsupport::ReadFile(mLog);
  }

 private:
  std::filesystem::path mLog;
  std::string mPreviousPath;
};

TEST(AppleAddressBookTest, launchShowsTheStoreFolder) {
  testsupport::TempDir dir;
  OpenerOnPath opener(dir);
  // A folder name a shell would misread must arrive as it is.
  const std::filesystem::path folder = dir.Path() / "my contacts; $(touch pwned) 'x'";
  std::filesystem::create_directories(folder);
  ABAppleAddressBook book;
  book.SetStore(testsupport::FolderStore(folder));
  EXPECT_EQ(book.Launch(), ABAddressBook::LaunchResult::Shown);
  EXPECT_EQ(opener.Opened(true), folder.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "pwned"));
}

TEST(AppleAddressBookTest, launchShowsTheFolderOfTheStoresFile) {
  testsupport::TempDir dir;
  OpenerOnPath opener(dir);
  const std::filesystem::path folder = dir.Path() / "exports";
  std::filesystem::create_directories(folder);
  ABAppleAddressBook book;
  std::string error;
  // With a file store, Launch must show the folder that holds the file, not the file itself.
  book.SetStore(ABStoreFactory::Open(ABStoreTarget::File(folder / "all.vcf"), {}, error));
  ASSERT_NE(book.Store(), nullptr) << error;
  book.Launch();
  EXPECT_EQ(opener.Opened(true), folder.string() + "\n");
}

TEST(AppleAddressBookTest, launchDoesNothingWithoutAFolder) {
  testsupport::TempDir dir;
  OpenerOnPath opener(dir);
  ABAppleAddressBook book;
  // A store folder that does not exist gives NothingToShow, and the opener must never run.
  book.SetStore(testsupport::FolderStore(dir.Path() / "missing"));
  EXPECT_EQ(book.Launch(), ABAddressBook::LaunchResult::NothingToShow);
  EXPECT_EQ(opener.Opened(false), "");
}

}  // namespace
