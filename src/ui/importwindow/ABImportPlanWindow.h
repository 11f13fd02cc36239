#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/DateParser.h"
#include "mapping/ABImportPlan.h"
#include "ui/app/LumoWindow.h"

class ABImportPlanModel;
class LumoLanguage;
class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The sheet that shows what an import will do before it writes anything: one row per record of
// the range (record, name, action, reason), sortable by any column, with Import and Cancel.
// Like the message boxes it has a next-answer hook, so that tests never block.
class ABImportPlanWindow final : public QDialog, public LumoWindow {
  Q_OBJECT

 public:
  // What a sheet showed: its message, its summary and every row's four texts, in plan order.
  struct Shown {
    QString message;
    QString summary;
    std::vector<QStringList> rows;
    // The date order's question and the chosen order as shown; empty when not asked.
    QString dateQuestion;
    QString dateOrder;
  };

  // Date columns whose numbers read either way (1-based), and the order to read them in: the
  // sheet asks, starting from `order`, and leaves the user's choice there.
  struct DateChoice {
    std::vector<std::size_t> columns;
    DateParser::Order order = DateParser::Order::MonthFirst;
  };

  ABImportPlanWindow(ABImportPlan plan, std::string fileName, QWidget* parent,
                     const DateChoice* dates = nullptr);

  // Shows the plan of importing the file as a sheet on the window and waits for the answer: true
  // when the user chose Import. On the offscreen platform with no answer queued it answers Cancel.
  // With dates of columns to ask about, the sheet asks their order and sets it in `dates`.
  static bool Confirm(QWidget* window, const ABImportPlan& plan, const std::string& fileName,
                      DateChoice* dates = nullptr);

  // Test hooks: answers used in order, one per sheet; what the sheets showed while answers were
  // queued or on the offscreen platform, oldest first (taking them clears the record).
  static void SetNextAnswer(bool import);
  // The order the next sheet that asks one is answered with.
  static void SetNextDateOrder(DateParser::Order order);
  static std::vector<Shown> TakeShown();
  static void Reset();

  bool Confirmed() const { return mConfirmed; }
  // The order chosen in the sheet; the one it started from when it asks none.
  DateParser::Order DateOrder() const;
  ABImportPlanModel& Model() const { return *mModel; }
  QTableView& Table() const { return *mTable; }
  // What the sheet shows now.
  Shown Showing() const;

  void reject() override;

 protected:
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;

 private:
  void ImportButton_Action();
  // Record and action columns as wide as their widest text in the language.
  void FitColumns(const LumoLanguage& language);

  std::string mFileName;
  bool mConfirmed = false;
  ABImportPlanModel* mModel = nullptr;
  QSortFilterProxyModel* mSorted = nullptr;
  QLabel* mMessage = nullptr;
  QLabel* mSummary = nullptr;
  QTableView* mTable = nullptr;
  std::optional<DateChoice> mDates;
  QLabel* mDateLabel = nullptr;
  QComboBox* mDateOrderPopup = nullptr;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mImportButton = nullptr;
};
