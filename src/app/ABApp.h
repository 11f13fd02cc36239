#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "app/LumoVersion.h"
#include "base/KeyedText.h"

class ABAddressBook;

// The application's shared state, without any user interface: running version, languages and
// the current language, preferences, and the address-book lookup by name. The desktop
// application and the command-line import both start it; any part of the core reaches it through
// App().
class ABApp final {
  struct ListenerList;

 public:
  using LanguageListener = std::function<void(const LumoLanguage&)>;

  // A listener's registration: destroying (or resetting) it unsubscribes, also from inside a
  // notification, and the listener is not called again. It may outlive the application object.
  // Use it on the thread that switches languages (the main thread).
  class [[nodiscard]] Subscription final {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // Unsubscribes now; the handle becomes empty.
    void Reset();
    bool Active() const;

   private:
    friend class ABApp;
    Subscription(std::weak_ptr<ListenerList> list, std::uint64_t id);

    std::weak_ptr<ListenerList> mList;
    std::uint64_t mId = 0;
  };

  ABApp();
  ~ABApp();
  ABApp(const ABApp&) = delete;
  ABApp& operator=(const ABApp&) = delete;

  // Start-up: loads the preferences from `preferencesFile` (the default file when empty) and
  // switches to the language the "Language" setting names, English when none matches. Replaces
  // the preferences object, so references to it taken before do not survive.
  void Open(const std::filesystem::path& preferencesFile = {});
  // Quit: saves the preferences that Open loaded; false before Open or when the save fails, with
  // the reason in `error` when the save failed.
  bool SavePreferences(KeyedText* error = nullptr);

  const LumoVersion& Version() const { return mVersion; }
  // The three languages in the order Dutch, English, French.
  const std::vector<std::shared_ptr<LumoLanguage>>& Languages() const { return mLanguages; }
  // The current language; English until Open or a switch chose another. Safe from any thread.
  std::shared_ptr<LumoLanguage> Language() const;
  // The language switch: stores the identifier in "Language" when it differs (ignoring case),
  // makes the language current and tells the listener (the desktop application relocalises).
  void Language(const std::shared_ptr<LumoLanguage>& language);
  // The language whose identifier matches, ignoring case, or none.
  std::shared_ptr<LumoLanguage> LanguageByIdentifier(std::string_view identifier) const;
  // Called on the main thread after every switch, Open's included, with the new language, for as
  // long as the returned handle lives. A listener subscribed during a notification hears the
  // next switch, not the current one.
  [[nodiscard]] Subscription OnLanguageChanged(LanguageListener listener);

  // Before Open: the defaults, on the default file, which is not read.
  ABPreferences& Preferences() { return *mPreferences; }

  bool Activated() const { return mActivated; }
  void Activated(bool activated) { mActivated = activated; }

  // A new concrete address book, whatever the name (map files name the one they were made for).
  std::shared_ptr<ABAddressBook> AddressBookByName(std::string_view name) const;

 private:
  LumoVersion mVersion;
  std::vector<std::shared_ptr<LumoLanguage>> mLanguages;
  mutable std::mutex mLanguageMutex;
  std::shared_ptr<LumoLanguage> mLanguage;
  std::unique_ptr<ABPreferences> mPreferences;
  // Shared with the handles, which may outlive the application object.
  std::shared_ptr<ListenerList> mLanguageListeners;
  bool mOpened = false;
  bool mActivated = false;
};

// The one application object; the first call also tells the core's lower layers how to make
// address books and where the current language is.
ABApp& App();
