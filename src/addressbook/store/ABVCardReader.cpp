/*
 * Two parsers for vCard text. ABVCardReader::Cards parses a whole text into cards of owned
 * properties. ABVCardLines::Next steps through one property at a time, holding views into the text
 * or its folding buffer that stay valid only until the next call. Both strip a UTF-8 byte order
 * mark, reject invalid UTF-8, unfold lines that start with a space or tab, and skip blank lines.
 * Both require every property to sit between BEGIN:VCARD and END:VCARD, with no nesting.
 */
#include "addressbook/store/ABVCardReader.h"

#include <algorithm>
#include <unordered_set>

#include "base/CaseInsensitive.h"
#include "base/Utf8.h"

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

class LineParser final {
 public:
  explicit LineParser(std::string_view line) : mLine(line) {}

  // Grammar: [group "."] name *(";" param ["=" values]) ":" value. For example,
  // "item1.TEL;TYPE=cell,voice:+1" gives Group "item1", Name "TEL", TYPE values ["cell", "voice"]
  // and Value "+1".
  std::optional<ABVCardProperty> Parse() {
    ABVCardProperty property;
    if (!Token(property.Name)) {
      return std::nullopt;
    }
    if (Peek('.')) {
      ++mOffset;
      property.Group = std::move(property.Name);
      if (!Token(property.Name)) {
        return std::nullopt;
      }
    }
    while (Peek(';')) {
      ++mOffset;
      ABVCardProperty::Parameter parameter;
      if (!Token(parameter.Name)) {
        return std::nullopt;
      }
      if (Peek('=') && !Values(parameter.Values)) {
        return std::nullopt;
      }
      property.Parameters.push_back(std::move(parameter));
    }
    if (!Peek(':')) {
      return std::nullopt;
    }
    property.Value = std::string(mLine.substr(mOffset + 1));
    return property;
  }

 private:
  bool Peek(char c) const { return mOffset < mLine.size() && mLine[mOffset] == c; }

  // Consumes letters, digits, '-' and '_'. An empty token fails, so a line that starts with ':' is
  // rejected.
  bool Token(std::string& token) {
    const std::size_t start = mOffset;
    while (mOffset < mLine.size() && IsNameChar(mLine[mOffset])) {
      ++mOffset;
    }
    token = std::string(mLine.substr(start, mOffset - start));
    return !token.empty();
  }

  // Parameter values after '=': quoted or plain, separated by commas.
  bool Values(std::vector<std::string>& values) {
    // A quoted value runs to the next quote with no escapes, so TYPE="a:b" gives "a:b". A plain
    // value stops at ';', ':', ',' or a quote, and a quote inside it fails the line.
    ++mOffset;
    while (true) {
      if (Peek('"')) {
        const std::size_t close = mLine.find('"', mOffset + 1);
        if (close == std::string_view::npos) {
          return false;
        }
        values.emplace_back(mLine.substr(mOffset + 1, close - mOffset - 1));
        mOffset = close + 1;
      } else {
        const std::size_t end = std::min(mLine.find_first_of(";:,\"", mOffset), mLine.size());
        if (end < mLine.size() && mLine[end] == '"') {
          return false;
        }
        values.emplace_back(mLine.substr(mOffset, end - mOffset));
        mOffset = end;
      }
      if (!Peek(',')) {
        return true;
      }
      ++mOffset;
    }
  }

  std::string_view mLine;
  std::size_t mOffset = 0;
};

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// "begin:vcard" counts because the match ignores case, but a grouped "x.BEGIN:VCARD" is an
// ordinary property.
bool IsMarker(const ABVCardProperty& property, std::string_view name) {
  return property.Group.empty() && property.Is(name) &&
         caseinsensitive::Equal(property.Value, "VCARD");
}

}  // namespace

std::optional<ABVCardProperty> ABVCardReader::ParseLine(std::string_view line) {
  return LineParser(line).Parse();
}

// Lines end at LF, with an optional CR removed. A folded part drops exactly its first character:
// "NOTE:ab" followed by " cd" gives "NOTE:abcd".
std::optional<std::vector<ABVCardReader::Card>> ABVCardReader::Cards(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (!utf8::IsValid(text)) {
    return std::nullopt;
  }

  std::vector<Card> cards;
  bool inCard = false;
  std::string logical;
  bool haveLogical = false;

  // Takes one finished logical line; false when it breaks the structure.
  const auto take = [&](std::string_view line) {
    if (IsBlank(line)) {
      return true;
    }
    std::optional<ABVCardProperty> property = ParseLine(line);
    if (!property) {
      return false;
    }
    if (IsMarker(*property, "BEGIN")) {
      if (inCard) {
        return false;
      }
      inCard = true;
      cards.emplace_back();
      return true;
    }
    if (!inCard) {
      return false;
    }
    if (IsMarker(*property, "END")) {
      inCard = false;
      return true;
    }
    cards.back().push_back(std::move(*property));
    return true;
  };

  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view physical = text.substr(start, end - start);
    if (!physical.empty() && physical.back() == '\r') {
      physical.remove_suffix(1);
    }
    start = next;

    if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t')) {
      // A non-blank folded part right after an empty line, or at the start, has nothing to
      // continue and fails the parse.
      if (!haveLogical) {
        if (IsBlank(physical)) {
          continue;
        }
        return std::nullopt;
      }
      logical.append(physical.substr(1));
      continue;
    }
    // A logical line is parsed only when the next unfolded line starts, because more folded parts
    // may still follow it.
    if (haveLogical && !take(logical)) {
      return std::nullopt;
    }
    logical.assign(physical);
    haveLogical = !physical.empty();
  }
  if (haveLogical && !take(logical)) {
    return std::nullopt;
  }
  // Text that ends inside a card, or holds no card at all, fails.
  if (inCard || cards.empty()) {
    return std::nullopt;
  }
  return cards;
}

// Keeps non-empty names in first-seen order. Duplicates are matched exactly, so "Work" and "work"
// are both kept.
std::optional<std::vector<std::string>> ABVCardReader::Categories(std::string_view text) {
  std::optional<std::vector<Card>> cards = Cards(text);
  if (!cards) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Card& card : *cards) {
    for (const ABVCardProperty& property : card) {
      if (!property.Is("CATEGORIES")) {
        continue;
      }
      for (std::string& name : property.Components(',')) {
        if (!name.empty() && seen.insert(name).second) {
          names.push_back(std::move(name));
        }
      }
    }
  }
  return names;
}

bool ABVCardLines::Line::Is(std::string_view name) const {
  return caseinsensitive::Equal(Name, name);
}

// On invalid UTF-8 the offset is moved to the end, so the first Next returns false and the failure
// can be read from mFailed.
ABVCardLines::ABVCardLines(std::string_view text) : mText(text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (mText.starts_with(kByteOrderMark)) {
    mText.remove_prefix(kByteOrderMark.size());
  }
  if (!utf8::IsValid(mText)) {
    mFailed = true;
    mOffset = mText.size();
  }
}

// Parking the offset at the end makes every later Next return false.
bool ABVCardLines::Fail() {
  mFailed = true;
  mOffset = mText.size();
  return false;
}

// Resets the shared line state on each call. Views point into `line`, which may be mFolded. Each
// parameter's value count is recorded so that the spans can be cut from mValues once it stops
// growing.
bool ABVCardLines::Parse(std::string_view line) {
  std::size_t at = 0;
  const auto peek = [&](char c) { return at < line.size() && line[at] == c; };
  const auto token = [&](std::string_view& token) {
    const std::size_t start = at;
    while (at < line.size() && IsNameChar(line[at])) {
      ++at;
    }
    token = line.substr(start, at - start);
    return !token.empty();
  };
  mLine.Group = {};
  mLine.Parameters.clear();
  mValues.clear();
  mValueCounts.clear();
  if (!token(mLine.Name)) {
    return false;
  }
  if (peek('.')) {
    ++at;
    mLine.Group = mLine.Name;
    if (!token(mLine.Name)) {
      return false;
    }
  }
  while (peek(';')) {
    ++at;
    Parameter parameter;
    if (!token(parameter.Name)) {
      return false;
    }
    const std::size_t firstValue = mValues.size();
    // Values after '=': quoted or plain, separated by commas.
    if (peek('=')) {
      ++at;
      while (true) {
        if (peek('"')) {
          const std::size_t close = line.find('"', at + 1);
          if (close == std::string_view::npos) {
            return false;
          }
          mValues.push_back(line.substr(at + 1, close - at - 1));
          at = close + 1;
        } else {
          const std::size_t end = std::min(line.find_first_of(";:,\"", at), line.size());
          if (end < line.size() && line[end] == '"') {
            return false;
          }
          mValues.push_back(line.substr(at, end - at));
          at = end;
        }
        if (!peek(',')) {
          break;
        }
        ++at;
      }
    }
    mLine.Parameters.push_back(parameter);
    mValueCounts.push_back(mValues.size() - firstValue);
  }
  if (!peek(':')) {
    return false;
  }
  mLine.Value = line.substr(at + 1);
  // The values are all in place now: the spans no longer move.
  std::size_t first = 0;
  for (std::size_t i = 0; i < mLine.Parameters.size(); ++i) {
    mLine.Parameters[i].Values =
        std::span<const std::string_view>(mValues).subspan(first, mValueCounts[i]);
    first += mValueCounts[i];
  }
  return true;
}

// Returns true with mLine set for each property inside a card, consuming the BEGIN and END
// markers. It returns false at the end of the text or on a failure.
bool ABVCardLines::Next() {
  // The physical line at mOffset without its line end; moves mOffset past it.
  const auto physical = [this] {
    const std::size_t end = std::min(mText.find('\n', mOffset), mText.size());
    std::string_view line = mText.substr(mOffset, end - mOffset);
    mOffset = end < mText.size() ? end + 1 : mText.size();
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return line;
  };
  const auto continues = [this] {
    return mOffset < mText.size() && (mText[mOffset] == ' ' || mText[mOffset] == '\t');
  };
  while (mOffset < mText.size()) {
    const std::string_view first = physical();
    if (first.empty()) {
      continue;
    }
    // A folded part with no line before it to continue.
    if (first.front() == ' ' || first.front() == '\t') {
      if (IsBlank(first)) {
        continue;
      }
      return Fail();
    }
    std::string_view line = first;
    // mFolded is filled only when a continuation follows, so an unfolded line stays a view into
    // the text.
    if (continues()) {
      mFolded.assign(first);
      while (continues()) {
        mFolded.append(physical().substr(1));
      }
      line = mFolded;
    }
    if (IsBlank(line)) {
      continue;
    }
    if (!Parse(line)) {
      return Fail();
    }
    const bool marker = mLine.Group.empty() && caseinsensitive::Equal(mLine.Value, "VCARD");
    if (marker && mLine.Is("BEGIN")) {
      if (mInCard) {
        return Fail();
      }
      mInCard = true;
      ++mCards;
      continue;
    }
    if (!mInCard) {
      return Fail();
    }
    if (marker && mLine.Is("END")) {
      mInCard = false;
      continue;
    }
    return true;
  }
  return false;
}
