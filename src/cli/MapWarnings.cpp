/*
 * Checks a loaded map against its address book and against the width of the import file,
 * collecting localized warnings in map order. Find walks each link. An unknown field ends the
 * checks for that link. A label is checked with LooksLikeLabelKey and then IsLabelKey. Columns are
 * checked on the link itself when it has no sub-links, otherwise on each of its sub-links. IDs and
 * labels are compared without regard to case.
 */
#include "cli/MapWarnings.h"

#include "app/ABApp.h"
#include "base/CaseInsensitive.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

namespace {

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Returns the first field whose ID matches without regard to case, or null.
ABAddressBookField::Pointer FindField(const std::vector<ABAddressBookField::Pointer>& fields,
                                      const std::string& id) {
  for (const ABAddressBookField::Pointer& field : fields) {
    if (caseinsensitive::Equal(field->ID(), id)) {
      return field;
    }
  }
  return nullptr;
}

std::vector<ABAddressBookField::Pointer> SubFields(const ABAddressBookField& field) {
  std::vector<ABAddressBookField::Pointer> subFields;
  for (std::size_t i = 0; i < field.SubFieldCount(); ++i) {
    subFields.push_back(field.SubField(i));
  }
  return subFields;
}

// A label key of the catalogue, or a key the address book has a text for.
bool IsLabelKey(const ABAddressBook& book, const std::string& label) {
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    if (caseinsensitive::Equal(field->CustomLabel(), label)) {
      return true;
    }
    for (const std::string& key : field->Labels()) {
      if (caseinsensitive::Equal(key, label)) {
        return true;
      }
    }
  }
  // This is reached only when no field matched; an empty localized text counts as no such key.
  return !book.LocalizedLabelText(label).empty();
}

std::string Text(const char* key, const std::vector<std::string>& arguments) {
  return App().Language()->Text(key, arguments);
}

}  // namespace

// "labelX2" passes: it is longer than the prefix, "label" matches in any case, 'X' is a capital
// and "X2" is all letters and digits. "Label" alone fails the length test, and "Labelmobil" fails
// the capital test.
bool MapWarnings::LooksLikeLabelKey(const std::string& label) {
  constexpr std::string_view kPrefix = "label";
  if (label.size() <= kPrefix.size() ||
      !caseinsensitive::Equal(std::string_view(label).substr(0, kPrefix.size()), kPrefix)) {
    return false;
  }
  const char first = label[kPrefix.size()];
  if (first < 'A' || first > 'Z') {
    return false;
  }
  // The loop starts at the capital already tested, so it checks the whole rest of the label.
  for (std::size_t i = kPrefix.size(); i < label.size(); ++i) {
    if (!IsAsciiLetterOrDigit(label[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> MapWarnings::Find(const ABMap& map, std::size_t columnCount) {
  std::vector<std::string> warnings;
  // Without an address book there is nothing to check IDs against, so no warnings are returned.
  if (!map.AddressBook) {
    return warnings;
  }
  const ABAddressBook& book = *map.AddressBook;
  const std::string widest =
      Text(columnCount == 1 ? "CliColumnsOne" : "CliColumnsMany", {std::to_string(columnCount)});
  auto checkColumn = [&](const ABMapLink& link, const std::string& name) {
    const int column = link.ImportField();
    // With three columns, indices 0 to 2 pass, while -1 or 3 give a warning that names the widest
    // record.
    if (column < 0 || static_cast<std::size_t>(column) >= columnCount) {
      warnings.push_back(Text("CliWarnFieldColumn", {name, std::to_string(column), widest}));
    }
  };
  for (std::size_t i = 0; i < map.LinkCount(); ++i) {
    const ABMapLink& link = *map.Link(i);
    const std::string& id = link.AddressBookField();
    const ABAddressBookField::Pointer field = FindField(book.Fields(), id);
    // An unknown field skips the label and column checks for this link.
    if (!field) {
      warnings.push_back(Text("CliWarnUnknownField", {id}));
      continue;
    }
    if (!link.Label().empty() && LooksLikeLabelKey(link.Label()) &&
        !IsLabelKey(book, link.Label())) {
      warnings.push_back(Text("CliWarnLabelNotKey", {link.Label(), id}));
    }
    // A link that has sub-links has its own column left unchecked; only its sub-links are checked.
    if (link.SubLinkCount() == 0) {
      checkColumn(link, id);
      continue;
    }
    const std::vector<ABAddressBookField::Pointer> subFields = SubFields(*field);
    for (std::size_t j = 0; j < link.SubLinkCount(); ++j) {
      const ABMapLink& subLink = *link.SubLink(j);
      const std::string name = id + "/" + subLink.AddressBookField();
      // A date kept in three columns reads them through sub-links Year, Month and Day.
      const bool datePart =
          (caseinsensitive::Equal(id, "Birthday") || caseinsensitive::Equal(id, "OtherDate")) &&
          (caseinsensitive::Equal(subLink.AddressBookField(), "Year") ||
           caseinsensitive::Equal(subLink.AddressBookField(), "Month") ||
           caseinsensitive::Equal(subLink.AddressBookField(), "Day"));
      // Year, Month and Day of a date are accepted though the field lists no such sub-field, but
      // their columns are still checked.
      if (!datePart && !FindField(subFields, subLink.AddressBookField())) {
        warnings.push_back(Text("CliWarnUnknownField", {name}));
        continue;
      }
      checkColumn(subLink, name);
    }
  }
  return warnings;
}
