/*
 * Presents an ABImportPlan, held by value, as a four-column table. data maps each row and role to
 * worded texts, sort values, tips, colours and a bold font. Its static helpers are shared with the
 * plan window so that both word and measure actions alike. Relocalize only emits change signals;
 * views then ask again and get texts in the current language.
 */
#include "ui/importwindow/ABImportPlanModel.h"

#include <QBrush>
#include <QFont>
#include <string>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"

namespace {

QString Text(const LumoLanguage& language, const char* key,
             const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(language.Text(key, arguments));
}

// Create, and any value outside the listed cases, falls through to the Create key.
const char* ActionKey(ABPlanAction action) {
  switch (action) {
    case ABPlanAction::Skip:
      return "ImportPlanActionSkip";
    case ABPlanAction::Merge:
      return "ImportPlanActionMerge";
    case ABPlanAction::Empty:
      return "ImportPlanActionEmpty";
    case ABPlanAction::PossibleDuplicate:
      return "ImportPlanActionPossibleDuplicate";
    case ABPlanAction::Fail:
      return "ImportPlanActionFail";
    case ABPlanAction::Create:
      break;
  }
  return "ImportPlanActionCreate";
}

// None, and any value outside the listed cases, gives nullptr, and ReasonText then returns an
// empty reason.
const char* MatchKey(ABPlanMatch match) {
  switch (match) {
    case ABPlanMatch::Email:
      return "ImportPlanReasonEmail";
    case ABPlanMatch::Phone:
      return "ImportPlanReasonPhone";
    case ABPlanMatch::Same:
      return "ImportPlanReasonSame";
    case ABPlanMatch::Name:
      return "ImportPlanReasonName";
    case ABPlanMatch::None:
      break;
  }
  return nullptr;
}

}  // namespace

ABImportPlanModel::ABImportPlanModel(ABImportPlan plan, QObject* parent)
    : QAbstractTableModel(parent), mPlan(std::move(plan)) {}

void ABImportPlanModel::Relocalize() {
  // Headings of all four columns change; the data signal is skipped for an empty plan, where
  // index(-1, …) would be invalid.
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
  if (!mPlan.rows.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
  }
}

std::optional<ABImportPlanModel::RowColours> ABImportPlanModel::ColoursOf(ABPlanAction action) {
  // Pale backgrounds under dark text of the same hue: well above 7:1 either way.
  switch (action) {
    case ABPlanAction::Fail:
      return RowColours{QColor(0xFD, 0xE4, 0xE4), QColor(0x8A, 0x14, 0x14)};
    case ABPlanAction::Empty:
      return RowColours{QColor(0xE8, 0xEB, 0xEF), QColor(0x33, 0x3D, 0x47)};
    case ABPlanAction::PossibleDuplicate:
      return RowColours{QColor(0xFF, 0xF3, 0xD1), QColor(0x5C, 0x43, 0x00)};
    case ABPlanAction::Create:
    case ABPlanAction::Skip:
    case ABPlanAction::Merge:
      break;
  }
  return std::nullopt;
}

QString ABImportPlanModel::ActionText(ABPlanAction action, const LumoLanguage& language) {
  return Text(language, ActionKey(action));
}

QString ABImportPlanModel::ReasonText(const ABPlanRow& row, const LumoLanguage& language) {
  if (row.action == ABPlanAction::Fail) {
    // Why it failed is told where it failed, as the import's own failure messages show it.
    return QString::fromStdString(PlanReasonText(row, language));
  }
  if (row.action == ABPlanAction::Empty) {
    return Text(language, "ImportPlanReasonEmpty");
  }
  const char* key = MatchKey(row.match);
  if (key == nullptr) {
    return {};
  }
  // A non-zero earlierRecord names the earlier record of this import (12 gives the key with
  // argument "12"); zero means the match is a contact already in the book.
  const QString whom = row.earlierRecord != 0 ? Text(language, "ImportPlanEarlierRecord",
                                                     {std::to_string(row.earlierRecord)})
                                              : Text(language, "ImportPlanExistingContact");
  // The matched reason takes "whom" as its argument and may itself become the argument of the
  // nothing-to-add wording.
  const QString match = Text(language, key, {whom.toStdString()});
  // A merge that would add nothing says so, as the report does.
  return row.reason.key == "PlanReasonNothingToAdd"
             ? Text(language, "ImportPlanReasonNothingToAdd", {match.toStdString()})
             : match;
}

int ABImportPlanModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(mPlan.rows.size());
}

int ABImportPlanModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ABImportPlanModel::data(const QModelIndex& index, int role) const {
  // Rejects invalid indexes and those past the last row or column before indexing the plan's rows.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
    return {};
  }
  const ABPlanRow& row = mPlan.rows[static_cast<std::size_t>(index.row())];
  const LumoLanguage& language = *App().Language();
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case RecordColumn:
          return QString::number(row.record);
        case NameColumn:
          return QString::fromStdString(row.name);
        case ActionColumn:
          return ActionText(row.action, language);
        case ReasonColumn:
          return ReasonText(row, language);
        default:
          return {};
      }
    case SortRole:
      switch (index.column()) {
        case RecordColumn:
          // Record numbers sort as numbers, so 10 comes after 9, and actions sort by their enum
          // value rather than their translated text.
          return static_cast<qulonglong>(row.record);
        case ActionColumn:
          return static_cast<int>(row.action);
        default:
          // Name and reason sort by case-folded display text, so "alice" and "Alice" sort
          // together.
          return data(index, Qt::DisplayRole).toString().toCaseFolded();
      }
    case Qt::ToolTipRole: {
      // The whole name and reason, which narrow columns cut, and the matched contact's UID, for
      // whoever wants to find it in the address book.
      if (index.column() == NameColumn && !row.name.empty()) {
        return QString::fromStdString(row.name);
      }
      if (index.column() != ReasonColumn) {
        return {};
      }
      QString tip = ReasonText(row, language);
      if (!row.existing.empty()) {
        tip +=
            (tip.isEmpty() ? "" : "\n") + Text(language, "ImportPlanExistingTip", {row.existing});
      }
      // A null QVariant makes the view show no tip for a reason cell that has neither reason nor
      // UID.
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
      if (index.column() == RecordColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      }
      return {};
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      const std::optional<RowColours> colours = ColoursOf(row.action);
      if (!colours) {
        return {};
      }
      // Both colours apply to every cell of the row, so a highlighted row is tinted across its
      // whole width.
      return QBrush(role == Qt::BackgroundRole ? colours->background : colours->text);
    }
    case Qt::FontRole:
      // Only the action cell of a highlighted row is bold; FitColumns measures those texts with a
      // bold font for the same reason.
      if (index.column() == ActionColumn && ColoursOf(row.action)) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    default:
      return {};
  }
}

QVariant ABImportPlanModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles take the base class's defaults.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  static const char* const kKeys[ColumnCount] = {"ImportPlanRecordColumn", "ImportPlanNameColumn",
                                                 "ImportPlanActionColumn",
                                                 "ImportPlanReasonColumn"};
  // Checked before indexing kKeys, which has exactly ColumnCount entries.
  if (section < 0 || section >= ColumnCount) {
    return {};
  }
  return Text(*App().Language(), kKeys[section]);
}
