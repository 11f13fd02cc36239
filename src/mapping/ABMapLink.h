#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ABRecord;

// One link from a catalogue field to an import column, with the value's label and, for a
// compound value, its sub-links. A link owns its sub-links.
class ABMapLink final {
 public:
  using Pointer = std::shared_ptr<ABMapLink>;

  ABMapLink() = default;
  ABMapLink(std::string addressBookField, int importField, std::string label = {});
  ABMapLink(const ABMapLink&) = delete;
  ABMapLink& operator=(const ABMapLink&) = delete;

  // The record's field at ImportField; the empty text when the record has no such field.
  std::string_view Value(const ABRecord& record) const;

  void AppendSubLink(Pointer link);
  std::size_t SubLinkCount() const { return mLinks.size(); }
  const Pointer& SubLink(std::size_t index) const { return mLinks.at(index); }
  // The first sub-link for a field identifier, compared without regard to case, or none.
  Pointer SubLink(std::string_view name) const;

  int ImportField() const { return mImportField; }
  void ImportField(int column) { mImportField = column; }
  const std::string& AddressBookField() const { return mAddressBookField; }
  void AddressBookField(std::string id) { mAddressBookField = std::move(id); }
  const std::string& Label() const { return mLabel; }
  void Label(std::string label) { mLabel = std::move(label); }

  // The column whose text in each record names the value's label (Google's "E-mail 1 - Label");
  // -1 when the label is Label alone, which also serves when that column's cell is empty.
  int LabelColumn() const { return mLabelColumn; }
  void LabelColumn(int column) { mLabelColumn = column; }
  // The text that separates several values in one cell (Google's " ::: "); empty when a cell
  // holds one value.
  const std::string& Split() const { return mSplit; }
  void Split(std::string separator) { mSplit = std::move(separator); }
  // The cell's values: Value cut at Split, each part trimmed, empty parts dropped.
  std::vector<std::string_view> Values(const ABRecord& record) const;
  // A text cut at a separator as Values cuts a cell; the whole text when the separator is empty.
  static std::vector<std::string_view> SplitValue(std::string_view value,
                                                  std::string_view separator);
  // The label column's text in the record; empty without a label column.
  std::string_view LabelValue(const ABRecord& record) const;

  // The header names of ImportField and LabelColumn in the file the map was made for; empty when
  // unknown. A map that knows them can follow its columns to where another file has them.
  const std::string& ImportFieldName() const { return mImportFieldName; }
  void ImportFieldName(std::string name) { mImportFieldName = std::move(name); }
  const std::string& LabelColumnName() const { return mLabelColumnName; }
  void LabelColumnName(std::string name) { mLabelColumnName = std::move(name); }

 private:
  int mImportField = 0;
  std::string mAddressBookField;
  std::string mLabel;
  int mLabelColumn = -1;
  std::string mSplit;
  std::string mImportFieldName;
  std::string mLabelColumnName;
  std::vector<Pointer> mLinks;
};
