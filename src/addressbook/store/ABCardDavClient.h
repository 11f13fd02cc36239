#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABStoreOptions.h"
#include "base/KeyedText.h"

// A CardDAV client for one import: finds the address book from whatever address the user gave
// (the server's root, a principal, an address-book home or the book itself), creates "Contacts"
// when the account has none, uploads new cards with several requests in flight over kept-alive
// connections, and deletes the cards it created when the import does not go through. Used by one
// thread; Cancel may be called from any thread.
class ABCardDavClient final {
 public:
  // Asked when the server wants a password that neither ~/.netrc nor the password command gave:
  // the address and the user name; none when the user gives none.
  using PasswordSource = std::function<std::optional<std::string>(const std::string& address,
                                                                  const std::string& user)>;

  struct Options {
    std::string Address;
    // Empty: the user name of ~/.netrc, if any.
    std::string User;
    // Picks the address book by display name or last path segment.
    std::string AddressBook;
    // Certificates to trust besides the system's, for a self-signed server.
    std::filesystem::path CaFile;
    // Asked when the server wants a password that ~/.netrc does not give, and again (up to a
    // few times) while the server refuses it.
    ABPasswordCallback Password;
    // How long one request may take, connection included.
    std::chrono::milliseconds Timeout{std::chrono::seconds(60)};
    // Requests in flight at once: enough to keep a server busy, few enough not to flood it.
    std::size_t InFlight = 4;
  };

  // A card this run created on the server.
  struct Created {
    std::string Href;
    std::string ETag;
  };

  explicit ABCardDavClient(Options options);
  ~ABCardDavClient();
  ABCardDavClient(const ABCardDavClient&) = delete;
  ABCardDavClient& operator=(const ABCardDavClient&) = delete;

  // Finds (or creates) the address book; false with LastError.
  bool Open();
  // The address book's address, once open.
  const std::string& AddressBookAddress() const { return mBookAddress; }
  // True when Open created the address book.
  bool CreatedAddressBook() const { return mCreatedBook; }

  // Gives a new name and card for a card whose name the server already holds (412): once.
  using Renamer = std::function<bool(std::string& name, std::string& card)>;
  // Queues the card under the name ("UID.vcf") and returns once fewer than InFlight requests are
  // in flight; `label` names the record in a refusal. False with LastError once any card failed
  // or on a cancel; the cards already created stay until Rollback.
  bool Put(std::string label, std::string name, std::string card, Renamer renamer = nullptr);
  // Waits for every card queued; false with LastError when one failed or on a cancel.
  bool Finish();
  // Deletes, each with If-Match on its ETag, every card this run created; returns those that
  // could not be deleted (the server gone). Runs even after a cancel.
  std::vector<Created> Rollback();
  // Deletes cards a failed run left (If-Match when their ETag is known); returns those that are
  // still there. A card the server no longer has counts as deleted.
  std::vector<Created> Delete(const std::vector<Created>& cards);

  // One request to the server (GET, PUT, DELETE...) after Open, waited for; its status is 0 with
  // LastError set when no response came.
  struct Reply {
    long Status = 0;
    std::string Body;
    std::string ETag;
  };
  Reply Send(const std::string& method, const std::string& address, std::string body,
             std::vector<std::string> headers);
  // Cards of the address book with their ETags (PROPFIND); false with LastError.
  bool ListCards(std::vector<Created>& cards);
  // The text of the cards at the addresses (addressbook-multiget), given to `visit`.
  bool ReadCards(const std::vector<std::string>& addresses,
                 const std::function<void(std::string_view href, std::string_view card,
                                          std::string_view etag)>& visit);

  // Asked while requests run; true cancels as Cancel does.
  void SetCancelCheck(std::function<bool()> canceled) { mCancelCheck = std::move(canceled); }
  // Any thread: every request stops as soon as it can.
  void Cancel();
  bool Canceled() const { return mCanceled.load(std::memory_order_acquire); }
  // Why the last step failed, as a clause; in English from LastError.
  const KeyedText& LastReason() const { return mLastError; }
  std::string LastError() const { return mLastError.English(); }
  // The address as given, for messages.
  const std::string& Address() const { return mOptions.Address; }

  // Turns a reference the server gave (absolute or relative) into an address on its host.
  std::string Resolve(const std::string& base, const std::string& href) const;

 private:
  struct Request;
  struct Response;
  struct Slot;

  Response Perform(Request request);
  bool Start(Slot& slot, Request request);
  void Complete(Slot& slot, int result);
  // Runs transfers until `done` answers true; false on a cancel.
  bool Pump(const std::function<bool()>& done);
  Slot* FreeSlot();
  // Fails with why the transfer failed while doing `what` (a clause of its own).
  bool FailTransfer(const Response& response, KeyedText what);
  bool Authenticate(const Response& response);
  std::optional<Response> Propfind(std::string& url, const char* depth);
  bool NotCardDav(const std::string& url, const Response& response);
  bool AllIdle() const;
  bool Discover();
  bool ChooseBook(const std::string& home, bool mayCreate);
  bool CreateBook(const std::string& home);
  void PutDone(Slot& slot, Response& response);

  Options mOptions;
  void* mMulti = nullptr;
  std::vector<std::unique_ptr<Slot>> mSlots;
  std::optional<std::string> mPassword;
  int mPasswordAsked = 0;
  // The user gave no password when first asked: not asked again, every step fails the same way.
  bool mPasswordDeclined = false;
  std::function<bool()> mCancelCheck;
  // The scheme the server took (a CURLAUTH_ value), so later requests need no probe.
  unsigned long mAuthScheme = 0;
  std::string mBookAddress;
  bool mCreatedBook = false;
  std::vector<Created> mCreated;
  // The cards a Delete could not remove.
  std::vector<Created> mKept;
  bool mFailed = false;
  // Rollback runs to its end: a cancel no longer stops the transfers.
  bool mRollingBack = false;
  std::atomic<bool> mCanceled{false};
  KeyedText mLastError;
};
