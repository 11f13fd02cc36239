/*
 * Runs a window-modal sheet that shows an import's plan before anything is written. It holds a
 * message, a count summary, a sortable table and, when the plan has date columns, a question about
 * day or month order. Confirm is the entry point: it builds the sheet, applies any queued date
 * order, then takes a queued answer or runs the sheet modally, and writes the chosen order back
 * into the caller's DateChoice. Process-wide Hooks queue answers and date orders and collect
 * Showing snapshots; SetNextAnswer, SetNextDateOrder, TakeShown and Reset feed, drain and clear
 * them.
 */
#include "ui/importwindow/ABImportPlanWindow.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "ui/app/LumoWindow.h"
#include "ui/importwindow/ABImportPlanModel.h"

namespace {

// FIFO queues: each Confirm consumes at most one answer and, when it asks about dates, at most one
// date order.
struct Hooks {
  std::deque<bool> answers;
  std::deque<DateParser::Order> dateOrders;
  std::vector<ABImportPlanWindow::Shown> shown;
};

// A function-local static: one Hooks per process, made on first use and shared by every sheet.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

QString Text(const LumoLanguage& language, const char* key,
             const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(language.Text(key, arguments));
}

// The counts of the plan's actions, each that occurs, in the order of the actions.
QString SummaryText(const ABImportPlan& plan, const LumoLanguage& language) {
  struct Count {
    ABPlanAction action;
    const char* key;
  };
  static constexpr Count kCounts[] = {
      {ABPlanAction::Create, "ImportPlanCountCreate"},
      {ABPlanAction::Skip, "ImportPlanCountSkip"},
      {ABPlanAction::Merge, "ImportPlanCountMerge"},
      {ABPlanAction::Empty, "ImportPlanCountEmpty"},
      {ABPlanAction::PossibleDuplicate, "ImportPlanCountPossibleDuplicate"},
      {ABPlanAction::Fail, "ImportPlanCountFail"},
  };
  QStringList parts;
  for (const Count& count : kCounts) {
    const std::size_t rows = plan.Count(count.action);
    if (rows != 0) {
      parts << Text(language, count.key, {std::to_string(rows)});
    }
  }
  return parts.join(QStringLiteral("   "));
}

// The pop-up's items, in this order.
constexpr DateParser::Order kDateOrders[] = {DateParser::Order::DayFirst,
                                             DateParser::Order::MonthFirst};

}  // namespace

ABImportPlanWindow::ABImportPlanWindow(ABImportPlan plan, std::string fileName, QWidget* parent,
                                       const DateChoice* dates)
    : QDialog(parent), LumoWindow(static_cast<QWidget&>(*this)), mFileName(std::move(fileName)) {
  // A choice with no columns counts as none: mDates stays empty and no date row is built below.
  if (dates != nullptr && !dates->columns.empty()) {
    mDates = *dates;
  }
  setObjectName(QStringLiteral("ImportPlanWindow"));
  setWindowModality(Qt::WindowModal);
  setSizeGripEnabled(true);
  resize(720, 440);

  mMessage = new QLabel(this);
  mMessage->setObjectName(QStringLiteral("PlanMessage"));
  mMessage->setWordWrap(true);
  QFont bold = mMessage->font();
  bold.setBold(true);
  mMessage->setFont(bold);
  mSummary = new QLabel(this);
  mSummary->setObjectName(QStringLiteral("PlanSummary"));
  mSummary->setWordWrap(true);

  // The model owns the plan; the proxy sorts by SortRole, so records and actions sort as numbers
  // rather than text.
  mModel = new ABImportPlanModel(std::move(plan), this);
  mSorted = new QSortFilterProxyModel(this);
  mSorted->setSourceModel(mModel);
  mSorted->setSortRole(ABImportPlanModel::SortRole);
  mTable = new QTableView(this);
  mTable->setObjectName(QStringLiteral("PlanTable"));
  mTable->setModel(mSorted);
  mTable->setSortingEnabled(true);
  mTable->sortByColumn(ABImportPlanModel::RecordColumn, Qt::AscendingOrder);
  mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  mTable->setSelectionMode(QAbstractItemView::SingleSelection);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setWordWrap(false);
  mTable->verticalHeader()->hide();
  mTable->verticalHeader()->setDefaultSectionSize(20);
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->horizontalHeader()->setHighlightSections(false);
  mTable->setColumnWidth(ABImportPlanModel::NameColumn, 170);

  mCancelButton = new QPushButton(this);
  mCancelButton->setObjectName(QStringLiteral("CancelButton"));
  mImportButton = new QPushButton(this);
  mImportButton->setObjectName(QStringLiteral("ImportButton"));
  mImportButton->setDefault(true);
  mImportButton->setAutoDefault(true);
  // The Cancel button goes through the reject override, so it clears mConfirmed as Escape and
  // closing do.
  connect(mCancelButton, &QPushButton::clicked, this, &ABImportPlanWindow::reject);
  connect(mImportButton, &QPushButton::clicked, this, &ABImportPlanWindow::ImportButton_Action);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(mCancelButton);
  buttons->addWidget(mImportButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 14, 20, 14);
  layout->addWidget(mMessage);
  layout->addWidget(mSummary);
  layout->addWidget(mTable, 1);
  if (mDates) {
    // Numbers such as 03/04/1980 read either way: the user says which before anything is written.
    auto* dateRow = new QHBoxLayout();
    mDateLabel = new QLabel(this);
    mDateLabel->setObjectName(QStringLiteral("DateOrderLabel"));
    mDateLabel->setWordWrap(true);
    mDateOrderPopup = new QComboBox(this);
    mDateOrderPopup->setObjectName(QStringLiteral("DateOrderPopup"));
    // Two placeholder items; SetLanguage gives them their texts.
    mDateOrderPopup->addItems({QString(), QString()});
    // Any order other than DayFirst preselects the month-first item.
    mDateOrderPopup->setCurrentIndex(mDates->order == DateParser::Order::DayFirst ? 0 : 1);
    mDateLabel->setBuddy(mDateOrderPopup);
    dateRow->addWidget(mDateLabel, 1);
    dateRow->addWidget(mDateOrderPopup);
    layout->addLayout(dateRow);
  }
  layout->addLayout(buttons);

  OpenWindow();
}

void ABImportPlanWindow::Open() {
  mImportButton->setFocus();
}

void ABImportPlanWindow::SetLanguage(const LumoLanguage& language) {
  setWindowTitle(Text(language, "ImportPlanTitle"));
  mMessage->setText(Text(language, "ImportPlanMessage", {mFileName}));
  mSummary->setText(SummaryText(mModel->Plan(), language));
  mCancelButton->setText(Text(language, "CancelButton"));
  mImportButton->setText(Text(language, "ImportImportButton"));
  if (mDates) {
    std::string columns;
    for (const std::size_t column : mDates->columns) {
      // Example: columns 2 and 5 give "2, 5" with the plural wording; a single column uses the
      // singular key.
      columns += (columns.empty() ? "" : ", ") + std::to_string(column);
    }
    mDateLabel->setText(
        Text(language,
             mDates->columns.size() == 1 ? "ImportPlanDateOrderOne" : "ImportPlanDateOrderMany",
             {columns}));
    mDateOrderPopup->setItemText(0, Text(language, "ImportPlanDayFirstChoice"));
    mDateOrderPopup->setItemText(1, Text(language, "ImportPlanMonthFirstChoice"));
  }
  // Columns are fitted after the texts change, so widths follow the new wording.
  mModel->Relocalize();
  FitColumns(language);
}

void ABImportPlanWindow::FitColumns(const LumoLanguage& language) {
  // Measured from the texts, not from the rows: a plan of many records costs nothing more.
  const QFontMetrics plain(mTable->font());
  QFont boldFont = mTable->font();
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  const QFontMetrics header(mTable->horizontalHeader()->font());
  constexpr int kPadding = 24;
  // The largest record number decides the record column's width: 1200 gives the width of "1200"
  // plus 24, unless the heading is wider.
  std::size_t lastRecord = 0;
  for (const ABPlanRow& row : mModel->Plan().rows) {
    lastRecord = std::max(lastRecord, row.record);
  }
  const QString recordHeading =
      mModel->headerData(ABImportPlanModel::RecordColumn, Qt::Horizontal).toString();
  mTable->setColumnWidth(ABImportPlanModel::RecordColumn,
                         std::max(header.horizontalAdvance(recordHeading) + kPadding,
                                  plain.horizontalAdvance(QString::number(lastRecord)) + kPadding));
  // The action column fits the widest of its heading and the six action texts, each measured bold
  // when its rows are highlighted.
  int action = header.horizontalAdvance(
      mModel->headerData(ABImportPlanModel::ActionColumn, Qt::Horizontal).toString());
  for (const ABPlanAction each :
       {ABPlanAction::Create, ABPlanAction::Skip, ABPlanAction::Merge, ABPlanAction::Empty,
        ABPlanAction::PossibleDuplicate, ABPlanAction::Fail}) {
    const QString text = ABImportPlanModel::ActionText(each, language);
    action = std::max(action,
                      (ABImportPlanModel::ColoursOf(each) ? bold : plain).horizontalAdvance(text));
  }
  mTable->setColumnWidth(ABImportPlanModel::ActionColumn, action + kPadding);
}

// Rows come from the model, not the sorting proxy, so a snapshot lists them in plan order whatever
// the table's sort.
ABImportPlanWindow::Shown ABImportPlanWindow::Showing() const {
  Shown shown{mMessage->text(), mSummary->text(), {}, {}, {}};
  if (mDates) {
    shown.dateQuestion = mDateLabel->text();
    shown.dateOrder = mDateOrderPopup->currentText();
  }
  for (int row = 0; row < mModel->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < ABImportPlanModel::ColumnCount; ++column) {
      cells << mModel->index(row, column).data().toString();
    }
    shown.rows.push_back(cells);
  }
  return shown;
}

// Without a date question the order is MonthFirst; an item outside 0 to 1, such as -1 for no
// selection, falls back to the caller's order.
DateParser::Order ABImportPlanWindow::DateOrder() const {
  if (!mDates) {
    return DateParser::Order::MonthFirst;
  }
  const int item = mDateOrderPopup->currentIndex();
  return item >= 0 && item < 2 ? kDateOrders[item] : mDates->order;
}

void ABImportPlanWindow::ImportButton_Action() {
  mConfirmed = true;
  accept();
}

// Every way of dismissing the sheet besides Import ends here and leaves it unconfirmed.
void ABImportPlanWindow::reject() {
  mConfirmed = false;
  QDialog::reject();
}

// The steps run in this order: a queued date order, the snapshot, a queued answer, a closing
// owner, an offscreen platform, and finally the modal sheet. A closing owner or an unanswered
// offscreen run returns false without writing the date order.
bool ABImportPlanWindow::Confirm(QWidget* window, const ABImportPlan& plan,
                                 const std::string& fileName, DateChoice* dates) {
  ABImportPlanWindow sheet(plan, fileName, window, dates);
  Hooks& hooks = TheHooks();
  // Matches the constructor's test, so the popup exists whenever asksDates is true.
  const bool asksDates = dates != nullptr && !dates->columns.empty();
  if (asksDates && !hooks.dateOrders.empty()) {
    const DateParser::Order order = hooks.dateOrders.front();
    hooks.dateOrders.pop_front();
    sheet.mDateOrderPopup->setCurrentIndex(order == DateParser::Order::DayFirst ? 0 : 1);
  }
  // The order the sheet shows is the one the import takes, whatever the answer.
  const auto answer = [&](bool confirmed) {
    if (asksDates) {
      dates->order = sheet.DateOrder();
    }
    return confirmed;
  };
  const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  // Kept for tests only: a plan of many records costs to word twice.
  if (!hooks.answers.empty() || offscreen) {
    // The snapshot is taken after any queued date order is applied, so it shows the order the
    // import will take.
    hooks.shown.push_back(sheet.Showing());
  }
  if (!hooks.answers.empty()) {
    const bool confirmed = hooks.answers.front();
    hooks.answers.pop_front();
    return answer(confirmed);
  }
  const LumoWindow* owner = LumoWindow::Of(window);
  if (owner && owner->Closing()) {
    // A closing owner cancels at once, without showing the sheet or writing the date order.
    return false;
  }
  if (offscreen) {
    qWarning("ABImportPlanWindow: no answer queued for \"%s\"; cancelling", fileName.c_str());
    return false;
  }
  sheet.exec();
  return answer(sheet.Confirmed());
}

void ABImportPlanWindow::SetNextAnswer(bool import) {
  TheHooks().answers.push_back(import);
}

void ABImportPlanWindow::SetNextDateOrder(DateParser::Order order) {
  TheHooks().dateOrders.push_back(order);
}

std::vector<ABImportPlanWindow::Shown> ABImportPlanWindow::TakeShown() {
  std::vector<Shown> shown;
  // Swapping hands back every snapshot taken so far and leaves the stored list empty.
  shown.swap(TheHooks().shown);
  return shown;
}

void ABImportPlanWindow::Reset() {
  Hooks& hooks = TheHooks();
  hooks.answers.clear();
  hooks.dateOrders.clear();
  hooks.shown.clear();
}
