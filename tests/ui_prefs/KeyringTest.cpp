/*
 * Exercises the password keyring and the password window's import-thread callback against a real
 * secret service. The first test stores, replaces, looks up and removes passwords keyed by address
 * and user. The second calls the callback on a worker thread while the GUI thread keeps handling
 * events, with answers set beforehand through SetNextAnswer in place of a user. SetUp and TearDown
 * both call ABPasswordWindow::Reset, so nothing one test leaves behind reaches the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "addressbook/store/ABStoreTarget.h"
#include "ui/app/ABKeyring.h"
#include "ui/app/ABPasswordWindow.h"

namespace {

// These need a secret service: the test ui_keyring runs them in a session of their own with a
// fresh GNOME Keyring (with_keyring.sh); elsewhere they are skipped.
class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only whether the variable is set matters, not its value.
    if (::getenv("QB_SECRET_SERVICE") == nullptr) {
      GTEST_SKIP() << "no secret service of the test's own";
    }
    ABPasswordWindow::Reset();
  }
  void TearDown() override { ABPasswordWindow::Reset(); }
};

TEST_F(KeyringTest, shouldKeepReplaceAndRemoveAPasswordPerAddressAndUser) {
  const std::string address = "https://dav.example/";
  EXPECT_EQ(ABKeyring::Lookup(address, "anna"), std::nullopt);
  ASSERT_TRUE(ABKeyring::Store(address, "anna", "first"));
  ASSERT_TRUE(ABKeyring::Store(address, "bert", "other"));
  // A second Store for the same address and user replaces "first"; bert's entry at the same
  // address stays separate, as the lookup on the next lines checks.
  ASSERT_TRUE(ABKeyring::Store(address, "anna", "second"));
  EXPECT_EQ(ABKeyring::Lookup(address, "anna"), std::optional<std::string>("second"));
  EXPECT_EQ(ABKeyring::Lookup(address, "bert"), std::optional<std::string>("other"));
  // The same user at another address finds nothing, so the entry is keyed by address as well as
  // user.
  EXPECT_EQ(ABKeyring::Lookup("https://elsewhere.example/", "anna"), std::nullopt);
  EXPECT_TRUE(ABKeyring::Remove(address, "anna"));
  EXPECT_EQ(ABKeyring::Lookup(address, "anna"), std::nullopt);
  // Removing both entries leaves the fresh keyring empty for the next test.
  EXPECT_TRUE(ABKeyring::Remove(address, "bert"));
}

// Remember keeps the password for the next import, which asks nothing; a refused password is
// asked for again, and one given without Remember is not kept.
TEST_F(KeyringTest, shouldRememberATickedPasswordAndAskAgainWhenItIsRefused) {
  const ABStoreTarget target = ABStoreTarget::CardDav("https://dav.example/anna/", "anna");
  ABPasswordRequest request;
  request.address = "https://dav.example/dav/";
  request.user = "anna";
  // The callback runs on a thread of its own while qWaitFor keeps handling events here, for up to
  // 10 seconds, so work the callback hands to the GUI thread can still be done; join only follows
  // once done is set.
  auto callOnImportThread = [&](const ABPasswordRequest& asked) {
    // The target's address differs from the request's ("anna/" against "dav/"); the lookups below
    // use target.address, so that is where a remembered password is kept.
    const ABPasswordCallback callback = ABPasswordWindow::Callback(nullptr, target);
    std::optional<std::string> given;
    std::atomic<bool> done{false};
    std::thread import([&] {
      given = callback(asked);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    import.join();
    return given;
  };

  ABPasswordWindow::SetNextAnswer(ABPasswordWindow::Answer{"kept", true});
  EXPECT_EQ(callOnImportThread(request), std::optional<std::string>("kept"));
  EXPECT_EQ(ABPasswordWindow::TakeAsked().size(), 1u);
  EXPECT_EQ(ABKeyring::Lookup(target.address, "anna"), std::optional<std::string>("kept"));

  // No answer is set: the remembered "kept" comes back and TakeAsked is empty, so nothing was
  // asked.
  EXPECT_EQ(callOnImportThread(request), std::optional<std::string>("kept"));
  EXPECT_TRUE(ABPasswordWindow::TakeAsked().empty());

  // again marks the password as refused, so the window asks even though one is stored; since
  // Remember is false in this answer, the stored "kept" is left unchanged.
  request.again = true;
  ABPasswordWindow::SetNextAnswer(ABPasswordWindow::Answer{"new", false});
  EXPECT_EQ(callOnImportThread(request), std::optional<std::string>("new"));
  EXPECT_EQ(ABPasswordWindow::TakeAsked().size(), 1u);
  EXPECT_EQ(ABKeyring::Lookup(target.address, "anna"), std::optional<std::string>("kept"));
  EXPECT_TRUE(ABKeyring::Remove(target.address, "anna"));
}

}  // namespace
