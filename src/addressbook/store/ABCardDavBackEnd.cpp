/*
 * Stores address cards on a CardDAV server through ABCardDavClient and wraps uploads in batches
 * that either commit or delete what they created. Begin opens the client and first deletes two
 * kinds of cards: those listed in the leftover journal for this address book, and those named in
 * run files whose lock nobody holds. It then opens a locked run file of its own. Add records each
 * card's address in that run file before handing the card to Put. Commit waits for every upload
 * and removes the run file, while Rollback or a failure deletes the created cards and journals any
 * that survive for the next batch. VisitCards keeps a cache file per address book and user, so
 * later reads fetch only cards whose ETag changed.
 */
#include "addressbook/store/ABCardDavBackEnd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "addressbook/store/ABUuidGenerator.h"
#include "addressbook/store/ABVCardBatch.h"
#include "base/AtomicFile.h"
#include "base/TabFields.h"

namespace {

// InFlight and Timeout are not set here, so the client keeps its own values for them; the password
// field carries the options' callback, which the client calls when a server asks for a login.
ABCardDavClient::Options ClientOptions(const ABStoreTarget& target, const ABStoreOptions& options) {
  ABCardDavClient::Options client;
  client.Address = target.address;
  client.User = target.user;
  client.AddressBook = target.addressBook;
  client.CaFile = options.caFile;
  client.Password = options.password;
  return client;
}

// The value of a card's first line with that name ("FN"), unfolded no further: for messages.
std::string CardValue(std::string_view card, std::string_view name) {
  std::size_t at = 0;
  while (at < card.size()) {
    // The min turns npos into the card's end, so a last line without a newline is still checked.
    const std::size_t end = std::min(card.find('\n', at), card.size());
    std::string_view line = card.substr(at, end - at);
    // Only a whole property name matches: for name "FN", the line "FN;CHARSET=UTF-8:Ann Lee\r"
    // matches because ';' follows the name, then everything up to the first ':' and the trailing
    // '\r' are dropped, giving "Ann Lee"; "FNX:..." never matches.
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        (line[name.size()] == ':' || line[name.size()] == ';')) {
      line.remove_prefix(line.find(':') + 1);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      return std::string(line);
    }
    at = end + 1;
  }
  return {};
}

// The store adds its own words after LastError, so it ends without a full stop.
std::string LastSegment(const std::string& href) {
  std::string path = href;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// mClient is built from mTarget rather than target, because target has already been moved from;
// this works only because mTarget is declared before mClient in the class.
ABCardDavBackEnd::ABCardDavBackEnd(ABStoreTarget target, const ABStoreOptions& options)
    : mTarget(std::move(target)),
      mJournalFolder(options.journalFolder),
      mClient(ClientOptions(mTarget, options)),
      mUuids(std::make_unique<ABUuidGenerator>()) {}

// A batch still open when the back end goes away is rolled back, so its created cards are deleted
// or journaled and its run file is removed.
ABCardDavBackEnd::~ABCardDavBackEnd() {
  if (mInBatch) {
    Rollback();
  }
}

// Once discovery has succeeded, later calls return at once; a failure leaves mOpen false, so the
// next call retries discovery. For the same reason, the note about a created address book is
// recorded only once.
bool ABCardDavBackEnd::Open() {
  if (mOpen) {
    return true;
  }
  if (!mClient.Open()) {
    mLastError = mClient.LastReason();
    return false;
  }
  mOpen = true;
  if (mClient.CreatedAddressBook()) {
    Note({"StoreNoteAddressBookCreated", {mClient.AddressBookAddress()}, {}});
  }
  return true;
}

std::filesystem::path ABCardDavBackEnd::JournalFile() const {
  // An empty path means "no journal": SettleJournal and WriteJournal then do nothing.
  return mJournalFolder.empty() ? std::filesystem::path() : mJournalFolder / kJournalName;
}

// Journal lines read "book<TAB>href<TAB>etag". Only lines of the current address book are
// collected; lines of other books are kept by WriteJournal. For example, if three cards are listed
// and the server deletes two, the note says 2 cards and the journal keeps one line for this book.
void ABCardDavBackEnd::SettleJournal() {
  const std::filesystem::path file = JournalFile();
  std::ifstream in(file);
  if (file.empty() || !in) {
    return;
  }
  std::string line;
  std::vector<ABCardDavClient::Created> cards;
  const std::string& book = mClient.AddressBookAddress();
  std::getline(in, line);
  // A file whose first line is not the heading is ignored entirely and left as it is.
  if (line != kJournalHeading) {
    return;
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string lineBook;
    ABCardDavClient::Created card;
    // A line needs at least the book and href fields; the ETag is the rest of the line and may be
    // empty, in which case the DELETE is sent without If-Match.
    if (std::getline(fields, lineBook, '\t') && std::getline(fields, card.Href, '\t') &&
        lineBook == book) {
      std::getline(fields, card.ETag);
      cards.push_back(std::move(card));
    }
  }
  if (cards.empty()) {
    return;
  }
  // Delete returns the cards that were not removed; a 404 counts as removed, so a card deleted by
  // someone else does not stay in the journal.
  const std::vector<ABCardDavClient::Created> kept = mClient.Delete(cards);
  if (kept.size() < cards.size()) {
    const std::size_t removed = cards.size() - kept.size();
    Note({removed == 1 ? "StoreNoteFailedImportCardRemoved" : "StoreNoteFailedImportCardsRemoved",
          {std::to_string(removed), book},
          {}});
  }
  // The journal is rewritten even when every card went, so this book's lines disappear from it.
  WriteJournal(kept);
}

// Builds the whole new file: the heading, the other books' lines copied from the current journal
// (none if its heading does not match), then one line per card of this book. The result decides
// whether Rollback tells the user the card will go at the next import or must be removed by hand.
bool ABCardDavBackEnd::WriteJournal(const std::vector<ABCardDavClient::Created>& cards) {
  const std::filesystem::path file = JournalFile();
  if (file.empty()) {
    return false;
  }
  const std::string& book = mClient.AddressBookAddress();
  std::string content = std::string(kJournalHeading) + "\n";
  std::ifstream in(file);
  std::string line;
  if (in && std::getline(in, line) && line == kJournalHeading) {
    while (std::getline(in, line)) {
      // A line without a tab is compared whole against the book address.
      if (line.substr(0, line.find('\t')) != book) {
        content += line + "\n";
      }
    }
  }
  // The reader is closed before AtomicFile replaces the file it was reading.
  in.close();
  for (const auto& card : cards) {
    content += book + "\t" + card.Href + "\t" + card.ETag + "\n";
  }
  std::error_code error;
  // A directory that cannot be made is not reported here; the failed write reports it.
  std::filesystem::create_directories(mJournalFolder, error);
  return AtomicFile::Write(file, content);
}

// The file name carries a fresh UUID and O_EXCL, so the file is always new to this batch. The
// exclusive lock stays held until CloseRun, so other processes' SettleKilledRuns skip it. If the
// lock cannot be taken, the file is removed and the batch runs without one. If open fails, mRunFd
// stays negative and NoteInRun records nothing.
void ABCardDavBackEnd::OpenRun() {
  if (mJournalFolder.empty()) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(mJournalFolder, error);
  const std::string id = mUuids->Next();
  mRunFile = mJournalFolder / (std::string(kRunPrefix) + id);
  mRunFd = ::open(mRunFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (mRunFd >= 0 && ::flock(mRunFd, LOCK_EX) != 0) {
    CloseRun();
  }
}

void ABCardDavBackEnd::NoteInRun(const std::string& href) {
  if (mRunFd < 0) {
    return;
  }
  // Each line reads "book<TAB>href". The result of the write is discarded, so a failed write only
  // leaves that card out of the run file.
  const std::string line = mClient.AddressBookAddress() + "\t" + href + "\n";
  // One write of a line to a file opened for appending: a killed run leaves whole lines.
  (void)!::write(mRunFd, line.data(), line.size());
}

// The file is unlinked while its lock is still held, so a batch that ends normally leaves no run
// file for later batches to settle.
void ABCardDavBackEnd::CloseRun() {
  if (mRunFd >= 0) {
    ::unlink(mRunFile.c_str());
    ::close(mRunFd);
    mRunFd = -1;
  }
}

// Runs before OpenRun in Begin, so this batch's own run file does not exist yet and cannot be
// settled by mistake. A run file that cannot be opened, or whose lock is held, is left alone.
void ABCardDavBackEnd::SettleKilledRuns() {
  std::error_code error;
  std::vector<std::filesystem::path> runs;
  for (const auto& entry : std::filesystem::directory_iterator(mJournalFolder, error)) {
    if (entry.path().filename().string().starts_with(kRunPrefix)) {
      runs.push_back(entry.path());
    }
  }
  const std::string& book = mClient.AddressBookAddress();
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
    std::vector<ABCardDavClient::Created> cards;
    std::string others;
    std::ifstream in(run);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos && line.substr(0, tab) == book) {
        // Cards from a run file have no ETag, so their DELETE carries no If-Match.
        cards.push_back({line.substr(tab + 1), {}});
      } else {
        // Another address book's cards wait for an import into that one.
        others += line + "\n";
      }
    }
    in.close();
    // "left" holds the other books' lines plus this book's cards that survived. For example, a
    // file with two lines for book A and one for B, settled for A with both A cards deleted, is
    // rewritten with B's line alone.
    std::string left = others;
    for (const auto& card : mClient.Delete(cards)) {
      left += book + "\t" + card.Href + "\n";
    }
    // An empty remainder deletes the file. A file without lines for this book is not rewritten.
    if (left.empty()) {
      ::unlink(run.c_str());
    } else if (!cards.empty()) {
      AtomicFile::Write(run, left);
    }
    ::close(fd);
    // The note is added whenever the file named cards of this book, even if none of them could be
    // deleted.
    if (!cards.empty()) {
      Note({"StoreNoteKilledImportRemoved", {book}, {}});
    }
  }
}

// Lists the addresses, then fetches them all by multiget. Only the card text reaches visit; the
// ETags of both the listing and the read are dropped.
bool ABCardDavBackEnd::ReadCards(const std::function<void(std::string_view card)>& visit) {
  if (!Open()) {
    return false;
  }
  std::vector<ABCardDavClient::Created> cards;
  std::vector<std::string> addresses;
  if (!mClient.ListCards(cards)) {
    mLastError = mClient.LastReason();
    return false;
  }
  for (auto& card : cards) {
    addresses.push_back(std::move(card.Href));
  }
  if (!mClient.ReadCards(addresses, [&visit](std::string_view, std::string_view card,
                                             std::string_view) { visit(card); })) {
    mLastError = mClient.LastReason();
    return false;
  }
  return true;
}

bool ABCardDavBackEnd::Begin() {
  // A second Begin inside a batch does not settle or open a run again.
  if (mInBatch) {
    return true;
  }
  mLastError.clear();
  if (!Open()) {
    return false;
  }
  // Leftovers are deleted before any new upload, so a new card never collides with a stale copy
  // under the same name.
  SettleJournal();
  SettleKilledRuns();
  OpenRun();
  mInBatch = true;
  // Count restarts at zero for every batch.
  mCount = 0;
  return true;
}

// A cancel leaves mLastError empty. The reason must be set before Rollback, because Rollback
// appends its own message to whatever mLastError holds.
ABStoreBackEnd::Result ABCardDavBackEnd::Failed() {
  const bool canceled = mClient.Canceled();
  mLastError = canceled ? KeyedText() : mClient.LastReason();
  Rollback();
  return canceled ? Result::Canceled : Result::Failed;
}

ABStoreBackEnd::Result ABCardDavBackEnd::Add(std::string_view uid, std::string_view card,
                                             const Canceled& canceled) {
  // Add opens a batch on first use, so callers need not call Begin themselves.
  if (!Begin()) {
    return Result::Failed;
  }
  mClient.SetCancelCheck(canceled);
  // The label is the quoted FN value when the card has one and the bare UID otherwise; it only
  // names the card in messages.
  std::string label = CardValue(card, "FN");
  label = label.empty() ? std::string(uid) : "\"" + label + "\"";
  // A name the server already holds: the same card under a new UID.
  auto renamer = [this, oldUid = std::string(uid)](std::string& name, std::string& text) {
    // On a 412 the card is retried under a new UUID: the first "UID:" + oldUid in the text gets
    // the new UID after its four-character prefix, and the file name becomes "<uuid>.vcf". The
    // rename fails if no UUID comes back or that UID text is absent, and the upload then fails.
    const std::string uid = mUuids->Next();
    const std::size_t at = text.find("UID:" + oldUid);
    if (uid.empty() || at == std::string::npos) {
      return false;
    }
    text.replace(at + 4, oldUid.size(), uid);
    name = uid + ".vcf";
    // The new name is recorded in the run file before the retried PUT starts.
    NoteInRun(mClient.AddressBookAddress() + name);
    return true;
  };
  ++mCount;
  // The name is recorded before the PUT leaves, so a process killed mid-upload still leaves it for
  // SettleKilledRuns.
  NoteInRun(mClient.AddressBookAddress() + std::string(uid) + ".vcf");
  // Put returns once the upload has started. A server refusal surfaces on a later Add or at
  // Commit, and then Failed rolls the batch back.
  if (!mClient.Put(std::move(label), std::string(uid) + ".vcf", std::string(card), renamer)) {
    return Failed();
  }
  return Result::Done;
}

ABStoreBackEnd::Result ABCardDavBackEnd::Commit(const Canceled& canceled) {
  if (!mInBatch) {
    return Result::Done;
  }
  mClient.SetCancelCheck(canceled);
  // Finish waits for every upload in flight; any refused or lost upload or a cancel turns into a
  // rollback.
  if (!mClient.Finish()) {
    return Failed();
  }
  // The cancel check is cleared so later requests outside a batch are not stopped by it.
  mClient.SetCancelCheck(nullptr);
  CloseRun();
  mInBatch = false;
  mCount = 0;
  return Result::Done;
}

void ABCardDavBackEnd::Rollback() {
  mClient.SetCancelCheck(nullptr);
  // The client deletes every card it created; those it could not delete come back and are written
  // to the journal.
  const std::vector<ABCardDavClient::Created> kept = mClient.Rollback();
  mInBatch = false;
  mCount = 0;
  if (kept.empty()) {
    CloseRun();
    return;
  }
  std::string names;
  for (const auto& card : kept) {
    // Names are joined by ", ": two cards "a.vcf" and "b.vcf" give "a.vcf, b.vcf".
    names += (names.empty() ? "" : ", ") + LastSegment(card.Href);
  }
  // A written journal means the next batch deletes the cards; a failed write asks the user to
  // delete them. The singular or plural key follows the count.
  const KeyedText message{
      WriteJournal(kept)
          ? (kept.size() == 1 ? "CardDavCardLeftForNextImport" : "CardDavCardsLeftForNextImport")
          : (kept.size() == 1 ? "CardDavCardLeftForHand" : "CardDavCardsLeftForHand"),
      {std::to_string(kept.size()), mClient.AddressBookAddress(), names},
      {}};
  // An earlier reason is kept and followed by this message, so an upload error is not hidden by
  // the cleanup report.
  mLastError = mLastError.empty() ? message : KeyedText{"ReasonAndMore", {}, {mLastError, message}};
  Note(message);
  // The run file goes only after the journal holds the leftovers.
  CloseRun();
}

// Appends to cards without clearing it; names are the undecoded last segments of the hrefs.
bool ABCardDavBackEnd::List(std::vector<ABStoredCard>& cards) {
  if (!Open()) {
    return false;
  }
  std::vector<ABCardDavClient::Created> held;
  if (!mClient.ListCards(held)) {
    mLastError = mClient.LastReason();
    return false;
  }
  for (const auto& card : held) {
    cards.push_back({LastSegment(card.Href), card.ETag});
  }
  return true;
}

std::filesystem::path ABCardDavBackEnd::CacheFile() const {
  if (mJournalFolder.empty()) {
    return {};
  }
  // 14 characters of prefix plus 16 hex digits and the terminator fit in 31 of the 40 bytes.
  // Hashing the book address with the user gives each pair its own cache.
  char name[40];
  std::snprintf(name, sizeof name, "carddav-cache-%016llx",
                static_cast<unsigned long long>(
                    ABVCardBatch::ContentHash(mClient.AddressBookAddress() + "\n" + mTarget.user)));
  return mJournalFolder / name;
}

bool ABCardDavBackEnd::VisitCards(
    const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) {
  if (!Open()) {
    return false;
  }
  std::vector<ABCardDavClient::Created> held;
  if (!mClient.ListCards(held)) {
    mLastError = mClient.LastReason();
    return false;
  }
  // Name → ETag and text, from the last run.
  std::unordered_map<std::string, std::pair<std::string, std::string>> cache;
  const std::filesystem::path cacheFile = CacheFile();
  if (!cacheFile.empty()) {
    std::ifstream in(cacheFile, std::ios::binary);
    std::string line;
    // A missing file or a wrong heading leaves the cache empty, so every card is fetched.
    if (std::getline(in, line) && line == kCacheHeading) {
      while (std::getline(in, line)) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        // A line needs three tab-separated fields; the fields are escaped, so tabs inside a card
        // text cannot split it.
        if (first == std::string::npos || second == std::string::npos) {
          continue;
        }
        cache[tabfields::Unescaped(line.substr(0, first))] = {
            tabfields::Unescaped(line.substr(first + 1, second - first - 1)),
            tabfields::Unescaped(line.substr(second + 1))};
      }
    }
  }
  std::vector<std::string> missing;
  for (const ABCardDavClient::Created& card : held) {
    const auto found = cache.find(LastSegment(card.Href));
    // A card is fetched when it is not cached, its ETag changed, or the server gave no ETag to
    // compare.
    if (found == cache.end() || found->second.first != card.ETag || card.ETag.empty()) {
      missing.push_back(card.Href);
    }
  }
  if (!missing.empty() &&
      !mClient.ReadCards(
          missing, [&cache](std::string_view href, std::string_view text, std::string_view etag) {
            // Entries are keyed by the last segment of the href the server reported, the same key
            // the listing lookup uses.
            cache[LastSegment(std::string(href))] = {std::string(etag), std::string(text)};
          })) {
    mLastError = mClient.LastReason();
    return false;
  }
  std::string saved = std::string(kCacheHeading) + "\n";
  // Cards are visited in listing order. Cached cards the listing no longer shows are neither
  // visited nor saved, which prunes them from the file.
  for (const ABCardDavClient::Created& card : held) {
    const std::string name = LastSegment(card.Href);
    const auto found = cache.find(name);
    if (found == cache.end()) {
      // Gone between the listing and the reading.
      continue;
    }
    visit({name, found->second.first}, found->second.second);
    saved += tabfields::Escaped(name) + "\t" + tabfields::Escaped(found->second.first) + "\t" +
             tabfields::Escaped(found->second.second) + "\n";
  }
  // A cache that cannot be written costs the next run a full read, nothing more.
  if (!cacheFile.empty() && (!missing.empty() || cache.size() != held.size())) {
    std::error_code ignored;
    std::filesystem::create_directories(cacheFile.parent_path(), ignored);
    AtomicFile::Write(cacheFile, saved);
  }
  return true;
}

std::optional<std::string> ABCardDavBackEnd::Read(std::string_view name, std::string& version) {
  if (!Open()) {
    return std::nullopt;
  }
  // The name is appended to the address book address, which ends with '/'.
  auto reply = mClient.Send("GET", mClient.AddressBookAddress() + std::string(name), {}, {});
  if (reply.Status != 200) {
    // A status of 0 means the request itself failed and the client already holds the reason; any
    // other status other than 200 becomes a message naming the card and the status.
    mLastError = reply.Status == 0 ? mClient.LastReason()
                                   : KeyedText{"CardDavCardNotRead",
                                               {std::string(name), mClient.AddressBookAddress(),
                                                std::to_string(reply.Status)},
                                               {}};
    return std::nullopt;
  }
  // The ETag becomes the version that Replace and Remove send as If-Match.
  version = reply.ETag;
  return std::move(reply.Body);
}

bool ABCardDavBackEnd::Replace(std::string_view name, std::string_view card, std::string& version) {
  if (!Open()) {
    return false;
  }
  // If-Match makes the server refuse the write when the card changed since it was read; any 2xx
  // counts as success.
  auto reply =
      mClient.Send("PUT", mClient.AddressBookAddress() + std::string(name), std::string(card),
                   {"If-Match: " + version, "Content-Type: text/vcard; charset=utf-8"});
  if (reply.Status < 200 || reply.Status >= 300) {
    mLastError = reply.Status == 0 ? mClient.LastReason()
                                   : KeyedText{"CardDavCardNotReplaced",
                                               {std::string(name), mClient.AddressBookAddress(),
                                                std::to_string(reply.Status)},
                                               {}};
    return false;
  }
  // The version moves to the new ETag, which is empty if the server sent none.
  version = reply.ETag;
  return true;
}

bool ABCardDavBackEnd::Remove(std::string_view name, std::string_view version) {
  if (!Open()) {
    return false;
  }
  // If-Match with the read version keeps a card changed since then from being deleted.
  auto reply = mClient.Send("DELETE", mClient.AddressBookAddress() + std::string(name), {},
                            {"If-Match: " + std::string(version)});
  if (reply.Status < 200 || reply.Status >= 300) {
    mLastError = reply.Status == 0 ? mClient.LastReason()
                                   : KeyedText{"CardDavCardNotRemoved",
                                               {std::string(name), mClient.AddressBookAddress(),
                                                std::to_string(reply.Status)},
                                               {}};
    return false;
  }
  return true;
}

void ABCardDavBackEnd::Note(KeyedText sentence) {
  ABStoreNote note;
  note.kind = ABStoreNote::Kind::Text;
  // Every note is tagged with the address book address, which is empty before discovery.
  note.folder = mClient.AddressBookAddress();
  note.text = std::move(sentence);
  mNotes.push_back(std::move(note));
}

std::vector<ABStoreNote> ABCardDavBackEnd::TakeNotes() {
  // The notes are handed over and the list is left empty, so each note is reported once.
  return std::exchange(mNotes, {});
}
