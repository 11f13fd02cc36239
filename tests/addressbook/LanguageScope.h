/*
 * Saves the application's language, switches to the given one for a single scope, and restores the
 * saved one in the destructor; copying is deleted so that restore runs only once.
 */
#pragma once

#include <memory>
#include <string_view>

#include "app/ABApp.h"

// Switches the application's language for one scope.
class LanguageScope final {
 public:
  explicit LanguageScope(std::string_view identifier) : mPrevious(App().Language()) {
    App().Language(App().LanguageByIdentifier(identifier));
  }
  ~LanguageScope() { App().Language(mPrevious); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  std::shared_ptr<LumoLanguage> mPrevious;
};
