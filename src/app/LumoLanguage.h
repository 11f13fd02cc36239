#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/StringsFile.h"

// One user-interface language: identifier, display name, strings text and credits text. The
// strings text is parsed on the first lookup; lookups are safe from any thread.
class LumoLanguage final {
 public:
  LumoLanguage(std::string identifier, std::string name, std::string content,
               std::string aboutText);
  LumoLanguage(const LumoLanguage&) = delete;
  LumoLanguage& operator=(const LumoLanguage&) = delete;

  // The code stored in the preferences: "en", "nl", "fr".
  const std::string& Identifier() const { return mIdentifier; }
  // The name shown in the language menu: each in its own tongue: "Nederlands", "English",
  // "Français".
  const std::string& Name() const { return mName; }
  // The raw strings text, unparsed.
  const std::string& Content() const { return mContent; }
  // The credits text for the About box.
  const std::string& AboutText() const { return mAboutText; }
  // True once Content has been parsed.
  bool Loaded() const { return mLoaded.load(std::memory_order_acquire); }

  // Parses Content into the strings table; only the first call does anything.
  void ParseStrings() const;
  // Reads one "Key = Value" line into the table by the strings-file rules (base/StringsFile.h).
  // Not for use while other threads look texts up.
  void ParseLine(std::string_view line);

  // The text of `key` (any case) with the first occurrence of each of "~1" to "~9" filled from
  // `arguments`, in one pass, so placeholders inside an argument stay as they are; the empty text
  // when the key is missing.
  std::string Text(std::string_view key, const std::vector<std::string>& arguments = {}) const;

 private:
  std::string mIdentifier;
  std::string mName;
  std::string mContent;
  std::string mAboutText;
  // Filled once under mParseOnce and only read afterwards.
  mutable StringsFile::Table mStrings;
  mutable std::once_flag mParseOnce;
  mutable std::atomic<bool> mLoaded{false};
};
