/*
 * Keeps a mapping's links and settings and moves them to and from an XML map file. Load reads the
 * Map element's attributes and its Link elements into links and sub-links, and Save writes the
 * same shape back through AtomicFile, so what one writes the other reads. Both clear the last
 * error first and record any failure in English and as a key. Before an import, HeaderIndex picks
 * the header record and NameColumns stores that header's column names in the links. FollowColumns
 * later moves the links to where another file's header puts those names, and ResolvedRange turns
 * RangeStart and RangeEnd into the records to take.
 */
#include "mapping/ABMap.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/CaseInsensitive.h"
#include "base/Integers.h"
#include "import/ABRecord.h"
#include "mapping/ABAddressBook.h"

ABMap::ABMap(std::shared_ptr<ABAddressBook> addressBook) : AddressBook(std::move(addressBook)) {}

// mFile is set only here and by SaveAs, so a map made from an address book has none, and Load and
// Save fail until SaveAs gives it one.
ABMap::ABMap(std::filesystem::path file) : mFile(std::move(file)) {}

// Returns the first match only; Links gives every link that shares the field identifier.
ABMapLink::Pointer ABMap::Link(std::string_view name) const {
  for (const ABMapLink::Pointer& link : mLinks) {
    if (caseinsensitive::Equal(link->AddressBookField(), name)) {
      return link;
    }
  }
  return nullptr;
}

void ABMap::AppendLink(ABMapLink::Pointer link) {
  mLinks.push_back(std::move(link));
}

std::vector<ABMapLink::Pointer> ABMap::Links(std::string_view name) const {
  std::vector<ABMapLink::Pointer> links;
  for (const ABMapLink::Pointer& link : mLinks) {
    if (caseinsensitive::Equal(link->AddressBookField(), name)) {
      links.push_back(link);
    }
  }
  return links;
}

ABMap::RecordRange ABMap::ResolvedRange(std::size_t recordCount) const {
  // Signed arithmetic, so count - 1 is -1 for an empty file rather than wrapping. Example: 10
  // records, RangeStart 2 and RangeEnd -1 give first 2 and last 9, so {2, 8}; with 0 records last
  // is -1 and the range is empty.
  const long long count = static_cast<long long>(recordCount);
  const long long first = std::max(RangeStart, 0);
  const long long last = (RangeEnd == -1 || RangeEnd > count - 1) ? count - 1 : RangeEnd;
  // This also catches an end below -1, such as -5, which is neither -1 nor past the end and so
  // lies below any start.
  if (last < first) {
    return {};
  }
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)};
}

bool ABMap::SaveAs(std::filesystem::path file) {
  mFile = std::move(file);
  return Save();
}

namespace {

// Map files are a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxMapFileSize = 16 * 1024 * 1024;

// The import file as the map file keeps it: relative to the map's folder, with forward slashes;
// absolute only when no relative path leads there.
std::string ImportFileAttribute(const std::filesystem::path& importFile,
                                const std::filesystem::path& mapFile) {
  // Both paths are made absolute and normalised so lexically_relative compares like with like: a
  // map at /a/b/map.xml and an import at /a/c/x.csv give ../c/x.csv.
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::absolute(importFile, error).lexically_normal();
  const std::filesystem::path folder =
      std::filesystem::absolute(mapFile, error).lexically_normal().parent_path();
  // lexically_relative is empty when no relative path exists, as between different root names, and
  // then the absolute path is kept.
  const std::filesystem::path relative = file.lexically_relative(folder);
  return (relative.empty() ? file : relative).generic_string();
}

// The leading decimal integer of an attribute, 0 when there is none; saturates at int's range.
int NumberOf(const pugi::xml_attribute& attribute) {
  return ParseLeadingInt(attribute.as_string());
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
  std::error_code error;
  // A missing path or a folder is not a regular file, so either reads as no text.
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is checked before any buffer is made, so no buffer is ever sized for an oversized
  // file.
  if (error || size > kMaxMapFileSize) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read, such as from a file that shrank after file_size, fails instead of returning
  // truncated text.
  if (in.gcount() != static_cast<std::streamsize>(text.size())) {
    return std::nullopt;
  }
  return text;
}

void AppendName(pugi::xml_node& node, const char* attribute, const std::string& name) {
  // An empty name writes no attribute; Load reads a missing attribute as the empty text, so the
  // name round-trips as empty.
  if (!name.empty()) {
    node.append_attribute(attribute) = name.c_str();
  }
}

// A header cell as compared with a name the map keeps: blanks around it do not count.
std::string_view HeaderName(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // A trailing CR is also dropped, so a header cell that ended a CRLF line still matches its name.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view CellName(const ABRecord& header, int column) {
  // A column of -1 or past the header's end has no name.
  if (column < 0 || static_cast<std::size_t>(column) >= header.FieldCount()) {
    return {};
  }
  return HeaderName(header.Field(static_cast<std::size_t>(column)));
}

// Every link and sub-link of the map, with what reads a column.
template <typename Visit>
void ForEachColumn(const std::vector<ABMapLink::Pointer>& links, Visit visit) {
  for (const ABMapLink::Pointer& link : links) {
    // A link with sub-links reads only through them, so its own ImportField is not visited. The
    // label column is visited last, flagged true, for either kind of link.
    if (link->SubLinkCount() == 0) {
      visit(*link, false);
    }
    for (std::size_t i = 0; i < link->SubLinkCount(); ++i) {
      visit(*link->SubLink(i), false);
    }
    if (link->LabelColumn() >= 0) {
      visit(*link, true);
    }
  }
}

}  // namespace

std::size_t ABMap::HeaderIndex(std::size_t recordCount) const {
  // A range past the file's end holds no header; the first record is the likeliest one.
  if (RangeStart <= 0 || static_cast<std::size_t>(RangeStart) > recordCount) {
    return 0;
  }
  // RangeStart is a 0-based record index, so the header is the record just before it: RangeStart 1
  // gives record 0, and RangeStart equal to recordCount gives the last record.
  return static_cast<std::size_t>(RangeStart - 1);
}

void ABMap::NameColumns(const ABRecord& header) {
  // A column outside the header stores an empty name, replacing any name the link had, and
  // FollowColumns then leaves that link alone.
  ForEachColumn(mLinks, [&header](ABMapLink& link, bool labelColumn) {
    if (labelColumn) {
      link.LabelColumnName(std::string(CellName(header, link.LabelColumn())));
    } else {
      link.ImportFieldName(std::string(CellName(header, link.ImportField())));
    }
  });
}

ABMap::ColumnChanges ABMap::FollowColumns(const ABRecord& header) {
  ColumnChanges changes;
  // This is an exact, case-sensitive match against each trimmed header cell; the first matching
  // column wins.
  const auto find = [&header](const std::string& name) {
    for (std::size_t i = 0; i < header.FieldCount(); ++i) {
      if (HeaderName(header.Field(i)) == name) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  const auto follow = [&](const std::string& name, int column) {
    // A link without a name, or whose column still holds its name, stays where it is and reports
    // nothing.
    if (name.empty() || CellName(header, column) == name) {
      return column;
    }
    const int found = find(name);
    if (found == -1) {
      // Several links that read one missing name report it once.
      if (std::find(changes.missing.begin(), changes.missing.end(), name) ==
          changes.missing.end()) {
        changes.missing.push_back(name);
      }
      return column;
    }
    // Example: a link named "E-mail" at column 3, with a header that has "E-mail" at column 5,
    // records {"E-mail", 3, 5} and moves the link to 5. Moves are not merged, so two links that
    // follow one name give two entries.
    changes.moved.push_back({name, column, found});
    return found;
  };
  ForEachColumn(mLinks, [&](ABMapLink& link, bool labelColumn) {
    if (labelColumn) {
      link.LabelColumn(follow(link.LabelColumnName(), link.LabelColumn()));
    } else {
      link.ImportField(follow(link.ImportFieldName(), link.ImportField()));
    }
  });
  return changes;
}

// Save uses this too, for a map without a file, so every failure sets mLastError and
// mLastErrorText together.
bool ABMap::LoadFailed(std::string english, std::string key, std::vector<std::string> arguments) {
  mLastError = std::move(english);
  mLastErrorText = {std::move(key), std::move(arguments), {}};
  return false;
}

bool ABMap::Load() {
  // Clearing first means a load that succeeds leaves no error from an earlier call.
  mLastError.clear();
  mLastErrorText = {};
  if (!mFile) {
    return LoadFailed("no map file", "MapErrorNoFile");
  }
  const std::optional<std::string> text = ReadSmallFile(*mFile);
  if (!text) {
    return LoadFailed("cannot read " + mFile->string(), "MapErrorCannotRead", {mFile->string()});
  }
  pugi::xml_document document;
  // No DOCTYPE handling: entities beyond XML's own five are never expanded.
  const pugi::xml_parse_result parsed =
      document.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_auto);
  // The offset counts bytes into the buffer and becomes the key's second argument.
  if (!parsed) {
    return LoadFailed(std::string("not well-formed XML: ") + parsed.description() + " at offset " +
                          std::to_string(parsed.offset),
                      "MapErrorNotXml", {parsed.description(), std::to_string(parsed.offset)});
  }
  const pugi::xml_node root = document.document_element();
  // The root's name is compared without case, so a root named "map" also loads.
  if (!caseinsensitive::Equal(root.name(), "Map")) {
    return LoadFailed("the document is not a map", "MapErrorNotAMap");
  }
  // A missing attribute reads as the empty text, replacing the default "2.0", and Save then writes
  // it back empty.
  mVersion = root.attribute("Version").as_string();
  AddressBook = ABAddressBook::ByName(root.attribute("AddressBook").as_string());
  if (!AddressBook) {
    return LoadFailed("unknown address book", "MapErrorUnknownAddressBook");
  }
  Group = root.attribute("Group").as_string();
  // A missing or non-numeric attribute reads as 0 for either end.
  RangeStart = NumberOf(root.attribute("RangeStart"));
  RangeEnd = NumberOf(root.attribute("RangeEnd"));
  // An attribute older maps lack; an unknown mode is no choice.
  Duplicates = ParseDuplicateMode(root.attribute("Duplicates").as_string());
  // Another attribute older maps lack and older readers skip.
  ImportFile.clear();
  if (const std::string importFile = root.attribute("ImportFile").as_string();
      !importFile.empty()) {
    // A relative attribute is resolved from the map file's folder: map /a/b/map.xml with
    // "../c/x.csv" gives /a/c/x.csv. An absolute attribute replaces the folder under operator/.
    ImportFile = (mFile->parent_path() / std::filesystem::path(importFile)).lexically_normal();
  }
  // The links are cleared only after the root's attributes are read. A failure among the links
  // returns with the root's values set and the links before it already appended.
  DeleteAllLinks();

  // Only the root's Link children, and one level of Link inside each, are read; deeper elements
  // are ignored.
  for (const pugi::xml_node element : root.children("Link")) {
    const pugi::xml_node field = element.child("AddressBookField");
    const std::string id = field.attribute("ID").as_string();
    if (id.empty()) {
      return LoadFailed("a link without a field", "MapErrorLinkWithoutField");
    }
    const pugi::xml_node importField = element.child("ImportField");
    // -1 marks a link with no ImportField element; an ImportField without Index reads as column 0.
    const int column = importField ? NumberOf(importField.attribute("Index")) : -1;
    std::vector<ABMapLink::Pointer> subLinks;
    for (const pugi::xml_node inner : element.children("Link")) {
      const std::string subId = inner.child("AddressBookField").attribute("ID").as_string();
      const pugi::xml_node subImport = inner.child("ImportField");
      const int subColumn = subImport ? NumberOf(subImport.attribute("Index")) : -1;
      // A sub-link needs both an ID and a column, unlike the link itself; an Index written as -1
      // also counts as no column.
      if (subId.empty() || subColumn == -1) {
        return LoadFailed("a sub-link of " + id + " without a field or column",
                          "MapErrorSubLinkIncomplete", {id});
      }
      auto subLink = std::make_shared<ABMapLink>(subId, subColumn);
      subLink->ImportFieldName(subImport.attribute("Name").as_string());
      subLinks.push_back(std::move(subLink));
    }
    if (column == -1 && subLinks.empty()) {
      return LoadFailed("a link of " + id + " without a column", "MapErrorLinkWithoutColumn", {id});
    }
    // The link is made with column 0 and gets its real column below only when it has one, so a
    // link with sub-links keeps 0.
    auto link = std::make_shared<ABMapLink>(id, 0, field.attribute("Label").as_string());
    // Attributes that older maps lack and older readers skip.
    if (const pugi::xml_attribute labelColumn = field.attribute("LabelColumn")) {
      // Without the attribute the link keeps the default label column, -1.
      link->LabelColumn(NumberOf(labelColumn));
      link->LabelColumnName(field.attribute("LabelColumnName").as_string());
    }
    link->Split(field.attribute("Split").as_string());
    // A link with its own column drops any sub-links it listed. Save writes one form or the other,
    // never both, so its own files round-trip.
    if (column != -1) {
      link->ImportField(column);
      link->ImportFieldName(importField.attribute("Name").as_string());
    } else {
      for (ABMapLink::Pointer& subLink : subLinks) {
        link->AppendSubLink(std::move(subLink));
      }
    }
    AppendLink(std::move(link));
  }
  return true;
}

bool ABMap::Save() {
  mLastError.clear();
  mLastErrorText = {};
  if (!mFile) {
    // Without a file nothing is written, and the reason is recorded the same way Load records one.
    return LoadFailed("no map file", "MapErrorNoFile");
  }
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("Map");
  root.append_attribute("Version") = mVersion.c_str();
  // A map without an address book saves an empty name.
  root.append_attribute("AddressBook") = AddressBook ? AddressBook->Name().c_str() : "";
  root.append_attribute("Group") = Group.c_str();
  root.append_attribute("RangeStart") = RangeStart;
  root.append_attribute("RangeEnd") = RangeEnd;
  // The mode is written only once chosen, so an unset choice reads back as unset.
  if (Duplicates) {
    root.append_attribute("Duplicates") = std::string(DuplicateModeName(*Duplicates)).c_str();
  }
  if (!ImportFile.empty()) {
    // The path is stored relative to the map's folder, as ImportFileAttribute makes it, and Load
    // makes it absolute again.
    root.append_attribute("ImportFile") = ImportFileAttribute(ImportFile, *mFile).c_str();
  }
  for (const ABMapLink::Pointer& link : mLinks) {
    pugi::xml_node element = root.append_child("Link");
    pugi::xml_node field = element.append_child("AddressBookField");
    field.append_attribute("ID") = link->AddressBookField().c_str();
    if (!link->Label().empty()) {
      field.append_attribute("Label") = link->Label().c_str();
    }
    // The label column and its name are written only for a link that has one; Load leaves the
    // column at -1 when the attribute is absent.
    if (link->LabelColumn() >= 0) {
      field.append_attribute("LabelColumn") = link->LabelColumn();
      AppendName(field, "LabelColumnName", link->LabelColumnName());
    }
    if (!link->Split().empty()) {
      field.append_attribute("Split") = link->Split().c_str();
    }
    // A link without sub-links gets its own ImportField. A link with sub-links gets nested Links
    // and no ImportField, which is how Load tells the two apart.
    if (link->SubLinkCount() == 0) {
      pugi::xml_node importField = element.append_child("ImportField");
      importField.append_attribute("Index") = link->ImportField();
      AppendName(importField, "Name", link->ImportFieldName());
      continue;
    }
    for (std::size_t i = 0; i < link->SubLinkCount(); ++i) {
      const ABMapLink& subLink = *link->SubLink(i);
      // Only a sub-link's ID, column and column name are written; its label, split and label
      // column are not kept.
      pugi::xml_node inner = element.append_child("Link");
      inner.append_child("AddressBookField").append_attribute("ID") =
          subLink.AddressBookField().c_str();
      pugi::xml_node importField = inner.append_child("ImportField");
      importField.append_attribute("Index") = subLink.ImportField();
      AppendName(importField, "Name", subLink.ImportFieldName());
    }
  }
  std::ostringstream text;
  // The file is written with a two-space indent and in UTF-8, whatever encoding it had when
  // loaded.
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  // AtomicFile::Write fills mLastErrorText itself, and the English is taken from that, so both
  // errors agree.
  if (!AtomicFile::Write(*mFile, text.str(), &mLastErrorText)) {
    mLastError = mLastErrorText.English();
    return false;
  }
  return true;
}
