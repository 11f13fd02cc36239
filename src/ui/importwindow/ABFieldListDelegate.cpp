#include "ui/importwindow/ABFieldListDelegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABListRoles.h"

ABFieldListDelegate::ABFieldListDelegate(ABImportWindow& window, QObject* parent)
    : QStyledItemDelegate(parent), mWindow(window) {}

void ABFieldListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  // The selection shows as the platform's row highlight behind the tile.
  QStyleOptionViewItem background = option;
  background.text.clear();
  background.features &= ~QStyleOptionViewItem::HasDisplay;
  background.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
  mWindow.PaintField(index.data(ABTagRole).toInt(), *painter, option.rect, false);
  painter->restore();
}

QSize ABFieldListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& /*index*/) const {
  return {option.rect.width(), 20};
}
