#include "app/ABMessages.h"

#include "app/LumoLanguage.h"

namespace {

std::string Argument(const ABImportResult& result, std::size_t index) {
  return index < result.arguments.size() ? result.arguments[index] : std::string();
}

}  // namespace

std::string ImportResultText(const ABImportResult& result, const LumoLanguage& language) {
  switch (result.outcome) {
    case ABImportResult::Outcome::Imported: {
      std::string text = language.Text("ImportResultImported", {std::to_string(result.imported)});
      if (result.skipped > 0) {
        text += " " + language.Text("ImportResultSkipped", {std::to_string(result.skipped)});
      }
      return text;
    }
    case ABImportResult::Outcome::Cancelled:
      return language.Text("ImportCancelledNothingSaved");
    case ABImportResult::Outcome::Failed:
      break;
  }
  switch (result.reason) {
    case ABImportResult::Reason::RecordFailed:
      if (result.imported == 0) {
        return language.Text("ImportFailedRecordNothingSaved",
                             {Argument(result, 0), Argument(result, 1)});
      }
      return language.Text("ImportFailedRecord", {Argument(result, 0), Argument(result, 1),
                                                  std::to_string(result.imported)});
    case ABImportResult::Reason::GroupFailed:
      return language.Text("ImportFailedGroup", {Argument(result, 0)});
    case ABImportResult::Reason::SaveFailed:
      return language.Text("ImportFailedSave", {Argument(result, 0), Argument(result, 1)});
    case ABImportResult::Reason::Unexpected:
    case ABImportResult::Reason::None:
      break;
  }
  return language.Text("ImportFailedUnexpected", {Argument(result, 0)});
}
