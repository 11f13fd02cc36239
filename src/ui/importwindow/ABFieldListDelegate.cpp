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
  mWindow.PaintField(index.data(ABTagRole).toInt(), *painter, option.rect, false);
  painter->restore();
}

QSize ABFieldListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& /*index*/) const {
  return {option.rect.width(), 20};
}
