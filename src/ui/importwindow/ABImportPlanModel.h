#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <optional>

#include "mapping/ABImportPlan.h"

class LumoLanguage;

// The rows of an import's plan as a table: record, name, action, reason. Texts come from the
// current language; rows that will make no contact (empty, failing) carry a background and text
// colour of their own. Under SortRole each cell has the value that it sorts by.
class ABImportPlanModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { RecordColumn, NameColumn, ActionColumn, ReasonColumn, ColumnCount };
  static constexpr int SortRole = Qt::UserRole + 1;

  // The two colours of a row that stands out, chosen together so the text stays readable.
  struct RowColours {
    QColor background;
    QColor text;
  };

  explicit ABImportPlanModel(ABImportPlan plan, QObject* parent = nullptr);

  const ABImportPlan& Plan() const { return mPlan; }
  // Words every cell and heading anew (after a language switch).
  void Relocalize();

  // The colours of rows with this action; none for rows shown as any other.
  static std::optional<RowColours> ColoursOf(ABPlanAction action);
  // The action as the table words it.
  static QString ActionText(ABPlanAction action, const LumoLanguage& language);
  // What matched, or why the record makes no contact, as the table words it.
  static QString ReasonText(const ABPlanRow& row, const LumoLanguage& language);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  ABImportPlan mPlan;
};
