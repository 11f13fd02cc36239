#pragma once

#include <QString>
#include <QUndoCommand>
#include <cstddef>
#include <functional>
#include <vector>

#include "ui/importwindow/ABMappingListModel.h"

// The mapping as one edit left it: its rows and the record range, and what the information bar
// said of it (a known export's offer, or what Map by Column Names did).
struct ABMappingState {
  std::vector<ABMappingRow> rows;
  int rangeStart = 0;
  int rangeEnd = -1;
  std::size_t knownColumns = 0;
  QString summary;
  QString summaryTip;
};

// One edit of the mapping (a column mapped or unmapped, a row added or removed, a label chosen,
// a mapping by column names) that Edit ▸ Undo takes back and Edit ▸ Redo makes again.
class ABMappingEdit final : public QUndoCommand {
 public:
  // Puts back the first state, leaving the second.
  using Restore = std::function<void(const ABMappingState&, const ABMappingState&)>;

  // The edit is already made when it is recorded: the first redo does nothing.
  ABMappingEdit(ABMappingState before, ABMappingState after, Restore restore);

  void undo() override;
  void redo() override;

 private:
  ABMappingState mBefore;
  ABMappingState mAfter;
  Restore mRestore;
  bool mDone = true;
};
