#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mapping/ABAddressBookField.h"
#include "mapping/ABMapLink.h"

class ABAddressBook;
class ABMap;

// One row of a mapping as the user edits it: a field (for an address part, or a date read from
// three columns, the part), its label and the import column it reads.
struct ABMapRow {
  // On a row group's first row the number of row groups of its field, else 1.
  int Count = 1;
  // On a row group's first row whether more row groups may be added.
  bool Multiple = false;
  // The row's field; for an address part the sub-field.
  ABAddressBookField::Pointer Field;
  // The label key, or empty with the user's own label in OwnLabel.
  std::string LabelKey;
  std::string OwnLabel;
  // The mapped import column, -1 for none.
  int Column = -1;
  // What the map knows of the column beyond its number: its header name, so that the link can
  // follow it to another file, and the text that separates several values in one cell.
  std::string ColumnName;
  std::string Split;
  // On a row group's first row: the column whose cell in each record names the label, -1 for
  // none (the label above is then the fallback for empty cells), and that column's header name.
  int LabelColumn = -1;
  std::string LabelColumnName;
  // The row group's own field. Sub-fields only point weakly to their parent, so the row keeps
  // the group's (possibly cloned) parent alive.
  ABAddressBookField::Pointer GroupField;
};

// Turns a map's links into rows and rows back into links.
class ABMapRows final {
 public:
  // The rows of one row group of `field`, read from `link` when there is one: a row, or one
  // per part of an address, or of a date that the link reads from three columns. `count` is the
  // number of the field's row groups.
  static std::vector<ABMapRow> FieldRows(const ABAddressBookField::Pointer& field,
                                         const ABMapLink::Pointer& link, int count,
                                         const ABAddressBook& book);
  // One row group per link of the map, in its address book's field order; a field without links
  // has one empty group.
  static std::vector<ABMapRow> FromMap(const ABMap& map);

  // A link the rows made, and the row whose column (or label column) it reads.
  struct AppliedColumn {
    std::size_t row = 0;
    ABMapLink::Pointer link;
    bool label = false;
  };
  // Replaces the map's links with those of the rows, in row order: a link per mapped row, one
  // with sub-links per address whose parts read columns. Group and range stay as they are.
  static std::vector<AppliedColumn> ToMap(const std::vector<ABMapRow>& rows, ABMap& map);
};
