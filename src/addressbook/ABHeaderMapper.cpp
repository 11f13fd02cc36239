#include "addressbook/ABHeaderMapper.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "addressbook/ABAppleAddressBook.h"
#include "base/CaseInsensitive.h"
#include "base/Resources.h"
#include "base/StringsFile.h"
#include "base/Utf8.h"
#include "import/ABRecord.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

namespace {

// What a column name means: a field, maybe a label and a sub-field; or the column that gives the
// label of a field's same-numbered column.
struct Target {
  std::string field;
  std::string label;
  std::string subField;
  bool typeColumn = false;
  // The name's place in its line: where two columns would give one part, the name listed first
  // wins ("Home Street" over the formatted "Home Address").
  std::size_t rank = 0;
};

struct Names {
  // Normalised column name → target; the first definition wins.
  std::map<std::string, Target> columns;
  // Normalised column name → the field that a file with such a column gets no link to.
  std::map<std::string, std::string> blockers;
  // Normalised column name → the text that separates several values in its cells.
  std::map<std::string, std::string> splits;
  // Label key → the words of label columns that mean it, which also name columns ("Jabber
  // (Travail)" after the French label became "Professionnel").
  std::map<std::string, std::vector<std::string>> labelWords;
};

// The parts of a date kept in three columns, as sub-links of a date field.
constexpr std::array<std::string_view, 3> kDateParts = {"Year", "Month", "Day"};

bool IsDateField(std::string_view id) {
  return caseinsensitive::Equal(id, "Birthday") || caseinsensitive::Equal(id, "OtherDate");
}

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
      // Values of label columns, read per record by LabelOfWord.
      if (words.size() == 2) {
        for (std::string_view value : values) {
          names.labelWords[std::string(words[1])].emplace_back(Trimmed(value));
        }
      }
      continue;
    }
    if (words.front() == "Split" && words.size() == 2) {
      // A separator of several characters has a blank either side (" ::: ").
      const std::string separator =
          words[1].size() > 1 ? " " + std::string(words[1]) + " " : std::string(words[1]);
      for (std::string_view value : values) {
        if (const std::string key = ABHeaderMapper::Normalised(value); !key.empty()) {
          names.splits.emplace(key, separator);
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
      } else if (IsDateField(field->ID()) &&
                 std::find(kDateParts.begin(), kDateParts.end(), words[i]) != kDateParts.end()) {
        target.subField = std::string(words[i]);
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
    for (std::size_t i = 0; i < values.size(); ++i) {
      target.rank = i;
      Add(names, values[i], target);
    }
  }
}

// "Key = Text" lines of a strings resource, by lower-cased key.
std::map<std::string, std::string> ReadStrings(std::string_view path) {
  std::map<std::string, std::string> texts;
  StringsFile file = StringsFile::Parse(Resources::Find(path).value_or(std::string_view()));
  for (auto& [key, text] : file.texts) {
    texts.emplace(caseinsensitive::Lower(key), std::move(text));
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
        std::vector<std::string> labelTexts = texts(label);
        if (const auto words = names.labelWords.find(label); words != names.labelWords.end()) {
          labelTexts.insert(labelTexts.end(), words->second.begin(), words->second.end());
        }
        for (const std::string& labelText : labelTexts) {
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

// "Phone (Home)", "Address (Home): Street", "Email (label from "E-mail 1 - Label")", with
// ", values split at " ::: "" when a cell holds several values.
std::string Describe(const ABAddressBook& book, const ABAddressBookField& field,
                     const std::string& label, const std::string& subField,
                     const std::string& labelColumn, const std::string& split) {
  std::string text = book.LocalizedFieldName(field);
  if (text.empty()) {
    text = field.ID();
  }
  if (!labelColumn.empty()) {
    text += " (label from \"" + labelColumn + "\")";
  } else if (!label.empty() && field.Multiple()) {
    std::string labelText = book.LocalizedLabelText(label);
    text += " (" + (labelText.empty() ? label : labelText) + ")";
  }
  if (!subField.empty()) {
    const ABAddressBookField* sub = FindSubField(field, subField);
    std::string subText = sub != nullptr ? book.LocalizedFieldName(*sub)
                                         : book.LocalizedLabelText("Field" + subField);
    text += ": " + (subText.empty() ? subField : subText);
  }
  if (!split.empty()) {
    text += ", values split at \"" + split + "\"";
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

std::optional<std::string> ABHeaderMapper::LabelOfWord(std::string_view word,
                                                       const ABAddressBookField& field) {
  // Normalised word → the label keys it may mean, most likely first: the exporters' words, then
  // the label texts of the three languages, then the keys themselves.
  static const std::map<std::string, std::vector<std::string>> kWords = [] {
    std::map<std::string, std::vector<std::string>> words;
    const auto add = [&words](std::string_view text, const std::string& key) {
      std::vector<std::string>& keys = words[Normalised(text)];
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
      }
    };
    const std::optional<std::string_view> names = Resources::Find("mapping/column-names.txt");
    for (std::string_view line : Split(names.value_or(std::string_view()), '\n')) {
      const std::size_t equals = line.find('=');
      if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
        continue;
      }
      const std::vector<std::string_view> target = Words(line.substr(0, equals));
      if (target.size() == 2 && target.front() == "Label") {
        for (std::string_view value : Split(line.substr(equals + 1), '|')) {
          add(value, std::string(target[1]));
        }
      }
    }
    for (const char* path : {"strings/en.strings", "strings/nl.strings", "strings/fr.strings"}) {
      for (const auto& [key, text] : ReadStrings(path)) {
        if (key.starts_with("label") && key != "labelcustom") {
          add(text, "Label" + key.substr(5));
        }
      }
    }
    return words;
  }();
  std::string_view bare = Trimmed(word);
  if (bare.starts_with("* ")) {
    bare.remove_prefix(2);
  }
  const std::string normalised = Normalised(bare);
  const auto offered = [&field](std::string_view key) -> std::string {
    for (const std::string& label : field.Labels()) {
      if (caseinsensitive::Equal(label, key)) {
        return label;
      }
    }
    return {};
  };
  if (const auto found = kWords.find(normalised); found != kWords.end()) {
    for (const std::string& key : found->second) {
      if (key == "None") {
        return std::string();
      }
      if (std::string label = offered(key); !label.empty()) {
        return label;
      }
    }
  }
  // A map may name the key itself ("LabelWork").
  if (std::string label = offered(bare); !label.empty()) {
    return label;
  }
  return std::nullopt;
}

ABHeaderProposal ABHeaderMapper::Propose(const ABRecord& header, const ABAddressBook& book,
                                         const ABRecord* sample) {
  const std::optional<std::string_view> text = Resources::Find("mapping/column-names.txt");
  return Propose(header, book, text.value_or(std::string_view()), sample);
}

ABHeaderProposal ABHeaderMapper::Propose(const ABRecord& header, const ABAddressBook& book,
                                         std::string_view namesText, const ABRecord* /*sample*/) {
  Names names;
  ReadNames(namesText, book, names);
  AddOwnNames(book, names);

  struct Match {
    const Target* target = nullptr;
    std::string number;
    std::string split;
    // The part this column gives, which differs from the target's for a whole-date column that
    // serves as the day of a date kept in parts.
    std::string subField;
  };
  std::vector<Match> matches(header.FieldCount());
  // (field, number) → the column that gives the label of each record's value, as Google's
  // "Phone 1 - Label".
  std::map<std::pair<std::string, std::string>, std::size_t> typeColumns;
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
    std::string pattern;
    if (const auto exact = names.columns.find(name); exact != names.columns.end()) {
      matches[column].target = &exact->second;
    } else if (auto [numbered, number] = Numbered(name); !numbered.empty()) {
      if (const auto found = names.columns.find(numbered); found != names.columns.end()) {
        matches[column] = {&found->second, number, {}, {}};
        pattern = numbered;
      }
    }
    Match& match = matches[column];
    if (match.target == nullptr) {
      continue;
    }
    match.subField = match.target->subField;
    if (const auto split = names.splits.find(pattern.empty() ? name : pattern);
        split != names.splits.end()) {
      match.split = split->second;
    }
    if (match.target->typeColumn) {
      typeColumns.emplace(std::make_pair(match.target->field, match.number), column);
    }
  }

  // A date field that the file gives in parts reads a whole-date column as the day
  // (Thunderbird's "Birth Day" compares as "Birthday"), or leaves it out when a day column
  // exists.
  std::set<std::string> partDates;
  std::set<std::string> partDays;
  for (const Match& match : matches) {
    if (match.target != nullptr && IsDateField(match.target->field) &&
        !match.target->subField.empty()) {
      partDates.insert(match.target->field);
      if (match.target->subField == "Day") {
        partDays.insert(match.target->field);
      }
    }
  }
  for (std::size_t column = 0; column < header.FieldCount(); ++column) {
    Match& match = matches[column];
    if (match.target != nullptr && match.target->subField.empty() &&
        partDates.contains(match.target->field)) {
      if (partDays.contains(match.target->field)) {
        match.target = nullptr;
      } else {
        match.subField = "Day";
        partDays.insert(match.target->field);
      }
    }
  }

  // The column each part of a compound value reads: the one whose name is listed first, so a
  // formatted address column gives way to the street column.
  using PartKey = std::tuple<std::string, std::string, std::string, std::string>;
  // The name's label, or the field's usual one; with a label column it serves for empty cells.
  const auto labelOf = [](const Match& match, const ABAddressBookField& field) {
    return match.target->label.empty() ? DefaultLabel(field) : match.target->label;
  };
  std::map<PartKey, std::size_t> partColumns;
  for (std::size_t column = 0; column < header.FieldCount(); ++column) {
    const Match& match = matches[column];
    const ABAddressBookField* field =
        match.target != nullptr ? FindField(book, match.target->field) : nullptr;
    if (field == nullptr || match.subField.empty() || match.target->typeColumn) {
      continue;
    }
    const PartKey key{field->ID(), labelOf(match, *field), match.number, match.subField};
    const auto [found, added] = partColumns.emplace(key, column);
    if (!added && match.target->rank < matches[found->second].target->rank) {
      found->second = column;
    }
  }

  ABHeaderProposal proposal;
  std::set<std::string> usedSingle;
  // (field, label, number) → the compound link its sub-fields join.
  std::map<std::tuple<std::string, std::string, std::string>, ABMapLink::Pointer> groups;
  const auto labelColumn = [&](ABMapLink& link, const ABAddressBookField& field,
                               const std::string& number) -> std::string {
    const auto typed = typeColumns.find({field.ID(), number});
    if (number.empty() || typed == typeColumns.end()) {
      return {};
    }
    link.LabelColumn(static_cast<int>(typed->second));
    return std::string(header.Field(typed->second));
  };
  for (std::size_t column = 0; column < header.FieldCount(); ++column) {
    const Match& match = matches[column];
    const ABAddressBookField* field =
        match.target != nullptr ? FindField(book, match.target->field) : nullptr;
    if (field == nullptr || match.target->typeColumn ||
        blocked.contains(caseinsensitive::Lower(field->ID()))) {
      proposal.leftOut.push_back(column);
      continue;
    }
    const std::string label = labelOf(match, *field);
    const int index = static_cast<int>(column);
    if (!match.subField.empty()) {
      if (partColumns[{field->ID(), label, match.number, match.subField}] != column) {
        proposal.leftOut.push_back(column);
        continue;
      }
      ABMapLink::Pointer& group = groups[{field->ID(), label, match.number}];
      if (!group) {
        group = std::make_shared<ABMapLink>(field->ID(), 0, label);
        group->Split(match.split);
        proposal.links.push_back(group);
      }
      const std::string labelName = labelColumn(*group, *field, match.number);
      group->AppendSubLink(std::make_shared<ABMapLink>(match.subField, index));
      proposal.mapped.emplace_back(
          column, Describe(book, *field, label, match.subField, labelName, match.split));
      continue;
    }
    if (!field->Multiple() && !usedSingle.insert(field->ID()).second) {
      proposal.leftOut.push_back(column);
      continue;
    }
    auto link = std::make_shared<ABMapLink>(field->ID(), index, label);
    link->Split(match.split);
    const std::string labelName = labelColumn(*link, *field, match.number);
    proposal.links.push_back(link);
    proposal.mapped.emplace_back(column, Describe(book, *field, label, {}, labelName, match.split));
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
  // In the current language; without one, the English of the strings file.
  const ABAppleAddressBook::Language language = ABAppleAddressBook::CurrentLanguage();
  const auto line = [&](std::string_view key, std::string_view english, std::size_t column,
                        const std::string& description) {
    std::string pattern = language.Text(key);
    if (pattern.empty()) {
      pattern = english;
    }
    const std::string values[] = {std::to_string(column + 1), std::string(header.Field(column)),
                                  description};
    // One pass, so a column name holding "~2" stays as it is.
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '~' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
          pattern[i + 1] <= '3') {
        text += values[pattern[i + 1] - '1'];
        ++i;
      } else {
        text += pattern[i];
      }
    }
    return text + "\n";
  };
  std::string text;
  for (const auto& [column, description] : proposal.mapped) {
    text += line("CliColumnMapped", "column ~1 \"~2\" -> ~3", column, description);
  }
  for (std::size_t column : proposal.leftOut) {
    text += line("CliColumnLeftOut", "column ~1 \"~2\" left out", column, {});
  }
  return text;
}
