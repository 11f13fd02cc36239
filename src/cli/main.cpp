#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoPreferences.h"
#include "cli/CommandLine.h"
#include "cli/FieldCatalogue.h"
#include "cli/ImportCommand.h"
#include "cli/TerminalText.h"
#include "eds/ABEdsBackEnd.h"
#include "mapping/ABAddressBook.h"

namespace {

// The language a locale name such as "nl_BE.UTF-8" or "fr" names, or none.
std::shared_ptr<LumoLanguage> LanguageOfLocale(std::string_view name) {
  const std::string_view code = name.substr(0, std::min(name.find_first_of("_.@"), name.size()));
  return code.empty() ? nullptr : App().LanguageByIdentifier(code);
}

// Without a language in the preferences file, the one LANGUAGE (a list) or else LANG names.
void ChooseLanguage() {
  LumoPreferences stored(App().Preferences().File());
  if (stored.Load() && stored.HasSetting(ABPreferences::kLanguage)) {
    return;
  }
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      if (const std::shared_ptr<LumoLanguage> language = LanguageOfLocale(rest.substr(0, colon))) {
        App().Language(language);
        return;
      }
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  if (const char* locale = std::getenv("LANG")) {
    if (const std::shared_ptr<LumoLanguage> language = LanguageOfLocale(locale)) {
      App().Language(language);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ABEdsBackEnd::Register();
  try {
    // Before the arguments, so that a misuse is told in the user's language. Read only: the
    // command never saves the preferences.
    App().Open();
    ChooseLanguage();
    const LumoLanguage& language = *App().Language();
    CommandLine commandLine;
    if (!commandLine.Parse(arguments)) {
      std::fprintf(stderr, "quillbrook-import: %s\n\n%s",
                   TerminalText(ReasonText(commandLine.Error(), language)).c_str(),
                   TerminalText(CommandLine::Usage(language)).c_str());
      return ImportCommand::kExitUsage;
    }
    if (commandLine.Help()) {
      std::fputs(TerminalText(CommandLine::Usage(language)).c_str(), stdout);
      return ImportCommand::kExitSuccess;
    }
    if (commandLine.ShowVersion()) {
      std::printf("quillbrook-import %s\n", App().Version().Text().c_str());
      return ImportCommand::kExitSuccess;
    }
    if (commandLine.ListFields()) {
      // The application has registered how address books are made; ask by name, as a map does.
      const std::shared_ptr<ABAddressBook> book = ABAddressBook::ByName("Apple Address Book");
      std::fputs(FieldCatalogue::Text(*book).c_str(), stdout);
      return std::fflush(stdout) == 0 ? ImportCommand::kExitSuccess : ImportCommand::kExitFailure;
    }
    ImportCommand command(commandLine);
    return command.Run();
  } catch (const std::exception& error) {
    // Out of memory on a huge file, or a system the address book refuses.
    std::fprintf(stderr, "%s\n%s\n",
                 TerminalText(App().Language()->Text("CliErrorOccurred")).c_str(),
                 TerminalText(error.what()).c_str());
    return ImportCommand::kExitFailure;
  }
}
