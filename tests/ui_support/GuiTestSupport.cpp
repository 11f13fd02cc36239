/*
 * Shared helpers for GUI tests: the preferences path under XDG_CONFIG_HOME (or /tmp when unset),
 * switching App()'s language by identifier, looking up localized text, and a scope guard that
 * restores English.
 */
#include "ui_support/GuiTestSupport.h"

#include <stdlib.h>

#include "app/ABApp.h"

namespace guitest {

std::filesystem::path PreferencesFile() {
  const char* config = ::getenv("XDG_CONFIG_HOME");
  return std::filesystem::path(config ? config : "/tmp") / "Quillbrook Test Preferences";
}

void SwitchLanguage(const char* identifier) {
  App().Language(App().LanguageByIdentifier(identifier));
}

QString Text(const char* key) {
  return QString::fromStdString(App().Language()->Text(key));
}

EnglishAfterwards::~EnglishAfterwards() {
  SwitchLanguage("en");
}

}  // namespace guitest
