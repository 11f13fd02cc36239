/*
 * Turns the import preferences into a store for one import, reporting each failure on the window
 * in the current language. Target reads the configured target and explains an unusable one. Open
 * builds the options (time offset, a password callback tied to the window and target, and the
 * journal folder) and asks ABStoreFactory for the store. WhereText composes the success sentence
 * that names the destination.
 */
#include "ui/app/ABStoreChoice.h"

#include <string>

#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStoreFactory.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "eds/ABEdsBackEnd.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABPasswordWindow.h"

namespace {

QString Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

}  // namespace

std::optional<ABStoreTarget> ABStoreChoice::Target(QWidget* window) {
  const ABPreferences& preferences = App().Preferences();
  std::optional<ABStoreTarget> target = preferences.ImportTarget();
  if (!target) {
    // The message quotes the stored file path when the kind is File, and the stored server address
    // otherwise.
    const std::string chosen =
        preferences.StringSetting(preferences.ImportIntoKind() == ABStoreTarget::Kind::File
                                      ? ABPreferences::kImportIntoFile
                                      : ABPreferences::kImportIntoAddress);
    ABDialogs::Message(window, ABDialogs::Icon::Caution,
                       Text("ImportTargetInvalidMessage", {chosen}),
                       Text("ImportTargetInvalidExplanation"));
  }
  return target;
}

std::shared_ptr<ABStore> ABStoreChoice::Open(QWidget* window, const ABStoreTarget& target) {
  ABStoreOptions options;
  options.gmtOffsetSeconds = SystemInfo::GmtOffsetSeconds();
  options.password = ABPasswordWindow::Callback(window, target);
  // Server cards that a failed import could not remove are remembered there.
  options.journalFolder = JournalFolder();
  KeyedText error;
  std::shared_ptr<ABStore> store = ABStoreFactory::Open(target, options, error);
  // On failure, the factory's reason is shown as a caution and a null store is returned.
  if (!store) {
    ABDialogs::Message(window, ABDialogs::Icon::Caution, QStringLiteral("An error occurred."),
                       QString::fromStdString(ReasonText(error, *App().Language())));
  }
  return store;
}

std::filesystem::path ABStoreChoice::JournalFolder() {
  // The journal folder is the directory that holds the preferences file.
  return App().Preferences().File().parent_path();
}

QString ABStoreChoice::WhereText(const ABStoreTarget& target) {
  const char* key = "ImportSuccessWhereFolder";
  if (target.kind == ABStoreTarget::Kind::File) {
    key = "ImportSuccessWhereFile";
  } else if (target.kind == ABStoreTarget::Kind::CardDav) {
    key = "ImportSuccessWhereServer";
  } else if (target.kind == ABStoreTarget::Kind::Gnome) {
    std::string book = target.source;
    KeyedText error;
    // An empty source names the built-in book. Its name is taken from the first book EDS lists,
    // with "Personal" used when EDS lists none or cannot be asked.
    if (book.empty()) {
      // "eds:" is the built-in address book, the first EDS lists.
      const std::optional<std::vector<std::string>> books = ABEdsBackEnd::AddressBooks(error);
      book = books && !books->empty() ? books->front() : std::string("Personal");
    }
    return Text("ImportSuccessWhereGnome", {book});
  }
  // Folder and File fall through to here, with target.Place() giving the path or the server
  // address.
  return Text(key, {target.Place()});
}
