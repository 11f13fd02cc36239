#pragma once

#include "app/ABHttpFetch.h"

// The update check of the desktop application: the version file is fetched on a worker thread
// while the application goes on processing its events in a nested event loop, then the outcome
// is shown in the application's message boxes (answered through ABDialogs' hooks in tests).
class ABUpdateChecker final {
 public:
  ABUpdateChecker() = delete;

  // HelpCheckforUpdate (explicit) and the launch-time check (silent). An explicit request while
  // a check waits makes that check explicit instead of starting a second one.
  static void CheckForUpdate(bool explicitMode);
  // The first activation of an import window: when "CheckForUpdateAtLaunch" is on, queues the
  // silent check, which then runs from the event loop rather than inside the window's event.
  static void CheckAtLaunch();
  // Runs the fetch on a worker thread and returns its reply when it ends; meanwhile this thread
  // processes events. When the application leaves its event loops first, the fetch is cancelled
  // and its reply says so.
  static ABHttpFetch::Reply FetchWhileLive(ABHttpFetch& fetch);
  // True while a check waits for its reply.
  static bool Running();
};
