#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QPoint>
#include <QTableView>
#include <memory>
#include <string_view>
#include <vector>

#include "mapping/ABMap.h"
#include "support/TestSupport.h"
#include "ui/importwindow/ABImportWindow.h"

// A shown import window with testers on its two models, and the clicks and keys a user makes.
class ImportWindowFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  // Opens a window on the map (a new mapping when none), shows it and waits until it is exposed.
  ABImportWindow& Open(std::unique_ptr<ABMap> map = nullptr);
  // A new map on a new address book, without links.
  static std::unique_ptr<ABMap> NewMap();

  ABImportWindow& Window() const { return *mWindow; }
  QTableView& MappingList() const;
  QListView& FieldList() const;
  QWidget& Floater() const;
  template <typename T>
  T& Control(const char* name) const {
    T* control = mWindow->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }

  // The first row of the nth row group (from 0) of a field or sub-field, by ID; -1 when none.
  int RowOf(std::string_view id, int nth = 0) const;
  // The rows whose field has this ID, in order.
  std::vector<int> RowsOf(std::string_view id) const;

  void ClickMapping(int row, int column);
  void ClickField(int column);
  void MoveTo(QPoint contentPosition);
  QPoint Centre(QWidget& widget) const;
  // Selects a row with the keyboard's current-item logic, as a click would not.
  void SelectMapping(int row);
  void SelectField(int row);

  // Writes a file with these lines into the test's folder and loads it in UTF-8.
  bool LoadLines(const std::vector<std::string>& lines);

 private:
  ABImportWindow* mWindow = nullptr;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> mTesters;
  testsupport::TempDir mFolder;
};
