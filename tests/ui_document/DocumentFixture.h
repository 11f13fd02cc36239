#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

class ABImportWindow;
class ABMap;
class QWidget;

// GoogleTest prints QStrings in failure messages as their text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace documenttest {

// A child widget of the window by object name; fails the test when there is none.
template <typename T>
T* Child(const QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << "no " << name;
  return child;
}

// An import file of `records` records with `columns` columns: the header "Column 1,...", then
// "r1c1,r1c2,...". The header counts as a record.
std::filesystem::path WriteCsv(const testsupport::TempDir& dir, const std::string& name,
                               int records, int columns);

// Runs `action` on the first modal dialog of type T that appears, once the event loop turns
// (from inside a sheet's own event loop). Gives up after a few seconds, failing the test.
void WhenModal(const char* objectName, std::function<void(QWidget&)> action);

// Presses the Cancel button of the window's progress sheet as soon as the sheet has shown
// `progress` steps; with a message, only a sheet showing that message and a status that begins
// with `status`.
void CancelSheetAfter(QWidget& window, long long progress, const std::string& message = {},
                      const std::string& status = {});
// Closes the window (its close box) as soon as a progress sheet runs on it.
void CloseWhileSheetRuns(QWidget& window);

// The mapping row of the first row group for a field ID, or -1.
int RowOf(const ABImportWindow& window, const std::string& fieldId, int occurrence = 0);

// A fake xdg-open on PATH that writes its argument into a log; restores PATH when it ends.
class OpenerOnPath final {
 public:
  explicit OpenerOnPath(const testsupport::TempDir& dir);
  ~OpenerOnPath();
  OpenerOnPath(const OpenerOnPath&) = delete;
  OpenerOnPath& operator=(const OpenerOnPath&) = delete;
  // What it was asked to open, waiting a little for the detached process.
  std::string Opened(bool expectRun) const;

 private:
  std::filesystem::path mLog;
  std::string mPreviousPath;
};

// Every test starts with no dialog answers queued, English, the store in a fresh folder, and its
// windows closed at the end.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new window on a new mapping, shown and active; the fixture deletes it.
  ABImportWindow& NewWindow();
  // A window on a map file, shown and active.
  ABImportWindow& OpenWindow(const std::filesystem::path& mapFile);
  ABImportWindow& Show(ABImportWindow* window);
  // Loads a file into the window through the real load thread and sheet; true when adopted.
  bool Load(ABImportWindow& window, const std::filesystem::path& file);
  // Maps a column onto a mapping row by clicking the field list and then the row's column cell.
  void MapByClicks(ABImportWindow& window, int column, int row);
  // Whether a menu item is enabled for the frontmost window.
  bool MenuEnabled(const char* itemName);

  testsupport::TempDir mDir;
  // The default vCard folder, which the window imports into, under the test's own data folder.
  std::filesystem::path mStore;
  std::optional<testsupport::DataHomeOverride> mDataHome;

 private:
  std::vector<QPointer<QWidget>> mWindows;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> mTesters;
};

}  // namespace documenttest
