/*
 * Paints a list row's style panel (selection and hover) from a copy of the option with its text
 * and focus removed. When the row has the focus, it then draws its own dotted frame.
 */
#include "ui/importwindow/ABListRowBackground.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyleOptionViewItem>

void DrawListRowBackground(QPainter& painter, const QStyleOptionViewItem& option) {
  QStyleOptionViewItem background = option;
  background.text.clear();
  // Text and focus are stripped so the style paints only the panel, and the focus frame is drawn
  // separately below.
  background.features &= ~QStyleOptionViewItem::HasDisplay;
  background.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, &painter, widget);
  // The keyboard's place shows while the list has the focus.
  if ((option.state & QStyle::State_HasFocus) != 0) {
    painter.save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // On a selected row the frame takes the highlighted text colour so it shows against the
    // highlight.
    QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half-pixel offsets put the 1 px line on pixel centres inside the rect.
    painter.drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -1.5, -1.5));
    painter.restore();
  }
}
