/*
 * Each test gets a real, shown import window that it builds and tears down itself. Open creates
 * the window, either on a given map or empty, and puts a QAbstractItemModelTester in Fatal mode on
 * the mapping model and on the field model. Any model signal that breaks Qt's model rules then
 * stops the test. The other helpers find controls by object name, find mapping rows by field ID,
 * click cell centres as a user would, and write CSV lines into the fixture's folder and load them.
 * TearDown takes the parts down in a set order.
 */
#include "ImportWindowFixture.h"

#include <QApplication>
#include <QTest>
#include <fstream>

#include "addressbook/ABAppleAddressBook.h"
#include "base/CaseInsensitive.h"
#include "import/TextEncoding.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABMappingListModel.h"

void ImportWindowFixture::TearDown() {
  if (mWindow != nullptr) {
    // The testers point at models that the window owns, so they are dropped before the window is
    // deleted.
    mTesters.clear();
    // Nothing to ask about when the test ends.
    mWindow->Modified(false);
    // WA_DeleteOnClose is switched off in Open, so a test's close() leaves the object alive for
    // its checks and this delete is the only one. Nulling the pointer lets TearDown run twice, as
    // LabelTest does when it reopens a window.
    delete mWindow;
    mWindow = nullptr;
  }
  // Runs even when no window was opened.
  ABDialogs::Reset();
}

std::unique_ptr<ABMap> ImportWindowFixture::NewMap() {
  return std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
}

ABImportWindow& ImportWindowFixture::Open(std::unique_ptr<ABMap> map) {
  // A null map takes the default constructor, which gives a window with a new mapping.
  mWindow = map ? new ABImportWindow(std::move(map)) : new ABImportWindow();
  mWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  mTesters.push_back(std::make_unique<QAbstractItemModelTester>(
      &mWindow->MappingModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  mTesters.push_back(std::make_unique<QAbstractItemModelTester>(
      &mWindow->FieldModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  mWindow->show();
  // This is EXPECT rather than ASSERT because the function must still return the window reference.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(mWindow));
  mWindow->activateWindow();
  return *mWindow;
}

QTableView& ImportWindowFixture::MappingList() const {
  return Control<QTableView>("MappingList");
}

QListView& ImportWindowFixture::FieldList() const {
  return Control<QListView>("FieldList");
}

QWidget& ImportWindowFixture::Floater() const {
  return Control<QWidget>("Floater");
}

std::vector<int> ImportWindowFixture::RowsOf(std::string_view id) const {
  std::vector<int> rows;
  const ABMappingListModel& model = mWindow->MappingModel();
  for (int row = 0; row < model.RowCount(); ++row) {
    // Field IDs are compared without regard to case.
    if (caseinsensitive::Equal(model.Row(row).Field->ID(), id)) {
      rows.push_back(row);
    }
  }
  return rows;
}

int ImportWindowFixture::RowOf(std::string_view id, int nth) const {
  const std::vector<int> rows = RowsOf(id);
  // This is the nth matching row, not the nth group. For example, with matching rows {5, 6}, nth 1
  // gives 6 and nth 2 gives -1.
  return nth < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(nth)] : -1;
}

void ImportWindowFixture::ClickMapping(int row, int column) {
  QTableView& list = MappingList();
  const QModelIndex index = mWindow->MappingModel().index(row, column);
  // Scrolling first keeps visualRect inside the viewport, so the click lands on the cell itself.
  list.scrollTo(index);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
}

void ImportWindowFixture::ClickField(int column) {
  QListView& list = FieldList();
  const QModelIndex index = mWindow->FieldModel().index(column, 0);
  list.scrollTo(index);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
}

// The position is taken relative to the window's central widget.
void ImportWindowFixture::MoveTo(QPoint contentPosition) {
  QWidget* content = mWindow->centralWidget();
  QTest::mouseMove(content, contentPosition);
}

// geometry() is in the parent's coordinates, so this centre suits MoveTo only for direct children
// of the central widget.
QPoint ImportWindowFixture::Centre(QWidget& widget) const {
  return widget.geometry().center();
}

void ImportWindowFixture::SelectMapping(int row) {
  QTableView& list = MappingList();
  list.setFocus();
  list.selectRow(row);
}

void ImportWindowFixture::SelectField(int row) {
  QListView& list = FieldList();
  list.setFocus();
  list.setCurrentIndex(mWindow->FieldModel().index(row, 0));
}

bool ImportWindowFixture::LoadLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  // Every line, the last one included, ends in a newline before the file is written.
  const std::filesystem::path file = mFolder.Write("people.csv", text);
  return mWindow->LoadImportFile(file, TextEncoding::Utf8);
}
