/*
 * Turns the core's keyed reasons and result codes into sentences in a given language. ReasonText
 * translates a KeyedText recursively and falls back to its English form. The other public
 * functions choose a message key from an outcome, kind or code and fill in its arguments. The
 * private helpers pick arguments by index and prefer the translated reason over the English one
 * stored in the result's arguments.
 */
#include "app/ABMessages.h"

#include <string_view>
#include <utility>

#include "app/LumoLanguage.h"

namespace {

// An index past the end yields the empty string, so a short arguments list leaves a gap in the
// message rather than failing.
std::string Argument(const ABImportResult& result, std::size_t index) {
  return index < result.arguments.size() ? result.arguments[index] : std::string();
}

// The store's reason in the language when the result carries it as a key; else the English.
std::string StoreReason(const ABImportResult& result, const LumoLanguage& language) {
  return result.storeReason.empty() ? Argument(result, 1)
                                    : ReasonText(result.storeReason, language);
}

// Why a record failed, its arguments field IDs shown by the fields' names; empty when the
// language lacks the key.
std::string FieldReason(const KeyedText& reason, const LumoLanguage& language) {
  // Without a key there is nothing to translate, and the caller then falls back to another text.
  if (reason.key.empty()) {
    return {};
  }
  std::vector<std::string> arguments;
  for (const std::string& id : reason.arguments) {
    // Each argument is a field ID looked up as "Field" plus the ID. For example, ID Email is shown
    // by the text of key FieldEmail, or as Email itself when the language lacks that key.
    const std::string name = language.Text("Field" + id);
    arguments.push_back(name.empty() ? id : name);
  }
  return language.Text(reason.key, arguments);
}

// A record's reason in the language, from its key when it has one; else the English.
std::string RecordReason(const ABImportResult& result, const LumoLanguage& language) {
  if (std::string text = FieldReason(result.reasonText, language); !text.empty()) {
    return text;
  }
  return Argument(result, 1);
}

}  // namespace

// Clauses are translated first, recursively, and appended after the reason's own arguments. A
// reason with arguments {a} and one clause passes {a, clause text} to the key's text. When the
// language has no text for the key, the whole reason falls back to its English form.
std::string ReasonText(const KeyedText& reason, const LumoLanguage& language) {
  if (reason.empty()) {
    return {};
  }
  std::vector<std::string> arguments = reason.arguments;
  for (const KeyedText& clause : reason.clauses) {
    arguments.push_back(ReasonText(clause, language));
  }
  std::string text = language.Text(reason.key, arguments);
  return text.empty() ? reason.English() : text;
}

std::string PlanReasonText(const ABPlanRow& row, const LumoLanguage& language) {
  // Only a failed row that matched nothing gets its field IDs shown as names. Every other row, and
  // a failure whose key the language lacks, goes through ReasonText.
  if (row.action == ABPlanAction::Fail && row.match == ABPlanMatch::None) {
    if (std::string text = FieldReason(row.reason, language); !text.empty()) {
      return text;
    }
  }
  return ReasonText(row.reason, language);
}

std::string StoreNoteText(const ABStoreNote& note, const LumoLanguage& language) {
  const char* key = "StoreNoteImportFinished";
  switch (note.kind) {
    case ABStoreNote::Kind::ImportFinished:
      break;
    case ABStoreNote::Kind::ImportUndone:
      key = "StoreNoteImportUndone";
      break;
    case ABStoreNote::Kind::TemporaryFilesRemoved:
      key = "StoreNoteTemporaryFilesRemoved";
      break;
    case ABStoreNote::Kind::FileKeptTemporaryRemoved:
      key = "StoreNoteFileKeptTemporaryRemoved";
      break;
    case ABStoreNote::Kind::Text:
      // Free text carries no folder or count, so it is translated as a reason and closed with a
      // full stop.
      return ReasonText(note.text, language) + ".";
  }
  // Every other kind takes the folder and the count; for example, StoreNoteImportUndone with a
  // count of 3 receives {folder, "3"}.
  return language.Text(key, {note.folder, std::to_string(note.count)});
}

std::string ImportResultText(const ABImportResult& result, const LumoLanguage& language) {
  switch (result.outcome) {
    case ABImportResult::Outcome::Imported: {
      std::string text = language.Text("ImportResultImported", {std::to_string(result.imported)});
      if (result.merged > 0) {
        text += " " + language.Text("ImportResultMerged", {std::to_string(result.merged)});
      }
      // Duplicates are the plan's Skip rows, counted apart from result.skipped. Each part is added
      // only when its count is above zero.
      if (const std::size_t duplicates = result.plan.Count(ABPlanAction::Skip); duplicates > 0) {
        text += " " + language.Text("ImportResultDuplicatesSkipped", {std::to_string(duplicates)});
      }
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
      // With nothing imported, the message says nothing was saved. Otherwise the number imported
      // so far is passed as the third argument.
      if (result.imported == 0) {
        return language.Text("ImportFailedRecordNothingSaved",
                             {Argument(result, 0), RecordReason(result, language)});
      }
      return language.Text(
          "ImportFailedRecord",
          {Argument(result, 0), RecordReason(result, language), std::to_string(result.imported)});
    case ABImportResult::Reason::GroupFailed:
      return language.Text("ImportFailedGroup", {Argument(result, 0)});
    case ABImportResult::Reason::SaveFailed:
      return language.Text("ImportFailedSave",
                           {Argument(result, 0), StoreReason(result, language)});
    case ABImportResult::Reason::ReadFailed:
      return language.Text("ImportFailedRead",
                           {Argument(result, 0), StoreReason(result, language)});
    // Unexpected, None, and any reason not handled above all end in the generic message.
    case ABImportResult::Reason::Unexpected:
    case ABImportResult::Reason::None:
      break;
  }
  return language.Text("ImportFailedUnexpected", {Argument(result, 0)});
}

std::vector<std::string> DateOrderGuessTexts(const ABImportResult& result,
                                             const LumoLanguage& language) {
  std::vector<std::string> texts;
  for (const ABImportResult::GuessedDateOrder& guess : result.dateOrderGuesses) {
    // Only "dmy" reads as day first; any other order string gives the month-first text.
    texts.push_back(language.Text(guess.order == "dmy" ? "ImportDateOrderGuessedDayFirst"
                                                       : "ImportDateOrderGuessedMonthFirst",
                                  {std::to_string(guess.column)}));
  }
  return texts;
}

std::string LoadErrorText(const ABLoadError& error, const LumoLanguage& language) {
  const auto argument = [&](std::size_t index) {
    return index < error.arguments.size() ? error.arguments[index] : std::string();
  };
  const char* key = nullptr;
  switch (error.code) {
    case ABLoadError::Code::None:
      return {};
    case ABLoadError::Code::CannotOpen:
      key = "LoadErrorCannotOpen";
      break;
    case ABLoadError::Code::CannotRead:
      key = "LoadErrorCannotRead";
      break;
    case ABLoadError::Code::NotText: {
      static constexpr std::pair<std::string_view, const char*> kKinds[] = {
          {ABLoadError::kSpreadsheet, "LoadErrorNotTextSpreadsheet"},
          {ABLoadError::kDocument, "LoadErrorNotTextDocument"},
          {ABLoadError::kPresentation, "LoadErrorNotTextPresentation"},
          {ABLoadError::kPDF, "LoadErrorNotTextPDF"},
          {ABLoadError::kImage, "LoadErrorNotTextImage"},
          {ABLoadError::kArchive, "LoadErrorNotTextArchive"},
      };
      // The generic key stays unless the second argument names one of the listed kinds of file.
      key = "LoadErrorNotText";
      for (const auto& [kind, kindKey] : kKinds) {
        if (argument(1) == kind) {
          key = kindKey;
        }
      }
      break;
    }
    case ABLoadError::Code::TooLarge:
      key = "LoadErrorTooLarge";
      break;
    case ABLoadError::Code::UnknownSystemEncoding:
      key = "LoadErrorUnknownSystemEncoding";
      break;
    case ABLoadError::Code::Cancelled:
      key = "LoadErrorCancelled";
      break;
    case ABLoadError::Code::UnclosedQuote:
      key = "LoadErrorUnclosedQuote";
      break;
    case ABLoadError::Code::Changed:
      key = "LoadErrorChanged";
      break;
    case ABLoadError::Code::Encrypted:
      key = "LoadErrorEncrypted";
      break;
    case ABLoadError::Code::BrokenWorkbook:
      key = "LoadErrorBrokenWorkbook";
      break;
    case ABLoadError::Code::UnknownSheet:
      key = "LoadErrorUnknownSheet";
      break;
  }
  // Three arguments are always passed, with the missing ones empty.
  return language.Text(key, {argument(0), argument(1), argument(2)});
}
