/*
 * Paints the cells of the mapping list. Every cell first gets the platform row background. Column
 * 4 is then handed to the window's PaintField, with a drop outline on the drop row. Columns 0–3
 * draw in cell-local, clipped coordinates: a minus icon, a plus icon, an elided grey field name,
 * and a right-aligned label with an optional popup arrow. Every row gets a fixed height of 20.
 */
#include "ui/importwindow/ABMappingListDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/importwindow/ABColumnTile.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABListColours.h"
#include "ui/importwindow/ABListIcons.h"
#include "ui/importwindow/ABListRoles.h"
#include "ui/importwindow/ABListRowBackground.h"
#include "ui/importwindow/ABMappingListModel.h"

namespace {

const QColor kLabelFromColumn(0x1F, 0x4E, 0x9A);

int Baseline(int height, const QFontMetrics& metrics) {
  // Centres the ascent vertically: with height 20 and ascent 12, the baseline is (20 − 12) / 2 +
  // 12 = 16.
  return (height - metrics.ascent()) / 2 + metrics.ascent();
}

void DrawIcon(QPainter& painter, ABListIcons::Icon icon, int x, int height) {
  const QSize size = ABListIcons::Size(icon);
  // The vertical centring assumes the cell's top is at 0, which holds because paint translates to
  // the cell's corner before calling this.
  ABListIcons::Draw(painter, icon, QPoint(x, (height - size.height()) / 2));
}

}  // namespace

ABMappingListDelegate::ABMappingListDelegate(ABImportWindow& window, QObject* parent)
    : QStyledItemDelegate(parent), mWindow(window) {}

void ABMappingListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // Both exit paths restore this state, undoing the translate, clip, pen and font changes.
  painter->save();
  DrawListRowBackground(*painter, option);

  const QRect cell = option.rect;
  const int width = cell.width();
  const int height = cell.height();
  const int x = TextInset;
  if (index.column() == 4) {
    // Column 4 paints in the view's coordinates with the full cell rect, so it returns before the
    // translate below.
    mWindow.PaintField(index.data(ABTagRole).toInt(), *painter, cell, true);
    if (index.row() == mWindow.DropRow()) {
      // Where the carried column lands when released.
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(cell).adjusted(1, 1, -5, -1), 5.5, 5.5);
    }
    painter->restore();
    return;
  }
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QColor highlighted = option.palette.color(QPalette::HighlightedText);
  // From here on, drawing uses cell-local coordinates, clipped so that content cannot spill into
  // neighbouring cells.
  painter->translate(cell.topLeft());
  painter->setClipRect(QRect(QPoint(0, 0), cell.size()));
  switch (index.column()) {
    case 0:
      if (index.data(ABTagRole).toInt() > 1) {
        DrawIcon(*painter, ABListIcons::Icon::Minus, x, height);
      }
      break;
    case 1:
      if (index.data(ABTagRole).toBool()) {
        DrawIcon(*painter, ABListIcons::Icon::Plus, x, height);
      }
      break;
    case 2: {
      const QFont font = ABColumnTile::ValueFont();
      painter->setFont(font);
      painter->setPen(selected ? highlighted : ABListColours::SecondaryText(option.palette));
      // Cut at its end with "…"; the whole name is the cell's tip.
      const QFontMetrics metrics(font);
      // The available width keeps a 2 px margin on the right and is clamped at 0 for very narrow
      // cells.
      painter->drawText(QPoint(x, Baseline(height, metrics)),
                        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                           std::max(0, width - x - 2)));
      break;
    }
    case 3: {
      // This is the label's right edge, 4 px in from the cell; a popup arrow, when drawn, takes
      // that edge and moves it left by the arrow's width plus 4.
      int right = width - 4;
      const auto rowField =
          index.siblingAtColumn(2).data(ABTagRole).value<ABAddressBookField::Pointer>();
      const auto field = ABMappingListModel::LabelOwner(rowField);
      // A group's label shows on its first row only; the other parts have no label to choose.
      const bool labelRow =
          rowField && (!rowField->Parent() || rowField->Parent()->SubFieldCount() == 0 ||
                       rowField->Parent()->SubField(0) == rowField);
      // The arrow needs a label row, a non-null label owner and a field that offers a choice; the
      // label text is drawn either way.
      if (labelRow && field && ABMappingListModel::OffersLabelChoice(*field)) {
        const QSize icon = ABListIcons::Size(ABListIcons::Icon::PopupArrow);
        const int iconX = right - icon.width();
        DrawIcon(*painter, ABListIcons::Icon::PopupArrow, iconX, height);
        right = iconX - 4;
      }
      QFont font = ABColumnTile::ValueFont();
      // An empty title means the label is fixed, so the cell's display text is shown bold in the
      // normal text colour.
      QString text = mWindow.LabelColumnTitle(index.row());
      if (text.isEmpty()) {
        font.setBold(true);
        painter->setPen(selected ? highlighted : option.palette.color(QPalette::Text));
        text = index.data(Qt::DisplayRole).toString();
      } else {
        // A label read from a column differs from record to record: it reads as a reference.
        font.setItalic(true);
        painter->setPen(selected ? highlighted : kLabelFromColumn);
      }
      const QFontMetrics metrics(font);
      // Cut at its end with "…"; the whole label is the cell's tip.
      text = metrics.elidedText(text, Qt::ElideRight, std::max(0, right - x));
      painter->setFont(font);
      // Right-aligned: with right at 150 and an advance of 60, the text starts at x = 90.
      painter->drawText(QPoint(right - metrics.horizontalAdvance(text), Baseline(height, metrics)),
                        text);
      break;
    }
    default:
      break;
  }
  painter->restore();
}

QSize ABMappingListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& /*index*/) const {
  // The row height is fixed at 20 and the width follows the option's rect; the index is not
  // consulted.
  return {option.rect.width(), 20};
}
