#pragma once

#include <QUndoCommand>
#include <functional>
#include <vector>

#include "ui/importwindow/ABMappingListModel.h"

// The mapping as one edit left it: its rows and the record range.
struct ABMappingState {
  std::vector<ABMappingRow> rows;
  int rangeStart = 0;
  int rangeEnd = -1;
};

// One edit of the mapping (a column mapped or unmapped, a row added or removed, a label chosen,
// a mapping by column names) that Edit ▸ Undo takes back and Edit ▸ Redo makes again.
class ABMappingEdit final : public QUndoCommand {
 public:
  using Restore = std::function<void(const ABMappingState&)>;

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
