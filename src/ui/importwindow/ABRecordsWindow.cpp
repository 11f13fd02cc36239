/*
 * Shows the loaded import file as a read-only table and keeps the selected row in step with the
 * previewed record. ABRecordsModel reads records and fields from the shared ABImportFile on
 * demand. It italicises the header record, tints and bolds the mapped columns, and names each
 * column by its number plus the header record's text. ABRecordsWindow puts a QTableView over that
 * model. A row the user picks is sent out as RecordChosen, while SelectRecord moves the selection
 * without sending it back.
 */
#include "ui/importwindow/ABRecordsWindow.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QTableView>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "import/ABImportFile.h"
#include "ui/importwindow/ABListColours.h"

ABRecordsModel::ABRecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ABRecordsModel::Show(std::shared_ptr<ABImportFile> file, int headerRecord,
                          std::set<int> mapped) {
  // The same file pointer and header record mean the rows, the columns and the header texts are
  // unchanged, so only the marks are refreshed and no reset happens.
  const bool same = file == mFile && headerRecord == mHeaderRecord;
  if (same) {
    // Only the marks change.
    mMapped = std::move(mapped);
    // Column names carry the check marks, so the whole horizontal header is refreshed; max keeps
    // the range start valid for a file with no fields.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    // With no rows or no columns, index() would be invalid, so data changes are announced only
    // when the table has cells.
    if (rowCount() > 0 && columnCount() > 0) {
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }
    return;
  }
  // A different file or header record changes the table's shape and column names, so views are
  // reset.
  beginResetModel();
  mFile = std::move(file);
  mHeaderRecord = headerRecord;
  mMapped = std::move(mapped);
  endResetModel();
}

int ABRecordsModel::rowCount(const QModelIndex& parent) const {
  // No file gives an empty table.
  return parent.isValid() || !mFile ? 0 : static_cast<int>(mFile->RecordCount());
}

int ABRecordsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !mFile ? 0 : static_cast<int>(mFile->FieldCount());
}

QVariant ABRecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !mFile) {
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    // The tooltip repeats the cell text, so a field cut off in an unwrapped cell can still be read
    // in full.
    const std::string_view value = mFile->Record(static_cast<std::size_t>(index.row()))
                                       .Field(static_cast<std::size_t>(index.column()));
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  }
  if (role == Qt::BackgroundRole && Mapped(index.column())) {
    // A light tint: the column is read by the mapping.
    return QBrush(QColor(226, 239, 218));
  }
  // The header record stays in the table as an ordinary row, set apart only by italics.
  if (role == Qt::FontRole && index.row() == mHeaderRecord) {
    QFont font;
    font.setItalic(true);
    return font;
  }
  return {};
}

QVariant ABRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!mFile) {
    return {};
  }
  if (orientation == Qt::Vertical) {
    // Rows are numbered from 1.
    return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  }
  if (role == Qt::DisplayRole) {
    QString name = QString::number(section + 1);
    // The header record is used only when it lies inside the file; -1 or an index past the end
    // leaves plain numbers.
    if (mHeaderRecord >= 0 && static_cast<std::size_t>(mHeaderRecord) < mFile->RecordCount()) {
      const std::string_view text = mFile->Record(static_cast<std::size_t>(mHeaderRecord))
                                        .Field(static_cast<std::size_t>(section));
      // Example: section 2 with header text " Email " is named "3 Email"; a blank header text
      // leaves just "3".
      const QString header =
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
      if (!header.isEmpty()) {
        name += QStringLiteral(" ") + header;
      }
    }
    // A mapped column's name carries a check mark, seen also without colour.
    return Mapped(section) ? QStringLiteral("\u2713 ") + name : name;
  }
  if (role == Qt::FontRole && Mapped(section)) {
    QFont font;
    font.setBold(true);
    return font;
  }
  return {};
}

ABRecordsWindow::ABRecordsWindow(QWidget* importWindow)
    : QWidget(importWindow, Qt::Window),
      mModel(new ABRecordsModel(this)),
      mTable(new QTableView(this)) {
  setObjectName(QStringLiteral("RecordsWindow"));
  mTable->setObjectName(QStringLiteral("RecordsTable"));
  mTable->setModel(mModel);
  mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  mTable->setSelectionMode(QAbstractItemView::SingleSelection);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setWordWrap(false);
  mTable->verticalHeader()->setDefaultSectionSize(20);
  mTable->horizontalHeader()->setDefaultSectionSize(130);
  QPalette colours = mTable->palette();
  ABListColours::MakeSelectionReadable(colours);
  mTable->setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mTable);
  resize(640, 320);
  // Moving the current row in the table emits RecordChosen with that row's index, unless
  // SelectRecord is doing the moving.
  connect(mTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!mSelecting && current.isValid()) {
              emit RecordChosen(current.row());
            }
          });
}

void ABRecordsWindow::SelectRecord(int record) {
  // Out-of-range records, including -1, leave the selection as it is.
  if (record < 0 || record >= mModel->rowCount()) {
    return;
  }
  // The flag silences the currentRowChanged handler for this selection, so previewing a record is
  // not reported back as a new choice.
  mSelecting = true;
  mTable->selectRow(record);
  mTable->scrollTo(mModel->index(record, 0));
  mSelecting = false;
}
