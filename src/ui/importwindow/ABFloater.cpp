/*
 * Paints the carried column's tile over its whole rectangle through the window's PaintField, and
 * paints nothing while MovedField is -1; clicks pass through and it never takes focus.
 */
#include "ui/importwindow/ABFloater.h"

#include <QPainter>

#include "ui/importwindow/ABImportWindow.h"

ABFloater::ABFloater(ABImportWindow& window, QWidget* parent) : QWidget(parent), mWindow(window) {
  setObjectName(QStringLiteral("Floater"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void ABFloater::paintEvent(QPaintEvent* /*event*/) {
  if (mWindow.MovedField() == -1) {
    return;
  }
  QPainter painter(this);
  mWindow.PaintField(mWindow.MovedField(), painter, rect(), false);
}
