/*
 * Reads a link's values out of one import record: the cell at its column, that cell cut into
 * several values at the link's separator, and the label column's text. The label text and the cut
 * values are trimmed; Value returns the cell as it is. A column of -1 or past the record's end
 * gives the empty text instead of failing. Sub-links are kept in order and found by field ID
 * without regard to case.
 */
#include "mapping/ABMapLink.h"

#include "base/CaseInsensitive.h"
#include "import/ABRecord.h"

namespace {

std::string_view Field(const ABRecord& record, int column) {
  // This covers -1, the label column of a link without one, and cells that a short record lacks.
  if (column >= 0 && static_cast<std::size_t>(column) < record.FieldCount()) {
    return record.Field(static_cast<std::size_t>(column));
  }
  return {};
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

ABMapLink::ABMapLink(std::string addressBookField, int importField, std::string label)
    : mImportField(importField),
      mAddressBookField(std::move(addressBookField)),
      mLabel(std::move(label)) {}

std::string_view ABMapLink::Value(const ABRecord& record) const {
  return Field(record, mImportField);
}

std::vector<std::string_view> ABMapLink::Values(const ABRecord& record) const {
  return SplitValue(Value(record), mSplit);
}

std::vector<std::string_view> ABMapLink::SplitValue(std::string_view value,
                                                    std::string_view separator) {
  std::vector<std::string_view> values;
  // With no separator the value is kept whole and untrimmed, and an empty value gives no values.
  if (separator.empty()) {
    if (!value.empty()) {
      values.push_back(value);
    }
    return values;
  }
  // The separator is matched as written, and again without its blanks: exporters are not
  // consistent about the spaces around " ::: " or "; ".
  const std::string_view bare = Trimmed(separator).empty() ? separator : Trimmed(separator);
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(bare, start);
    const std::string_view part =
        Trimmed(value.substr(start, end == std::string_view::npos ? end : end - start));
    // Empty parts are dropped, so "a;;b" cut at ";" gives a and b, and an empty cell gives no
    // values.
    if (!part.empty()) {
      values.push_back(part);
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + bare.size();
  }
  return values;
}

std::string_view ABMapLink::LabelValue(const ABRecord& record) const {
  return Trimmed(Field(record, mLabelColumn));
}

void ABMapLink::AppendSubLink(Pointer link) {
  mLinks.push_back(std::move(link));
}

ABMapLink::Pointer ABMapLink::SubLink(std::string_view name) const {
  for (const Pointer& link : mLinks) {
    if (caseinsensitive::Equal(link->AddressBookField(), name)) {
      return link;
    }
  }
  return nullptr;
}
