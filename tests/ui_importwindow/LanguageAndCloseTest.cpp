/*
 * These tests check that switching the language while an import window is open translates its
 * title, buttons, range choices, field names and keyed labels. The switch must keep the edits, the
 * modified flag and the range, and it must also reach a custom label sheet that is open at the
 * time. The close tests use ABDialogs' queued answers and its record of questions asked to check
 * the save-changes question that a modified window puts on close. For each answer they check
 * whether the window closes, whether a map file is written, and whether the modified flag stays
 * set.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ImportWindowFixture.h"
#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "mapping/ABAddressBook.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABCustomLabelWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using guitest::Text;

class LanguageSwitchTest : public ImportWindowFixture {};

TEST_F(LanguageSwitchTest, AnOpenWindowTakesTheNewLanguageAndKeepsItsEditing) {
  guitest::EnglishAfterwards english;
  auto map = NewMap();
  // Start 4 and end 9 appear in range choice 2 as "5" to "10", one more than each stored value.
  map->RangeStart = 4;
  map->RangeEnd = 9;
  // The third argument is the label. "LabelMobile" is a key that gets translated, while "Summer
  // house" is a typed text that must stay as written.
  map->AppendLink(std::make_shared<ABMapLink>("Phone", 1, "LabelMobile"));
  map->AppendLink(std::make_shared<ABMapLink>("Phone", 2, "Summer house"));
  ABImportWindow& window = Open(std::move(map));
  window.MapField(0, RowOf("FirstName"));
  ASSERT_TRUE(window.Modified());
  const QString englishTitle = window.windowTitle();

  guitest::SwitchLanguage("nl");
  const ABMappingListModel& model = window.MappingModel();
  const ABAddressBook& book = *window.Map().AddressBook;
  // "[*]" is Qt's placeholder for the window-modified mark in a title.
  EXPECT_EQ(window.windowTitle(), Text("Untitled") + QStringLiteral("[*]"));
  EXPECT_NE(window.windowTitle(), englishTitle);
  EXPECT_EQ(Control<QPushButton>("ChooseFileButton").text(), Text("ImportChooseFileButton"));
  EXPECT_EQ(Control<QLabel>("FilePathLabel").text(), Text("ImportFileLabel"));
  EXPECT_EQ(Control<QLabel>("FilePathField").text(), Text("ImportNoFileSelected"));
  EXPECT_EQ(Control<QToolButton>("RecordPopup").text(), Text("ImportNoRecordsTitle"));
  EXPECT_EQ(Control<QToolButton>("MappingPromptButton").text(), Text("ImportMappingsTitle"));
  EXPECT_EQ(Control<QCheckBox>("ImportIntoGroupBox").text(), Text("ImportGroupBox"));
  EXPECT_EQ(Control<QPushButton>("ImportButton").text(), Text("ImportImportButton"));
  auto& range = Control<QComboBox>("RangePopup");
  EXPECT_EQ(range.currentIndex(), 2);
  EXPECT_EQ(range.itemText(0), Text("ImportAllRecordsChoice"));
  EXPECT_EQ(range.itemText(2), QString::fromStdString(App().Language()->Text(
                                   "ImportRecordsFromXToYChoice", {"5", "10"})));
  // Field names must follow the address book's localized name for the row's field.
  EXPECT_EQ(model.Row(RowOf("FirstName")).FieldName,
            QString::fromStdString(book.LocalizedFieldName(*model.Row(RowOf("FirstName")).Field)));
  EXPECT_EQ(model.Row(RowOf("FirstName")).FieldName, Text("FieldFirstName"));
  EXPECT_EQ(model.Row(RowOf("Phone", 0)).LabelText, Text("LabelMobile"));
  EXPECT_EQ(model.Row(RowOf("Phone", 1)).LabelText, "Summer house");
  EXPECT_EQ(model.Row(RowOf("Email")).LabelText, Text("LabelWork"));
  EXPECT_EQ(model.Row(RowOf("Street")).FieldName, Text("FieldStreet"));
  EXPECT_TRUE(window.Modified());
  EXPECT_EQ(window.RangeStart(), 4);
  EXPECT_EQ(window.RangeEnd(), 9);
  // The texts really changed language.
  EXPECT_NE(
      Text("ImportChooseFileButton"),
      QString::fromStdString(App().LanguageByIdentifier("en")->Text("ImportChooseFileButton")));
}

TEST_F(LanguageSwitchTest, TheCustomLabelSheetFollowsASwitchWhileOpen) {
  guitest::EnglishAfterwards english;
  ABImportWindow& window = Open();
  ClickMapping(RowOf("Phone"), 3);
  auto& popup = Control<QMenu>("LabelPopup");
  // The custom item is the pop-up's last entry.
  QAction* custom = popup.actions().last();
  QTest::mouseClick(&popup, Qt::LeftButton, {}, popup.actionGeometry(custom).center());
  auto* sheet = window.findChild<ABCustomLabelWindow*>();
  ASSERT_NE(sheet, nullptr);
  guitest::SwitchLanguage("fr");
  EXPECT_EQ(sheet->findChild<QLabel*>("LabelLabel")->text(), Text("CustomLabelLabel"));
  EXPECT_EQ(sheet->findChild<QPushButton*>("CancelButton")->text(), Text("CancelButton"));
  // The main window is translated while the sheet is open as well.
  EXPECT_EQ(Control<QPushButton>("ImportButton").text(), Text("ImportImportButton"));
  sheet->reject();
}

class CloseQuestionTest : public ImportWindowFixture {
 protected:
  testsupport::TempDir mMaps;
};

TEST_F(CloseQuestionTest, AnUnmodifiedWindowClosesWithoutAsking) {
  ABImportWindow& window = Open();
  EXPECT_TRUE(window.close());
  // An empty record means no question was put.
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

struct CloseCase {
  const char* name;
  int answer;          // 0 save, 1 don't save, 2 cancel
  const char* saveAs;  // the save dialog's answer; "" cancels it
  bool closes;
  bool saved;
};

class CloseQuestion : public CloseQuestionTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, AModifiedWindowAsksToSaveFirst) {
  const CloseCase& c = GetParam();
  ABImportWindow& window = Open();
  window.MapField(2, RowOf("Company"));
  // Discards anything recorded while mapping, so asked[0] below is the close question.
  ABDialogs::TakeAsked();
  ABDialogs::SetNextAnswer(c.answer);
  const std::filesystem::path file = mMaps.Path() / "Closing.map";
  // A file name is queued only when Save is answered. An empty name makes the save dialog cancel.
  if (c.answer == 0) {
    ABDialogs::SetNextFileName(*c.saveAs ? QString::fromStdString(file.string()) : QString());
  }
  // close() returns false when either the question or the save dialog is cancelled, and the window
  // then stays shown.
  EXPECT_EQ(window.close(), c.closes);
  EXPECT_EQ(window.isVisible(), !c.closes);
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_GE(asked.size(), 1U);
  EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
  EXPECT_EQ(asked[0].message, QString::fromStdString(App().Language()->Text(
                                  "ImportSaveChangesMessage", {Text("Untitled").toStdString()})));
  EXPECT_EQ(asked[0].informative, Text("ImportSaveChangesExplanation"));
  EXPECT_EQ(asked[0].buttons,
            QStringList({Text("ImportSaveChangesSaveButton"),
                         Text("ImportSaveChangesDontSaveButton"), Text("CancelButton")}));
  EXPECT_EQ(std::filesystem::exists(file), c.saved);
  // The flag clears only after a save; closing without saving leaves it set on the still-existing
  // window.
  EXPECT_EQ(window.Modified(), !c.saved);
  if (c.saved) {
    auto map = std::make_unique<ABMap>(file);
    ASSERT_TRUE(map->Load());
    // The saved map holds only the Company link made from file column 2.
    ASSERT_EQ(map->LinkCount(), 1U);
    EXPECT_EQ(map->Link(std::size_t{0})->AddressBookField(), "Company");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion,
                         ::testing::Values(CloseCase{"Save", 0, "yes", true, true},
                                           CloseCase{"SaveCancelled", 0, "", false, false},
                                           CloseCase{"DontSave", 1, "", true, false},
                                           CloseCase{"Cancel", 2, "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
