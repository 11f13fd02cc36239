#pragma once

#include <string>
#include <vector>

#include "addressbook/store/ABStoreNote.h"
#include "base/KeyedText.h"
#include "import/ABLoadError.h"
#include "mapping/ABImportResult.h"

class LumoLanguage;

// The words for results that the core reports as codes and arguments, in a language.

// A reason the core gave as a key, in the language; in English when the language lacks the key.
std::string ReasonText(const KeyedText& reason, const LumoLanguage& language);

// What a row of an import's plan matched, or why it failed, in the language. A record's own
// failure names its fields by their names in the language.
std::string PlanReasonText(const ABPlanRow& row, const LumoLanguage& language);

// What an import did: how many contacts it imported and skipped, that a cancel saved nothing, or
// why it failed and what was saved all the same.
std::string ImportResultText(const ABImportResult& result, const LumoLanguage& language);

// One line per date column whose order was a guess (ABImportResult::dateOrderGuesses): which
// column, and the order its dates were read in.
std::vector<std::string> DateOrderGuessTexts(const ABImportResult& result,
                                             const LumoLanguage& language);

// What the store settled of a killed import: finished, undone, or its temporary files removed.
std::string StoreNoteText(const ABStoreNote& note, const LumoLanguage& language);

// Why an import file could not be loaded, to show beneath "The import file … could not be
// loaded."; the empty text for Code::None.
std::string LoadErrorText(const ABLoadError& error, const LumoLanguage& language);
