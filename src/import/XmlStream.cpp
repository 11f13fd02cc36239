/*
 * Turns XML that arrives in pieces into handler calls without keeping the document. Feed parses
 * whatever complete tokens a piece holds and keeps only the unfinished tail in mPending, which the
 * next piece is appended to. Parse walks text and tags, and ParseTag reads one tag into the reused
 * Attributes; both report through mHandler. A malformed tag sets mFailed, after which Feed keeps
 * returning false, and Stop makes every later piece be passed over.
 */
#include "import/XmlStream.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kNotWellFormed = std::string_view::npos;

// Drops the prefix up to the first colon: "x:row" gives "row"; a name without a colon comes back
// whole.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool EndsName(char c) {
  return IsSpace(c) || c == '/' || c == '>' || c == '=';
}

// Encodes one code point as UTF-8 in one to four bytes; 0, surrogates and values past U+10FFFF
// become U+FFFD. For example, 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::uint32_t code, std::string& to) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    code = 0xFFFD;
  }
  if (code < 0x80) {
    to.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    to.push_back(static_cast<char>(0xC0 | (code >> 6)));
    to.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    to.push_back(static_cast<char>(0xE0 | (code >> 12)));
    to.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    to.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    to.push_back(static_cast<char>(0xF0 | (code >> 18)));
    to.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    to.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    to.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The character that the entity or reference between '&' and ';' stands for; false when unknown.
bool AppendEntity(std::string_view entity, std::string& to) {
  if (entity == "lt") {
    to.push_back('<');
  } else if (entity == "gt") {
    to.push_back('>');
  } else if (entity == "amp") {
    to.push_back('&');
  } else if (entity == "quot") {
    to.push_back('"');
  } else if (entity == "apos") {
    to.push_back('\'');
  } else if (entity.size() >= 2 && entity[0] == '#') {
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    const std::string_view digits = entity.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) {
      return false;
    }
    std::uint32_t code = 0;
    for (char c : digits) {
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      code = code * (hex ? 16 : 10) + digit;
    }
    AppendUtf8(code, to);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Searches only the first mCount entries, because mList keeps the entries of earlier tags for
// reuse; with a repeated name the first one wins.
std::string_view XmlStream::Attributes::Get(std::string_view name) const {
  for (std::size_t i = 0; i < mCount; ++i) {
    if (mList[i].first == name) {
      return mList[i].second;
    }
  }
  return {};
}

bool XmlStream::Attributes::Has(std::string_view name) const {
  for (std::size_t i = 0; i < mCount; ++i) {
    if (mList[i].first == name) {
      return true;
    }
  }
  return false;
}

// Copies the text up to each '&', then decodes up to the next ';'. When more than 11 characters
// lie between them, or the name is unknown, the '&' is kept as it is and the scan resumes just
// after it, so "a & b;" keeps its '&'.
void XmlStream::AppendDecoded(std::string_view text, std::string& to) {
  for (std::size_t at = 0;;) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      to.append(text.substr(at));
      return;
    }
    to.append(text.substr(at, amp - at));
    const std::size_t semicolon = text.find(';', amp);
    if (semicolon == std::string_view::npos || semicolon - amp > 12 ||
        !AppendEntity(text.substr(amp + 1, semicolon - amp - 1), to)) {
      // A stray ampersand stays as it is.
      to.push_back('&');
      at = amp + 1;
    } else {
      at = semicolon + 1;
    }
  }
}

// Without a pending tail the piece is parsed in place, and only its unread tail is stored.
// Otherwise the piece joins the tail, so a token cut between pieces is read whole.
bool XmlStream::Feed(std::string_view piece) {
  if (mFailed) {
    return false;
  }
  if (mStopped) {
    return true;
  }
  if (mPending.empty()) {
    const std::size_t read = Parse(piece);
    if (mFailed) {
      return false;
    }
    mPending.assign(piece.substr(read));
    return true;
  }
  mPending.append(piece);
  const std::size_t read = Parse(mPending);
  if (mFailed) {
    return false;
  }
  mPending.erase(0, read);
  return true;
}

// Any unfinished tag or trailing text holds characters other than white space, so an unfinished
// document gives false. After Stop the rest was never wanted, so the document counts as finished.
bool XmlStream::Finish() {
  if (mFailed) {
    return false;
  }
  if (mStopped) {
    return true;
  }
  // Text after the last tag is white space in a document that ends well.
  for (char c : mPending) {
    if (!IsSpace(c)) {
      return false;
    }
  }
  return true;
}

// Returns how far it read, which is up to the start of an incomplete token that Feed then keeps.
// Text is reported only once the '<' after it has arrived, so a run cut between pieces reaches the
// handler whole, decoded into the reused mDecoded. When stopped, it claims the whole text so
// nothing is kept.
std::size_t XmlStream::Parse(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && !mStopped) {
    if (text[at] != '<') {
      const std::size_t open = text.find('<', at);
      if (open == std::string_view::npos) {
        return at;
      }
      mDecoded.clear();
      AppendDecoded(text.substr(at, open - at), mDecoded);
      mHandler.Text(mDecoded);
      at = open;
      continue;
    }
    const std::size_t length = ParseTag(text.substr(at));
    if (length == kNotWellFormed) {
      mFailed = true;
      return at;
    }
    if (length == 0) {
      return at;
    }
    at += length;
  }
  return mStopped ? text.size() : at;
}

// skipTo gives the length through the closing marker, or 0 so that the caller waits for more text.
std::size_t XmlStream::ParseTag(std::string_view text) {
  auto skipTo = [&](std::string_view close, std::size_t from) -> std::size_t {
    const std::size_t end = text.find(close, from);
    return end == std::string_view::npos ? 0 : end + close.size();
  };
  if (text.size() < 2) {
    return 0;
  }
  if (text[1] == '?') {
    return skipTo("?>", 2);
  }
  if (text[1] == '!') {
    // Fewer than 9 characters cannot yet tell a CDATA section from a document type, so only a
    // comment is read this early; otherwise it waits.
    if (text.size() < 9) {
      return text.size() >= 4 && text.substr(0, 4) == "<!--" ? skipTo("-->", 4) : 0;
    }
    if (text.substr(0, 4) == "<!--") {
      return skipTo("-->", 4);
    }
    if (text.substr(0, 9) == "<![CDATA[") {
      // The content lies between the 9-character opener and the 3-character closer: for
      // "<![CDATA[ab]]>" end is 14, and the text is 14 - 12 = 2 characters.
      const std::size_t end = skipTo("]]>", 9);
      if (end != 0) {
        mHandler.Text(text.substr(9, end - 12));
      }
      return end;
    }
    // A document type, with an internal subset in brackets.
    const std::size_t bracket = text.find('[');
    const std::size_t close = text.find('>');
    if (close == std::string_view::npos) {
      return 0;
    }
    // A '[' before the first '>' opens an internal subset, which may itself hold '>', so the
    // declaration runs to "]>".
    if (bracket != std::string_view::npos && bracket < close) {
      return skipTo("]>", bracket);
    }
    return close + 1;
  }
  if (text[1] == '/') {
    const std::size_t close = text.find('>', 2);
    if (close == std::string_view::npos) {
      return 0;
    }
    std::string_view name = text.substr(2, close - 2);
    while (!name.empty() && IsSpace(name.back())) {
      name.remove_suffix(1);
    }
    if (name.empty()) {
      return kNotWellFormed;
    }
    mHandler.End(LocalName(name));
    return close + 1;
  }
  std::size_t at = 1;
  while (at < text.size() && !EndsName(text[at])) {
    ++at;
  }
  if (at == text.size()) {
    return 0;
  }
  const std::string_view name = text.substr(1, at - 1);
  if (name.empty()) {
    return kNotWellFormed;
  }
  // Resets the count but keeps mList's strings, so their storage is reused from tag to tag.
  mAttributes.mCount = 0;
  for (;;) {
    while (at < text.size() && IsSpace(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      return 0;
    }
    if (text[at] == '>' || text[at] == '/') {
      const bool empty = text[at] == '/';
      // A '/' as the last character may yet be followed by '>' in the next piece, so the tag waits
      // instead of failing.
      if (empty && (at + 1 == text.size())) {
        return 0;
      }
      if (empty && text[at + 1] != '>') {
        return kNotWellFormed;
      }
      const std::string_view local = LocalName(name);
      mHandler.Start(local, mAttributes);
      // The handler may call Stop inside Start; the matching End is then not sent.
      if (empty && !mStopped) {
        mHandler.End(local);
      }
      return at + (empty ? 2 : 1);
    }
    const std::size_t nameBegin = at;
    while (at < text.size() && !EndsName(text[at])) {
      ++at;
    }
    const std::string_view attribute = text.substr(nameBegin, at - nameBegin);
    while (at < text.size() && IsSpace(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      return 0;
    }
    if (attribute.empty() || text[at] != '=') {
      return kNotWellFormed;
    }
    ++at;
    while (at < text.size() && IsSpace(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      return 0;
    }
    const char quote = text[at];
    if (quote != '"' && quote != '\'') {
      return kNotWellFormed;
    }
    const std::size_t valueEnd = text.find(quote, at + 1);
    if (valueEnd == std::string_view::npos) {
      return 0;
    }
    if (mAttributes.mCount == mAttributes.mList.size()) {
      mAttributes.mList.emplace_back();
    }
    // The key views the text being parsed, so it stays valid only during the Start call; the value
    // is copied and decoded.
    auto& [key, value] = mAttributes.mList[mAttributes.mCount++];
    key = LocalName(attribute);
    value.clear();
    AppendDecoded(text.substr(at + 1, valueEnd - at - 1), value);
    at = valueEnd + 1;
  }
}
