#include "ui/importwindow/ABListRowBackground.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>

void DrawListRowBackground(QPainter& painter, const QStyleOptionViewItem& option) {
  QStyleOptionViewItem background = option;
  background.text.clear();
  background.features &= ~QStyleOptionViewItem::HasDisplay;
  background.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, &painter, widget);
}
