/*
 * Holds the mapping list's rows in a vector and offers them to Qt views as a five-column table.
 * Each cell's tag comes under ABTagRole, and the two texts come under the display role: the field
 * name in column 2 and the label in column 3. Structural edits (InsertRow, RemoveRow, SetRows,
 * Clear) are wrapped in the matching begin and end notifications so attached views stay in step.
 * The per-cell setters change one member of a row and then announce only the cell that shows it.
 * SetColumnName and SetSplit change data no cell shows, so they announce nothing.
 */
#include "ui/importwindow/ABMappingListModel.h"

#include "ui/importwindow/ABListRoles.h"

ABMappingListModel::ABMappingListModel(QObject* parent) : QAbstractTableModel(parent) {}

// An out-of-range position, including -1, is clamped to the end; with 3 rows, position 7 becomes 3
// and the row is appended.
int ABMappingListModel::InsertRow(int position, ABMappingRow row) {
  const int count = RowCount();
  if (position < 0 || position > count) {
    position = count;
  }
  // The begin call comes before the vector changes and the end call after, as Qt requires, so
  // views see the old count until the insert is announced.
  beginInsertRows({}, position, position);
  mRows.insert(mRows.begin() + position, std::move(row));
  endInsertRows();
  return position;
}

void ABMappingListModel::RemoveRow(int row) {
  // An out-of-range index is ignored rather than passed to erase.
  if (row < 0 || row >= RowCount()) {
    return;
  }
  beginRemoveRows({}, row, row);
  mRows.erase(mRows.begin() + row);
  endRemoveRows();
}

// A full reset, since the new rows may differ from the old in both count and content.
void ABMappingListModel::SetRows(std::vector<ABMappingRow> rows) {
  beginResetModel();
  mRows = std::move(rows);
  endResetModel();
}

void ABMappingListModel::Clear() {
  beginResetModel();
  mRows.clear();
  endResetModel();
}

// A null field comes back as null; a field with a parent yields the parent, otherwise the field
// itself.
ABAddressBookField::Pointer ABMappingListModel::LabelOwner(
    const ABAddressBookField::Pointer& field) {
  if (!field) {
    return field;
  }
  ABAddressBookField::Pointer parent = field->Parent();
  return parent ? parent : field;
}

bool ABMappingListModel::OffersLabelChoice(const ABAddressBookField& field) {
  // Example: one label with an empty custom label gives no choice; one label plus a custom label,
  // or any two labels, give one.
  return field.LabelCount() > 1 || (field.LabelCount() == 1 && !field.CustomLabel().empty());
}

void ABMappingListModel::SetCount(int row, int count) {
  // at() throws on a bad row index, unlike InsertRow and RemoveRow, which clamp or ignore.
  mRows.at(static_cast<std::size_t>(row)).Count = count;
  CellChanged(row, 0);
}

void ABMappingListModel::SetColumn(int row, int column) {
  mRows.at(static_cast<std::size_t>(row)).Column = column;
  CellChanged(row, 4);
}

void ABMappingListModel::SetLabel(int row, std::string key, QString text) {
  ABMappingRow& target = mRows.at(static_cast<std::size_t>(row));
  target.LabelKey = std::move(key);
  // Without a key the text is the user's own label, which the map keeps as it stands.
  target.OwnLabel = target.LabelKey.empty() ? text.toStdString() : std::string();
  target.LabelText = std::move(text);
  CellChanged(row, 3);
}

void ABMappingListModel::SetLabelColumn(int row, int column, std::string name) {
  ABMappingRow& target = mRows.at(static_cast<std::size_t>(row));
  target.LabelColumn = column;
  target.LabelColumnName = std::move(name);
  CellChanged(row, 3);
}

void ABMappingListModel::SetColumnName(int row, std::string name) {
  // No cell shows the column name, so no change is announced.
  mRows.at(static_cast<std::size_t>(row)).ColumnName = std::move(name);
}

void ABMappingListModel::SetSplit(int row, std::string separator) {
  mRows.at(static_cast<std::size_t>(row)).Split = std::move(separator);
}

void ABMappingListModel::SetFieldName(int row, QString name) {
  mRows.at(static_cast<std::size_t>(row)).FieldName = std::move(name);
  CellChanged(row, 2);
}

// Only column 4's tag role is announced, for the first row through the last; with no rows index(0,
// 4) would be invalid, hence the check.
void ABMappingListModel::RefreshColumnCells() {
  if (!mRows.empty()) {
    emit dataChanged(index(0, 4), index(RowCount() - 1, 4), {ABTagRole});
  }
}

// Both roles are announced even for columns with no text, so any view reading either one repaints.
void ABMappingListModel::CellChanged(int row, int column) {
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole, ABTagRole});
}

int ABMappingListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int ABMappingListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ABMappingListModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes from another model or with a parent, so Row() below never gets a bad row.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const ABMappingRow& row = Row(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case 2:
        return row.FieldName;
      case 3:
        return row.LabelText;
      // Columns 0, 1 and 4 have no display text, only a tag.
      default:
        return QString();
    }
  }
  if (role == ABTagRole) {
    switch (index.column()) {
      case 0:
        return row.Count;
      case 1:
        return row.Multiple;
      case 2:
        return QVariant::fromValue(row.Field);
      case 3:
        return QString::fromStdString(row.LabelKey);
      // Column 4, and any column past it, gives the row's column number.
      default:
        return row.Column;
    }
  }
  return {};
}

Qt::ItemFlags ABMappingListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  // Without ItemIsEditable, views never edit cells in place through the model.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
