/*
 * Keeps an application-wide list of sheets whose work is running, each with its window and a
 * cancel action. Started adds an entry, and Stopped removes it and emits Ended. On and Cancel act
 * on the first entry found for a window. Cancel actions are copied before they run, because
 * running one may end a sheet and change the list.
 */
#include "ui/app/ABRunningSheets.h"

#include <algorithm>
#include <utility>

ABRunningSheets& ABRunningSheets::Instance() {
  static ABRunningSheets sheets;
  return sheets;
}

void ABRunningSheets::Started(QWidget& sheet, QWidget* window, std::function<void()> cancel) {
  mSheets.push_back(Sheet{&sheet, window, std::move(cancel)});
}

void ABRunningSheets::Stopped(QWidget& sheet) {
  const auto found = std::find_if(mSheets.begin(), mSheets.end(),
                                  [&](const Sheet& running) { return running.sheet == &sheet; });
  // A sheet that is not in the list, or one stopped twice, is ignored and emits no signal.
  if (found == mSheets.end()) {
    return;
  }
  // The window is copied before erase destroys the entry. If the window is already deleted, the
  // QPointer gives null to Ended.
  const QPointer<QWidget> window = found->window;
  mSheets.erase(found);
  emit Ended(window.data());
}

QWidget* ABRunningSheets::On(const QWidget* window) const {
  // If several sheets run on one window, the first one started is returned.
  for (const Sheet& running : mSheets) {
    if (running.window == window) {
      return running.sheet;
    }
  }
  return nullptr;
}

bool ABRunningSheets::Cancel(const QWidget* window) {
  for (const Sheet& running : mSheets) {
    if (running.window == window) {
      // By copy: cancelling may end the sheet's run and so change the list.
      const std::function<void()> cancel = running.cancel;
      if (cancel) {
        cancel();
      }
      return true;
    }
  }
  return false;
}

void ABRunningSheets::CancelAll() {
  // By copy: cancelling may not change the list, but nothing here should depend on that.
  std::vector<std::function<void()>> cancels;
  for (const Sheet& running : mSheets) {
    cancels.push_back(running.cancel);
  }
  for (const std::function<void()>& cancel : cancels) {
    if (cancel) {
      cancel();
    }
  }
}
