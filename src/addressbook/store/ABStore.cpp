/*
 * Holds new people and groups in memory until a save writes each pending person as a vCard into
 * the back end's batch and commits the batch as a whole. People join through AddRecord and
 * AddMember. WritePending can write held people into an open batch early, leaving only their count
 * behind, and Save writes the rest, commits and marks everything saved. A save that fails or is
 * cancelled ends in DiscardUnsavedChanges, whose CloseBatch rolls back an open batch. Group names
 * already in the back end are read once, lazily, by GroupsNamed.
 */
#include "addressbook/store/ABStore.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>
#include <utility>

#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABUuidGenerator.h"
#include "addressbook/store/ABVCardBatch.h"
#include "addressbook/store/ABVCardReader.h"
#include "addressbook/store/ABVCardWriter.h"

ABStore::ABStore(std::unique_ptr<ABStoreBackEnd> backEnd, std::int32_t gmtOffsetSeconds)
    : mBackEnd(std::move(backEnd)),
      mGmtOffsetSeconds(gmtOffsetSeconds),
      mUuids(std::make_unique<ABUuidGenerator>()) {}

// People written ahead had their store pointer cleared already; only held people and groups still
// point here.
ABStore::~ABStore() {
  // Records that outlive the store must not look as if they still belonged to it.
  for (const std::shared_ptr<ABStorePerson>& person : mPending) {
    person->mStore = nullptr;
    person->mGroups.clear();
  }
  for (const std::shared_ptr<ABStoreGroup>& group : mGroups) {
    group->mStore = nullptr;
  }
}

std::shared_ptr<ABStorePerson> ABStore::CreatePerson() {
  return std::make_shared<ABStorePerson>();
}

std::shared_ptr<ABStoreGroup> ABStore::CreateGroup() {
  return std::make_shared<ABStoreGroup>();
}

bool ABStore::AddRecord(const std::shared_ptr<ABStoreRecord>& record) {
  // A record belongs to at most one store, and one whose card was written ahead can never be added
  // again; a record that is neither person nor group is refused below.
  if (!record || record->mStore != nullptr || record->mWritten) {
    return false;
  }
  if (auto person = std::dynamic_pointer_cast<ABStorePerson>(record)) {
    person->mStore = this;
    mPending.push_back(std::move(person));
    return true;
  }
  if (auto group = std::dynamic_pointer_cast<ABStoreGroup>(record)) {
    group->mStore = this;
    mGroups.push_back(std::move(group));
    // Only added groups are counted; groups read from the back end arrive saved and never touch
    // this count.
    ++mUnsavedGroupCount;
    return true;
  }
  return false;
}

bool ABStore::AddMember(const std::shared_ptr<ABStoreGroup>& group,
                        const std::shared_ptr<ABStorePerson>& person) {
  // Only people still held here can join: a person written ahead has no store any more, and a
  // saved one already has its card. Joining the same group twice succeeds and adds nothing.
  if (!group || !person || group->mStore != this || person->mStore != this || person->mSaved) {
    return false;
  }
  std::vector<std::shared_ptr<ABStoreGroup>>& groups = person->mGroups;
  if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
    groups.push_back(group);
  }
  return true;
}

void ABStore::ReadBackEndGroups() {
  // Set first, so a failed read is not tried again on the next GroupsNamed; its reason stays in
  // mLastError.
  mBackEndRead = true;
  // Seeding with saved names means a category that names a saved group makes no second group, and
  // repeats within the back end collapse the same way.
  std::unordered_set<std::string> known;
  for (const std::shared_ptr<ABStoreGroup>& group : mGroups) {
    if (group->mSaved) {
      known.insert(group->Name());
    }
  }
  std::vector<std::shared_ptr<ABStoreGroup>> found;
  const auto add = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (!known.insert(name).second) {
        continue;
      }
      auto group = std::make_shared<ABStoreGroup>();
      group->SetValue(abstore::kGroupNameProperty, name);
      group->mStore = this;
      group->mSaved = true;
      found.push_back(std::move(group));
    }
  };
  bool read = true;
  // An index of categories spares reading every card; without one each card is parsed, and a card
  // whose categories cannot be read adds none.
  if (const std::optional<std::vector<std::string>> indexed = mBackEnd->KnownCategories()) {
    add(*indexed);
  } else {
    read = mBackEnd->ReadCards([&](std::string_view card) {
      if (const std::optional<std::vector<std::string>> names = ABVCardReader::Categories(card)) {
        add(*names);
      }
    });
  }
  if (!read) {
    mLastError = mBackEnd->LastReason();
  }
  // Back-end groups go in front, in the order first seen.
  mGroups.insert(mGroups.begin(), found.begin(), found.end());
}

std::vector<std::shared_ptr<ABStoreGroup>> ABStore::GroupsNamed(std::string_view name) {
  if (!mBackEndRead) {
    ReadBackEndGroups();
  }
  std::vector<std::shared_ptr<ABStoreGroup>> matches;
  // Saved groups first, then unsaved, each in mGroups order: a name held both in the back end and
  // by a group added since yields the back-end one first.
  for (bool saved : {true, false}) {
    for (const std::shared_ptr<ABStoreGroup>& group : mGroups) {
      if (group->mSaved == saved && group->Text(abstore::kGroupNameProperty) == name) {
        matches.push_back(group);
      }
    }
  }
  return matches;
}

bool ABStore::HasUnsavedChanges() const {
  return PendingCount() > 0 || mUnsavedGroupCount > 0;
}

std::vector<ABStoreNote> ABStore::TakeNotes() {
  std::vector<ABStoreNote> notes = std::exchange(mNotes, {});
  for (ABStoreNote& note : mBackEnd->TakeNotes()) {
    notes.push_back(std::move(note));
  }
  return notes;
}

void ABStore::SetUniqueIdSource(std::function<std::string()> source) {
  mUniqueIdSource = std::move(source);
}

std::string ABStore::NextUniqueId() {
  return mUniqueIdSource ? mUniqueIdSource() : mUuids->Next();
}

bool ABStore::Save() {
  return Save(nullptr) == SaveResult::Saved;
}

ABStore::SaveResult ABStore::Save(const std::function<bool()>& canceled) {
  // Also on an exception: the batch removes its files, this the people it did not save.
  PendingGuard pending(*this);
  const SaveResult result = WriteCards(canceled);
  // On Canceled or Failed the guard is still armed, so the pending people and unsaved groups are
  // discarded as this returns.
  if (result != SaveResult::Saved) {
    return result;
  }
  pending.Dismiss();
  // A group without members has no card of its own; it stays known to this store only.
  for (const std::shared_ptr<ABStoreGroup>& group : mGroups) {
    group->mSaved = true;
  }
  mUnsavedGroupCount = 0;
  mLastError.clear();
  return SaveResult::Saved;
}

bool ABStore::OpenBatch() {
  // WritePending may open the batch before Save; a second call keeps the batch and its writer.
  if (mBatchOpen) {
    return true;
  }
  const bool opened = mBackEnd->Begin();
  // Begin may settle what a killed run left, so its notes are kept whether or not the batch
  // opened.
  for (ABStoreNote& note : mBackEnd->TakeNotes()) {
    mNotes.push_back(std::move(note));
  }
  if (!opened) {
    mLastError = mBackEnd->LastReason();
    return false;
  }
  mBatchOpen = true;
  mWrittenCards.clear();
  // The revision time is taken once here, so every card of the batch carries the same one.
  mWriter = std::make_unique<ABVCardWriter>(
      mGmtOffsetSeconds, ABVCardWriter::FormatTimestamp(std::chrono::system_clock::now()));
  return true;
}

namespace {

// The names of the person's groups, in the order joined, each once.
void CategoriesOf(const std::vector<std::shared_ptr<ABStoreGroup>>& groups,
                  std::vector<std::string>& categories) {
  categories.clear();
  for (const std::shared_ptr<ABStoreGroup>& group : groups) {
    std::string name = group->Name();
    // Unnamed groups are skipped and a repeated name appears once: groups Work, Family, Work give
    // Work, Family.
    if (!name.empty() &&
        std::find(categories.begin(), categories.end(), name) == categories.end()) {
      categories.push_back(std::move(name));
    }
  }
}

}  // namespace

std::string ABStore::HeldCard(std::string_view uid) const {
  if (mPending.empty()) {
    return {};
  }
  const ABStorePerson& person = *mPending.back();
  std::vector<std::string> categories;
  CategoriesOf(person.mGroups, categories);
  std::string card;
  // Inside an open batch the batch's writer is used, so the time matches the cards written;
  // otherwise a writer dated now.
  if (mWriter) {
    mWriter->Write(person, uid, categories, card);
  } else {
    ABVCardWriter(mGmtOffsetSeconds,
                  ABVCardWriter::FormatTimestamp(std::chrono::system_clock::now()))
        .Write(person, uid, categories, card);
  }
  return card;
}

void ABStore::DropHeld() {
  for (const std::shared_ptr<ABStorePerson>& person : mPending) {
    person->mStore = nullptr;
    person->mGroups.clear();
  }
  mPending.clear();
}

std::vector<ABStore::WrittenCard> ABStore::TakeSavedCards() {
  return std::exchange(mSavedCards, {});
}

ABStoreBackEnd::Result ABStore::WriteCard(const ABStorePerson& person, std::string& uid,
                                          const std::function<bool()>& canceled) {
  uid = NextUniqueId();
  if (uid.empty()) {
    mLastError = {"StoreNoUniqueName", {Target().Place()}, {}};
    return ABStoreBackEnd::Result::Failed;
  }
  CategoriesOf(person.mGroups, mCategories);
  mCard.clear();
  mWriter->Write(person, uid, mCategories, mCard);
  const ABStoreBackEnd::Result result = mBackEnd->Add(uid, mCard, canceled);
  if (result == ABStoreBackEnd::Result::Done) {
    // Only cards the back end accepted are recorded, with the hash of the exact text written.
    mWrittenCards.push_back({uid, ABVCardBatch::ContentHash(mCard)});
  } else if (result == ABStoreBackEnd::Result::Failed) {
    mLastError = mBackEnd->LastReason();
  } else if (result == ABStoreBackEnd::Result::Canceled) {
    mLastError.clear();
  }
  return result;
}

// Rolling back a batch that did not commit removes every card it holds.
void ABStore::CloseBatch() {
  if (mBatchOpen) {
    // WriteCards clears mBatchOpen after Commit, so a committed batch is never rolled back here.
    mBackEnd->Rollback();
    mBatchOpen = false;
  }
  mWriter.reset();
  mWrittenCount = 0;
  // Assigning a fresh vector, unlike clear, also gives up its capacity.
  mWrittenCards = std::vector<WrittenCard>();
  // A card of a person with thousands of values must not keep its memory past the batch.
  mCard = std::string();
}

bool ABStore::WritePending(const std::function<bool()>& canceled) {
  if (mPending.empty()) {
    return true;
  }
  if (!OpenBatch()) {
    DiscardUnsavedChanges();
    return false;
  }
  for (const std::shared_ptr<ABStorePerson>& person : mPending) {
    std::string uid;
    // The first card not written ends the run; the discard rolls back every card already in the
    // batch, including those of earlier calls.
    if (WriteCard(*person, uid, canceled) != ABStoreBackEnd::Result::Done) {
      DiscardUnsavedChanges();
      return false;
    }
    // The store no longer knows the person; the back end knows its card.
    mLastWrittenUid = uid;
    person->mUniqueId = std::move(uid);
    person->mWritten = true;
    person->mStore = nullptr;
    // The person leaves mPending below but stays in PendingCount through mWrittenCount until the
    // batch commits or closes.
    ++mWrittenCount;
  }
  mPending.clear();
  return true;
}

ABStore::SaveResult ABStore::WriteCards(const std::function<bool()>& canceled) {
  // Nothing held and no batch open: the back end is not touched.
  if (mPending.empty() && !mBatchOpen) {
    return SaveResult::Saved;
  }
  const auto stop = [this, &canceled] {
    if (!canceled || !canceled()) {
      return false;
    }
    mLastError.clear();
    return true;
  };
  // The back end gets the wrapper only when a callback was given, so a cancel it notices also
  // clears mLastError.
  const std::function<bool()> stopper = canceled ? std::function<bool()>(stop) : nullptr;
  if (!OpenBatch()) {
    return SaveResult::Failed;
  }
  // uids[i] belongs to mPending[i]; they are used only after every card was written and committed.
  std::vector<std::string> uids;
  uids.reserve(mPending.size());
  for (const std::shared_ptr<ABStorePerson>& person : mPending) {
    // A cancel here returns with the batch open; the guard in Save rolls it back.
    if (stop()) {
      return SaveResult::Canceled;
    }
    std::string uid;
    switch (WriteCard(*person, uid, stopper)) {
      case ABStoreBackEnd::Result::Done:
        break;
      case ABStoreBackEnd::Result::Canceled:
        return SaveResult::Canceled;
      case ABStoreBackEnd::Result::Failed:
        return SaveResult::Failed;
    }
    uids.push_back(std::move(uid));
  }
  // The commit can take a while on a large batch; a cancel during it removes the cards at once.
  if (stop()) {
    return SaveResult::Canceled;
  }
  const ABStoreBackEnd::Result committed = mBackEnd->Commit(stopper);
  // Committed or rolled back: the batch is over either way.
  mBatchOpen = false;
  if (committed == ABStoreBackEnd::Result::Canceled) {
    mLastError.clear();
    return SaveResult::Canceled;
  }
  if (committed == ABStoreBackEnd::Result::Failed) {
    mLastError = mBackEnd->LastReason();
    return SaveResult::Failed;
  }
  // Taken before CloseBatch, which empties mWrittenCards.
  mSavedCards = std::exchange(mWrittenCards, {});
  CloseBatch();
  for (std::size_t i = 0; i < mPending.size(); ++i) {
    ABStorePerson& person = *mPending[i];
    person.mUniqueId = std::move(uids[i]);
    person.mSaved = true;
    for (const std::shared_ptr<ABStoreGroup>& group : person.mGroups) {
      group->mSaved = true;
    }
  }
  mPending.clear();
  return SaveResult::Saved;
}

void ABStore::DiscardUnsavedChanges() {
  for (const std::shared_ptr<ABStorePerson>& person : mPending) {
    person->mStore = nullptr;
    person->mGroups.clear();
  }
  mPending.clear();
  CloseBatch();
  // Saved groups, including those read from the back end, stay; added ones lose their store and
  // leave.
  std::erase_if(mGroups, [](const std::shared_ptr<ABStoreGroup>& group) {
    if (group->mSaved) {
      return false;
    }
    group->mStore = nullptr;
    return true;
  });
  mUnsavedGroupCount = 0;
}
