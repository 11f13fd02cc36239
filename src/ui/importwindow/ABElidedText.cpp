/*
 * Provides a label, a tool button and a combo box that keep their whole text but paint a copy cut
 * to the width they have. Each one works out its own room and computes ShownText from it. Its
 * paintEvent draws that cut copy through the style, and its event routes tooltip events through
 * one shared helper. The helper shows the whole text as a tip only when the painted copy differs
 * from it. WidthForItems gives the combo box width at which its widest item fits whole.
 */
#include "ui/importwindow/ABElidedText.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Shows the whole text as the tip when what is painted is cut and the control has no tip.
bool ShowWholeText(QWidget& control, QEvent* event, const QString& whole, const QString& shown) {
  // Returning false passes the event to the base class, so any event other than a tooltip, and any
  // tip of the control's own, is handled as usual.
  if (event->type() != QEvent::ToolTip || !control.toolTip().isEmpty()) {
    return false;
  }
  // The text fits, so no tip: hiding any open tip and returning true keeps the base class from
  // showing one.
  if (shown == whole) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, &control);
  }
  return true;
}

}  // namespace

ABElidedLabel::ABElidedLabel(QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent), mMode(mode) {}

QString ABElidedLabel::ShownText() const {
  // A negative indent means QLabel chooses it, so only a positive one takes room. Example:
  // contents width 200, margin 4, indent 10 gives 200 - 8 - 10 = 182 pixels.
  const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
  // A label narrower than its margins gets a width of 0 rather than a negative one.
  return fontMetrics().elidedText(text(), mMode, std::max(room, 0));
}

void ABElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                        ShownText(), foregroundRole());
}

bool ABElidedLabel::event(QEvent* event) {
  if (ShowWholeText(*this, event, text(), ShownText())) {
    return true;
  }
  return QLabel::event(event);
}

ABElidedToolButton::ABElidedToolButton(QWidget* parent) : QToolButton(parent) {}

QString ABElidedToolButton::ShownText() const {
  // What the button needs besides its text: frame, margins and the menu's arrow.
  const int chrome = sizeHint().width() - fontMetrics().horizontalAdvance(text());
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(width() - chrome, 0));
}

void ABElidedToolButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Only the text is replaced; icon, arrow and state come from initStyleOption, so the style
  // paints the button as usual with the cut text.
  option.text = ShownText();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool ABElidedToolButton::event(QEvent* event) {
  if (ShowWholeText(*this, event, text(), ShownText())) {
    return true;
  }
  return QToolButton::event(event);
}

ABElidedComboBox::ABElidedComboBox(QWidget* parent) : QComboBox(parent) {}

// Measures only the item texts, so an empty combo box gets the style's width for a text 0 pixels
// wide.
int ABElidedComboBox::WidthForItems() const {
  int widest = 0;
  for (int i = 0; i < count(); ++i) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
  }
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()
      ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, fontMetrics().height()), this)
      .width();
}

QString ABElidedComboBox::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The cut text is fitted two pixels narrower than the style's edit field, and never to a
  // negative width.
  return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(field.width() - 2, 0));
}

void ABElidedComboBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  // This sets the label's pen as QComboBox's own paintEvent does.
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The frame and arrow are drawn first with the whole text in the option; only the label drawn
  // over them gets the cut text.
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = ShownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ABElidedComboBox::event(QEvent* event) {
  // Compares against currentText, so the tip shows the selected item whole.
  if (ShowWholeText(*this, event, currentText(), ShownText())) {
    return true;
  }
  return QComboBox::event(event);
}
