#pragma once

#include <QString>
#include <filesystem>

class QWidget;
class LumoLanguage;

// Helpers for GUI tests; the shared main has made the QApplication and opened App().
namespace guitest {

// The preferences file of this test run (in a temporary folder).
std::filesystem::path PreferencesFile();

// Switches the application's language by identifier ("en", "nl", "fr").
void SwitchLanguage(const char* identifier);

// The current language's text of a key, as a QString.
QString Text(const char* key);

// Switches back to English at the end of a scope, whatever the test switched to.
class EnglishAfterwards final {
 public:
  EnglishAfterwards() = default;
  ~EnglishAfterwards();
  EnglishAfterwards(const EnglishAfterwards&) = delete;
  EnglishAfterwards& operator=(const EnglishAfterwards&) = delete;
};

}  // namespace guitest
