#pragma once

#include <QAbstractTableModel>
#include <QMetaType>
#include <QString>
#include <string>
#include <vector>

#include "mapping/ABAddressBookField.h"
#include "mapping/ABMapRows.h"

Q_DECLARE_METATYPE(ABAddressBookField::Pointer)

// One row of the mapping list: the row of the mapping (the tags of its five cells) and the
// texts it shows: column 2's field name and column 3's label.
struct ABMappingRow : ABMapRow {
  QString FieldName;
  // The label as shown: the key's text in the language, or the user's own label.
  QString LabelText;
};

// The mapping list's rows, in row groups, with five cells each. The tags are item data under
// ABTagRole; the texts are the display role. Nothing here knows about the window.
class ABMappingListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int ColumnCount = 5;

  explicit ABMappingListModel(QObject* parent = nullptr);

  int RowCount() const { return static_cast<int>(mRows.size()); }
  const ABMappingRow& Row(int row) const { return mRows.at(static_cast<std::size_t>(row)); }
  // Inserts at `position`, or appends when it is -1 or past the end; returns the row's index.
  int InsertRow(int position, ABMappingRow row);
  void RemoveRow(int row);
  void Clear();
  // Every row, and all of them replaced at once (an undone or redone edit).
  const std::vector<ABMappingRow>& Rows() const { return mRows; }
  void SetRows(std::vector<ABMappingRow> rows);

  // The field whose labels a row shows: the row's field, or its parent for an address part.
  static ABAddressBookField::Pointer LabelOwner(const ABAddressBookField::Pointer& field);
  // Whether the field offers a label choice: more than one label, or one and a custom label.
  static bool OffersLabelChoice(const ABAddressBookField& field);

  void SetCount(int row, int count);
  void SetColumn(int row, int column);
  void SetLabel(int row, std::string key, QString text);
  // The label from a column (-1: the fixed label alone).
  void SetLabelColumn(int row, int column, std::string name);
  void SetColumnName(int row, std::string name);
  void SetSplit(int row, std::string separator);
  void SetFieldName(int row, QString name);
  // Every column cell must be painted again (another record or another file).
  void RefreshColumnCells();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void CellChanged(int row, int column);

  std::vector<ABMappingRow> mRows;
};
