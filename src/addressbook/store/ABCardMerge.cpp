#include "addressbook/store/ABCardMerge.h"

#include <algorithm>
#include <set>
#include <vector>

#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABVCardReader.h"
#include "addressbook/store/ABVCardWriter.h"
#include "base/CaseInsensitive.h"

namespace {

using Card = std::vector<ABVCardProperty>;

// Properties a card may hold many of: a value the held card lacks is added.
constexpr std::string_view kMultiple[] = {
    "TEL",   "EMAIL", "ADR",      "URL",   "X-ABDATE", "X-ABRELATEDNAMES",
    "X-AIM", "X-ICQ", "X-JABBER", "X-MSN", "X-YAHOO",  "IMPP"};
// Properties that belong to the card itself, never taken from the new one.
constexpr std::string_view kOwn[] = {"BEGIN", "END", "VERSION", "PRODID", "UID", "REV"};

bool IsOneOf(const ABVCardProperty& property, const auto& names) {
  return std::any_of(std::begin(names), std::end(names),
                     [&property](std::string_view name) { return property.Is(name); });
}

bool IsEmpty(const ABVCardProperty& property) {
  return property.Value.find_first_not_of(" ;,") == std::string::npos;
}

// How a multi-valued property's value is compared: phone numbers in E.164, e-mail addresses in
// lower case, the rest as written.
std::string ValueKey(const ABVCardProperty& property, ABPhoneNumbers& phones) {
  if (property.Is("TEL")) {
    return "TEL:" + phones.Normalized(property.Text());
  }
  std::string name = caseinsensitive::Lower(property.Name);
  if (property.Is("EMAIL")) {
    return name + ":" + caseinsensitive::Lower(property.Text());
  }
  return name + ":" + property.Text();
}

// A parameter value in quotes when it holds a character that ends one.
std::string ParameterValue(const std::string& value) {
  return value.find_first_of(":;,") == std::string::npos ? value : "\"" + value + "\"";
}

void AppendProperty(std::string& out, const ABVCardProperty& property) {
  std::string line;
  if (!property.Group.empty()) {
    line += property.Group + ".";
  }
  line += property.Name;
  for (const ABVCardProperty::Parameter& parameter : property.Parameters) {
    line += ";" + parameter.Name;
    for (std::size_t i = 0; i < parameter.Values.size(); ++i) {
      line += (i == 0 ? "=" : ",") + ParameterValue(parameter.Values[i]);
    }
  }
  line += ":" + property.Value;
  ABVCardWriter::AppendFolded(out, line);
}

// The properties of a card's group ("item1.X-ABDATE" with its "item1.X-ABLABEL").
std::vector<const ABVCardProperty*> GroupOf(const Card& card, const std::string& group) {
  std::vector<const ABVCardProperty*> members;
  for (const ABVCardProperty& property : card) {
    if (caseinsensitive::Equal(property.Group, group)) {
      members.push_back(&property);
    }
  }
  return members;
}

}  // namespace

std::optional<std::string> ABCardMerge::Merge(std::string_view held, std::string_view incoming,
                                              ABPhoneNumbers& phones) {
  const std::optional<std::vector<Card>> heldCards = ABVCardReader::Cards(held);
  const std::optional<std::vector<Card>> newCards = ABVCardReader::Cards(incoming);
  if (!heldCards || heldCards->empty() || !newCards || newCards->empty()) {
    return std::nullopt;
  }
  Card merged = heldCards->front();
  const Card& added = newCards->front();
  std::set<std::string> values;
  std::set<std::string> names;
  std::set<std::string> groups;
  std::vector<std::string> categories;
  for (const ABVCardProperty& property : merged) {
    if (IsOneOf(property, kMultiple)) {
      values.insert(ValueKey(property, phones));
    } else if (!IsEmpty(property)) {
      names.insert(caseinsensitive::Lower(property.Name));
    }
    if (!property.Group.empty()) {
      groups.insert(caseinsensitive::Lower(property.Group));
    }
    if (property.Is("CATEGORIES")) {
      for (std::string& name : property.Components(',')) {
        categories.push_back(std::move(name));
      }
    }
  }
  // What goes at the end of the card; REV takes the new card's revision when anything changes.
  Card extra;
  std::vector<std::string> newCategories;
  int nextItem = 1;
  const auto freshGroup = [&]() {
    std::string group;
    do {
      group = "item" + std::to_string(nextItem++);
    } while (groups.contains(group));
    groups.insert(group);
    return group;
  };
  bool filled = false;
  for (const ABVCardProperty& property : added) {
    if (IsOneOf(property, kOwn)) {
      continue;
    }
    if (property.Is("CATEGORIES")) {
      for (std::string& name : property.Components(',')) {
        if (std::find(categories.begin(), categories.end(), name) == categories.end()) {
          categories.push_back(name);
          newCategories.push_back(std::move(name));
        }
      }
      continue;
    }
    if (IsOneOf(property, kMultiple)) {
      if (!values.insert(ValueKey(property, phones)).second) {
        continue;
      }
      if (property.Group.empty()) {
        extra.push_back(property);
        continue;
      }
      // A labelled value travels with its label, under a group name the held card has not used.
      const std::string group = freshGroup();
      for (const ABVCardProperty* member : GroupOf(added, property.Group)) {
        ABVCardProperty copy = *member;
        copy.Group = group;
        extra.push_back(std::move(copy));
      }
      continue;
    }
    if (!property.Group.empty() || IsEmpty(property)) {
      // A label of a group handled with its value, or nothing to add.
      continue;
    }
    const std::string name = caseinsensitive::Lower(property.Name);
    if (names.contains(name)) {
      continue;
    }
    names.insert(name);
    // A field the held card has only empty gets the new value in its place.
    const auto empty = std::find_if(merged.begin(), merged.end(), [&](const ABVCardProperty& p) {
      return p.Group.empty() && p.Is(property.Name) && IsEmpty(p);
    });
    if (empty != merged.end()) {
      *empty = property;
      filled = true;
    } else {
      extra.push_back(property);
    }
  }
  if (extra.empty() && newCategories.empty() && !filled) {
    return std::nullopt;
  }
  std::string revision;
  for (const ABVCardProperty& property : added) {
    if (property.Is("REV")) {
      revision = property.Value;
    }
  }
  const auto appendCategories = [&](std::string& out) {
    std::string line = "CATEGORIES:";
    for (std::size_t i = 0; i < categories.size(); ++i) {
      if (i > 0) {
        line += ",";
      }
      ABVCardWriter::AppendEscaped(line, categories[i]);
    }
    ABVCardWriter::AppendFolded(out, line);
  };
  std::string out;
  ABVCardWriter::AppendFolded(out, "BEGIN:VCARD");
  bool categoriesWritten = false;
  bool revisionWritten = false;
  for (const ABVCardProperty& property : merged) {
    if (property.Is("CATEGORIES") && !newCategories.empty()) {
      if (!categoriesWritten) {
        appendCategories(out);
        categoriesWritten = true;
      }
    } else if (property.Is("REV") && !revision.empty()) {
      if (!revisionWritten) {
        ABVCardWriter::AppendFolded(out, "REV:" + revision);
        revisionWritten = true;
      }
    } else {
      AppendProperty(out, property);
    }
  }
  for (const ABVCardProperty& more : extra) {
    AppendProperty(out, more);
  }
  if (!categoriesWritten && !newCategories.empty()) {
    appendCategories(out);
  }
  if (!revisionWritten && !revision.empty()) {
    ABVCardWriter::AppendFolded(out, "REV:" + revision);
  }
  ABVCardWriter::AppendFolded(out, "END:VCARD");
  return out;
}
