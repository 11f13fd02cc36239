// Saving the mapping: Save Mapping and Save Mapping As, the suggested names and the window title.
#include <QTest>

#include "app/ABApp.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using SaveTest = DocumentTest;

// The path's plain string form, as the save dialog is expected to return it.
QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A whole map file with one link from FirstName to the given column; it is written to give windows
// an existing file and compared afterwards to prove that file untouched.
std::string MapText(int column) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" Group=\"\" RangeStart=\"0\" "
         "RangeEnd=\"-1\"><Link><AddressBookField ID=\"FirstName\"/><ImportField Index=\"" +
         std::to_string(column) + "\"/></Link></Map>\n";
}

TEST_F(SaveTest, saveInANewWindowAsksForAFileThenRetitlesAndClearsModified) {
  ABImportWindow& window = NewWindow();
  window.MapField(3, RowOf(window, "FirstName"));
  ASSERT_TRUE(window.Modified());
  // Qt replaces "[*]" in a window title with the modified marker, so the name itself is
  // "Untitled".
  EXPECT_EQ(window.windowTitle(), "Untitled[*]");
  EXPECT_EQ(window.SuggestedMapFileName(), "Untitled.map");
  EXPECT_TRUE(MenuEnabled("FileSaveMapping"));
  const std::filesystem::path file = mDir.Path() / "Contacts.map";
  ABDialogs::SetNextFileName(PathText(file));

  // With no file yet, Save Mapping asks for a name; afterwards the title uses the file name,
  // Modified is cleared and the menu item disabled until the next edit.
  EXPECT_TRUE(ABMenuBar::Instance().Dispatch("FileSaveMapping"));

  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  EXPECT_EQ(window.windowTitle(), "Contacts.map[*]");
  EXPECT_FALSE(window.Modified());
  EXPECT_FALSE(MenuEnabled("FileSaveMapping"));
  ASSERT_TRUE(window.Map().File().has_value());
  EXPECT_EQ(*window.Map().File(), file);
  ABMap saved(file);
  ASSERT_TRUE(saved.Load()) << saved.LastError();
  ASSERT_EQ(saved.LinkCount(), 1u);
  EXPECT_EQ(saved.Link(0)->ImportField(), 3);
  // The saved group is the language's default group name, not an empty one.
  EXPECT_EQ(saved.Group, guitest::Text("ImportDefaultGroupName").toStdString());
}

TEST_F(SaveTest, aTypedNameWithoutExtensionGetsDotMap) {
  ABImportWindow& window = NewWindow();
  window.Modified(true);
  ABDialogs::SetNextFileName(PathText(mDir.Path() / "Friends"));

  // The typed name has no extension, so ".map" is added to it before saving.
  ASSERT_TRUE(window.SaveMapping());

  EXPECT_EQ(window.windowTitle(), "Friends.map[*]");
  EXPECT_TRUE(std::filesystem::exists(mDir.Path() / "Friends.map"));
}

TEST_F(SaveTest, aSecondSaveWritesToTheFileWithoutAsking) {
  ABImportWindow& window = NewWindow();
  const int row = RowOf(window, "FirstName");
  window.MapField(1, row);
  const std::filesystem::path file = mDir.Path() / "Contacts.map";
  ABDialogs::SetNextFileName(PathText(file));
  ASSERT_TRUE(window.SaveMapping());
  EXPECT_FALSE(MenuEnabled("FileSaveMapping")) << "nothing to save until something changes";

  // Remapping to column 4 marks the mapping modified again and turns the menu item back on.
  window.MapField(4, row);
  EXPECT_TRUE(MenuEnabled("FileSaveMapping"));
  // Nothing queued: a file dialog now would be cancelled and the save would not happen.
  EXPECT_TRUE(window.SaveMapping());

  ABMap saved(file);
  ASSERT_TRUE(saved.Load());
  // The file was rewritten in place: its one link now points to column 4.
  EXPECT_EQ(saved.Link(0)->ImportField(), 4);
  EXPECT_FALSE(window.Modified());
}

TEST_F(SaveTest, saveAsAlwaysAsksAndMovesTheWindowToTheNewFile) {
  const std::filesystem::path first = mDir.Write("First.map", MapText(0));
  ABImportWindow& window = OpenWindow(first);
  EXPECT_EQ(window.windowTitle(), "First.map[*]");
  EXPECT_EQ(window.SuggestedMapFileName(), "First.map");
  const std::filesystem::path second = mDir.Path() / "Second.map";
  ABDialogs::SetNextFileName(PathText(second));

  // Save As asks even though the window already has a file, then makes the new file the window's
  // file.
  ASSERT_TRUE(ABMenuBar::Instance().Dispatch("FileSaveMappingAs"));

  EXPECT_EQ(window.windowTitle(), "Second.map[*]");
  EXPECT_EQ(*window.Map().File(), second);
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(testsupport::ReadFile(first), MapText(0)) << "the first file is left alone";
}

struct Cancelled {
  const char* name;
  bool modified;
};

void PrintTo(const Cancelled& c, std::ostream* out) {
  *out << c.name;
}

class SaveCancelTest : public DocumentTest, public ::testing::WithParamInterface<Cancelled> {};

// Whichever Modified state the window had, a cancelled Save As keeps it, keeps its file and title,
// and leaves the file's bytes as they were.
TEST_P(SaveCancelTest, aCancelledSaveDialogChangesNothing) {
  const std::filesystem::path file = mDir.Write("Kept.map", MapText(0));
  ABImportWindow& window = OpenWindow(file);
  window.Modified(GetParam().modified);
  ABDialogs::SetNextFileName({});

  EXPECT_FALSE(window.SaveMappingAs());

  EXPECT_EQ(window.Modified(), GetParam().modified);
  EXPECT_EQ(*window.Map().File(), file);
  EXPECT_EQ(window.windowTitle(), "Kept.map[*]");
  EXPECT_EQ(testsupport::ReadFile(file), MapText(0));
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

INSTANTIATE_TEST_SUITE_P(States, SaveCancelTest,
                         ::testing::Values(Cancelled{"modified", true},
                                           Cancelled{"notModified", false}));

TEST_F(SaveTest, saveOfANewMappingCancelledInTheDialogChangesNothing) {
  ABImportWindow& window = NewWindow();
  window.Modified(true);
  ABDialogs::SetNextFileName({});

  EXPECT_FALSE(window.SaveMapping());

  EXPECT_TRUE(window.Modified());
  EXPECT_FALSE(window.Map().File().has_value());
  EXPECT_EQ(window.windowTitle(), "Untitled[*]");
}

TEST_F(SaveTest, aFailedSaveSaysSoAndKeepsModifiedAndTheTitle) {
  ABImportWindow& window = NewWindow();
  window.MapField(0, RowOf(window, "FirstName"));
  // The folder does not exist, so writing the map fails.
  ABDialogs::SetNextFileName(PathText(mDir.Path() / "no such folder" / "Contacts.map"));

  EXPECT_FALSE(window.SaveMapping());

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "An error occurred.");
  // The informative text is the map's own last error.
  EXPECT_EQ(asked[0].informative, QString::fromStdString(window.Map().LastError()));
  EXPECT_FALSE(asked[0].informative.isEmpty());
  EXPECT_TRUE(window.Modified());
  EXPECT_EQ(window.windowTitle(), "Untitled[*]");
  EXPECT_TRUE(MenuEnabled("FileSaveMapping"));
}

struct Suggestion {
  const char* name;
  const char* language;
  // Null when the window starts as a new mapping with no file.
  const char* mapFile;    // null: a new mapping
  const char* suggested;  // null: the language's Untitled followed by ".map"
};

void PrintTo(const Suggestion& c, std::ostream* out) {
  *out << c.name;
}

class SuggestionTest : public DocumentTest, public ::testing::WithParamInterface<Suggestion> {};

// Cases: an upper-case ".MAP" is kept as it is, ".xml" gets ".map" added after it, and accented
// names stay unchanged.
TEST_P(SuggestionTest, theSuggestedNameComesFromTheTitle) {
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage(GetParam().language);
  ABImportWindow& window =
      GetParam().mapFile ? OpenWindow(mDir.Write(GetParam().mapFile, MapText(0))) : NewWindow();

  const QString expected = GetParam().suggested ? QString::fromUtf8(GetParam().suggested)
                                                : guitest::Text("Untitled") + ".map";
  EXPECT_EQ(window.SuggestedMapFileName(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, SuggestionTest,
    ::testing::Values(Suggestion{"untitledEnglish", "en", nullptr, "Untitled.map"},
                      Suggestion{"untitledDutch", "nl", nullptr, nullptr},
                      Suggestion{"untitledFrench", "fr", nullptr, nullptr},
                      Suggestion{"upperCaseExtension", "en", "Contacts.MAP", "Contacts.MAP"},
                      Suggestion{"otherExtension", "en", "Contacts.xml", "Contacts.xml.map"},
                      Suggestion{"accents", "fr", "Carnet d’adresses.map",
                                 "Carnet d’adresses.map"}));

TEST_F(SaveTest, theTitleOfANewWindowFollowsTheLanguageUntilItIsSaved) {
  guitest::EnglishAfterwards english;
  ABImportWindow& window = NewWindow();
  guitest::SwitchLanguage("nl");
  // A new window's title follows the language switch.
  EXPECT_EQ(window.windowTitle(), guitest::Text("Untitled") + QStringLiteral("[*]"));

  window.Modified(true);
  ABDialogs::SetNextFileName(PathText(mDir.Path() / "Adressen.map"));
  ASSERT_TRUE(window.SaveMapping());
  guitest::SwitchLanguage("fr");

  // Once saved, the title is the file name and no longer changes with the language.
  EXPECT_EQ(window.windowTitle(), "Adressen.map[*]");
}

}  // namespace
}  // namespace documenttest
