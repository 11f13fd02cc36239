#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ABApp.h"
#include "cli/CommandLine.h"
#include "cli/FieldCatalogue.h"
#include "cli/ImportCommand.h"
#include "cli/TerminalText.h"
#include "eds/ABEdsBackEnd.h"
#include "mapping/ABAddressBook.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ABEdsBackEnd::Register();
  CommandLine commandLine;
  if (!commandLine.Parse(arguments)) {
    std::fprintf(stderr, "quillbrook-import: %s\n\n%s", TerminalText(commandLine.Error()).c_str(),
                 CommandLine::Usage().c_str());
    return ImportCommand::kExitUsage;
  }
  if (commandLine.Help()) {
    std::fputs(CommandLine::Usage().c_str(), stdout);
    return ImportCommand::kExitSuccess;
  }
  if (commandLine.ShowVersion()) {
    std::printf("quillbrook-import %s\n", App().Version().Text().c_str());
    return ImportCommand::kExitSuccess;
  }
  try {
    // Read only: the command never saves the preferences.
    App().Open();
    if (commandLine.ListFields()) {
      const std::shared_ptr<ABAddressBook> book = App().AddressBookByName("Apple Address Book");
      std::fputs(FieldCatalogue::Text(*book).c_str(), stdout);
      return std::fflush(stdout) == 0 ? ImportCommand::kExitSuccess : ImportCommand::kExitFailure;
    }
    ImportCommand command(commandLine);
    return command.Run();
  } catch (const std::exception& error) {
    // Out of memory on a huge file, or a system the address book refuses.
    std::fprintf(stderr, "An error occurred.\n%s\n", TerminalText(error.what()).c_str());
    return ImportCommand::kExitFailure;
  }
}
