#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/KeyedText.h"
#include "mapping/ABDuplicateMode.h"

// What an import does, or would do in a dry run, with one record of its range.
enum class ABPlanAction {
  // A new contact.
  Create,
  // A duplicate left out: the existing contact stays as it is.
  Skip,
  // A duplicate whose missing values go into the existing contact.
  Merge,
  // Every mapped value is empty: no contact.
  Empty,
  // A new contact whose name alone is that of an existing one: imported, worth a look.
  PossibleDuplicate,
  // The record could not be imported, or its merge could not be written.
  Fail,
};

// "create", "skip", "merge", "empty", "possible-duplicate" or "fail", as the report writes them.
std::string_view PlanActionName(ABPlanAction action);

// How a record matched an existing contact (or an earlier record of the same import).
enum class ABPlanMatch {
  None,
  // The same e-mail address, compared without case and surrounding spaces.
  Email,
  // The same phone number once both are in international form.
  Phone,
  // Every value equal.
  Same,
  // The same name only: never merged nor skipped.
  Name,
};

// One row of an import's plan: one record of the range.
struct ABPlanRow {
  // The record's number in the file, counted from 1 as --range counts.
  std::size_t record = 0;
  ABPlanAction action = ABPlanAction::Create;
  // The contact's name as the address book shows it; empty when the record has none.
  std::string name;
  // The UID of the contact matched; empty when there is none, or when the match is an earlier
  // record of the same import that has no UID yet (then `earlierRecord` names it).
  std::string existing;
  // What matched ("same e-mail address a@example.org"), or why the record failed; the report
  // writes it in English. A record that failed before it was matched (match None) names fields
  // by their IDs in the arguments.
  KeyedText reason;
  ABPlanMatch match = ABPlanMatch::None;
  // The number of the earlier record of the same file that this one matched; 0 for none.
  std::size_t earlierRecord = 0;

  // True when the record matched a contact or an earlier record by e-mail, phone or every value.
  bool IsDuplicate() const {
    return match == ABPlanMatch::Email || match == ABPlanMatch::Phone || match == ABPlanMatch::Same;
  }
};

// Every record of an import's range with what the import does with it: what a dry run shows
// before anything is written, and what an import that ran did.
struct ABImportPlan {
  std::vector<ABPlanRow> rows;

  // How many rows have the action.
  std::size_t Count(ABPlanAction action) const;
  // How many rows are duplicates (by e-mail, phone or every value), whatever their action.
  std::size_t DuplicateCount() const;
  // Gives each duplicate row the action the mode takes (create, skip or merge); other rows stay.
  // For a window that asks the mode after showing a dry run's plan.
  void ApplyMode(ABDuplicateMode mode);

  // The report as CSV: the header "record,action,name,existing,reason" and one line per row.
  std::string Csv() const;
  // Writes Csv() to a file through a temporary file; false with `error` set on failure.
  bool WriteCsv(const std::filesystem::path& file, KeyedText& error) const;
  // "3 created, 1 skipped, 2 merged, 1 empty, 1 possible duplicate, 0 failed": every action with
  // rows, in the order of the enum; "nothing" for an empty plan.
  std::string Summary() const;
  // The same in a language: `text` gives the text of a key ("PlanCreatedOne", "PlanCreatedMany",
  // … "PlanNothing") with the count filled in, or the empty text for the English above.
  using SummaryText =
      std::function<std::string(std::string_view key, const std::vector<std::string>& arguments)>;
  std::string Summary(const SummaryText& text) const;
};
