#pragma once

#include <QAbstractListModel>

// The field list's rows: one per column of the loaded import file, each tagged with its column
// index. The rows hold nothing else; the tiles are painted from the previewed record.
class ABFieldListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit ABFieldListModel(QObject* parent = nullptr);

  // Replaces all rows by one row per column, 0 to count - 1.
  void SetColumnCount(int count);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int mColumnCount = 0;
};
