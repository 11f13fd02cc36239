#include "ui/importwindow/ABFieldListDelegate.h"

#include <QPainter>

#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABListRoles.h"
#include "ui/importwindow/ABListRowBackground.h"

ABFieldListDelegate::ABFieldListDelegate(ABImportWindow& window, QObject* parent)
    : QStyledItemDelegate(parent), mWindow(window) {}

void ABFieldListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  // The selection shows as the platform's row highlight behind the tile.
  DrawListRowBackground(*painter, option);
  const int column = index.data(ABTagRole).toInt();
  mWindow.PaintField(column, *painter, option.rect, false);
  if (mWindow.ColumnMapped(column)) {
    // A used column: a small mark at the tile's right end, beside its value.
    const QRect rect = option.rect;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x2E, 0x7D, 0x32));
    painter->drawEllipse(QRectF(rect.right() - 13, rect.center().y() - 3, 6, 6));
  }
  painter->restore();
}

QSize ABFieldListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& /*index*/) const {
  return {option.rect.width(), 20};
}
