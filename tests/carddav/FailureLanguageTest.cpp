/*
 * Checks that each store back end, opened where it cannot start, fails with the expected keyed
 * reason. Its English rendering must equal the back end's own error message, and its Dutch and
 * French renderings must differ from it, keep every argument verbatim and hold no leftover English
 * words. Each case builds a fresh back end through its factory lambda. All the CardDav cases share
 * one Radicale server started up front.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "addressbook/store/ABCardDavBackEnd.h"
#include "addressbook/store/ABVCardFileBackEnd.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "support/DavServers.h"
#include "support/HttpServer.h"
#include "support/LanguageWords.h"
#include "support/TestSupport.h"

namespace {

using carddavtest::DavServer;

// A folder nobody may write in, whoever runs the test: root writes in any folder its mode
// forbids, but not in the system's own folder of kernel objects.
std::filesystem::path ReadOnlyFolder(const testsupport::TempDir& temp) {
  // Under root the mode bits do not stop writes, so the path is placed under /sys, where making a
  // folder fails anyway.
  if (geteuid() == 0) {
    return "/sys/quillbrook-contacts";
  }
  const std::filesystem::path folder = temp.Path() / "locked";
  std::filesystem::create_directories(folder);
  // Mode 0555 lets everyone read and enter the folder but not add entries, so creating "contacts"
  // inside it fails.
  chmod(folder.c_str(), 0555);
  return folder / "contacts";
}

TEST(FailureLanguageTest, shouldWordEveryBackEndsFailureWhollyInTheChosenLanguage) {
  testsupport::TempDir temp;
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  // A plain file here makes any folder below "in-the-way" impossible to create.
  temp.Write("in-the-way", "not a folder\n");
  // A folder bearing a .vcf name, for the case where the file back end finds something other than
  // a regular file.
  std::filesystem::create_directories(temp.Path() / "folder.vcf");
  const auto cardDav = [](std::string address, std::string user, std::string password) {
    ABStoreOptions options;
    options.password = [password](const ABPasswordRequest& request) {
      // Gives the password on the first request only and nothing when asked again, so a wrong
      // password ends in a refusal instead of endless retries.
      return request.again ? std::optional<std::string>() : std::optional<std::string>(password);
    };
    ABStoreTarget target = ABStoreTarget::CardDav(std::move(address), std::move(user));
    return std::make_unique<ABCardDavBackEnd>(target, options);
  };
  struct Case {
    std::string name;
    std::function<std::unique_ptr<ABStoreBackEnd>()> open;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"read-only folder",
       [&] { return std::make_unique<ABVCardFolderBackEnd>(ReadOnlyFolder(temp)); },
       "StoreFolderNotCreated"},
      {"folder under a file",
       [&] { return std::make_unique<ABVCardFolderBackEnd>(temp.Path() / "in-the-way" / "c"); },
       "StoreFolderNotCreated"},
      {".vcf in a missing folder",
       [&] { return std::make_unique<ABVCardFileBackEnd>(temp.Path() / "missing" / "all.vcf"); },
       "StoreFileNotCreated"},
      {".vcf that is a folder",
       [&] { return std::make_unique<ABVCardFileBackEnd>(temp.Path() / "folder.vcf"); },
       "StoreFileNotRegular"},
      {"server refusing the password",
       [&] { return cardDav(server.Root(), server.User(), "wrong"); }, "CardDavLoginRefused"},
      {"server not running", [&] { return cardDav(testsupport::RefusingAddress(), "", ""); },
       "CardDavConnectionRefused"},
      {"unknown host", [&] { return cardDav("http://no-such-host.invalid/", "", ""); },
       "CardDavUnknownHost"},
  };
  const LumoLanguage& english = *App().LanguageByIdentifier("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<ABStoreBackEnd> backEnd = c.open();
    // Begin must fail in every case; the lines below check why it failed.
    ASSERT_FALSE(backEnd->Begin());
    const KeyedText& reason = backEnd->LastReason();
    EXPECT_EQ(reason.key, c.key) << backEnd->LastError();
    // The back end's message is the English text of its reason, so rendering the reason in English
    // must reproduce it exactly.
    EXPECT_EQ(ReasonText(reason, english), backEnd->LastError());
    for (const char* identifier : {"nl", "fr"}) {
      const std::string text = ReasonText(reason, *App().LanguageByIdentifier(identifier));
      SCOPED_TRACE(std::string(identifier) + ": " + text);
      // A translation equal to the English message would mean the key was not translated.
      EXPECT_NE(text, backEnd->LastError());
      // The arguments (paths, addresses, the system's own words) are all the English there is.
      for (const std::string& argument : reason.arguments) {
        EXPECT_NE(text.find(argument), std::string::npos) << argument;
      }
      // "server" is Dutch too.
      EXPECT_EQ(testsupport::EnglishWordsIn(testsupport::Without(text, reason.arguments),
                                            english.Text(reason.key), {"server"}),
                std::set<std::string>());
    }
  }
}

}  // namespace
