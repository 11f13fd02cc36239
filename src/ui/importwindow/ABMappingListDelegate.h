#pragma once

#include <QStyledItemDelegate>

class ABImportWindow;

// Paints the mapping list's five cells: the minus and plus buttons, the field name, the label
// with its pop-up arrow, and the column tile with its remove icon.
class ABMappingListDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The horizontal inset at which the list proposes to draw in a cell.
  static constexpr int TextInset = 2;

  ABMappingListDelegate(ABImportWindow& window, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ABImportWindow& mWindow;
};
