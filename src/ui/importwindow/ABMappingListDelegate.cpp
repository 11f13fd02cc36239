#include "ui/importwindow/ABMappingListDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/importwindow/ABColumnTile.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABListIcons.h"
#include "ui/importwindow/ABListRoles.h"
#include "ui/importwindow/ABListRowBackground.h"
#include "ui/importwindow/ABMappingListModel.h"

namespace {

const QColor kFieldName(0x7F, 0x7F, 0x7F);
const QColor kLabelFromColumn(0x1F, 0x4E, 0x9A);

int Baseline(int height, const QFontMetrics& metrics) {
  return (height - metrics.ascent()) / 2 + metrics.ascent();
}

void DrawIcon(QPainter& painter, ABListIcons::Icon icon, int x, int height) {
  const QSize size = ABListIcons::Size(icon);
  ABListIcons::Draw(painter, icon, QPoint(x, (height - size.height()) / 2));
}

}  // namespace

ABMappingListDelegate::ABMappingListDelegate(ABImportWindow& window, QObject* parent)
    : QStyledItemDelegate(parent), mWindow(window) {}

void ABMappingListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  painter->save();
  DrawListRowBackground(*painter, option);

  const QRect cell = option.rect;
  const int width = cell.width();
  const int height = cell.height();
  const int x = TextInset;
  if (index.column() == 4) {
    mWindow.PaintField(index.data(ABTagRole).toInt(), *painter, cell, true);
    painter->restore();
    return;
  }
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
      painter->setPen(kFieldName);
      painter->drawText(QPoint(x, Baseline(height, QFontMetrics(font))),
                        index.data(Qt::DisplayRole).toString());
      break;
    }
    case 3: {
      int right = width - 4;
      const auto field = ABMappingListModel::LabelOwner(
          index.siblingAtColumn(2).data(ABTagRole).value<ABAddressBookField::Pointer>());
      if (field && ABMappingListModel::OffersLabelChoice(*field)) {
        const QSize icon = ABListIcons::Size(ABListIcons::Icon::PopupArrow);
        const int iconX = right - icon.width();
        DrawIcon(*painter, ABListIcons::Icon::PopupArrow, iconX, height);
        right = iconX - 4;
      }
      QFont font = ABColumnTile::ValueFont();
      QString text = mWindow.LabelColumnTitle(index.row());
      if (text.isEmpty()) {
        font.setBold(true);
        painter->setPen(Qt::black);
        text = index.data(Qt::DisplayRole).toString();
      } else {
        // A label read from a column differs from record to record: it reads as a reference.
        font.setItalic(true);
        painter->setPen(kLabelFromColumn);
      }
      const QFontMetrics metrics(font);
      text = metrics.elidedText(text, Qt::ElideMiddle, std::max(0, right - x));
      painter->setFont(font);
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
  return {option.rect.width(), 20};
}
