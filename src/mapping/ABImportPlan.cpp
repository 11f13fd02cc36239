/*
 * Reports on and adjusts an import plan, one ABPlanRow per record with the action that record will
 * get. ApplyMode rewrites the action of duplicate rows to the chosen mode, and Count and
 * DuplicateCount tally the rows. Csv writes one line per row, and WriteCsv saves it through
 * AtomicFile. Summary joins the non-zero counts, in kActions order, into one line, localized when
 * a text function supplies phrases.
 */
#include "mapping/ABImportPlan.h"

#include <algorithm>

#include "base/AtomicFile.h"

namespace {

// Sets the order in which Summary lists the counts.
constexpr std::array kActions = {ABPlanAction::Create,
                                 ABPlanAction::Skip,
                                 ABPlanAction::Merge,
                                 ABPlanAction::Empty,
                                 ABPlanAction::PossibleDuplicate,
                                 ABPlanAction::Fail};

// A CSV field, quoted when it holds a separator, a quote or a line break.
void AppendField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') {
      out.push_back('"');
    }
    out.push_back(c);
  }
  out.push_back('"');
}

// The summary's word for an action: what was done, as a count reads it.
std::string_view SummaryWord(ABPlanAction action, std::size_t count) {
  switch (action) {
    case ABPlanAction::Create:
      return "created";
    case ABPlanAction::Skip:
      return "skipped";
    case ABPlanAction::Merge:
      return "merged";
    case ABPlanAction::Empty:
      return "empty";
    case ABPlanAction::PossibleDuplicate:
      return count == 1 ? "possible duplicate" : "possible duplicates";
    case ABPlanAction::Fail:
      break;
  }
  return "failed";
}

// The strings key of an action's summary, without its "One" or "Many".
std::string_view SummaryKey(ABPlanAction action) {
  switch (action) {
    case ABPlanAction::Create:
      return "PlanCreated";
    case ABPlanAction::Skip:
      return "PlanSkipped";
    case ABPlanAction::Merge:
      return "PlanMerged";
    case ABPlanAction::Empty:
      return "PlanEmpty";
    case ABPlanAction::PossibleDuplicate:
      return "PlanPossibleDuplicate";
    case ABPlanAction::Fail:
      break;
  }
  return "PlanFailed";
}

}  // namespace

std::string_view PlanActionName(ABPlanAction action) {
  switch (action) {
    case ABPlanAction::Create:
      return "create";
    case ABPlanAction::Skip:
      return "skip";
    case ABPlanAction::Merge:
      return "merge";
    case ABPlanAction::Empty:
      return "empty";
    case ABPlanAction::PossibleDuplicate:
      return "possible-duplicate";
    case ABPlanAction::Fail:
      break;
  }
  return "fail";
}

// Scans every row on each call, so Summary scans the rows once per action.
std::size_t ABImportPlan::Count(ABPlanAction action) const {
  return static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [action](const ABPlanRow& row) { return row.action == action; }));
}

// Failed rows are left out even when they matched a contact.
std::size_t ABImportPlan::DuplicateCount() const {
  return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const ABPlanRow& row) {
    return row.IsDuplicate() && row.action != ABPlanAction::Fail;
  }));
}

// Only duplicate rows change; failed and empty rows keep their action. The switch sets one action
// per mode whatever the row held before, so applying modes one after another leaves the last
// mode's actions.
void ABImportPlan::ApplyMode(ABDuplicateMode mode) {
  for (ABPlanRow& row : rows) {
    if (!row.IsDuplicate() || row.action == ABPlanAction::Fail ||
        row.action == ABPlanAction::Empty) {
      continue;
    }
    switch (mode) {
      case ABDuplicateMode::Add:
        row.action = ABPlanAction::Create;
        break;
      case ABDuplicateMode::Skip:
        row.action = ABPlanAction::Skip;
        break;
      case ABDuplicateMode::Merge:
        row.action = ABPlanAction::Merge;
        break;
    }
  }
}

// Fields are comma-separated, with CRLF line ends after a header line. The record number and
// action name need no quoting; the other three fields go through AppendField.
std::string ABImportPlan::Csv() const {
  std::string out = "record,action,name,existing,reason\r\n";
  for (const ABPlanRow& row : rows) {
    out += std::to_string(row.record);
    out.push_back(',');
    out.append(PlanActionName(row.action));
    out.push_back(',');
    AppendField(out, row.name);
    out.push_back(',');
    AppendField(out, row.existing);
    out.push_back(',');
    AppendField(out, row.reason.English());
    out += "\r\n";
  }
  return out;
}

bool ABImportPlan::WriteCsv(const std::filesystem::path& file, KeyedText& error) const {
  return AtomicFile::Write(file, Csv(), &error);
}

std::string ABImportPlan::Summary() const {
  return Summary({});
}

// Each phrase asks text for the localized form, with the count as its argument. It falls back to
// the English form when no text function is given or the function answers empty. With 1 create and
// 3 skips, the keys are PlanCreatedOne and PlanSkippedMany and the English is "1 created, 3
// skipped". A plan with no rows gives "nothing".
std::string ABImportPlan::Summary(const SummaryText& text) const {
  const auto phrase = [&](std::string_view key, const std::string& english,
                          const std::vector<std::string>& arguments) {
    std::string localized = text ? text(key, arguments) : std::string();
    return localized.empty() ? english : localized;
  };
  std::string summary;
  for (const ABPlanAction action : kActions) {
    const std::size_t count = Count(action);
    if (count == 0) {
      continue;
    }
    if (!summary.empty()) {
      summary += ", ";
    }
    const std::string number = std::to_string(count);
    const std::string key = std::string(SummaryKey(action)) + (count == 1 ? "One" : "Many");
    summary += phrase(key, number + " " + std::string(SummaryWord(action, count)), {number});
  }
  return summary.empty() ? phrase("PlanNothing", "nothing", {}) : summary;
}
