/*
 * Gives a list view one selectable row for each column, 0 to count - 1, and each row reports its
 * own index under ABTagRole. Its display text is empty, so the view paints no text. SetColumnCount
 * resets the whole model.
 */
#include "ui/importwindow/ABFieldListModel.h"

#include "ui/importwindow/ABListRoles.h"

ABFieldListModel::ABFieldListModel(QObject* parent) : QAbstractListModel(parent) {}

void ABFieldListModel::SetColumnCount(int count) {
  beginResetModel();
  // A negative count gives an empty list.
  mColumnCount = count < 0 ? 0 : count;
  endResetModel();
}

int ABFieldListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : mColumnCount;
}

QVariant ABFieldListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  if (role == ABTagRole) {
    return index.row();
  }
  if (role == Qt::DisplayRole) {
    return QString();
  }
  return {};
}

Qt::ItemFlags ABFieldListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
