/*
 * Tests the application shell: the shared menu bar, the progress sheet that runs a load thread,
 * window closing, the queued dialog answers, and the application object that opens document
 * windows. TestWindow plays a document window and counts opens, language switches, saves and close
 * questions, so each test can see how ABMenuBar and LumoWindow call into it. WaitingLoad supplies
 * a load that never ends on its own; tests pair it with QTimer callbacks that fire inside
 * ABProgressWindow::Run's nested wait to cancel, close a window or quit while the worker is busy.
 * ApplicationTest builds ABApplication with three window factories that record what they made in
 * mMade, and it deletes every window still listed on teardown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/ABApp.h"
#include "execution/ABLoadThread.h"
#include "import/ABImportFile.h"
#include "import/FileTypes.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"
#include "ui/app/ABApplication.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/LumoWindow.h"
#include "ui/execution/ABProgressWindow.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using testsupport::TempDir;

// A document window as the application makes them: it handles a few items and may refuse to
// close.
class TestWindow final : public QMainWindow, public LumoWindow {
 public:
  // Base classes are built in the order they are declared, so QMainWindow already exists when
  // LumoWindow receives this reference; the cast picks that base out of the object.
  TestWindow() : LumoWindow(static_cast<QMainWindow&>(*this)) {
    setCentralWidget(new QLabel(this));
    // Registering a handler is what lets the menu bar enable this item for the window; FileImport,
    // which has no handler, stays disabled in the enabling test.
    AddMenuHandler("FileSaveMapping", [this] {
      ++saves;
      return true;
    });
    // The language test expects opens and languages each to be 1 right after construction, so this
    // call is where Open and the first SetLanguage happen.
    OpenWindow();
  }
  // Each close attempt asks here once; returning allowClose lets a test make the window refuse, as
  // the refusal and quit tests do.
  bool CanClose() override {
    ++closeQuestions;
    return allowClose;
  }
  // Save is enabled only while modified is true; the enabling test sets modified to false and then
  // finds the item disabled and its shortcut ignored.
  void EnableMenuItems(ABMenuBar& menuBar) override { menuBar.Enable("FileSaveMapping", modified); }

  // Counters and flags the tests read or set directly; none of them is reset between checks.
  int opens = 0;
  int languages = 0;
  QString title;
  int saves = 0;
  int closeQuestions = 0;
  bool allowClose = true;
  bool modified = true;

 protected:
  void Open() override { ++opens; }
  // Keeps the translated File menu text so the language test can compare it after each switch.
  void SetLanguage(const LumoLanguage& language) override {
    ++languages;
    title = QString::fromStdString(language.Text("MenuFile"));
  }
};

// An ASSERT inside a void helper ends only this helper, not the calling test, so a window that
// never becomes active still lets the caller go on.
void Activate(QWidget& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Runs the events queued by showing and activating, so the window is in place before the test
  // reads menu states or sends keys.
  QApplication::processEvents();
}

// One menu entry: its object name, the language key of its text, and its shortcut in portable
// text, where an empty string means no shortcut.
struct MenuItemCase {
  const char* name;
  const char* key;
  const char* shortcut;
};

const MenuItemCase kMenuItems[] = {
    {"FileMenu", "MenuFile", ""},
    {"FileNewMapping", "MenuNewMapping", "Ctrl+N"},
    {"FileOpenMapping", "MenuOpenMapping", "Ctrl+O"},
    {"FileSaveMapping", "MenuSaveMapping", "Ctrl+S"},
    {"FileSaveMappingAs", "MenuSaveMappingAs", "Ctrl+Shift+S"},
    {"FileChooseImportFile", "MenuChooseImportFile", "Ctrl+F"},
    {"FileChooseImportFileAs", "MenuChooseImportFileAs", ""},
    {"FileChooseImportFileMacRoman", "MenuChooseImportFileMacRoman", ""},
    {"FileChooseImportFileCp1252", "MenuChooseImportFileCp1252", ""},
    {"FileChooseImportFileISO88591", "MenuChooseImportFileISO88591", ""},
    {"FileChooseImportFileUTF8", "MenuChooseImportFileUTF8", ""},
    {"FileChooseImportFileUTF16", "MenuChooseImportFileUTF16", ""},
    {"FileMapByColumnNames", "MenuMapByColumnNames", ""},
    {"FileShowRecords", "MenuShowRecords", "Ctrl+T"},
    {"FileImport", "MenuImport", "Ctrl+I"},
    {"FileLaunchAddressBook", "MenuLaunchAddressBook", "Ctrl+L"},
    {"FileClose", "MenuClose", "Ctrl+W"},
    {"FileQuit", "MenuQuit", "Ctrl+Q"},
    {"EditMenu", "MenuEdit", ""},
    {"EditUndo", "MenuUndo", "Ctrl+Z"},
    {"EditRedo", "MenuRedo", "Ctrl+Shift+Z"},
    {"EditUndoImport", "MenuUndoImport", ""},
    {"EditCut", "MenuCut", "Ctrl+X"},
    {"EditCopy", "MenuCopy", "Ctrl+C"},
    {"EditPaste", "MenuPaste", "Ctrl+V"},
    {"EditClear", "MenuClear", ""},
    {"EditSelectAll", "MenuSelectAll", "Ctrl+A"},
    {"EditPreferences", "MenuPreferences", "Ctrl+,"},
    {"HelpMenu", "MenuHelp", ""},
    {"HelpQuillbrookHelp", "MenuQuillbrookHelp", "Ctrl+?"},
    {"HelpCheckforUpdate", "MenuCheckForUpdate", ""},
    {"HelpSendEmail", "MenuSendEmail", ""},
    {"HelpAboutQuillbrook", "MenuAbout", ""},
};

// Each item is also found by its name in capitals, so lookup ignores case while objectName keeps
// the exact spelling.
TEST(MenuBarTest, shouldHoldEveryItemByNameWithItsShortcutAndTheCurrentLanguagesText) {
  ABMenuBar& menuBar = ABMenuBar::Instance();
  for (const MenuItemCase& c : kMenuItems) {
    SCOPED_TRACE(c.name);
    QAction* item = menuBar.Item(QString(c.name).toUpper());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->objectName(), c.name);
    // QKeySequence("") is the empty sequence, which is what items without a shortcut must carry.
    EXPECT_EQ(item->shortcut(), QKeySequence(c.shortcut));
    EXPECT_EQ(item->text(), guitest::Text(c.key));
    // Without this, an item with no text would pass whenever the language key also gave an empty
    // text.
    EXPECT_FALSE(item->text().isEmpty());
  }
  EXPECT_EQ(menuBar.Item("NoSuchItem"), nullptr);
}

TEST(MenuBarTest, shouldBuildTheMenusInOrderWithTheEncodingsInTheSubmenu) {
  ABMenuBar& menuBar = ABMenuBar::Instance();
  // Lists a menu's entries by object name, with "-" for each separator, so order and grouping are
  // compared in one step.
  auto names = [](QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) {
      result << (action->isSeparator() ? QString("-") : action->objectName());
    }
    return result;
  };
  // "filemenu" is looked up in lower case, and the encodings submenu is found by the name of the
  // item that carries it.
  EXPECT_EQ(names(menuBar.Menu("filemenu")),
            QStringList({"FileNewMapping", "FileOpenMapping", "FileSaveMapping",
                         "FileSaveMappingAs", "-", "FileChooseImportFile", "FileChooseImportFileAs",
                         "FileMapByColumnNames", "FileShowRecords", "-", "FileImport",
                         "FileLaunchAddressBook", "-", "FileClose", "-", "FileQuit"}));
  EXPECT_EQ(names(menuBar.Menu("FileChooseImportFileAs")),
            QStringList({"FileChooseImportFileMacRoman", "FileChooseImportFileCp1252",
                         "FileChooseImportFileISO88591", "FileChooseImportFileUTF8",
                         "FileChooseImportFileUTF16"}));
  EXPECT_EQ(names(menuBar.Menu("EditMenu")),
            QStringList({"EditUndo", "EditRedo", "EditUndoImport", "-", "EditCut", "EditCopy",
                         "EditPaste", "EditClear", "EditSelectAll", "-", "EditPreferences"}));
  EXPECT_EQ(names(menuBar.Menu("HelpMenu")),
            QStringList({"HelpQuillbrookHelp", "-", "HelpCheckforUpdate", "HelpSendEmail",
                         "HelpAboutQuillbrook", "-"}));
}

TEST(MenuBarTest, shouldRetitleEveryItemAndEveryWindowAtOnceOnALanguageSwitch) {
  guitest::EnglishAfterwards english;
  TestWindow window;
  EXPECT_EQ(window.opens, 1);
  EXPECT_EQ(window.languages, 1);
  // One top-level entry each for File, Edit and Help in this window's own menu bar.
  EXPECT_EQ(window.menuBar()->actions().size(), 3);
  // Ends on "en", so the application is back in English afterwards; with the switch made while
  // opening, SetLanguage runs 1 + 3 = 4 times.
  for (const char* language : {"nl", "fr", "en"}) {
    SCOPED_TRACE(language);
    guitest::SwitchLanguage(language);
    for (const MenuItemCase& c : kMenuItems) {
      EXPECT_EQ(ABMenuBar::Instance().Item(c.name)->text(), guitest::Text(c.key)) << c.name;
    }
    EXPECT_EQ(window.title, guitest::Text("MenuFile"));
    EXPECT_EQ(window.menuBar()->actions().front()->text(), guitest::Text("MenuFile"));
  }
  EXPECT_EQ(window.languages, 4);
  // A language switch retitles the open window; it does not open it again.
  EXPECT_EQ(window.opens, 1);
}

TEST(MenuBarTest, shouldSendCommandsToTheFrontmostWindowAndEnableItsItems) {
  TestWindow front;
  Activate(front);
  ABMenuBar& menuBar = ABMenuBar::Instance();
  // Enabling is computed for the frontmost window here; the states below are read after this call.
  menuBar.UpdateEnabling();
  EXPECT_TRUE(menuBar.Item("FileSaveMapping")->isEnabled());
  // Nobody handles it here: disabled.
  EXPECT_FALSE(menuBar.Item("FileImport")->isEnabled());
  // Copy is enabled although the window registers no handler for it.
  EXPECT_TRUE(menuBar.Item("EditCopy")->isEnabled());

  // The shortcut and a direct trigger both reach the window's handler, so saves goes 0, 1, 2.
  QTest::keyClick(&front, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(front.saves, 1);
  menuBar.Item("FileSaveMapping")->trigger();
  EXPECT_EQ(front.saves, 2);

  // The window's own enabling step wins.
  front.modified = false;
  menuBar.UpdateEnabling();
  EXPECT_FALSE(menuBar.Item("FileSaveMapping")->isEnabled());
  // A disabled item's shortcut does nothing, so saves stays at 2.
  QTest::keyClick(&front, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(front.saves, 2);
}

// Dispatch sends edit commands to the focused QLineEdit and returns true; the order matters, since
// Cut needs the selection made by SelectAll and Paste needs what Cut put on the clipboard.
TEST(MenuBarTest, shouldEditTheFocusedTextField) {
  QMainWindow window;
  auto* field = new QLineEdit("Hello world");
  window.setCentralWidget(field);
  Activate(window);
  field->setFocus();
  ABMenuBar& menuBar = ABMenuBar::Instance();
  EXPECT_TRUE(menuBar.Dispatch("EditSelectAll"));
  EXPECT_EQ(field->selectedText(), "Hello world");
  EXPECT_TRUE(menuBar.Dispatch("EditCut"));
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(menuBar.Dispatch("EditPaste"));
  EXPECT_EQ(field->text(), "Hello world");
}

// A load that waits on a pipe until it is cancelled: work that only Cancel ends.
class WaitingLoad final {
 public:
  // mkfifo with mode 0600 makes the pipe; opening it read-write on Linux returns without waiting
  // for a peer and keeps a writer attached, so a reader sees no end of file and waits until the
  // load is cancelled.
  WaitingLoad() {
    mFifo = mDir.Path() / "pipe.csv";
    EXPECT_EQ(::mkfifo(mFifo.c_str(), 0600), 0);
    mHolder = ::open(mFifo.c_str(), O_RDWR);
    // The import file is made only after the writer end is held open.
    mFile = std::make_unique<ABImportFile>(mFifo, TextEncoding::Utf8);
  }
  // The destructor body runs before any member is destroyed, so the writer goes away before mFile
  // and before the TempDir removes the folder.
  ~WaitingLoad() { ::close(mHolder); }
  ABImportFile& File() { return *mFile; }

 private:
  // Declared first, the folder exists before the pipe's path is built from it and is removed after
  // everything else.
  TempDir mDir;
  std::filesystem::path mFifo;
  int mHolder = -1;
  std::unique_ptr<ABImportFile> mFile;
};

// The sheet is made while French is current, so it starts in French; switching to Dutch later
// retitles its button. A progress bar whose maximum is 0 shows Qt's busy state.
TEST(ProgressWindowTest, shouldStartEmptyUnmeasuredAndInTheCurrentLanguage) {
  guitest::EnglishAfterwards english;
  guitest::SwitchLanguage("fr");
  TestWindow window;
  ABProgressWindow sheet(&window);
  EXPECT_EQ(sheet.findChild<QLabel*>("Message")->text(), "");
  EXPECT_EQ(sheet.findChild<QLabel*>("Status")->text(), "");
  EXPECT_EQ(sheet.findChild<QProgressBar*>("Progress")->maximum(), 0);
  EXPECT_EQ(sheet.findChild<QPushButton*>("CancelButton")->text(), guitest::Text("CancelButton"));
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet.size(), QSize(400, 115));
  guitest::SwitchLanguage("nl");
  EXPECT_EQ(sheet.findChild<QPushButton*>("CancelButton")->text(), guitest::Text("CancelButton"));
}

TEST(ProgressWindowTest, shouldShowTheLatestStateWhenTheLoadEnds) {
  TempDir dir;
  TestWindow window;
  Activate(window);
  // Three lines and no header, so the loaded-record status is filled with "3" and "3".
  ABImportFile file(dir.Write("a.csv", "Ann,Smith\nBob,Jones\nCy,Young"), TextEncoding::Utf8);
  ABProgressWindow sheet(&window);
  sheet.Message("Loading a.csv");
  sheet.Status("Counting");
  ABLoadThread thread(file, sheet);
  // Run returns true when the load ended without being cancelled; the sheet is still visible
  // afterwards and the test closes it.
  EXPECT_TRUE(sheet.Run(thread));
  EXPECT_FALSE(thread.Busy());
  EXPECT_FALSE(sheet.Canceled());
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.findChild<QLabel*>("Message")->text(), "Loading a.csv");
  EXPECT_EQ(sheet.findChild<QLabel*>("Status")->text(),
            QString::fromStdString(App().Language()->Text("LoadLoadedRecordStatus", {"3", "3"})));
  // The end of the load puts the bar back to its unmeasured state.
  EXPECT_EQ(sheet.findChild<QProgressBar*>("Progress")->maximum(), 0);
  EXPECT_EQ(file.RecordCount(), 3u);
  sheet.close();
}

TEST(ProgressWindowTest, shouldShowAMeasuredBarWhileAMaximumIsKnown) {
  TestWindow window;
  ABProgressWindow sheet(&window);
  // Maximum and Progress only take effect on the bar at Refresh; setting Maximum back to 0 returns
  // it to the busy state.
  sheet.Maximum(200);
  sheet.Progress(50);
  sheet.Refresh();
  auto* bar = sheet.findChild<QProgressBar*>("Progress");
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 50);
  sheet.Maximum(0);
  sheet.Refresh();
  EXPECT_EQ(bar->maximum(), 0);
}

// Runs once with the Cancel button and once with Escape, each on a fresh window, load, sheet and
// thread.
TEST(ProgressWindowTest, shouldLetCancelAndEscapeReachTheWorkerAndKeepEventsFlowing) {
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Cancel button");
    TestWindow window;
    Activate(window);
    WaitingLoad load;
    ABProgressWindow sheet(&window);
    ABLoadThread thread(load.File(), sheet);
    int ticks = 0;
    QTimer ticker;
    // ticks only grows if timers run during Run's wait; reaching 5 proves the event loop kept
    // flowing while the worker blocked.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      // The nested wait lets timers run; press Cancel after a few.
      if (++ticks == 5) {
        auto* button = sheet.findChild<QPushButton*>("CancelButton");
        if (byEscape) {
          QTest::keyClick(&sheet, Qt::Key_Escape);
        } else {
          QTest::mouseClick(button, Qt::LeftButton);
        }
        // Right after the press the button is disabled, but the sheet stays up until the worker
        // has stopped.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(sheet.isVisible());
      }
    });
    ticker.start(5);
    // No sheet runs before Run; the 1 ms callback fires inside Run and sees exactly this sheet on
    // this window, and after Run the count is 0 again.
    EXPECT_EQ(ABProgressWindow::RunningCount(), 0);
    QTimer::singleShot(1, [&] {
      EXPECT_EQ(ABProgressWindow::RunningCount(), 1);
      EXPECT_EQ(ABProgressWindow::RunningOn(&window), &sheet);
    });
    sheet.Run(thread);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(sheet.Canceled());
    EXPECT_FALSE(thread.Busy());
    EXPECT_EQ(ABProgressWindow::RunningCount(), 0);
    sheet.close();
  }
}

// The window lives on the heap with WA_DeleteOnClose, so only the QPointer can tell when it is
// gone; the raw pointer must not be used after the wait below.
TEST(LumoWindowTest, shouldCancelTheWorkWaitForItAndThenCloseAWindowClosedWhileBusy) {
  auto* window = new TestWindow();
  QPointer<TestWindow> guard(window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  Activate(*window);
  WaitingLoad load;
  bool closedAtOnce = true;
  {
    ABProgressWindow sheet(window);
    ABLoadThread thread(load.File(), sheet);
    // Fires inside Run; close returns false at first because the work must stop before the window
    // can close, while Closing already reports true.
    QTimer::singleShot(20, [&] { closedAtOnce = window->close(); });
    sheet.Run(thread);
    EXPECT_TRUE(sheet.Canceled());
    EXPECT_TRUE(window->Closing());
    sheet.close();
  }
  // The sheet and thread are destroyed at the end of the block above, before the window's close is
  // completed.
  EXPECT_FALSE(closedAtOnce);
  ASSERT_TRUE(guard);
  // Once the handler that waited has returned, the window closes (and asks CanClose then).
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << "guard.isNull()";
}

// A refused close leaves the window visible and not Closing, after CanClose has been asked exactly
// once.
TEST(LumoWindowTest, shouldStayOpenWhenItRefusesToClose) {
  TestWindow window;
  Activate(window);
  window.allowClose = false;
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.Closing());
  EXPECT_EQ(window.closeQuestions, 1);
  window.allowClose = true;
  EXPECT_TRUE(window.close());
}

TEST(DialogsTest, shouldAnswerFromTheQueueAndKeepWhatWasAsked) {
  // Clears queued answers and file names and what was asked, so earlier tests leave nothing
  // behind.
  ABDialogs::Reset();
  ABDialogs::SetNextAnswer(1);
  EXPECT_EQ(ABDialogs::Message(nullptr, ABDialogs::Icon::Caution, "Save?", "Why",
                               {"Save", "Don't Save", "Cancel"}),
            1);
  // Nothing queued on the offscreen platform: the cancel button, unseen.
  EXPECT_EQ(ABDialogs::Message(nullptr, ABDialogs::Icon::Stop, "Oops"), 0);
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].message, "Save?");
  EXPECT_EQ(asked[0].informative, "Why");
  EXPECT_EQ(asked[0].buttons, QStringList({"Save", "Don't Save", "Cancel"}));
  EXPECT_EQ(asked[1].icon, ABDialogs::Icon::Stop);
  EXPECT_EQ(asked[1].buttons, QStringList({guitest::Text("OKButton")}));

  // File names are taken in the order queued: the open gets x.map, the save of "/tmp/y" gets
  // ".map" added, the empty name reads as a cancel, and with the queue used up the last open
  // returns "" as well.
  ABDialogs::SetNextFileName("/tmp/x.map");
  ABDialogs::SetNextFileName("/tmp/y");
  ABDialogs::SetNextFileName("");
  EXPECT_EQ(ABDialogs::OpenFile(nullptr, "Open", {&FileTypes::MapFile()}), "/tmp/x.map");
  EXPECT_EQ(ABDialogs::SaveFile(nullptr, "Save", "y", FileTypes::MapFile()), "/tmp/y.map");
  EXPECT_EQ(ABDialogs::SaveFile(nullptr, "Save", "z", FileTypes::MapFile()), "");
  EXPECT_EQ(ABDialogs::OpenFile(nullptr, "Open", {&FileTypes::MapFile()}), "");
}

class ApplicationTest : public ::testing::Test {
 protected:
  // The three factories make a new mapping, a window for a loaded map and a window for an import
  // file; each records a label and returns a fresh TestWindow.
  ApplicationTest()
      : mApplication(ABApplication::DocumentWindows{
            [this] { return Made("new"); },
            [this](std::unique_ptr<ABMap> map) {
              return Made("map " + QString::fromStdString(map->File()->filename().string()));
            },
            [this](const std::filesystem::path& file) {
              return Made("import " + QString::fromStdString(file.filename().string()));
            }}) {
    ABDialogs::Reset();
  }
  ~ApplicationTest() override {
    // Every window is a TestWindow because Made is the only factory; each is made closable and
    // deleted so none outlives the fixture.
    for (QWidget* window : mApplication.Windows()) {
      static_cast<TestWindow*>(window)->allowClose = true;
      delete window;
    }
    ABDialogs::Reset();
  }

  QWidget* Made(const QString& what) {
    mMade << what;
    return new TestWindow();
  }

  // mMade is declared before mApplication, so the list exists before the factories can be called.
  TempDir mDir;
  QStringList mMade;
  ABApplication mApplication;
};

TEST_F(ApplicationTest, shouldOpenMapsAndImportFilesFromTheCommandLineAndOneNewWindowWithout) {
  const std::filesystem::path map = mDir.Write(
      "people.map", "<?xml version=\"1.0\"?><Map Version=\"2.0\" AddressBook=\"Apple\"></Map>");
  const std::filesystem::path csv = mDir.Write("people.csv", "a,b\n");
  const std::filesystem::path bad = mDir.Write("bad.map", "not xml");
  // What a file manager may hand over besides: a .tsv export, an export without an extension,
  // and a map saved under another name.
  const std::filesystem::path tsv = mDir.Write("people.tsv", "a\tb\n");
  const std::filesystem::path bare = mDir.Write("export", "a\tb\n");
  const std::filesystem::path renamed =
      mDir.Write("people.xml", "\xEF\xBB\xBF\n<Map Version=\"2.0\" AddressBook=\"Apple\"></Map>");
  mApplication.OpenDocuments(
      {QString::fromStdString(map.string()), QString::fromStdString(csv.string()),
       QString::fromStdString(bad.string()), QString::fromStdString(tsv.string()),
       QString::fromStdString(bare.string()), QString::fromStdString(renamed.string())});
  // bad.map fails to load: it makes no window and shows the one error message, so six paths give
  // five windows.
  EXPECT_EQ(mMade, QStringList({"map people.map", "import people.csv", "import people.tsv",
                                "import export", "map people.xml"}));
  EXPECT_EQ(mApplication.Windows().size(), 5);
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "An error occurred while loading the map.");

  // An empty list opens one new mapping window.
  mApplication.OpenDocuments({});
  EXPECT_EQ(mMade.back(), "new");
  EXPECT_EQ(mApplication.Windows().size(), 6);
}

TEST_F(ApplicationTest, shouldBringAMapThatIsAlreadyOpenForwardInsteadOfOpeningItTwice) {
  const std::filesystem::path map = mDir.Write(
      "people.map", "<?xml version=\"1.0\"?><Map Version=\"2.0\" AddressBook=\"Apple\"></Map>");
  QWidget* first = mApplication.OpenDocument(map);
  ASSERT_NE(first, nullptr);
  // As the import window does: its map's file.
  first->setWindowFilePath(QString::fromStdString(map.string()));
  QWidget* again = mApplication.OpenDocument(mDir.Path() / "." / "people.map");
  EXPECT_EQ(again, first);
  EXPECT_EQ(mMade, QStringList({"map people.map"}));
  EXPECT_EQ(mApplication.Windows().size(), 1);
}

TEST_F(ApplicationTest, shouldOpenAMappingChosenInTheDialogAndNothingWhenCancelled) {
  const std::filesystem::path map = mDir.Write(
      "chosen.map", "<?xml version=\"1.0\"?><Map Version=\"2.0\" AddressBook=\"Apple\"></Map>");
  ABDialogs::SetNextFileName(QString::fromStdString(map.string()));
  // A queued name opens that mapping; an empty queued name is a cancelled dialog and opens
  // nothing.
  ABMenuBar::Instance().Dispatch("FileOpenMapping");
  ABDialogs::SetNextFileName("");
  ABMenuBar::Instance().Dispatch("FileOpenMapping");
  EXPECT_EQ(mMade, QStringList({"map chosen.map"}));
  ABMenuBar::Instance().Dispatch("FileNewMapping");
  EXPECT_EQ(mMade.back(), "new");
}

TEST_F(ApplicationTest, shouldCloseTheWindowsAndSaveThePreferencesAtQuitUnlessOneRefuses) {
  auto* first = static_cast<TestWindow*>(mApplication.NewMapping());
  auto* second = static_cast<TestWindow*>(mApplication.NewMapping());
  QPointer<QWidget> firstGuard(first);
  second->allowClose = false;
  std::filesystem::remove(guitest::PreferencesFile());
  // One window refuses, so Quit returns false, writes no preferences and leaves that window
  // visible.
  EXPECT_FALSE(mApplication.Quit());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(std::filesystem::exists(guitest::PreferencesFile()));

  second->allowClose = true;
  EXPECT_TRUE(mApplication.Quit());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(std::filesystem::exists(guitest::PreferencesFile()));
  // Windows are deleted after Quit returns, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mApplication.Windows().isEmpty(); }))
      << "mApplication.Windows().isEmpty()";
  EXPECT_TRUE(firstGuard.isNull());
}

TEST_F(ApplicationTest, shouldCancelRunningWorkAtQuitAndQuitOnceItHasEnded) {
  auto* window = static_cast<TestWindow*>(mApplication.NewMapping());
  QPointer<QWidget> guard(window);
  Activate(*window);
  WaitingLoad load;
  bool quitAtOnce = true;
  {
    ABProgressWindow sheet(window);
    ABLoadThread thread(load.File(), sheet);
    // Fires inside Run: Quit cannot finish while work runs, so it returns false, cancels the sheet
    // and leaves a quit pending until the window has gone.
    QTimer::singleShot(20, [&] { quitAtOnce = mApplication.Quit(); });
    sheet.Run(thread);
    EXPECT_TRUE(sheet.Canceled());
    EXPECT_TRUE(mApplication.QuitPending());
    sheet.close();
  }
  EXPECT_FALSE(quitAtOnce);
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << "guard.isNull()";
  EXPECT_FALSE(mApplication.QuitPending());
}

}  // namespace
