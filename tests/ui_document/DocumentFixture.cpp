/*
 * Helpers and a fixture for GUI tests of the import window. They write sample import files, act on
 * dialogs and progress sheets once these show, find mapping rows, put a fake system opener on
 * PATH, and create windows that the fixture tracks and deletes. The dialog and sheet helpers
 * return at once: they start a repeating timer that checks its condition on each turn of the event
 * loop. So they must be called before the call that runs a nested loop, such as an import or a
 * load, and they take effect inside it. SetUp points the data folder and import preferences at a
 * fresh temporary folder; TearDown deletes remaining windows before the model testers and restores
 * the data folder last.
 */
#include "ui_document/DocumentFixture.h"

#include <stdlib.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "addressbook/store/ABStore.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "mapping/ABAddressBookField.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/execution/ABProgressWindow.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {

namespace {

// How long a test waits for a dialog or a sheet to appear before it gives up.
constexpr int kPatienceMs = 20000;
// Poll interval of the timer; together with kPatienceMs this allows up to 4000 checks before the
// wait fails.
constexpr int kPollMs = 5;

// Polls on the event loop until `found` returns true; fails the test when it never does.
void PollUntil(const std::string& what, std::function<bool()> found) {
  // The timer has no parent and deletes itself both when the condition is met and when patience
  // runs out; the lambda holds copies of everything it needs, so it keeps working after PollUntil
  // has returned.
  auto* timer = new QTimer();
  // Shared so the lambda stored in the connection can still read the start time after this
  // function has returned.
  auto started =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, started, what, found] {
    if (found()) {
      timer->deleteLater();
      timer->stop();
      return;
    }
    // ADD_FAILURE does not stop the test, which then goes on without the action having run.
    if (std::chrono::steady_clock::now() - *started > std::chrono::milliseconds(kPatienceMs)) {
      ADD_FAILURE() << "never appeared: " << what;
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(kPollMs);
}

}  // namespace

std::filesystem::path WriteCsv(const testsupport::TempDir& dir, const std::string& name,
                               int records, int columns) {
  std::string text;
  for (int c = 1; c <= columns; ++c) {
    text += (c > 1 ? "," : "") + std::string("Column ") + std::to_string(c);
  }
  text += "\n";
  // Starts at 1 and stops before `records`, because the header line counts as a record: records =
  // 3, columns = 2 writes "Column 1,Column 2", "r1c1,r1c2" and "r2c1,r2c2". With records of 1 or
  // less only the header is written.
  for (int r = 1; r < records; ++r) {
    for (int c = 1; c <= columns; ++c) {
      text += (c > 1 ? "," : "") + std::string("r") + std::to_string(r) + "c" + std::to_string(c);
    }
    text += "\n";
  }
  return dir.Write(name, text);
}

// Matches by object name, not by type, and only a top-level widget that is both visible and modal;
// the first such widget gets the action and polling ends.
void WhenModal(const char* objectName, std::function<void(QWidget&)> action) {
  const QString name = QString::fromLatin1(objectName);
  PollUntil(objectName, [name, action] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == name && widget->isVisible() && widget->isModal()) {
        action(*widget);
        return true;
      }
    }
    return false;
  });
}

void CancelSheetAfter(QWidget& window, long long progress, const std::string& message,
                      const std::string& status) {
  // QPointer turns null if the window is deleted while polling, so the check returns false instead
  // of using the deleted widget; polling then runs until patience ends.
  QPointer<QWidget> target(&window);
  PollUntil("a progress sheet", [target, progress, message, status] {
    ABProgressWindow* sheet = target ? ABProgressWindow::RunningOn(target) : nullptr;
    if (!sheet) {
      return false;
    }
    const ABProgressState::Snapshot state = sheet->State();
    // An empty `status` matches any status, since every string starts with the empty one; an empty
    // `message` skips the message check; progress must have reached at least `progress`.
    if (state.progress < progress || (!message.empty() && state.message != message) ||
        !state.status.starts_with(status)) {
      return false;
    }
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    return true;
  });
}

void CloseWhileSheetRuns(QWidget& window) {
  QPointer<QWidget> target(&window);
  PollUntil("a progress sheet", [target] {
    // The close goes through the window's normal close handling while the sheet is still running.
    if (target && ABProgressWindow::RunningOn(target)) {
      target->close();
      return true;
    }
    return false;
  });
}

// Consecutive rows with the same label owner form one group, so only the first row of each group
// is compared, and `occurrence` counts down over matching groups: with Email groups starting at
// rows 3 and 7, occurrence 1 returns 7. Returns -1 when fewer groups match.
int RowOf(const ABImportWindow& window, const std::string& fieldId, int occurrence) {
  const ABMappingListModel& model = window.MappingModel();
  const ABAddressBookField* previous = nullptr;
  for (int row = 0; row < model.RowCount(); ++row) {
    const ABAddressBookField::Pointer owner = ABMappingListModel::LabelOwner(model.Row(row).Field);
    if (owner.get() == previous) {
      continue;
    }
    previous = owner.get();
    if (owner->ID() == fieldId && occurrence-- == 0) {
      return row;
    }
  }
  return -1;
}

// The script appends each first argument on a line of its own, so several opens leave several
// lines in the log.
OpenerOnPath::OpenerOnPath(const testsupport::TempDir& dir) : mLog(dir.Path() / "opened.log") {
  const std::filesystem::path bin = dir.Path() / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path opener = bin / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << mLog.string() << "'\n";
  // owner_all replaces the permissions with read, write and execute for the owner only; the
  // execute bit is what lets a PATH lookup run the script.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char* path = ::getenv("PATH");
  // An unset PATH is recorded as empty, so the destructor then sets PATH to the empty string.
  mPreviousPath = path ? path : "";
  ::setenv("PATH", (bin.string() + ":" + mPreviousPath).c_str(), 1);
}

OpenerOnPath::~OpenerOnPath() {
  ::setenv("PATH", mPreviousPath.c_str(), 1);
}

// With expectRun it waits up to 200 × 25 ms = 5 s for the log to appear, then 50 ms more for the
// write to finish. Without it, a flat 300 ms gives an opener that was started by mistake time to
// leave a trace.
std::string OpenerOnPath::Opened(bool expectRun) const {
  // The opener is started detached; give it time to write, or to prove it never ran.
  for (int i = 0; expectRun && i < 200 && !std::filesystem::exists(mLog); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(expectRun ? 50 : 300));
  return testsupport::ReadFile(mLog);
}

void DocumentTest::SetUp() {
  // Empties the queued dialog and plan answers so none left from an earlier test is used.
  ABDialogs::Reset();
  ABImportPlanWindow::Reset();
  guitest::SwitchLanguage("en");
  // The override redirects the data folder until mDataHome is reset in TearDown; mStore is the
  // contacts folder under it.
  mDataHome.emplace(mDir.Path() / "data");
  mStore = testsupport::DataHomeOverride::ContactsFolder(mDir.Path() / "data");
  // The window imports where the preferences say: by default the default folder.
  for (const char* setting :
       {ABPreferences::kImportInto, ABPreferences::kImportIntoFolder,
        ABPreferences::kImportIntoFile, ABPreferences::kImportIntoAddress,
        ABPreferences::kImportIntoUserName, ABPreferences::kImportIntoAddressBook}) {
    // An empty value clears each import-target setting.
    App().Preferences().Setting(setting, "");
  }
}

void DocumentTest::TearDown() {
  // Windows delete themselves when closed; those still open go here.
  for (const QPointer<QWidget>& window : mWindows) {
    delete window.data();
  }
  mWindows.clear();
  mTesters.clear();
  // Delivers pending deleteLater calls, such as those of windows closed during the test and of
  // finished poll timers, before the queues are reset.
  QApplication::processEvents();
  ABDialogs::Reset();
  ABImportPlanWindow::Reset();
  // Restores the data folder last, once no window is left to write into it.
  mDataHome.reset();
}

ABImportWindow& DocumentTest::NewWindow() {
  return Show(new ABImportWindow());
}

ABImportWindow& DocumentTest::OpenWindow(const std::filesystem::path& mapFile) {
  auto map = std::make_unique<ABMap>(mapFile);
  EXPECT_TRUE(map->Load()) << map->LastError();
  // The window is created even when loading failed; EXPECT_TRUE reports the failure without
  // stopping the test.
  return Show(new ABImportWindow(std::move(map)));
}

// Registers the window for TearDown and attaches fatal testers to both models, so any breach of
// the item-model contract during the test aborts it. Waiting until the window is active makes
// clicks and menu enabling go to it.
ABImportWindow& DocumentTest::Show(ABImportWindow* window) {
  mWindows.push_back(window);
  mTesters.push_back(std::make_unique<QAbstractItemModelTester>(
      &window->MappingModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  mTesters.push_back(std::make_unique<QAbstractItemModelTester>(
      &window->FieldModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  return *window;
}

bool DocumentTest::Load(ABImportWindow& window, const std::filesystem::path& file) {
  const auto before = window.ImportFile();
  window.LoadImportFile(file, TextEncoding::Utf8);
  // Adoption is judged only by ImportFile changing, so a cancelled or failed load gives false.
  return window.ImportFile() != before;
}

// The field list's row is the import column. The first click picks up the field (MovedField
// becomes `column`) and the click on the row's cell drops it (MovedField back to -1). A failed
// ASSERT returns from this helper only.
void DocumentTest::MapByClicks(ABImportWindow& window, int column, int row) {
  auto* fieldList = Child<QListView>(window, "FieldList");
  auto* mappingList = Child<QTableView>(window, "MappingList");
  const QModelIndex field = window.FieldModel().index(column, 0);
  fieldList->scrollTo(field);
  QTest::mouseClick(fieldList->viewport(), Qt::LeftButton, {},
                    fieldList->visualRect(field).center());
  ASSERT_EQ(window.MovedField(), column);
  const QModelIndex cell = window.MappingModel().index(row, 4);
  mappingList->scrollTo(cell);
  QTest::mouseClick(mappingList->viewport(), Qt::LeftButton, {},
                    mappingList->visualRect(cell).center());
  ASSERT_EQ(window.MovedField(), -1);
}

bool DocumentTest::MenuEnabled(const char* itemName) {
  // Enabling is refreshed on demand, so it is updated before the item is read; a missing item
  // fails the test and counts as disabled.
  ABMenuBar::Instance().UpdateEnabling();
  QAction* item = ABMenuBar::Instance().Item(QString::fromLatin1(itemName));
  EXPECT_NE(item, nullptr) << itemName;
  return item && item->isEnabled();
}

}  // namespace documenttest
