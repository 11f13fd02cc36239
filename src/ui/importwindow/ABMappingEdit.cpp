/*
 * An undo command that swaps two mapping states through a supplied callback, skipping its first
 * redo because the edit was already applied when it was recorded.
 */
#include "ui/importwindow/ABMappingEdit.h"

#include <utility>

ABMappingEdit::ABMappingEdit(ABMappingState before, ABMappingState after, Restore restore)
    : mBefore(std::move(before)), mAfter(std::move(after)), mRestore(std::move(restore)) {}

void ABMappingEdit::undo() {
  mRestore(mBefore, mAfter);
}

void ABMappingEdit::redo() {
  if (mDone) {
    mDone = false;
    return;
  }
  mRestore(mAfter, mBefore);
}
