#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "app/ABHttpFetch.h"
#include "app/LumoVersion.h"

class ABPreferences;

// The update check without its dialogs: which file it fetches, what the reply means in explicit
// and silent mode, and what the buttons of the newer-version dialog store. The desktop
// application fetches on a worker thread and shows the dialogs.
class ABUpdateCheck final {
 public:
  // What the user is told.
  enum class Outcome { Nothing, ServerUnreachable, NewerAvailable, UpToDate };
  // The buttons of the newer-version dialog.
  enum class Choice { Download, UpdateLater, Ignore };

  struct Decision {
    Outcome Result = Outcome::Nothing;
    // The published version (NewerAvailable and UpToDate).
    LumoVersion Published;
  };

  static constexpr std::chrono::seconds kTimeout{5};

  ABUpdateCheck() = delete;

  // The base address followed by "latest_version.txt".
  static std::string VersionFileAddress();
  // The request as the check makes it: the version file, with the time-out, saying who asks.
  static std::unique_ptr<ABHttpFetch> MakeFetch(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(kTimeout));
  // Fetches the version file and waits for it (blocking; not on a user-interface thread).
  static ABHttpFetch::Reply Fetch(
      const std::string& address,
      std::chrono::milliseconds timeout = std::chrono::milliseconds(kTimeout));

  // The decision for a reply. A failed request (no response, a transport error, or a status
  // other than 2xx) is reported only in explicit mode; a successful but empty reply is reported
  // in neither. The published version is the trimmed body; the ignored version (the text of
  // "IgnoredUpdateVersion", empty for none) silences only the silent check.
  static Decision Decide(const ABHttpFetch::Reply& reply, const LumoVersion& running,
                         std::string_view ignoredVersion, bool explicitMode);

  // Stores what a button of the newer-version dialog means: UpdateLater clears
  // "IgnoredUpdateVersion", Ignore stores the published version's text form, Download keeps it.
  static void Choose(Choice choice, const LumoVersion& published, ABPreferences& preferences);
};
