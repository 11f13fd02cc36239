#include <gtest/gtest.h>

#include <QTest>

#include "addressbook/store/ABCardDavBackEnd.h"
#include "addressbook/store/ABStoreTarget.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "support/DavServers.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABPasswordWindow.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace {

using carddavtest::DavServer;
using namespace documenttest;

class CardDavImportTest : public DocumentTest {
 protected:
  void TearDown() override {
    ABPasswordWindow::Reset();
    DocumentTest::TearDown();
  }

  // The cards the server holds in its one address book, read by a client of our own.
  static std::size_t CardsOn(const DavServer& server) {
    const ABStoreTarget target = ABStoreTarget::CardDav(server.Root(), server.User());
    ABStoreOptions options;
    options.password = [&server](const ABPasswordRequest&) {
      return std::optional<std::string>(server.Password());
    };
    ABCardDavBackEnd backEnd(target, options);
    std::vector<ABStoredCard> cards;
    EXPECT_TRUE(backEnd.List(cards)) << backEnd.LastError();
    return cards.size();
  }
};

// Chosen in the preferences, the server gets the window's import after the password dialog; a
// cancelled dialog imports nothing and leaves nothing on the server.
TEST_F(CardDavImportTest, theWindowImportsIntoTheServerThePreferencesNameAfterAskingThePassword) {
  DavServer server(DavServer::Kind::Radicale);
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  App().Preferences().Setting(ABPreferences::kImportInto, "CardDAV");
  App().Preferences().Setting(ABPreferences::kImportIntoAddress, server.Root());
  App().Preferences().Setting(ABPreferences::kImportIntoUserName, server.User());

  ABImportWindow& window = NewWindow();
  const std::filesystem::path file =
      mDir.Write("people.csv", "First,Last\nAda,Lovelace\nAlan,Turing\nGrace,Hopper\n");
  window.LoadImportFile(file, TextEncoding::Utf8);
  window.MapField(0, RowOf(window, "FirstName"));
  window.MapField(1, RowOf(window, "LastName"));

  // Cancel at the password: nothing is imported, and the window says the import was cancelled.
  ABPasswordWindow::SetNextAnswer(std::nullopt);
  window.ImportRecords();
  std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportCancelledMessage"))
      << asked[0].informative.toStdString();
  EXPECT_TRUE(asked[0].informative.startsWith(guitest::Text("ImportCancelledExplanation")));
  ASSERT_FALSE(ABPasswordWindow::TakeAsked().empty());

  ABPasswordWindow::SetNextAnswer(ABPasswordWindow::Answer{server.Password(), false});
  // "Don't View", the success dialog's second button.
  ABDialogs::SetNextAnswer(1);
  ABImportPlanWindow::SetNextAnswer(true);
  window.ImportRecords();
  asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportSuccessMessage"))
      << asked[0].informative.toStdString();
  const std::vector<ABPasswordRequest> requests = ABPasswordWindow::TakeAsked();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].user, server.User());
  EXPECT_TRUE(asked[0].informative.contains(QString::fromStdString(server.Root().substr(0, 16))))
      << asked[0].informative.toStdString();
  // Four records: the range is every record, the header line too.
  EXPECT_EQ(CardsOn(server), 4u);

  // Edit > Undo Import takes them off the server again, on a worker thread behind a sheet.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(MenuEnabled("EditUndoImport"));
  ASSERT_EQ(window.LastImport()->created, 4u);
  ABPasswordWindow::SetNextAnswer(ABPasswordWindow::Answer{server.Password(), false});
  ABDialogs::SetNextAnswer(0);
  ABDialogs::SetNextAnswer(0);
  ABMenuBar::Instance().Dispatch("EditUndoImport");
  asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].message,
            QString::fromStdString(App().Language()->Text("UndoImportDoneMessage", {"people.csv"})))
      << asked[1].informative.toStdString();
  EXPECT_EQ(CardsOn(server), 0u);
  EXPECT_FALSE(window.LastImport().has_value());
}

}  // namespace
