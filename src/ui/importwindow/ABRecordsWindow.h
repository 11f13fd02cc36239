#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <set>

class ABImportFile;
class QTableView;

// The loaded file's records as a table: one row per record, the columns named by the header
// record, the mapped columns marked.
class ABRecordsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ABRecordsModel(QObject* parent);

  // The file, the record that names its columns (-1: none) and the columns the mapping reads.
  void Show(std::shared_ptr<ABImportFile> file, int headerRecord, std::set<int> mapped);
  bool Mapped(int column) const { return mMapped.count(column) > 0; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<ABImportFile> mFile;
  int mHeaderRecord = -1;
  std::set<int> mMapped;
};

// A window beside the import window with the records table; the previewed record is selected,
// and choosing a row previews that record.
class ABRecordsWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ABRecordsWindow(QWidget* importWindow);

  ABRecordsModel& Model() const { return *mModel; }
  QTableView& Table() const { return *mTable; }
  // Selects the previewed record's row.
  void SelectRecord(int record);

 signals:
  void RecordChosen(int record);

 private:
  ABRecordsModel* mModel;
  QTableView* mTable;
  bool mSelecting = false;
};
