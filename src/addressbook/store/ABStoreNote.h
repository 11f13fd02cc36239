#pragma once

#include <cstddef>
#include <string>

#include "base/KeyedText.h"

// Something the store found and settled in its folder that the user should hear of: what became
// of an import that was killed. The window and the command line put it in words.
struct ABStoreNote {
  enum class Kind {
    // Killed while its cards got their names, every card complete: the rest got their names.
    ImportFinished,
    // Killed while its cards got their names with a card lost: the named ones were removed.
    ImportUndone,
    // Killed before its cards got their names: its temporary files were removed.
    TemporaryFilesRemoved,
    // An import into one vCard file was killed: the file stayed as it was and the run's
    // temporary file was removed.
    FileKeptTemporaryRemoved,
    // A sentence of a back end's own (a made or cleaned address book), in `text`.
    Text,
  };
  Kind kind = Kind::ImportFinished;
  // The store's folder, or its file.
  std::string folder;
  // The import's cards (finished), the cards removed (undone) or the files removed.
  std::size_t count = 0;
  // For Text: the sentence as a key, worded without its final period, as reasons are.
  KeyedText text;
};
