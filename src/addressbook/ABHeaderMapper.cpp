#include "addressbook/ABHeaderMapper.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <tuple>

#include "base/CaseInsensitive.h"
#include "base/Resources.h"
#include "base/Utf8.h"
#include "import/ABRecord.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

namespace {

// What a column name means: a field, maybe a label and a sub-field; or the column that gives the
// label of a field's same-numbered column; or, for "Label" lines, a value that means a label.
struct Target {
  std::string field;
  std::string label;
  std::string subField;
  bool typeColumn = false;
};

struct Names {
  // Normalised column name → target; the first definition wins.
  std::map<std::string, Target> columns;
  // Normalised label-column value → label key.
  std::map<std::string, std::string> labelValues;
  // Normalised column name → the field that a file with such a column gets no link to.
  std::map<std::string, std::string> blockers;
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(Trimmed(text.substr(start, end - start)));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::string_view word : Split(text, ' ')) {
    if (!word.empty()) {
      words.push_back(word);
    }
  }
  return words;
}

const ABAddressBookField* FindField(const ABAddressBook& book, std::string_view id) {
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    if (caseinsensitive::Equal(field->ID(), id)) {
      return field.get();
    }
  }
  return nullptr;
}

const ABAddressBookField* FindSubField(const ABAddressBookField& field, std::string_view id) {
  for (std::size_t i = 0; i < field.SubFieldCount(); ++i) {
    if (caseinsensitive::Equal(field.SubField(i)->ID(), id)) {
      return field.SubField(i).get();
    }
  }
  return nullptr;
}

void Add(Names& names, std::string_view name, const Target& target) {
  const std::string key = ABHeaderMapper::Normalised(name);
  if (!key.empty()) {
    names.columns.emplace(key, target);
  }
}

// The data file's lines; a line naming a field this book does not have is skipped, so one file
// serves every catalogue level.
void ReadNames(std::string_view text, const ABAddressBook& book, Names& names) {
  for (std::string_view line : Split(text, '\n')) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> words = Words(line.substr(0, equals));
    const std::vector<std::string_view> values = Split(line.substr(equals + 1), '|');
    if (words.empty()) {
      continue;
    }
    if (words.front() == "Label") {
      if (words.size() == 2) {
        for (std::string_view value : values) {
          const std::string key = ABHeaderMapper::Normalised(value);
          if (!key.empty()) {
            names.labelValues.emplace(key, std::string(words[1]));
          }
        }
      }
      continue;
    }
    if (words.front() == "Ignore") {
      // "Ignore = names": such columns are left out even where another name would match;
      // "Ignore FIELD = names": a file with such a column gets no link to FIELD.
      for (std::string_view value : values) {
        if (words.size() == 1) {
          Add(names, value, Target{});
        } else if (const std::string key = ABHeaderMapper::Normalised(value); !key.empty()) {
          names.blockers.emplace(key, std::string(words[1]));
        }
      }
      continue;
    }
    const ABAddressBookField* field = FindField(book, words.front());
    if (field == nullptr) {
      continue;
    }
    Target target;
    target.field = field->ID();
    bool valid = true;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "Type") {
        target.typeColumn = true;
      } else if (const ABAddressBookField* sub = FindSubField(*field, words[i])) {
        target.subField = sub->ID();
      } else if (std::find(field->Labels().begin(), field->Labels().end(), words[i]) !=
                 field->Labels().end()) {
        target.label = std::string(words[i]);
      } else {
        valid = false;
      }
    }
    // A compound field is only ever linked through its sub-fields.
    if (!valid || (field->SubFieldCount() > 0 && target.subField.empty() && !target.typeColumn)) {
      continue;
    }
    for (std::string_view value : values) {
      Add(names, value, target);
    }
  }
}

// "Key = Text" lines of a strings resource, by lower-cased key.
std::map<std::string, std::string> ReadStrings(std::string_view path) {
  std::map<std::string, std::string> texts;
  const std::optional<std::string_view> content = Resources::Find(path);
  if (!content) {
    return texts;
  }
  for (std::string_view line : Split(*content, '\n')) {
    const std::size_t equals = line.find(" = ");
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
      continue;
    }
    texts.emplace(caseinsensitive::Lower(Trimmed(line.substr(0, equals))),
                  std::string(Trimmed(line.substr(equals + 3))));
  }
  return texts;
}

// The label a column gets when nothing names one: "other" where the field has it.
std::string DefaultLabel(const ABAddressBookField& field) {
  if (field.Labels().empty()) {
    return {};
  }
  const auto other = std::find(field.Labels().begin(), field.Labels().end(), "LabelOther");
  return other != field.Labels().end() ? *other : field.Labels().front();
}

// Our own names: field IDs and, in each language, field names, "Field Label", "Label Field"
// and "Field (Label)", and the address's "Label Sub-field" forms.
void AddOwnNames(const ABAddressBook& book, Names& names) {
  std::vector<std::map<std::string, std::string>> languages;
  for (const char* path : {"strings/en.strings", "strings/nl.strings", "strings/fr.strings"}) {
    languages.push_back(ReadStrings(path));
  }
  const auto texts = [&](std::string_view key) {
    std::vector<std::string> result;
    for (const auto& language : languages) {
      const auto found = language.find(caseinsensitive::Lower(key));
      if (found != language.end() && !found->second.empty()) {
        result.push_back(found->second);
      }
    }
    return result;
  };
  for (const ABAddressBookField::Pointer& field : book.Fields()) {
    std::vector<std::string> fieldNames = texts("Field" + field->ID());
    fieldNames.push_back(field->ID());
    if (field->SubFieldCount() == 0) {
      for (const std::string& name : fieldNames) {
        Add(names, name, {field->ID(), DefaultLabel(*field), {}, false});
      }
      for (const std::string& label : field->Labels()) {
        for (const std::string& labelText : texts(label)) {
          for (const std::string& name : fieldNames) {
            const Target target{field->ID(), label, {}, false};
            Add(names, name + " " + labelText, target);
            Add(names, labelText + " " + name, target);
          }
          if (!field->Multiple()) {
            // "Maiden Name", "Birthday": the label's text is the field's own name.
            Add(names, labelText, {field->ID(), label, {}, false});
          }
        }
      }
      continue;
    }
    for (std::size_t i = 0; i < field->SubFieldCount(); ++i) {
      const std::string& subId = field->SubField(i)->ID();
      std::vector<std::string> subNames = texts("Field" + subId);
      subNames.push_back(subId);
      for (const std::string& name : subNames) {
        Add(names, name, {field->ID(), {}, subId, false});
        for (const std::string& label : field->Labels()) {
          for (const std::string& labelText : texts(label)) {
            const Target target{field->ID(), label, subId, false};
            Add(names, labelText + " " + name, target);
            Add(names, name + " " + labelText, target);
          }
        }
      }
    }
  }
}

// A column's name with its first number replaced by '#', and that number.
std::pair<std::string, std::string> Numbered(const std::string& normalised) {
  const auto first = std::find_if(normalised.begin(), normalised.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (first == normalised.end()) {
    return {};
  }
  const auto last =
      std::find_if(first, normalised.end(), [](char c) { return c < '0' || c > '9'; });
  std::string number(first, last);
  std::string pattern(normalised.begin(), first);
  pattern += '#';
  pattern.append(last, normalised.end());
  return {pattern, number};
}

// Latin letters with accents, by code point from U+00C0, as their plain letters.
constexpr std::string_view kLatin1Letters[] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "",  "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "",  "y",
};

std::string Describe(const ABAddressBook& book, const ABAddressBookField& field,
                     const std::string& label, const ABAddressBookField* subField) {
  std::string text = book.LocalizedFieldName(field);
  if (text.empty()) {
    text = field.ID();
  }
  if (!label.empty() && field.Multiple()) {
    std::string labelText = book.LocalizedLabelText(label);
    text += " (" + (labelText.empty() ? label : labelText) + ")";
  }
  if (subField != nullptr) {
    std::string subText = book.LocalizedFieldName(*subField);
    text += ": " + (subText.empty() ? subField->ID() : subText);
  }
  return text;
}

}  // namespace

std::string ABHeaderMapper::Normalised(std::string_view name) {
  std::string result;
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      const char c = caseinsensitive::Fold(static_cast<char>(byte));
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#') {
        result.push_back(c);
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(name.substr(i));
    if (length == 0) {
      ++i;
      continue;
    }
    unsigned code = byte & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3Fu);
    }
    if (code >= 0xC0 && code <= 0xFF) {
      result += kLatin1Letters[code - 0xC0];
    } else if (code == 0x152 || code == 0x153) {
      result += "oe";
    } else if (!(code < 0xC0 || (code >= 0x300 && code <= 0x36F) ||
                 (code >= 0x2000 && code <= 0x2BFF) || (code >= 0x3000 && code <= 0x303F) ||
                 code == 0xFEFF)) {
      // Other letters compare as they are; punctuation, spaces, combining accents and the
      // byte-order mark do not count.
      result.append(name.substr(i, length));
    }
    i += length;
  }
  return result;
}

ABHeaderProposal ABHeaderMapper::Propose(const ABRecord& header, const ABAddressBook& book,
                                         const ABRecord* sample) {
  const std::optional<std::string_view> text = Resources::Find("mapping/column-names.txt");
  return Propose(header, book, text.value_or(std::string_view()), sample);
}

ABHeaderProposal ABHeaderMapper::Propose(const ABRecord& header, const ABAddressBook& book,
                                         std::string_view namesText, const ABRecord* sample) {
  Names names;
  ReadNames(namesText, book, names);
  AddOwnNames(book, names);

  struct Match {
    const Target* target = nullptr;
    std::string number;
  };
  std::vector<Match> matches(header.FieldCount());
  // (field, number) → the label its label column gives in the sample record.
  std::map<std::pair<std::string, std::string>, std::string> typeLabels;
  // Fields (lower case) that a column of the file keeps from being linked.
  std::set<std::string> blocked;
  for (std::size_t column = 0; column < header.FieldCount(); ++column) {
    const std::string name = Normalised(header.Field(column));
    if (name.empty()) {
      continue;
    }
    if (const auto blocker = names.blockers.find(name); blocker != names.blockers.end()) {
      blocked.insert(caseinsensitive::Lower(blocker->second));
    }
    if (const auto exact = names.columns.find(name); exact != names.columns.end()) {
      matches[column].target = &exact->second;
    } else if (const auto [pattern, number] = Numbered(name); !pattern.empty()) {
      if (const auto found = names.columns.find(pattern); found != names.columns.end()) {
        matches[column] = {&found->second, number};
      }
    }
    const Match& match = matches[column];
    if (match.target == nullptr || !match.target->typeColumn || sample == nullptr) {
      continue;
    }
    const auto value = names.labelValues.find(Normalised(sample->Field(column)));
    const ABAddressBookField* field = FindField(book, match.target->field);
    if (value != names.labelValues.end() && field != nullptr &&
        std::find(field->Labels().begin(), field->Labels().end(), value->second) !=
            field->Labels().end()) {
      typeLabels[{match.target->field, match.number}] = value->second;
    }
  }

  ABHeaderProposal proposal;
  std::set<std::string> usedSingle;
  // (field, label, number) → the compound link its sub-fields join.
  std::map<std::tuple<std::string, std::string, std::string>, ABMapLink::Pointer> groups;
  for (std::size_t column = 0; column < header.FieldCount(); ++column) {
    const Match& match = matches[column];
    const ABAddressBookField* field =
        match.target != nullptr ? FindField(book, match.target->field) : nullptr;
    if (field == nullptr || match.target->typeColumn ||
        blocked.contains(caseinsensitive::Lower(field->ID()))) {
      proposal.leftOut.push_back(column);
      continue;
    }
    // A label column's value in the first data row wins over the name's own label.
    std::string label = match.target->label;
    if (const auto typed = typeLabels.find({field->ID(), match.number});
        typed != typeLabels.end() && !match.number.empty()) {
      label = typed->second;
    } else if (label.empty()) {
      label = DefaultLabel(*field);
    }
    const int index = static_cast<int>(column);
    if (!match.target->subField.empty()) {
      const ABAddressBookField* subField = FindSubField(*field, match.target->subField);
      ABMapLink::Pointer& group = groups[{field->ID(), label, match.number}];
      if (!group) {
        group = std::make_shared<ABMapLink>(field->ID(), 0, label);
        proposal.links.push_back(group);
      } else if (group->SubLink(subField->ID())) {
        proposal.leftOut.push_back(column);
        continue;
      }
      group->AppendSubLink(std::make_shared<ABMapLink>(subField->ID(), index));
      proposal.mapped.emplace_back(column, Describe(book, *field, label, subField));
      continue;
    }
    if (!field->Multiple() && !usedSingle.insert(field->ID()).second) {
      proposal.leftOut.push_back(column);
      continue;
    }
    proposal.links.push_back(std::make_shared<ABMapLink>(field->ID(), index, label));
    proposal.mapped.emplace_back(column, Describe(book, *field, label, nullptr));
  }
  return proposal;
}

std::size_t ABHeaderMapper::FindHeader(const std::vector<ABRecord>& records,
                                       const ABAddressBook& book) {
  // A preamble is a few lines of notes; a header further down is not looked for.
  constexpr std::size_t kLooked = 10;
  const std::optional<std::string_view> text = Resources::Find("mapping/column-names.txt");
  std::size_t best = 0;
  std::size_t bestCount = 1;
  for (std::size_t i = 0; i < std::min(records.size(), kLooked); ++i) {
    const std::size_t count =
        Propose(records[i], book, text.value_or(std::string_view()), nullptr).mapped.size();
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  return best;
}

void ABHeaderMapper::Apply(const ABHeaderProposal& proposal, ABMap& map, std::size_t headerIndex) {
  map.DeleteAllLinks();
  for (const ABMapLink::Pointer& link : proposal.links) {
    map.AppendLink(link);
  }
  map.RangeStart = static_cast<int>(std::min<std::size_t>(headerIndex + 1, INT_MAX));
  map.RangeEnd = -1;
}

std::string ABHeaderMapper::Report(const ABHeaderProposal& proposal, const ABRecord& header) {
  std::string text;
  const auto name = [&](std::size_t column) {
    return "column " + std::to_string(column + 1) + " \"" + std::string(header.Field(column)) +
           "\"";
  };
  for (const auto& [column, description] : proposal.mapped) {
    text += name(column) + " -> " + description + "\n";
  }
  for (std::size_t column : proposal.leftOut) {
    text += name(column) + " left out\n";
  }
  return text;
}
