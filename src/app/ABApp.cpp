#include "app/ABApp.h"

#include <string>
#include <utility>

#include "addressbook/ABAppleAddressBook.h"
#include "base/CaseInsensitive.h"
#include "base/Resources.h"

namespace {

constexpr std::string_view kFallbackIdentifier = "en";

// The object App() answers, once it has registered itself with the core.
ABApp* gApplication = nullptr;

std::string ResourceText(const std::string& path) {
  const std::optional<std::string_view> content = Resources::Find(path);
  return content ? std::string(*content) : std::string();
}

std::shared_ptr<LumoLanguage> MakeLanguage(const std::string& identifier, std::string name) {
  return std::make_shared<LumoLanguage>(identifier, std::move(name),
                                        ResourceText("strings/" + identifier + ".strings"),
                                        ResourceText("credits/" + identifier + ".txt"));
}

}  // namespace

// Listeners by subscription number. Each is held by shared pointer so that a listener that ends
// its own subscription while it runs stays alive until it returns.
struct ABApp::ListenerList {
  std::mutex mutex;
  std::uint64_t nextId = 1;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const LanguageListener>>> entries;

  void Remove(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
  }
  std::shared_ptr<const LanguageListener> Find(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : entries) {
      if (entry.first == id) {
        return entry.second;
      }
    }
    return nullptr;
  }
};

ABApp::Subscription::Subscription(std::weak_ptr<ListenerList> list, std::uint64_t id)
    : mList(std::move(list)), mId(id) {}

ABApp::Subscription::Subscription(Subscription&& other) noexcept
    : mList(std::move(other.mList)), mId(std::exchange(other.mId, 0)) {}

ABApp::Subscription& ABApp::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    mList = std::move(other.mList);
    mId = std::exchange(other.mId, 0);
  }
  return *this;
}

ABApp::Subscription::~Subscription() {
  Reset();
}

void ABApp::Subscription::Reset() {
  if (const std::shared_ptr<ListenerList> list = mList.lock()) {
    list->Remove(mId);
  }
  mList.reset();
  mId = 0;
}

bool ABApp::Subscription::Active() const {
  const std::shared_ptr<ListenerList> list = mList.lock();
  return list && list->Find(mId) != nullptr;
}

ABApp::ABApp()
    : mVersion(QB_VERSION_MAJOR, QB_VERSION_MINOR, QB_VERSION_BUG, QB_VERSION_STAGE,
               QB_VERSION_NONRELEASE),
      mLanguages{MakeLanguage("nl", "Nederlands"), MakeLanguage("en", "English"),
                 MakeLanguage("fr", "Français")},
      mPreferences(std::make_unique<ABPreferences>(ABPreferences::DefaultFile())),
      mLanguageListeners(std::make_shared<ListenerList>()) {
  // English from the start, so the core can be used without Open; the defaults already say "en".
  mLanguage = LanguageByIdentifier(kFallbackIdentifier);
  mLanguage->ParseStrings();
}

ABApp::~ABApp() {
  if (gApplication == this) {
    ABAddressBook::SetFactory(nullptr);
    ABAppleAddressBook::SetLanguageSource(nullptr);
    gApplication = nullptr;
  }
}

void ABApp::Open(const std::filesystem::path& preferencesFile) {
  mPreferences = std::make_unique<ABPreferences>(
      preferencesFile.empty() ? ABPreferences::DefaultFile() : preferencesFile);
  // A missing or unreadable file leaves the defaults.
  mPreferences->Load();
  mOpened = true;

  std::shared_ptr<LumoLanguage> chosen =
      LanguageByIdentifier(mPreferences->StringSetting(ABPreferences::kLanguage));
  if (!chosen) {
    chosen = LanguageByIdentifier(kFallbackIdentifier);
  }
  Language(chosen);
}

bool ABApp::SavePreferences(KeyedText* error) {
  return mOpened && mPreferences->Save(error);
}

std::shared_ptr<LumoLanguage> ABApp::Language() const {
  std::lock_guard<std::mutex> lock(mLanguageMutex);
  return mLanguage;
}

void ABApp::Language(const std::shared_ptr<LumoLanguage>& language) {
  if (!language) {
    return;
  }
  if (!caseinsensitive::Equal(mPreferences->StringSetting(ABPreferences::kLanguage),
                              language->Identifier())) {
    mPreferences->Setting(ABPreferences::kLanguage, language->Identifier());
  }
  // Parsed here on the main thread, before any worker thread can look a text up.
  language->ParseStrings();
  {
    std::lock_guard<std::mutex> lock(mLanguageMutex);
    mLanguage = language;
  }
  // The subscribers at the start of the switch, each looked up again just before its call: a
  // listener may end any subscription (a window closing) or add one while the others are told.
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard<std::mutex> lock(mLanguageListeners->mutex);
    for (const auto& entry : mLanguageListeners->entries) {
      ids.push_back(entry.first);
    }
  }
  for (const std::uint64_t id : ids) {
    if (const std::shared_ptr<const LanguageListener> listener = mLanguageListeners->Find(id)) {
      (*listener)(*language);
    }
  }
}

std::shared_ptr<LumoLanguage> ABApp::LanguageByIdentifier(std::string_view identifier) const {
  for (const std::shared_ptr<LumoLanguage>& language : mLanguages) {
    if (caseinsensitive::Equal(language->Identifier(), identifier)) {
      return language;
    }
  }
  return nullptr;
}

ABApp::Subscription ABApp::OnLanguageChanged(LanguageListener listener) {
  if (!listener) {
    return {};
  }
  std::lock_guard<std::mutex> lock(mLanguageListeners->mutex);
  const std::uint64_t id = mLanguageListeners->nextId++;
  mLanguageListeners->entries.emplace_back(
      id, std::make_shared<const LanguageListener>(std::move(listener)));
  return Subscription(mLanguageListeners, id);
}

std::shared_ptr<ABAddressBook> ABApp::AddressBookByName(std::string_view /*name*/) const {
  return std::make_shared<ABAppleAddressBook>();
}

ABApp& App() {
  // The core's layers below this one learn the address book and the language from the one
  // application object, never from another ABApp (a test's), which may be gone when asked.
  static ABApp app;
  static const bool registered = [] {
    gApplication = &app;
    ABAddressBook::SetFactory([](std::string_view name) { return App().AddressBookByName(name); });
    ABAppleAddressBook::SetLanguageSource([] {
      const std::shared_ptr<LumoLanguage> language = App().Language();
      return ABAppleAddressBook::Language{
          language->Identifier(), [language](std::string_view key) { return language->Text(key); }};
    });
    return true;
  }();
  static_cast<void>(registered);
  return app;
}
