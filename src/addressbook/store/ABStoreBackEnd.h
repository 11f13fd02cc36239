#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABStoreNote.h"
#include "addressbook/store/ABStoreTarget.h"
#include "base/KeyedText.h"

// A card a back end holds: its name there (a file name or the last segment of its address) and
// the version it was read at, which a conditional replace or remove must still find.
struct ABStoredCard {
  std::string name;
  // An ETag on a server; for files a tag the back end derives from the content.
  std::string version;
};

// Where the store's cards go and how a batch of new cards is committed or rolled back. The store
// (people, groups, writing the vCards) is the same for every back end; one class per kind of
// address book implements this, chosen where the program starts, and the store never knows which
// it holds. Used by one thread at a time.
struct ABCardKeys;

// The reason of a back end whose password the user did not give: an import that ends there was
// cancelled rather than failed.
inline constexpr std::string_view kNoPasswordReason = "CardDavNoPassword";

class ABStoreBackEnd {
 public:
  // Asked while a step may take long; true stops the batch and rolls it back.
  using Canceled = std::function<bool()>;
  // How a step that can be cancelled ended.
  enum class Result { Done, Canceled, Failed };

  virtual ~ABStoreBackEnd() = default;

  // Where this back end keeps its cards.
  virtual const ABStoreTarget& Target() const = 0;

  // Calls `visit` with the text of every card held now, for the groups (categories) they name.
  // Nothing held yet (a folder or file not made yet, an empty address book) is a success.
  virtual bool ReadCards(const std::function<void(std::string_view card)>& visit) = 0;
  // The group names the cards held now carry, when the back end keeps them at hand (an index),
  // so that they need not all be read; none sends the store to ReadCards.
  virtual std::optional<std::vector<std::string>> KnownCategories() { return std::nullopt; }

  // Starts a batch of new cards (making and locking what it needs, settling what a killed run
  // left); a batch already begun is kept. False with LastError.
  virtual bool Begin() = 0;
  // Adds a new card to the batch under its UID; it never replaces a card held. The card may
  // leave at once (a server) or wait for Commit (files). When the UID is taken on a server the
  // back end gives the card a new one, once.
  virtual Result Add(std::string_view uid, std::string_view card, const Canceled& canceled) = 0;
  // How many cards the batch holds.
  virtual std::size_t Count() const = 0;
  // Makes every card of the batch part of the address book, all or nothing: on failure or
  // cancel the batch is rolled back. `canceled` is heeded until the step that cannot be undone.
  virtual Result Commit(const Canceled& canceled) = 0;
  // Removes every card of the batch not committed yet; also what happens to a batch when the
  // back end is destroyed without Commit.
  virtual void Rollback() = 0;

  // The cards held now, with their versions, for duplicates and undo.
  virtual bool List(std::vector<ABStoredCard>& cards) = 0;
  // The names and versions of the cards the last Commit added, as they are held now, for the
  // import's journal; other cards may come along. The default lists every card held.
  virtual bool ListCommitted(std::vector<ABStoredCard>& cards) { return List(cards); }
  // The name a card added under the UID gets (a file name, the last segment of its address).
  virtual std::string NewCardName(std::string_view uid) const { return std::string(uid) + ".vcf"; }
  // The version of a card written with content of that hash (ABVCardBatch::ContentHash), when
  // the back end derives versions from the content; none when a server gives its own.
  virtual std::optional<std::string> VersionOfHash(std::uint64_t /*hash*/) const {
    return std::nullopt;
  }
  // Calls `visit` with every card held now: its name and version, and its text. The default lists
  // the cards and reads each; a back end that can read them all at once does so.
  virtual bool VisitCards(
      const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) {
    std::vector<ABStoredCard> cards;
    if (!List(cards)) {
      return false;
    }
    for (ABStoredCard& card : cards) {
      std::string version;
      const std::optional<std::string> text = Read(card.name, version);
      if (!text) {
        return false;
      }
      card.version = std::move(version);
      visit(card, *text);
    }
    return true;
  }
  // Calls `visit` with every card held now, its name and version and what duplicates are matched
  // by (numbers without a country code as written), when the back end keeps them at hand (an
  // index); none sends the caller to VisitCards. False with LastError.
  virtual std::optional<bool> VisitCardKeys(
      const std::function<void(const ABStoredCard& card, ABCardKeys&& keys)>& /*visit*/) {
    return std::nullopt;
  }
  // The text and version of one card held; none when it is missing or cannot be read.
  virtual std::optional<std::string> Read(std::string_view name, std::string& version) = 0;
  // Replaces a card only if it is still at `version`; the new version is stored in `version`.
  virtual bool Replace(std::string_view name, std::string_view card, std::string& version) = 0;
  // Removes a card only if it is still at `version`.
  virtual bool Remove(std::string_view name, std::string_view version) = 0;

  // What the back end found and settled that the user should hear of (a killed import finished
  // or undone, a card left on a server removed), one sentence each; taking them empties the list.
  virtual std::vector<ABStoreNote> TakeNotes() = 0;
  // Why the last step failed, naming the place; empty after a success or a cancel.
  virtual const KeyedText& LastReason() const = 0;
  // LastReason in English.
  std::string LastError() const { return LastReason().English(); }
};
