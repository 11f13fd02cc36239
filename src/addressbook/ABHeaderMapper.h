#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/ABMapLink.h"

class ABAddressBook;
class ABAddressBookField;
class ABMap;
class ABRecord;

// What the header mapper proposes for a file: the links, which column went to which field, and
// which columns it left out.
struct ABHeaderProposal {
  std::vector<ABMapLink::Pointer> links;
  // 0-based column → what it became, in the current language ("Phone (Home)",
  // "Address (Home): Street"), in column order.
  std::vector<std::pair<std::size_t, std::string>> mapped;
  // 0-based columns that no link reads, in column order.
  std::vector<std::size_t> leftOut;
};

// Proposes a mapping from a file's column names (its first record): the names real exports use
// for each catalogue field, sub-field and label (Google Contacts, Outlook in English, Dutch and
// French, Thunderbird, LinkedIn, and our own field names), read from the resource
// mapping/column-names.txt. Names compare without regard to case, accents, spacing and
// punctuation.
class ABHeaderMapper final {
 public:
  ABHeaderMapper() = delete;

  // The proposal for a header record. Google's label columns ("Phone 1 - Type", "E-mail 1 -
  // Label") become the label columns of their links, read anew in every record; `sample` is no
  // longer needed and is ignored.
  static ABHeaderProposal Propose(const ABRecord& header, const ABAddressBook& book,
                                  const ABRecord* sample = nullptr);
  // As above with the names read from `namesText` (the data file's format) instead of the
  // resource.
  static ABHeaderProposal Propose(const ABRecord& header, const ABAddressBook& book,
                                  std::string_view namesText, const ABRecord* sample);

  // The index of the record, among the first few, whose texts name the most fields: the header
  // of a file with a preamble (LinkedIn's notes); 0 when none names two.
  static std::size_t FindHeader(const std::vector<ABRecord>& records, const ABAddressBook& book);

  // Replaces the map's links by the proposal's and sets the range to every record after the
  // header.
  static void Apply(const ABHeaderProposal& proposal, ABMap& map, std::size_t headerIndex = 0);

  // What a label column's word means for the field: the label key it names among the field's
  // labels (Google's "Mobile", "Work Fax", the label texts of the program's languages); the
  // empty text for a word that names no label at all (Outlook's "SMTP"), so the link's own label
  // serves; none for any other word, which is the user's own label. A leading "* " (Google's
  // mark of the preferred value) does not count.
  static std::optional<std::string> LabelOfWord(std::string_view word,
                                                const ABAddressBookField& field);

  // A name as compared: lower case, accents removed, only letters, digits and '#' kept.
  static std::string Normalised(std::string_view name);

  // The lines "column N "Name" -> Field (Label)" and "column N "Name" left out", each ending in
  // a line feed, for the command line's report.
  static std::string Report(const ABHeaderProposal& proposal, const ABRecord& header);
};
