/*
 * Turns the reply for the version file into what the user is told, and stores the choice made in
 * the newer-version dialog. MakeFetch and Fetch build the same kind of request, with the running
 * version in the user-agent text. Fetch blocks until Run returns. Decide reads the reply against
 * the running version and the ignored version. Choose writes the ignored version back to the
 * preferences, where the next silent check reads it.
 */
#include "app/ABUpdateCheck.h"

#include <memory>

#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/ABSite.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Strips ASCII white space from both ends, so a body such as " 2.1\n" reaches the version parser
// as "2.1".
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string ABUpdateCheck::VersionFileAddress() {
  return ABSite::Address(ABSite::kVersionFile);
}

std::unique_ptr<ABHttpFetch> ABUpdateCheck::MakeFetch(std::chrono::milliseconds timeout) {
  return std::make_unique<ABHttpFetch>(VersionFileAddress(), timeout,
                                       "Quillbrook/" + App().Version().Text());
}

ABHttpFetch::Reply ABUpdateCheck::Fetch(const std::string& address,
                                        std::chrono::milliseconds timeout) {
  ABHttpFetch fetch(address, timeout, "Quillbrook/" + App().Version().Text());
  return fetch.Run();
}

ABUpdateCheck::Decision ABUpdateCheck::Decide(const ABHttpFetch::Reply& reply,
                                              const LumoVersion& running,
                                              std::string_view ignoredVersion, bool explicitMode) {
  Decision decision;
  // A "404 Not Found" page must not be read as a version, and the user who asked hears that the
  // server did not answer even when nothing at all came back.
  if (!reply.Succeeded()) {
    // A canceled request stays silent even in explicit mode.
    decision.Result =
        explicitMode && !reply.Canceled ? Outcome::ServerUnreachable : Outcome::Nothing;
    return decision;
  }
  // An empty body leaves Result at Nothing in both modes, and Published keeps its default value.
  if (reply.Body.empty()) {
    return decision;
  }
  decision.Published = LumoVersion(Trimmed(reply.Body));
  // Only a strictly newer published version counts. With 2.1 running, a published 2.1b4 compares
  // smaller, because the final stage code is higher than beta.
  if (decision.Published.Compare(&running) > 0) {
    bool differs = true;
    // An empty ignored text ignores nothing. Otherwise the ignored text is compared as a version,
    // so "2.2" and "2.2.0" count as the same.
    if (!ignoredVersion.empty()) {
      const LumoVersion ignored(ignoredVersion);
      differs = decision.Published.Compare(&ignored) != 0;
    }
    // An explicit check reports a newer version even when the user chose to ignore it.
    if (explicitMode || differs) {
      decision.Result = Outcome::NewerAvailable;
    }
    return decision;
  }
  // The published version is equal or older here. The silent check says nothing.
  if (explicitMode) {
    decision.Result = Outcome::UpToDate;
  }
  return decision;
}

void ABUpdateCheck::Choose(Choice choice, const LumoVersion& published,
                           ABPreferences& preferences) {
  // Download leaves the stored ignored version as it was.
  switch (choice) {
    case Choice::Download:
      break;
    case Choice::UpdateLater:
      // Clearing the value lets the next silent check announce this version again.
      preferences.Setting(ABPreferences::kIgnoredUpdateVersion, std::string());
      break;
    case Choice::Ignore:
      // The text stored here is parsed back into a version by the next call to Decide.
      preferences.Setting(ABPreferences::kIgnoredUpdateVersion, published.Text());
      break;
  }
}
