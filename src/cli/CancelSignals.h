#pragma once

#include <signal.h>

class ABImportFile;

// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal) into a cancel request, like the progress
// sheet's Cancel button: while an object of this class lives, those signals only set a flag that
// the work polls, and cancel the import file being loaded, if any, so that a read waiting for a
// pipe wakes up.
class CancelSignals final {
 public:
  CancelSignals();
  ~CancelSignals();
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

  // True once one of the signals has arrived. Safe to call from any thread.
  static bool Requested();

  // While it lives, the signals also cancel the file's load (at once when one has arrived
  // already). It must go before the file does.
  class Loading final {
   public:
    explicit Loading(ABImportFile& file);
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
  };

 private:
  struct sigaction mOldInterrupt {};
  struct sigaction mOldTerminate {};
  struct sigaction mOldHangUp {};
};
