/*
 * Converts between a map's links and the rows a user edits, in both directions. FromMap walks the
 * address book's fields in order and asks FieldRows for one row group per link, or one empty group
 * for a field without links. FieldRows turns a field with parts into one row per part, each paired
 * with the sub-link whose field ID matches. ToMap clears the map and rebuilds its links in row
 * order, gathering consecutive rows that share a parent field into one link with sub-links. It
 * returns each link it made, with its row.
 */
#include "mapping/ABMapRows.h"

#include <memory>
#include <utility>

#include "base/CaseInsensitive.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

std::vector<ABMapRow> ABMapRows::FieldRows(const ABAddressBookField::Pointer& catalogueField,
                                           const ABMapLink::Pointer& link, int count,
                                           const ABAddressBook& book) {
  // A local copy, so recasting a date below replaces only this pointer and not the caller's field.
  ABAddressBookField::Pointer field = catalogueField;
  // A date read from three columns shows them as parts, like an address.
  if (field->SubFieldCount() == 0 && link && link->SubLinkCount() > 0) {
    std::vector<ABAddressBookField::Pointer> parts;
    for (const char* part : {"Year", "Month", "Day"}) {
      parts.push_back(ABAddressBookField::Create(part));
    }
    // The date group keeps the field's ID, labels, custom label and Multiple, so its first row
    // reads as the original field.
    ABAddressBookField::Pointer date = ABAddressBookField::Create(field->ID(), std::move(parts));
    for (const std::string& label : field->Labels()) {
      date->AppendLabel(label);
    }
    date->CustomLabel(field->CustomLabel());
    date->Multiple(field->Multiple());
    field = std::move(date);
  }
  std::vector<ABAddressBookField::Pointer> rowFields;
  std::vector<ABMapLink::Pointer> candidates;
  if (field->SubFieldCount() > 0) {
    for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
      rowFields.push_back(field->SubField(i));
      // A link with fewer sub-links than the field has parts adds no candidate for the later
      // parts, which then stay unmapped.
      if (link && link->SubLinkCount() >= i + 1) {
        candidates.push_back(link->SubLink(i));
      }
    }
  } else {
    rowFields.push_back(field);
    if (link) {
      candidates.push_back(link);
    }
  }

  // The label is chosen in this order: the link's label, then the field's first label, then its
  // custom label.
  std::string key;
  if (link && !link->Label().empty()) {
    key = link->Label();
  } else if (field->LabelCount() > 0 && !field->Label(0).empty()) {
    key = field->Label(0);
  } else {
    key = field->CustomLabel();
  }
  std::string ownLabel;
  // Not one of the language's keys: a label of the user's own.
  if (!key.empty() && book.LocalizedLabelText(key).empty()) {
    ownLabel = std::move(key);
    key.clear();
  }

  std::vector<ABMapRow> rows;
  for (std::size_t i = 0; i < rowFields.size(); ++i) {
    const ABAddressBookField::Pointer& rowField = rowFields[i];
    ABMapLink::Pointer rowLink;
    // Parts match their link by field ID, case-insensitively, not by position, and the first match
    // wins; a sub-link for no known part is ignored.
    for (const ABMapLink::Pointer& candidate : candidates) {
      if (caseinsensitive::Equal(candidate->AddressBookField(), rowField->ID())) {
        rowLink = candidate;
        break;
      }
    }
    ABMapRow row;
    // Only a group's first row carries the group count, Multiple and label; every later part row
    // has Count 1.
    row.Count = i == 0 ? count : 1;
    row.Multiple = i == 0 ? field->Multiple() : false;
    row.Field = rowField;
    if (i == 0) {
      row.LabelKey = key;
      row.OwnLabel = ownLabel;
      if (link) {
        row.LabelColumn = link->LabelColumn();
        row.LabelColumnName = link->LabelColumnName();
      }
    }
    row.Column = rowLink ? rowLink->ImportField() : -1;
    if (rowLink) {
      row.ColumnName = rowLink->ImportFieldName();
      row.Split = rowLink->Split();
    }
    // Every row holds the group's field, so a part row keeps its parent alive.
    row.GroupField = field;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ABMapRow> ABMapRows::FromMap(const ABMap& map) {
  std::vector<ABMapRow> rows;
  // Dereferenced without a check, so the map must have an address book.
  const ABAddressBook& book = *map.AddressBook;
  const auto append = [&rows](std::vector<ABMapRow> group) {
    for (ABMapRow& row : group) {
      rows.push_back(std::move(row));
    }
  };
  for (std::size_t i = 0; i < book.FieldCount(); ++i) {
    const ABAddressBookField::Pointer& field = book.Field(i);
    const std::vector<ABMapLink::Pointer> links = map.Links(field->ID());
    if (links.empty()) {
      append(FieldRows(field, nullptr, 1, book));
    } else {
      for (const ABMapLink::Pointer& link : links) {
        // Each link gets its own clone of the field, so every group has a distinct parent. For
        // example, 3 links give 3 groups, each with a first-row Count of 3.
        append(FieldRows(field->Clone(), link, static_cast<int>(links.size()), book));
      }
    }
  }
  return rows;
}

std::vector<ABMapRows::AppliedColumn> ABMapRows::ToMap(const std::vector<ABMapRow>& rows,
                                                       ABMap& map) {
  // Every link is deleted first, so rows that have no column leave nothing behind.
  map.DeleteAllLinks();
  std::vector<AppliedColumn> applied;
  ABAddressBookField::Pointer groupParent;
  ABMapLink::Pointer groupLink;
  // A group whose parts all lack a column adds no link to the map.
  const auto closeGroup = [&map, &groupParent, &groupLink] {
    if (groupLink && groupLink->SubLinkCount() > 0) {
      map.AppendLink(groupLink);
    }
    groupLink.reset();
    groupParent.reset();
  };
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const ABMapRow& cells = rows[row];
    const std::string& label = cells.LabelKey.empty() ? cells.OwnLabel : cells.LabelKey;
    const ABAddressBookField::Pointer parent = cells.Field->Parent();
    if (parent) {
      // A new group starts whenever the parent changes. The cloned parents from FromMap therefore
      // keep two adjacent addresses of one field apart.
      if (!groupLink || parent != groupParent) {
        closeGroup();
        groupParent = parent;
        groupLink = std::make_shared<ABMapLink>();
        groupLink->AddressBookField(parent->ID());
        // The group's label and label column come from its first row, the only row where FieldRows
        // sets them.
        groupLink->Label(label);
        groupLink->LabelColumn(cells.LabelColumn);
        groupLink->LabelColumnName(cells.LabelColumnName);
        if (cells.LabelColumn != -1) {
          applied.push_back({row, groupLink, true});
        }
      }
    } else if (groupLink) {
      closeGroup();
    }
    if (cells.Column != -1) {
      auto link = std::make_shared<ABMapLink>(cells.Field->ID(), cells.Column);
      link->ImportFieldName(cells.ColumnName);
      link->Split(cells.Split);
      applied.push_back({row, link, false});
      // A part's link goes into the group without a label; the label sits on the group's link.
      if (groupLink) {
        groupLink->AppendSubLink(std::move(link));
      } else {
        link->Label(label);
        link->LabelColumn(cells.LabelColumn);
        link->LabelColumnName(cells.LabelColumnName);
        if (cells.LabelColumn != -1) {
          applied.push_back({row, link, true});
        }
        map.AppendLink(std::move(link));
      }
    }
  }
  // The last group is still open after the loop and is closed here.
  closeGroup();
  return applied;
}
