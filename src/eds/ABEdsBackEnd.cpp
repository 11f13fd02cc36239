#include "eds/ABEdsBackEnd.h"

#include <fcntl.h>
#include <libebook/libebook.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "addressbook/store/ABStoreFactory.h"
#include "addressbook/store/ABUuidGenerator.h"
#include "addressbook/store/ABVCardBatch.h"
#include "addressbook/store/ABVCardReader.h"
#include "base/AtomicFile.h"

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

// The error's message, and the error freed.
std::string Message(GError*& error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  while (!message.empty() && (message.back() == '.' || message.back() == '\n')) {
    message.pop_back();
  }
  return message;
}

// The source registry's name on the session bus (EDS 3.46).
constexpr const char* kRegistryService = "org.gnome.evolution.dataserver.Sources5";

// Whether the session bus has the registry or can start it; a registry asked for on a bus that
// cannot waits for its whole timeout before it fails.
bool RegistryReachable(KeyedText& error) {
  GError* failure = nullptr;
  const Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
  if (!bus) {
    error = {"EdsNoSession", {Message(failure)}, {}};
    return false;
  }
  const auto ask = [&bus](const char* method, GVariant* parameters, const GVariantType* type) {
    return g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters, type,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  };
  bool found = false;
  if (GVariant* owned =
          ask("NameHasOwner", g_variant_new("(s)", kRegistryService), G_VARIANT_TYPE("(b)"))) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    found = has != FALSE;
    g_variant_unref(owned);
  }
  if (!found) {
    if (GVariant* names = ask("ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"))) {
      GVariantIter* iter = nullptr;
      const gchar* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (!found && g_variant_iter_next(iter, "&s", &name)) {
        found = g_strcmp0(name, kRegistryService) == 0;
      }
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  if (!found) {
    error = {"EdsNotInstalled", {kRegistryService}, {}};
  }
  return found;
}

Ref<ESourceRegistry> OpenRegistry(KeyedText& error) {
  if (!RegistryReachable(error)) {
    return nullptr;
  }
  GError* failure = nullptr;
  Ref<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &failure));
  if (!registry) {
    error = {"EdsNoSession", {Message(failure)}, {}};
  }
  return registry;
}

// The enabled address books, the built-in one first.
std::vector<Ref<ESource>> ListBooks(ESourceRegistry* registry) {
  std::vector<Ref<ESource>> books;
  Ref<ESource> builtin(e_source_registry_ref_builtin_address_book(registry));
  GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
  for (GList* at = sources; at != nullptr; at = at->next) {
    auto* source = static_cast<ESource*>(at->data);
    if (builtin && e_source_equal(source, builtin.get())) {
      continue;
    }
    books.emplace_back(static_cast<ESource*>(g_object_ref(source)));
  }
  g_list_free_full(sources, g_object_unref);
  if (builtin) {
    books.insert(books.begin(), std::move(builtin));
  }
  return books;
}

std::string Hex(std::size_t value) {
  char text[2 * sizeof(value) + 1];
  std::snprintf(text, sizeof(text), "%0*zx", static_cast<int>(2 * sizeof(value)), value);
  return text;
}

std::string CardText(EContact* contact) {
  gchar* text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
  std::string card = text != nullptr ? text : "";
  g_free(text);
  return card;
}

// A digest of a card's properties whatever the order of them, of their parameters and of a
// parameter's values, and whatever the case of names: EDS hands out one contact's card with its
// parameters in another order from a query than from a read, and joins a parameter given twice.
// Left out are REV, which EDS renews on every write (a card put back as it was would count as
// changed), and the E.164 forms of numbers that EDS adds to TEL when it stores a card (derived from
// the number, which counts).
std::uint64_t Digest(const ABVCardReader::Card& card) {
  const auto upper = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return g_ascii_toupper(c); });
    return text;
  };
  std::vector<std::string> lines;
  lines.reserve(card.size());
  for (const ABVCardProperty& property : card) {
    if (property.Is("REV")) {
      continue;
    }
    std::map<std::string, std::vector<std::string>> parameters;
    for (const ABVCardProperty::Parameter& parameter : property.Parameters) {
      std::string name = upper(parameter.Name);
      if (name == "X-EVOLUTION-E164") {
        continue;
      }
      std::vector<std::string>& values = parameters[std::move(name)];
      values.insert(values.end(), parameter.Values.begin(), parameter.Values.end());
    }
    std::string line = upper(property.Group) + "." + upper(property.Name);
    for (auto& [name, values] : parameters) {
      std::sort(values.begin(), values.end());
      line += ";" + name;
      for (const std::string& value : values) {
        line += "=" + value;
      }
    }
    lines.push_back(line + ":" + property.Value);
  }
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) {
    joined += line + "\n";
  }
  return ABVCardBatch::ContentHash(joined);
}

std::uint64_t CardDigest(const std::string& card) {
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(card);
  if (!cards || cards->empty()) {
    return ABVCardBatch::ContentHash(card);
  }
  return Digest(cards->front());
}

// The digest of the contact's card, not its REV: REV has one-second resolution, so two changes
// within a second would look alike, and a card restored as it was would not.
std::string Version(EContact* contact) {
  return Hex(CardDigest(CardText(contact)));
}

// The version a local address book's card gets when the book stores the card as it was sent,
// adding REV at most. None for a card it changes: pictures it keeps in files of its own, encoded
// values it decodes, another vCard version it rewrites, text it reads otherwise than we do.
std::optional<std::string> VersionAsSent(const std::string& text) {
  const std::optional<std::vector<ABVCardReader::Card>> cards = ABVCardReader::Cards(text);
  if (!cards || cards->size() != 1) {
    return std::nullopt;
  }
  bool version3 = false;
  for (const ABVCardProperty& property : cards->front()) {
    if (property.Is("PHOTO") || property.Is("LOGO")) {
      return std::nullopt;
    }
    for (const ABVCardProperty::Parameter& parameter : property.Parameters) {
      if (g_ascii_strcasecmp(parameter.Name.c_str(), "ENCODING") == 0) {
        return std::nullopt;
      }
    }
    if (property.Is("VERSION")) {
      version3 = property.Value == "3.0";
    }
  }
  if (!version3) {
    return std::nullopt;
  }
  return Hex(Digest(cards->front()));
}

// The contact's UID and version, the version taken from its text as EDS holds it: asking for the
// UID first would have libebook write the text anew.
ABStoredCard StoredCard(EContact* contact) {
  std::string version = Version(contact);
  const auto* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
  return {uid != nullptr ? uid : "", std::move(version)};
}

// Every contact of the address book.
std::string AllQuery() {
  EBookQuery* query = e_book_query_any_field_contains("");
  gchar* text = e_book_query_to_string(query);
  e_book_query_unref(query);
  std::string sexp = text;
  g_free(text);
  return sexp;
}

}  // namespace

struct ABEdsBackEnd::Connection {
  Ref<ESourceRegistry> registry;
  Ref<ESource> source;
  Ref<EBookClient> client;
  // The source's own UID, naming the address book in run files.
  std::string sourceUid;
  // Whether the address book is one EDS keeps itself ("local"), which stores a card as it is
  // given; one synced with a server holds what the server made of it.
  bool local = false;
};

ABEdsBackEnd::ABEdsBackEnd(ABStoreTarget target, const ABStoreOptions& options)
    : mTarget(std::move(target)), mJournalFolder(options.journalFolder) {}

ABEdsBackEnd::~ABEdsBackEnd() {
  if (mInBatch) {
    Rollback();
  }
  if (mSender.joinable()) {
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mChanged.notify_all();
    mSender.join();
  }
}

void ABEdsBackEnd::Register() {
  ABStoreFactory::SetGnomeOpener([](const ABStoreTarget& target, const ABStoreOptions& options) {
    return std::make_unique<ABEdsBackEnd>(target, options);
  });
}

std::optional<std::vector<std::string>> ABEdsBackEnd::AddressBooks(KeyedText& error) {
  error.clear();
  const Ref<ESourceRegistry> registry = OpenRegistry(error);
  if (!registry) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const Ref<ESource>& source : ListBooks(registry.get())) {
    names.emplace_back(e_source_get_display_name(source.get()));
  }
  return names;
}

bool ABEdsBackEnd::Open() {
  if (mConnection && mConnection->client) {
    return true;
  }
  mLastError.clear();
  auto connection = std::make_unique<Connection>();
  connection->registry = OpenRegistry(mLastError);
  if (!connection->registry) {
    return false;
  }
  std::string names;
  for (Ref<ESource>& source : ListBooks(connection->registry.get())) {
    const std::string name = e_source_get_display_name(source.get());
    names += (names.empty() ? "\"" : ", \"") + name + "\"";
    if (!connection->source && (mTarget.source.empty() || name == mTarget.source)) {
      connection->source = std::move(source);
    }
  }
  if (!connection->source) {
    mLastError = mTarget.source.empty() ? KeyedText{"EdsNoBuiltInBook", {}, {}}
                 : names.empty()        ? KeyedText{"EdsNoBookNoneThere", {mTarget.source}, {}}
                                        : KeyedText{"EdsNoBook", {mTarget.source, names}, {}};
    return false;
  }
  connection->sourceUid = e_source_get_uid(connection->source.get());
  auto* backEnd = static_cast<ESourceBackend*>(
      e_source_get_extension(connection->source.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK));
  connection->local = g_strcmp0(e_source_backend_get_backend_name(backEnd), "local") == 0;
  GError* failure = nullptr;
  // Waiting without a limit is what works: 0 never connects, a limit stalls for all of it.
  EClient* client = e_book_client_connect_sync(connection->source.get(), static_cast<guint32>(-1),
                                               nullptr, &failure);
  if (client == nullptr) {
    mLastError = {"EdsBookNotOpened", {mTarget.Place(), Message(failure)}, {}};
    return false;
  }
  connection->client.reset(E_BOOK_CLIENT(client));
  mConnection = std::move(connection);
  return true;
}

bool ABEdsBackEnd::ForEachContact(const char* failedKey,
                                  const std::function<void(EContact* contact)>& visit) {
  if (!Open()) {
    return false;
  }
  GSList* contacts = nullptr;
  GError* failure = nullptr;
  if (!e_book_client_get_contacts_sync(mConnection->client.get(), AllQuery().c_str(), &contacts,
                                       nullptr, &failure)) {
    mLastError = {failedKey, {mTarget.Place(), Message(failure)}, {}};
    return false;
  }
  for (GSList* at = contacts; at != nullptr; at = at->next) {
    visit(E_CONTACT(at->data));
  }
  g_slist_free_full(contacts, g_object_unref);
  return true;
}

bool ABEdsBackEnd::ReadCards(const std::function<void(std::string_view card)>& visit) {
  return ForEachContact("EdsCardsNotRead",
                        [&visit](EContact* contact) { visit(CardText(contact)); });
}

bool ABEdsBackEnd::Begin() {
  if (mInBatch) {
    return true;
  }
  mLastError.clear();
  if (!Open()) {
    return false;
  }
  SettleKilledRuns();
  OpenRun();
  mInBatch = true;
  mCount = 0;
  mCommitted.clear();
  mCommittedUnknown.clear();
  return true;
}

ABStoreBackEnd::Result ABEdsBackEnd::Add(std::string_view uid, std::string_view card,
                                         const Canceled& canceled) {
  if (!Begin()) {
    return Result::Failed;
  }
  mWaiting.push_back({std::string(uid), std::string(card), std::nullopt});
  if (mConnection->local) {
    // Made here while EDS stores the group before, not after the group is stored.
    mWaiting.back().version = VersionAsSent(mWaiting.back().text);
  }
  ++mCount;
  return mWaiting.size() >= kGroupSize ? SendGroup(canceled) : Result::Done;
}

ABStoreBackEnd::Result ABEdsBackEnd::SendGroup(const Canceled& canceled) {
  if (mWaiting.empty()) {
    return Result::Done;
  }
  if (canceled && canceled()) {
    mLastError.clear();
    Rollback();
    return Result::Canceled;
  }
  std::vector<std::string> uids;
  uids.reserve(mWaiting.size());
  for (const Card& card : mWaiting) {
    uids.push_back(card.uid);
  }
  // Named before they leave: a run killed during the call is settled by the next.
  NoteInRun(uids);
  if (!mSender.joinable()) {
    mSender = std::thread([this] { SendGroups(); });
  }
  std::unique_lock lock(mMutex);
  // One group waits while the one before is stored, so that the next is made meanwhile.
  mChanged.wait(lock, [this] { return !mQueued || mSendFailed; });
  if (mSendFailed) {
    lock.unlock();
    return SendFailed();
  }
  mQueued = std::exchange(mWaiting, {});
  mChanged.notify_all();
  return Result::Done;
}

void ABEdsBackEnd::SendGroups() {
  std::unique_lock lock(mMutex);
  while (true) {
    mChanged.wait(lock, [this] { return mQueued || mStopping; });
    if (!mQueued) {
      return;
    }
    const std::vector<Card> group = std::move(*mQueued);
    mQueued.reset();
    mSending = true;
    mChanged.notify_all();
    lock.unlock();

    GSList* contacts = nullptr;
    for (auto at = group.rbegin(); at != group.rend(); ++at) {
      // Parsed only if EDS's library must: the text goes over D-Bus as it is.
      contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(at->text.c_str()));
    }
    GSList* added = nullptr;
    GError* failure = nullptr;
    const gboolean stored = e_book_client_add_contacts_sync(
        mConnection->client.get(), contacts, E_BOOK_OPERATION_FLAG_NONE, &added, nullptr, &failure);
    g_slist_free_full(contacts, g_object_unref);
    std::string error = stored ? std::string() : Message(failure);
    // An address book on a server may give the cards UIDs of its own.
    std::unordered_set<std::string> named;
    for (const Card& card : group) {
      named.insert(card.uid);
    }
    std::vector<std::string> uids;
    std::vector<std::string> renamed;
    for (GSList* at = added; at != nullptr; at = at->next) {
      uids.emplace_back(static_cast<const char*>(at->data));
      if (!named.contains(uids.back())) {
        renamed.push_back(uids.back());
      }
    }
    g_slist_free_full(added, g_free);
    NoteInRun(renamed);
    // The cards stored under the UIDs they were sent with have the versions known from their
    // text; the others are read back after the batch.
    std::vector<ABStoredCard> versions;
    std::vector<std::string> unknown;
    const bool inOrder = uids.size() == group.size();
    for (std::size_t i = 0; i < uids.size(); ++i) {
      if (inOrder && uids[i] == group[i].uid && group[i].version) {
        versions.push_back({uids[i], *group[i].version});
      } else {
        unknown.push_back(uids[i]);
      }
    }

    lock.lock();
    mSending = false;
    mAdded.insert(mAdded.end(), uids.begin(), uids.end());
    mAddedVersions.insert(mAddedVersions.end(), std::make_move_iterator(versions.begin()),
                          std::make_move_iterator(versions.end()));
    mAddedUnknown.insert(mAddedUnknown.end(), std::make_move_iterator(unknown.begin()),
                         std::make_move_iterator(unknown.end()));
    if (!stored && !mSendFailed) {
      mSendFailed = true;
      mSendError = std::move(error);
    }
    mChanged.notify_all();
  }
}

bool ABEdsBackEnd::WaitForGroups() {
  std::unique_lock lock(mMutex);
  mChanged.wait(lock, [this] { return (!mQueued && !mSending) || mSendFailed; });
  // A failed group ends the batch: what waits is never sent.
  if (mSendFailed) {
    mQueued.reset();
    mChanged.wait(lock, [this] { return !mSending; });
  }
  return !mSendFailed;
}

ABStoreBackEnd::Result ABEdsBackEnd::SendFailed() {
  WaitForGroups();
  {
    std::lock_guard lock(mMutex);
    mLastError = {"EdsCardsNotAdded", {mTarget.Place(), mSendError}, {}};
  }
  Rollback();
  return Result::Failed;
}

ABStoreBackEnd::Result ABEdsBackEnd::Commit(const Canceled& canceled) {
  if (!mInBatch) {
    return Result::Done;
  }
  const Result sent = SendGroup(canceled);
  if (sent != Result::Done) {
    return sent;
  }
  if (!WaitForGroups()) {
    return SendFailed();
  }
  CloseRun();
  mAdded.clear();
  mCommitted = std::exchange(mAddedVersions, {});
  mCommittedUnknown = std::exchange(mAddedUnknown, {});
  mInBatch = false;
  mCount = 0;
  return Result::Done;
}

void ABEdsBackEnd::Rollback() {
  mWaiting.clear();
  WaitForGroups();
  {
    std::lock_guard lock(mMutex);
    mSendFailed = false;
    mSendError.clear();
  }
  mInBatch = false;
  mCount = 0;
  mAddedVersions.clear();
  mAddedUnknown.clear();
  if (mAdded.empty()) {
    CloseRun();
    return;
  }
  if (RemoveUids(mAdded)) {
    mAdded.clear();
    CloseRun();
    return;
  }
  const bool one = mAdded.size() == 1;
  const KeyedText message{mRunFd >= 0
                              ? (one ? "EdsCardLeftForNextImport" : "EdsCardsLeftForNextImport")
                              : (one ? "EdsCardLeftForHand" : "EdsCardsLeftForHand"),
                          {std::to_string(mAdded.size()), mTarget.Place()},
                          {}};
  mLastError = mLastError.empty() ? message : KeyedText{"ReasonAndMore", {}, {mLastError, message}};
  Note(message);
  mAdded.clear();
  CloseRun(true);
}

bool ABEdsBackEnd::RemoveUids(const std::vector<std::string>& uids) {
  if (uids.empty()) {
    return true;
  }
  if (!mConnection || !mConnection->client) {
    return false;
  }
  GSList* list = nullptr;
  for (auto at = uids.rbegin(); at != uids.rend(); ++at) {
    list = g_slist_prepend(list, const_cast<char*>(at->c_str()));
  }
  GError* failure = nullptr;
  const gboolean removed = e_book_client_remove_contacts_sync(
      mConnection->client.get(), list, E_BOOK_OPERATION_FLAG_NONE, nullptr, &failure);
  g_slist_free(list);
  if (!removed) {
    Message(failure);
  }
  return removed != FALSE;
}

void ABEdsBackEnd::OpenRun() {
  if (mJournalFolder.empty()) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(mJournalFolder, error);
  ABUuidGenerator uuids;
  mRunFile = mJournalFolder / (std::string(kRunPrefix) + uuids.Next());
  mRunFd = ::open(mRunFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (mRunFd >= 0 && ::flock(mRunFd, LOCK_EX) != 0) {
    CloseRun();
  }
}

void ABEdsBackEnd::NoteInRun(const std::vector<std::string>& uids) {
  if (mRunFd < 0 || uids.empty()) {
    return;
  }
  std::lock_guard lock(mRunMutex);
  std::string lines;
  for (const std::string& uid : uids) {
    lines += mConnection->sourceUid + "\t" + uid + "\n";
  }
  // Whole lines appended: a killed run leaves at most a last line cut short, never read as a UID
  // of this book's.
  std::size_t done = 0;
  while (done < lines.size()) {
    const ssize_t wrote = ::write(mRunFd, lines.data() + done, lines.size() - done);
    if (wrote <= 0) {
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
}

void ABEdsBackEnd::CloseRun(bool keep) {
  if (mRunFd >= 0) {
    if (!keep) {
      ::unlink(mRunFile.c_str());
    }
    ::close(mRunFd);
    mRunFd = -1;
  }
}

void ABEdsBackEnd::SettleKilledRuns() {
  std::error_code error;
  std::vector<std::filesystem::path> runs;
  if (!mJournalFolder.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(mJournalFolder, error)) {
      if (entry.path().filename().string().starts_with(kRunPrefix)) {
        runs.push_back(entry.path());
      }
    }
  }
  if (runs.empty()) {
    return;
  }
  // The UIDs held now: a run may name cards that never reached the address book.
  std::unordered_set<std::string> held;
  GSList* uids = nullptr;
  GError* failure = nullptr;
  if (!e_book_client_get_contacts_uids_sync(mConnection->client.get(), AllQuery().c_str(), &uids,
                                            nullptr, &failure)) {
    Message(failure);
    return;
  }
  for (GSList* at = uids; at != nullptr; at = at->next) {
    held.emplace(static_cast<const char*>(at->data));
  }
  g_slist_free_full(uids, g_free);
  const std::string& book = mConnection->sourceUid;
  for (const std::filesystem::path& run : runs) {
    const int fd = ::open(run.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Held: that import is still at work.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::vector<std::string> cards;
    std::string others;
    bool mine = false;
    std::ifstream in(run);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos && line.substr(0, tab) == book) {
        mine = true;
        std::string uid = line.substr(tab + 1);
        if (held.erase(uid) > 0) {
          cards.push_back(std::move(uid));
        }
      } else if (!line.empty()) {
        // Another address book's cards wait for an import into that one.
        others += line + "\n";
      }
    }
    in.close();
    if (mine && RemoveUids(cards)) {
      if (others.empty()) {
        ::unlink(run.c_str());
      } else {
        AtomicFile::Write(run, others);
      }
      if (!cards.empty()) {
        Note({cards.size() == 1 ? "StoreNoteKilledImportCardRemoved"
                                : "StoreNoteKilledImportCardsRemoved",
              {mTarget.Place(), std::to_string(cards.size())},
              {}});
      }
    }
    ::close(fd);
  }
}

bool ABEdsBackEnd::List(std::vector<ABStoredCard>& cards) {
  return ForEachContact("EdsCardsNotListed",
                        [&cards](EContact* contact) { cards.push_back(StoredCard(contact)); });
}

bool ABEdsBackEnd::VisitCards(
    const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) {
  return ForEachContact("EdsCardsNotRead", [&visit](EContact* contact) {
    // The text as EDS holds it: asking for the UID first would have libebook write it anew.
    const std::string text = CardText(contact);
    const auto* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
    visit({uid != nullptr ? uid : "", Hex(CardDigest(text))}, text);
  });
}

bool ABEdsBackEnd::ListCommitted(std::vector<ABStoredCard>& cards) {
  cards.insert(cards.end(), mCommitted.begin(), mCommitted.end());
  return ForEachContactOf(mCommittedUnknown,
                          [&cards](EContact* contact) { cards.push_back(StoredCard(contact)); });
}

bool ABEdsBackEnd::ForEachContactOf(const std::vector<std::string>& uids,
                                    const std::function<void(EContact* contact)>& visit) {
  if (uids.empty()) {
    return true;
  }
  if (!Open()) {
    return false;
  }
  // A query per group, so that EDS looks up the UIDs instead of reading every card.
  for (std::size_t first = 0; first < uids.size(); first += kGroupSize) {
    const std::size_t end = std::min(uids.size(), first + kGroupSize);
    std::vector<EBookQuery*> tests;
    for (std::size_t i = first; i < end; ++i) {
      tests.push_back(e_book_query_field_test(E_CONTACT_UID, E_BOOK_QUERY_IS, uids[i].c_str()));
    }
    EBookQuery* query = e_book_query_or(static_cast<gint>(tests.size()), tests.data(), TRUE);
    gchar* sexp = e_book_query_to_string(query);
    e_book_query_unref(query);
    GSList* contacts = nullptr;
    GError* failure = nullptr;
    const gboolean read = e_book_client_get_contacts_sync(mConnection->client.get(), sexp,
                                                          &contacts, nullptr, &failure);
    g_free(sexp);
    if (!read) {
      mLastError = {"EdsCardsNotListed", {mTarget.Place(), Message(failure)}, {}};
      return false;
    }
    for (GSList* at = contacts; at != nullptr; at = at->next) {
      visit(E_CONTACT(at->data));
    }
    g_slist_free_full(contacts, g_object_unref);
  }
  return true;
}

std::optional<std::string> ABEdsBackEnd::Read(std::string_view name, std::string& version) {
  // By a query, as VisitCards reads: a contact read by its UID has its UID written first, so
  // its text would differ from the card held, and a card put back from it would too.
  std::optional<std::string> text;
  if (!ForEachContactOf({std::string(name)},
                        [&text](EContact* contact) { text = CardText(contact); })) {
    return std::nullopt;
  }
  if (!text) {
    // Not held: EDS's own words say so.
    EContact* contact = nullptr;
    GError* failure = nullptr;
    if (!e_book_client_get_contact_sync(mConnection->client.get(), std::string(name).c_str(),
                                        &contact, nullptr, &failure)) {
      mLastError = {"EdsCardNotRead", {std::string(name), mTarget.Place(), Message(failure)}, {}};
      return std::nullopt;
    }
    const Ref<EContact> held(contact);
    text = CardText(contact);
  }
  version = Hex(CardDigest(*text));
  return text;
}

bool ABEdsBackEnd::Replace(std::string_view name, std::string_view card, std::string& version) {
  std::string current;
  if (!Read(name, current)) {
    return false;
  }
  if (current != version) {
    mLastError = {"EdsCardChanged", {std::string(name), mTarget.Place()}, {}};
    return false;
  }
  const std::string uid(name);
  const Ref<EContact> contact(e_contact_new_from_vcard(std::string(card).c_str()));
  // The card keeps its name whatever UID its text carries. Set only when it differs: setting
  // moves UID to the front, so a card put back as it was read would not be as it was.
  if (g_strcmp0(static_cast<const char*>(e_contact_get_const(contact.get(), E_CONTACT_UID)),
                uid.c_str()) != 0) {
    e_contact_set(contact.get(), E_CONTACT_UID, uid.c_str());
  }
  GError* failure = nullptr;
  if (!e_book_client_modify_contact_sync(mConnection->client.get(), contact.get(),
                                         E_BOOK_OPERATION_FLAG_NONE, nullptr, &failure)) {
    mLastError = {"EdsCardNotReplaced", {uid, mTarget.Place(), Message(failure)}, {}};
    return false;
  }
  return Read(name, version).has_value();
}

bool ABEdsBackEnd::Remove(std::string_view name, std::string_view version) {
  std::string current;
  if (!Read(name, current)) {
    return false;
  }
  if (current != version) {
    mLastError = {"EdsCardChanged", {std::string(name), mTarget.Place()}, {}};
    return false;
  }
  GError* failure = nullptr;
  if (!e_book_client_remove_contact_by_uid_sync(mConnection->client.get(),
                                                std::string(name).c_str(),
                                                E_BOOK_OPERATION_FLAG_NONE, nullptr, &failure)) {
    mLastError = {"EdsCardNotRemoved", {std::string(name), mTarget.Place(), Message(failure)}, {}};
    return false;
  }
  return true;
}

void ABEdsBackEnd::Note(KeyedText sentence) {
  ABStoreNote note;
  note.kind = ABStoreNote::Kind::Text;
  note.folder = mTarget.Place();
  note.text = std::move(sentence);
  mNotes.push_back(std::move(note));
}

std::vector<ABStoreNote> ABEdsBackEnd::TakeNotes() {
  return std::exchange(mNotes, {});
}
