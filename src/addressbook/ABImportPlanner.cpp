/*
 * Plans an import against the cards already stored. ReadCards adds one Target per held card to
 * mTargets and indexes its keys in mHeld; each Decide looks a record's keys up in mHeld and in
 * mImported (earlier records) and picks Skip, Merge, Create or PossibleDuplicate; Created gives
 * the UID of the card just written to the target the last Create made; WriteMerges applies the
 * queued merges last. The indices below mCardCount are held cards and the later ones are records
 * of this import, so ReadCards must run before the first Decide.
 */
#include "addressbook/ABImportPlanner.h"

#include <optional>
#include <utility>

#include "addressbook/store/ABCardMerge.h"
#include "addressbook/store/ABStoreBackEnd.h"

ABImportPlanner::ABImportPlanner(ABDuplicateMode mode, std::string phoneRegion)
    : mMode(mode), mPhones(std::move(phoneRegion)) {}

bool ABImportPlanner::ReadCards(ABStoreBackEnd& backEnd, KeyedText& error) {
  // When the back end answers none, its cards are read whole through VisitCards below and their
  // keys taken from the text.
  std::optional<bool> indexed =
      backEnd.VisitCardKeys([this](const ABStoredCard& card, ABCardKeys&& keys) {
        // The index keeps numbers without a country code as written: read in this region.
        for (std::string& phone : keys.phones) {
          // A number starting with '+' already has its country code; only the others are read in
          // the planner's region.
          if (!phone.starts_with('+')) {
            phone = mPhones.Normalized(phone);
          }
        }
        // Empty numbers are dropped so that they never serve as a key.
        std::erase(keys.phones, std::string());
        // The index is added before the push, so it equals the position this target gets.
        mHeld.Add(keys, mTargets.size());
        mTargets.push_back({card.name, std::move(keys.uid), card.version, 0, {}, {}});
      });
  if (indexed) {
    mCardCount = mTargets.size();
    if (!*indexed) {
      error = backEnd.LastReason();
    }
    return *indexed;
  }
  const bool read = backEnd.VisitCards([this](const ABStoredCard& card, std::string_view text) {
    const ABCardKeys keys = ABCardKeys::Of(text, mPhones);
    mHeld.Add(keys, mTargets.size());
    mTargets.push_back({card.name, keys.uid, card.version, 0, {}, {}});
  });
  mCardCount = mTargets.size();
  if (!read) {
    error = backEnd.LastReason();
  }
  return read;
}

ABPlanRow ABImportPlanner::Decide(std::size_t record, std::string_view card) {
  // Counts every Decide call, so the value is the row's position in the plan; WriteMerges uses it
  // to index plan.rows.
  const std::size_t rowIndex = mRowCount++;
  // Cleared first, so a Created call after a Skip or Merge does not overwrite the UID of an
  // earlier created card.
  mAwaitingUid = false;
  const ABCardKeys keys = ABCardKeys::Of(card, mPhones);
  ABPlanRow row;
  row.record = record;
  row.name = keys.name;
  std::optional<ABDuplicateIndex::Match> match = mHeld.Find(keys);
  // A record that only shares a name with a card held may still be a duplicate of a record.
  if (!match || match->kind == ABPlanMatch::Name) {
    if (std::optional<ABDuplicateIndex::Match> earlier = mImported.Find(keys);
        earlier && (!match || earlier->kind != ABPlanMatch::Name)) {
      match = std::move(earlier);
    }
  }
  // Becomes the index of the new Target pushed in the Create branch.
  std::size_t target = mTargets.size();
  if (match) {
    target = match->target;
    const Target& found = mTargets[target];
    row.match = match->kind;
    row.existing = found.uid;
    row.earlierRecord = found.record;
    row.reason = MatchReason(*match);
    // A target with a record number is a record of this import, so the reason says which record.
    if (found.record != 0) {
      row.reason = {"PlanReasonAsRecord", {std::to_string(found.record)}, {std::move(row.reason)}};
    }
  }
  if (match && row.IsDuplicate() && mMode == ABDuplicateMode::Skip) {
    row.action = ABPlanAction::Skip;
  } else if (match && row.IsDuplicate() && mMode == ABDuplicateMode::Merge) {
    row.action = ABPlanAction::Merge;
    mTargets[target].merges.emplace_back(card);
    mTargets[target].rows.push_back(rowIndex);
  } else {
    row.action = match && match->kind == ABPlanMatch::Name ? ABPlanAction::PossibleDuplicate
                                                           : ABPlanAction::Create;
    target = mTargets.size();
    mTargets.push_back({{}, {}, {}, record, {}, {}});
    mLastCreated = target;
    mAwaitingUid = true;
  }
  // Later records that match this one go where it went.
  mImported.Add(keys, target);
  return row;
}

void ABImportPlanner::Created(std::string_view uid) {
  if (mAwaitingUid) {
    mTargets[mLastCreated].uid = std::string(uid);
    mAwaitingUid = false;
  }
}

std::size_t ABImportPlanner::WriteMerges(
    ABStoreBackEnd& backEnd, ABImportPlan& plan, std::vector<ABImportHistory::Card>& merged,
    std::unordered_map<std::string, std::string>& createdVersions, bool write) {
  std::size_t changed = 0;
  for (Target& target : mTargets) {
    if (target.merges.empty()) {
      continue;
    }
    // A target made by this import; its card exists only if the save wrote it.
    const bool created = target.record != 0;
    if (created && !write) {
      // A dry run made no card to read: what its merges would add is not known.
      continue;
    }
    // The name is derived from the UID Created stored.
    const std::string name = created ? backEnd.NewCardName(target.uid) : target.name;
    const auto fail = [&](const KeyedText& reason) {
      for (const std::size_t row : target.rows) {
        plan.rows[row].action = ABPlanAction::Fail;
        plan.rows[row].reason = reason;
      }
    };
    std::string version;
    const std::optional<std::string> held = backEnd.Read(name, version);
    if (!held) {
      fail(backEnd.LastReason());
      continue;
    }
    // A held card whose version differs from the one ReadCards saw has been changed since, and is
    // left alone.
    if (!created && version != target.version) {
      fail({"PlanReasonContactChanged", {target.uid}, {}});
      continue;
    }
    std::string text = *held;
    // The merges are applied in record order; one that gives none leaves the text as it was.
    for (const std::string& card : target.merges) {
      if (std::optional<std::string> more = ABCardMerge::Merge(text, card, mPhones)) {
        text = std::move(*more);
      }
    }
    // The rows keep their Merge action; only their reason says nothing was added.
    if (text == *held) {
      for (const std::size_t row : target.rows) {
        KeyedText& reason = plan.rows[row].reason;
        reason = {"PlanReasonNothingToAdd", {}, {std::move(reason)}};
      }
      continue;
    }
    // A dry run counts the card that would change.
    if (!write) {
      ++changed;
      continue;
    }
    if (!backEnd.Replace(name, text, version)) {
      fail(backEnd.LastReason());
      continue;
    }
    ++changed;
    // A card this import created is taken back whole by undo: its new version is all it needs.
    if (!created) {
      merged.push_back({name, target.uid, version, *held});
    } else {
      createdVersions[target.uid] = version;
    }
  }
  return changed;
}
