#pragma once

#include <QStyledItemDelegate>

class ABImportWindow;

// Paints the field list's rows as column tiles; the list draws no text of its own.
class ABFieldListDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  ABFieldListDelegate(ABImportWindow& window, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ABImportWindow& mWindow;
};
