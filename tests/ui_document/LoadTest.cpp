// Choosing and loading the import file, its three outcomes and cancel, the record preview and
// files dropped on the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "import/ABImportFile.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABListRoles.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using LoadTest = DocumentTest;

// Makes a test path absolute against the current directory, the form the window is expected to
// show in FilePathField, so relative paths under mDir compare equal to the label.
QString Absolute(const std::filesystem::path& file) {
  return QString::fromStdString(std::filesystem::absolute(file).string());
}

// With 120 records the record menu stops at 50 entries, labelled from one ("1" to "50"), while the
// caption still counts all 120; the first entry starts checked.
TEST_F(LoadTest, adoptsAFileWithRecordsAndOffersTheFirstFiftyForPreview) {
  ABImportWindow& window = NewWindow();
  const std::filesystem::path file = WriteCsv(mDir, "people.csv", 120, 4);

  ASSERT_TRUE(Load(window, file));

  EXPECT_EQ(window.ImportFile()->RecordCount(), 120u);
  EXPECT_EQ(Child<QLabel>(window, "FilePathField")->text(), Absolute(file));
  const QList<QAction*> items = Child<QMenu>(window, "RecordMenu")->actions();
  ASSERT_EQ(items.size(), 50);
  EXPECT_EQ(items.front()->text(), "1");
  EXPECT_EQ(items.back()->text(), "50");
  EXPECT_TRUE(items.front()->isChecked());
  EXPECT_EQ(Child<QToolButton>(window, "RecordPopup")->text(), "Record 1 of 120");
  // One field row per column (4 here), and each row's ABTagRole holds its zero-based column index,
  // 0 to 3.
  ASSERT_EQ(window.FieldModel().rowCount(), 4);
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(window.FieldModel().index(column, 0).data(ABTagRole).toInt(), column);
  }
  // Loading neither marks the mapping modified nor raises any dialog.
  EXPECT_FALSE(window.Modified()) << "loading is no edit of the mapping";
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

TEST_F(LoadTest, choosingARecordPreviewsItAndTheCaptionCountsAllRecords) {
  ABImportWindow& window = NewWindow();
  ASSERT_TRUE(Load(window, WriteCsv(mDir, "people.csv", 120, 3)));
  const QList<QAction*> items = Child<QMenu>(window, "RecordMenu")->actions();

  // Menu entry 49 is the fiftieth: the window stores the zero-based index 49 and the caption shows
  // it one-based as "Record 50 of 120".
  items[49]->trigger();

  EXPECT_EQ(window.PreviewedRecord(), 49);
  EXPECT_TRUE(items[49]->isChecked());
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_EQ(Child<QToolButton>(window, "RecordPopup")->text(), "Record 50 of 120");
  // The previewed record is read from the loaded file at the same zero-based index the menu entry
  // stands for.
  EXPECT_EQ(window.ImportFile()->Record(49).Field(0), "r49c1");
  EXPECT_FALSE(window.Modified());

  // The caption follows the language and keeps the chosen record.
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage("nl");
  // After the switch the caption is rebuilt from the "ImportRecordXOfYTitle" text with the same 50
  // and 120, so the chosen record survives the language change.
  EXPECT_EQ(Child<QToolButton>(window, "RecordPopup")->text(),
            QString::fromStdString(App().Language()->Text("ImportRecordXOfYTitle", {"50", "120"})));
}

TEST_F(LoadTest, chooseImportFileAsksForAFileAndLoadsItInTheChosenEncoding) {
  ABImportWindow& window = NewWindow();
  // "Zoë" in Windows Latin 1.
  const std::filesystem::path file = mDir.Write("latin.csv", "Name\nZo\xEB\n");
  // The queued name is what the next open dialog returns, so ChooseImportFile loads this file
  // without user input.
  ABDialogs::SetNextFileName(Absolute(file));

  window.ChooseImportFile(TextEncoding::WindowsLatin1);

  ASSERT_NE(window.ImportFile(), nullptr);
  EXPECT_EQ(window.ImportFile()->Encoding(), TextEncoding::WindowsLatin1);
  // Record 0 is the "Name" line, so the accented value is in record 1; it only matches when the
  // byte is decoded as Windows Latin 1.
  EXPECT_EQ(window.ImportFile()->Record(1).Field(0), "Zoë");
}

TEST_F(LoadTest, cancellingTheOpenDialogChangesNothing) {
  ABImportWindow& window = NewWindow();
  ASSERT_TRUE(Load(window, WriteCsv(mDir, "first.csv", 3, 2)));
  const auto loaded = window.ImportFile();
  // An empty queued name acts as a cancelled open dialog.
  ABDialogs::SetNextFileName({});

  window.ChooseImportFile(TextEncoding::System);

  // Compared by identity: the window still holds the very same import file object, not a reload.
  EXPECT_EQ(window.ImportFile(), loaded);
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

// One failing load: the file name, its content (null for a missing file), the expected main
// message and whether a reason must appear beneath it.
struct FailedLoad {
  const char* name;
  const char* bytes;  // null: the file does not exist
  const char* message;
  bool withReason;
};

// Lets the test runner name each case by its file name.
void PrintTo(const FailedLoad& c, std::ostream* out) {
  *out << c.name;
}

class FailedLoadTest : public DocumentTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadTest, showsTheFixedMessageWithTheReasonBeneathAndKeepsTheLoadedFile) {
  ABImportWindow& window = NewWindow();
  const std::filesystem::path first = WriteCsv(mDir, "first.csv", 3, 2);
  ASSERT_TRUE(Load(window, first));
  const auto loaded = window.ImportFile();
  // Marked modified on purpose, so the test can show that a failed load leaves the flag as it was.
  window.Modified(true);
  // With null bytes only the path is built and no file is written, so the load meets a missing
  // file.
  const std::filesystem::path file = GetParam().bytes
                                         ? mDir.Write(GetParam().name, GetParam().bytes)
                                         : mDir.Path() / GetParam().name;

  EXPECT_FALSE(Load(window, file));

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, QString::fromUtf8(GetParam().message));
  if (GetParam().withReason) {
    // The core's reason, in the current language.
    ABImportFile same(file, TextEncoding::Utf8);
    ASSERT_FALSE(same.Load(nullptr));
    EXPECT_EQ(asked[0].informative,
              QString::fromStdString(LoadErrorText(same.LastError(), *App().Language())));
    EXPECT_FALSE(asked[0].informative.isEmpty());
  } else {
    EXPECT_TRUE(asked[0].informative.isEmpty());
  }
  EXPECT_EQ(window.ImportFile(), loaded);
  EXPECT_EQ(Child<QLabel>(window, "FilePathField")->text(), Absolute(first));
  // Still two field rows from first.csv: the failed file's columns never reached the field model.
  EXPECT_EQ(window.FieldModel().rowCount(), 2);
  EXPECT_TRUE(window.Modified());
}

// Two unreadable files (a missing one and one with a binary header) get "could not be loaded" plus
// a reason; an empty file and one holding only line breaks get "doesn't have any records" with no
// reason.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedLoadTest,
    ::testing::Values(FailedLoad{"missing.csv", nullptr,
                                 "The import file \"missing.csv\" could not be loaded.", true},
                      FailedLoad{"book.csv", "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00",
                                 "The import file \"book.csv\" could not be loaded.", true},
                      FailedLoad{"empty.csv", "",
                                 "The import file \"empty.csv\" doesn't have any records.", false},
                      FailedLoad{"blank.txt", "\n\n\n",
                                 "The import file \"blank.txt\" doesn't have any records.",
                                 false}));

TEST_F(LoadTest, theReasonBeneathFollowsTheLanguage) {
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage("fr");
  ABImportWindow& window = NewWindow();

  EXPECT_FALSE(Load(window, mDir.Path() / "missing.csv"));

  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  // Even in French the main message is expected in this English wording, while the reason below is
  // compared with text in the current language.
  EXPECT_EQ(asked[0].message, "The import file \"missing.csv\" could not be loaded.");
  ABImportFile same(mDir.Path() / "missing.csv", TextEncoding::Utf8);
  same.Load(nullptr);
  EXPECT_EQ(asked[0].informative,
            QString::fromStdString(LoadErrorText(same.LastError(), *App().Language())));
}

TEST_F(LoadTest, cancelInTheSheetStopsTheLoadAndChangesNothing) {
  ABImportWindow& window = NewWindow();
  const std::filesystem::path first = WriteCsv(mDir, "first.csv", 3, 2);
  ASSERT_TRUE(Load(window, first));
  const auto loaded = window.ImportFile();
  // A pipe that never ends: the load waits for input until Cancel reaches it.
  const std::filesystem::path pipe = mDir.Path() / "endless.csv";
  // Opening the FIFO read-write does not block waiting for a reader, and keeps a writer alive so
  // the load never reaches end of file.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "a,b\n", 4), 4);
  // Arranges the Cancel in the load's sheet; without it the Load call below would never return.
  CancelSheetAfter(window, 0);

  // The writer is closed only after Load returns, since closing earlier would end the pipe and let
  // the load finish on its own.
  EXPECT_FALSE(Load(window, pipe));
  ::close(writer);

  EXPECT_TRUE(ABDialogs::TakeAsked().empty()) << "a cancelled load says nothing";
  EXPECT_EQ(window.ImportFile(), loaded);
  EXPECT_EQ(Child<QLabel>(window, "FilePathField")->text(), Absolute(first));
}

TEST_F(LoadTest, closingTheWindowDuringALoadCancelsItAndThenCloses) {
  ABImportWindow& window = NewWindow();
  // One mapped field and then a cleared Modified flag, so closing the window has no unsaved edit
  // to ask about.
  window.MapField(0, RowOf(window, "FirstName"));
  window.Modified(false);
  // The QPointer becomes null once the window is deleted, which is how the test sees that the
  // close went through.
  QPointer<ABImportWindow> open(&window);
  const std::filesystem::path pipe = mDir.Path() / "endless.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  CloseWhileSheetRuns(window);

  EXPECT_FALSE(window.LoadImportFile(pipe, TextEncoding::Utf8));
  ::close(writer);

  // qWaitFor runs the event loop until the deferred close has destroyed the window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); })) << "open.isNull()";
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
}

TEST_F(LoadTest, aSecondFileWithFewerColumnsKeepsTheMapping) {
  ABImportWindow& window = NewWindow();
  ASSERT_TRUE(Load(window, WriteCsv(mDir, "wide.csv", 3, 6)));
  const int row = RowOf(window, "Note");
  // Column 5 exists only in the six-column file.
  window.MapField(5, row);

  ASSERT_TRUE(Load(window, WriteCsv(mDir, "narrow.csv", 3, 2)));

  // After loading a two-column file the row still points at column 5, even though the field list
  // now shows only columns 0 and 1.
  EXPECT_EQ(window.MappingModel().Row(row).Column, 5);
  EXPECT_EQ(window.FieldModel().rowCount(), 2);
  EXPECT_EQ(Child<QToolButton>(window, "RecordPopup")->text(), "Record 1 of 3");
}

struct DropCase {
  const char* name;
  bool accepted;
};

void PrintTo(const DropCase& c, std::ostream* out) {
  *out << c.name;
}

class DropTest : public DocumentTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, takesOnlyImportFiles) {
  ABImportWindow& window = NewWindow();
  // Tab-separated content with two lines, the same for each name, so only the extension decides
  // acceptance.
  const std::filesystem::path file = mDir.Write(GetParam().name, "a\tb\nc\td\n");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Absolute(file))});
  const QPoint where(300, 200);

  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  // The drag-enter already decides: .csv, .txt (in any case) and .tab are accepted, .map and .xls
  // are refused and no drop follows.
  EXPECT_EQ(enter.isAccepted(), GetParam().accepted);
  if (!GetParam().accepted) {
    return;
  }
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());

  // The load starts once the drop has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.ImportFile() != nullptr; }))
      << "window.ImportFile() != nullptr";
  // A dropped file is loaded in the system encoding, and its two lines give two records.
  EXPECT_EQ(window.ImportFile()->Encoding(), TextEncoding::System);
  EXPECT_EQ(window.ImportFile()->RecordCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Files, DropTest,
                         ::testing::Values(DropCase{"people.csv", true},
                                           DropCase{"PEOPLE.TXT", true},
                                           DropCase{"people.tab", true},
                                           DropCase{"people.map", false},
                                           DropCase{"people.xls", false}));

}  // namespace
}  // namespace documenttest
