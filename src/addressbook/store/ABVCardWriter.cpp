/*
 * Turns a stored person into the lines of a vCard 3.0 card and provides the small formatting
 * helpers the writer exposes. Every text passes through Clean, which walks it one character at a
 * time and hands kept pieces and line breaks to the caller's callbacks. AppendEscaped, CleanText
 * and CardBuilder::Text differ only in what those callbacks do. Write makes a new CardBuilder for
 * each card; the builder holds scratch buffers reused from line to line and the itemN counter for
 * custom labels. Each finished logical line goes through AppendFolded, or through FoldedLine for
 * long text values, and both fold at the same octet limit without splitting a character.
 */
#include "addressbook/store/ABVCardWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "addressbook/store/ABCivilDate.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABStorePerson.h"
#include "base/Utf8.h"

namespace {

using namespace abstore;

// Octets per physical line, not counting the CRLF that ends it. A continuation line spends one of
// them on its leading space.
constexpr std::size_t kFoldOctets = 75;
// U+FFFD encoded as UTF-8, written in place of each byte at which SequenceLength finds no
// sequence.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Walks the text as it goes into a card: bytes to keep go to keep(piece), each line break
// (CR LF, CR or LF) to lineBreak().
template <typename Keep, typename LineBreak>
void Clean(std::string_view text, Keep&& keep, LineBreak&& lineBreak) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8::SequenceLength(text.substr(i));
      // A malformed byte is replaced and the walk moves on by only one byte, so the byte after it
      // is judged on its own.
      if (length == 0) {
        keep(kReplacementCharacter);
        ++i;
      } else {
        keep(text.substr(i, length));
        i += length;
      }
    } else if (c == '\r' || c == '\n') {
      lineBreak();
      // CR LF is one break and advances two bytes. A lone CR or LF is a break of its own, so
      // "a\r\rb" gives two breaks.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else if (c < 0x20 && c != '\t') {
      ++i;
    } else if (c == 0x7F) {
      ++i;
    } else {
      keep(text.substr(i, 1));
      ++i;
    }
  }
}

// Whether anything of the text stays in a card: Clean drops control characters but tab and line
// breaks, and keeps everything else.
bool HasContent(std::string_view text) {
  // Mirrors Clean's choices byte by byte, so an empty text, or one made only of dropped controls,
  // writes no line. Bytes of 0x80 and up count as content even when malformed, because Clean turns
  // them into U+FFFD.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte != 0x7F) || c == '\t' || c == '\r' || c == '\n';
  });
}

// Room for a text escaped and folded: a backslash more for each character to escape and each
// line break, three octets for each fold.
std::size_t CardRoom(std::string_view text) {
  std::size_t escaped = text.size();
  for (const char c : text) {
    escaped += c == '\\' || c == ',' || c == ';' || c == '\r' || c == '\n' ? 1 : 0;
  }
  // Example: 100 octets with two commas give 102 escaped, plus 3 * (102 / 74 + 2) = 9 octets for
  // folds, 111 in all. The figure only sizes a reservation; the string still grows by itself if
  // more is needed.
  return escaped + 3 * (escaped / (kFoldOctets - 1) + 2);
}

// Appends one logical line to out as it is made, folded as AppendFolded folds it: a piece (one
// byte, or the bytes of one character) that does not fit on the physical line begins the next.
class FoldedLine final {
 public:
  explicit FoldedLine(std::string& out) : mOut(out) {}

  // Example: with 74 octets used, a three-octet character gives 77 > 75. The fold comes before it,
  // so the character opens the continuation line whole.
  void Add(std::string_view piece) {
    if (mUsed + piece.size() > mRoom) {
      mOut.append("\r\n ");
      mUsed = 0;
      // A continuation line starts with the space, leaving 74 octets of content.
      mRoom = kFoldOctets - 1;
    }
    mOut.append(piece);
    mUsed += piece.size();
  }
  void End() { mOut.append("\r\n"); }

 private:
  std::string& mOut;
  std::size_t mUsed = 0;
  std::size_t mRoom = kFoldOctets;
};

// The TYPE parameter for a known label constant, or none for a label kept as text.
std::optional<std::string_view> KnownLabelTypes(std::string_view label, bool onURL) {
  // Maps each label constant to its TYPE value; the two fax labels carry two types each.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
      {kWorkLabel, "WORK"},
      {kHomeLabel, "HOME"},
      {kOtherLabel, "OTHER"},
      {kMainLabel, "MAIN"},
      {kMobileLabel, "CELL"},
      {kPagerLabel, "PAGER"},
      {kWorkFAXLabel, "WORK,FAX"},
      {kHomeFAXLabel, "HOME,FAX"},
  }};
  for (const auto& [constant, types] : kTypes) {
    if (label == constant) {
      return types;
    }
  }
  // The home-page label is known only on URL lines; on any other line it is treated as a custom
  // label.
  if (onURL && label == kHomePageLabel) {
    return "HOME";
  }
  return std::nullopt;
}

// Builds the lines of one card into the output.
class CardBuilder final {
 public:
  CardBuilder(const ABStorePerson& person, std::int32_t gmtOffsetSeconds, std::string& out)
      : mPerson(person), mGmtOffsetSeconds(gmtOffsetSeconds), mOut(out) {}

  void Plain(std::string_view line) { ABVCardWriter::AppendFolded(mOut, line); }

  // NAME:escaped text, left out when the text is empty. Escaped and folded straight into the
  // card, so that a huge value is not copied on the way.
  void Text(std::string_view name, std::string_view text) {
    if (!HasContent(text)) {
      return;
    }
    // Room for the line and for the short lines that may follow it (the groups, the revision,
    // the end), so that a card with a huge value is not copied to grow.
    constexpr std::size_t kTail = 4096;
    // Reserving the room plus kTail in one step lets the REV and END lines that follow fit without
    // another reallocation.
    if (const std::size_t room = name.size() + 1 + CardRoom(text);
        mOut.capacity() - mOut.size() < room) {
      mOut.reserve(mOut.size() + room + kTail);
    }
    FoldedLine line(mOut);
    // Each byte of the name is its own piece, so a fold may fall anywhere inside the name.
    for (std::size_t i = 0; i < name.size(); ++i) {
      line.Add(name.substr(i, 1));
    }
    line.Add(":");
    Clean(
        text,
        [&](std::string_view piece) {
          // The escape goes in as its own piece, so a fold may fall between the backslash and the
          // character it escapes.
          if (piece.size() == 1 && (piece[0] == '\\' || piece[0] == ',' || piece[0] == ';')) {
            line.Add("\\");
          }
          line.Add(piece);
        },
        [&] {
          line.Add("\\");
          line.Add("n");
        });
    line.End();
  }

  void TextOf(std::string_view name, std::string_view key) { Text(name, mPerson.Text(key)); }

  // NAME:a;b;c with each component escaped; always written.
  void Structured(std::string_view name, std::initializer_list<std::string_view> parts) {
    // Components are separated by semicolons. N is written even when every part is empty, which
    // gives "N:;;;;".
    mLine.assign(name);
    mLine.push_back(':');
    bool first = true;
    for (std::string_view part : parts) {
      if (!first) {
        mLine.push_back(';');
      }
      first = false;
      ABVCardWriter::AppendEscaped(mLine, part);
    }
    Plain(mLine);
  }

  // One labelled entry: a known label as TYPE, any other through itemN. and X-ABLabel.
  void Labelled(std::string_view name, std::string_view fixedType, std::string_view label,
                std::string_view value, bool onURL, bool preferred = false) {
    // Callers pass the value already escaped. An empty value writes nothing, not even the label
    // line.
    if (value.empty()) {
      return;
    }
    const std::optional<std::string_view> known = KnownLabelTypes(label, onURL);
    // An empty label is neither known nor custom, so it adds no TYPE and no group.
    const bool custom = !known && !label.empty();
    mGroup.clear();
    if (custom) {
      // mItemCount lasts as long as the builder, so groups run item1, item2, and so on across
      // every list of the card and never repeat within it.
      mGroup = "item" + std::to_string(++mItemCount) + ".";
    }
    mLine.assign(mGroup);
    mLine.append(name);
    // Example: a primary EMAIL labelled kWorkLabel gives "EMAIL;TYPE=INTERNET,WORK,pref:value". A
    // primary TEL with a custom label gives "item1.TEL;TYPE=pref:value", followed by
    // "item1.X-ABLabel:label".
    if (!fixedType.empty() || (known && !known->empty()) || preferred) {
      mLine.append(";TYPE=");
      mLine.append(fixedType);
      if (!fixedType.empty() && known) {
        mLine.push_back(',');
      }
      if (known) {
        mLine.append(*known);
      }
      if (preferred) {
        // A comma is needed only when a type was already written; directly after "=", pref comes
        // first.
        if (mLine.back() != '=') {
          mLine.push_back(',');
        }
        mLine.append("pref");
      }
    }
    mLine.push_back(':');
    mLine.append(value);
    Plain(mLine);
    // The label line shares the group prefix, which is what ties it to the line above.
    if (custom) {
      mLine.assign(mGroup);
      mLine.append("X-ABLabel:");
      ABVCardWriter::AppendEscaped(mLine, label);
      Plain(mLine);
    }
  }

  void TextList(std::string_view name, std::string_view fixedType, std::string_view key,
                bool onURL = false) {
    const ABMultiValue* list = List(key);
    if (list == nullptr) {
      return;
    }
    // Only text entries are written, and the entry at Primary() is marked pref.
    for (std::size_t i = 0; i < list->Count(); ++i) {
      const ABMultiValue::Entry& entry = list->Entries()[i];
      if (const auto* text = std::get_if<std::string>(&entry.Value)) {
        mValue.clear();
        ABVCardWriter::AppendEscaped(mValue, *text);
        Labelled(name, fixedType, entry.Label, mValue, onURL, list->Primary() == i);
      }
    }
  }

  void DateList(std::string_view name, std::string_view key) {
    const ABMultiValue* list = List(key);
    if (list == nullptr) {
      return;
    }
    for (std::size_t i = 0; i < list->Count(); ++i) {
      const ABMultiValue::Entry& entry = list->Entries()[i];
      if (const auto* date = std::get_if<ABDate>(&entry.Value)) {
        // A date that FormatDay refuses is skipped, and its label goes with it.
        if (std::optional<std::string> day = ABVCardWriter::FormatDay(*date, mGmtOffsetSeconds)) {
          Labelled(name, {}, entry.Label, *day, false, list->Primary() == i);
        }
      }
    }
  }

  void Addresses() {
    const ABMultiValue* list = List(kAddressProperty);
    if (list == nullptr) {
      return;
    }
    for (std::size_t i = 0; i < list->Count(); ++i) {
      const ABMultiValue::Entry& entry = list->Entries()[i];
      const auto* address = std::get_if<ABDictionary>(&entry.Value);
      if (address == nullptr) {
        continue;
      }
      // Two empty leading components, then street, city, state, ZIP and country, seven in all. A
      // street "Road 1" with a city "Town" gives ";;Road 1;Town;;;".
      mValue.assign(";;");
      bool any = false;
      for (std::string_view key : {kStreetKey, kCityKey, kStateKey, kZIPKey, kCountryKey}) {
        if (key != kStreetKey) {
          mValue.push_back(';');
        }
        const std::string* part = address->Find(key);
        if (part != nullptr) {
          const std::size_t before = mValue.size();
          ABVCardWriter::AppendEscaped(mValue, *part);
          any = any || mValue.size() > before;
        }
      }
      // An address whose parts all clean to nothing is left out.
      if (any) {
        Labelled("ADR", {}, entry.Label, mValue, false, list->Primary() == i);
      }
    }
  }

  // FN from the names, else the organization, nickname, first e-mail, first phone.
  void FormattedName() {
    // Name parts are joined with single spaces; a part that escapes to nothing adds no space.
    mValue.clear();
    for (std::string_view key :
         {kTitleProperty, kFirstProperty, kMiddleProperty, kLastProperty, kSuffixProperty}) {
      mScratch.clear();
      ABVCardWriter::AppendEscaped(mScratch, mPerson.Text(key));
      if (!mScratch.empty()) {
        if (!mValue.empty()) {
          mValue.push_back(' ');
        }
        mValue.append(mScratch);
      }
    }
    // Each fallback is tried only while the value is still empty, so the first source with content
    // wins.
    for (std::string_view key : {kOrganizationProperty, kNicknameProperty}) {
      if (mValue.empty()) {
        ABVCardWriter::AppendEscaped(mValue, mPerson.Text(key));
      }
    }
    for (std::string_view key : {kEmailProperty, kPhoneProperty}) {
      const ABMultiValue* list = List(key);
      if (list == nullptr) {
        continue;
      }
      for (const ABMultiValue::Entry& entry : list->Entries()) {
        const auto* text = std::get_if<std::string>(&entry.Value);
        // Within a list this keeps the first text entry, not the primary one.
        if (mValue.empty() && text != nullptr) {
          ABVCardWriter::AppendEscaped(mValue, *text);
        }
      }
    }
    // FN is written even when every source was empty.
    mLine.assign("FN:");
    mLine.append(mValue);
    Plain(mLine);
  }

  void Organization() {
    mValue.clear();
    ABVCardWriter::AppendEscaped(mValue, mPerson.Text(kOrganizationProperty));
    mScratch.clear();
    ABVCardWriter::AppendEscaped(mScratch, mPerson.Text(kABDepartmentProperty));
    if (mValue.empty() && mScratch.empty()) {
      return;
    }
    mLine.assign("ORG:");
    mLine.append(mValue);
    // A department without an organization still gives "ORG:;department".
    if (!mScratch.empty()) {
      mLine.push_back(';');
      mLine.append(mScratch);
    }
    Plain(mLine);
  }

  void Birthday() {
    const ABValue* value = mPerson.Value(kBirthdayProperty);
    const auto* date = value != nullptr ? std::get_if<ABDate>(value) : nullptr;
    if (date == nullptr) {
      return;
    }
    if (std::optional<std::string> day = ABVCardWriter::FormatDay(*date, mGmtOffsetSeconds)) {
      mLine.assign("BDAY:");
      mLine.append(*day);
      Plain(mLine);
    }
  }

  void ShowAs() {
    const ABValue* value = mPerson.Value(kABPersonFlagsProperty);
    const auto* flags = value != nullptr ? std::get_if<std::int32_t>(value) : nullptr;
    // Only the show-as bits are compared, so other flags set alongside them do not matter.
    if (flags != nullptr && (*flags & kShowAsMask) == kShowAsCompany) {
      Plain("X-ABShowAs:COMPANY");
    }
  }

  void Categories(const std::vector<std::string>& categories) {
    mLine.assign("CATEGORIES:");
    const std::size_t empty = mLine.size();
    for (const std::string& category : categories) {
      const std::size_t before = mLine.size();
      if (before > empty) {
        mLine.push_back(',');
      }
      const std::size_t start = mLine.size();
      ABVCardWriter::AppendEscaped(mLine, category);
      // A category that cleans to nothing is removed together with its comma: {"A", "", "B"} gives
      // "CATEGORIES:A,B".
      if (mLine.size() == start) {
        mLine.resize(before);
      }
    }
    if (mLine.size() > empty) {
      Plain(mLine);
    }
  }

 private:
  // Null when the key is absent or its value is not a multi-value.
  const ABMultiValue* List(std::string_view key) const {
    const ABValue* value = mPerson.Value(key);
    return value != nullptr ? std::get_if<ABMultiValue>(value) : nullptr;
  }

  const ABStorePerson& mPerson;
  std::int32_t mGmtOffsetSeconds;
  std::string& mOut;
  // Buffers reused from line to line, so building a card does not allocate a string for every
  // line.
  std::string mLine;
  std::string mValue;
  std::string mScratch;
  std::string mGroup;
  // Number of the last itemN group handed out in this card.
  int mItemCount = 0;
};

}  // namespace

ABVCardWriter::ABVCardWriter(std::int32_t gmtOffsetSeconds, std::string revision)
    : mGmtOffsetSeconds(gmtOffsetSeconds), mRevision(std::move(revision)) {}

void ABVCardWriter::Write(const ABStorePerson& person, std::string_view uid,
                          const std::vector<std::string>& categories, std::string& out) const {
  // The builder only appends, so out may already hold earlier cards.
  CardBuilder card(person, mGmtOffsetSeconds, out);
  card.Plain("BEGIN:VCARD");
  card.Plain("VERSION:3.0");
  // PRODID, UID and REV go through Text, so an empty uid or revision leaves its line out.
  card.Text("PRODID", kProductId);
  card.Text("UID", uid);
  card.Structured(
      "N", {person.Text(kLastProperty), person.Text(kFirstProperty), person.Text(kMiddleProperty),
            person.Text(kTitleProperty), person.Text(kSuffixProperty)});
  card.FormattedName();
  card.TextOf("X-PHONETIC-FIRST-NAME", kFirstPhoneticProperty);
  card.TextOf("X-PHONETIC-MIDDLE-NAME", kMiddlePhoneticProperty);
  card.TextOf("X-PHONETIC-LAST-NAME", kLastPhoneticProperty);
  card.TextOf("NICKNAME", kNicknameProperty);
  card.TextOf("X-MAIDENNAME", kMaidenNameProperty);
  card.Organization();
  card.TextOf("TITLE", kJobTitleProperty);
  card.ShowAs();
  card.TextList("TEL", {}, kPhoneProperty);
  card.TextList("EMAIL", "INTERNET", kEmailProperty);
  // The single home page comes first as an untyped URL, then the labelled URL list.
  card.TextOf("URL", kHomePageProperty);
  card.TextList("URL", {}, kURLsProperty, true);
  card.Birthday();
  card.DateList("X-ABDATE", kABDateProperty);
  card.TextList("X-ABRELATEDNAMES", {}, kABRelatedNamesProperty);
  card.TextList("X-AIM", {}, kAIMInstantProperty);
  card.TextList("X-ICQ", {}, kICQInstantProperty);
  card.TextList("X-JABBER", {}, kJabberInstantProperty);
  card.TextList("X-MSN", {}, kMSNInstantProperty);
  card.TextList("X-YAHOO", {}, kYahooInstantProperty);
  card.Addresses();
  card.TextOf("NOTE", kNoteProperty);
  card.Categories(categories);
  card.Text("REV", mRevision);
  card.Plain("END:VCARD");
}

std::optional<std::string> ABVCardWriter::FormatDay(ABDate date, std::int32_t gmtOffsetSeconds) {
  // Far beyond any four-digit year, yet small enough to convert to an integer safely.
  constexpr double kLimitDays = 1e7;
  // Example: with an offset of 3600, a moment 82800 seconds after the reference gives a local
  // value of 86400, which is day 1. A local value of 86399 is day 0, and -1 is the day before the
  // reference.
  const double local = date.SecondsSinceReference + gmtOffsetSeconds;
  double days = std::floor(local / 86400.0);
  // A NaN or infinite moment fails isfinite, and the bound keeps the cast to int64 below within
  // range.
  if (!std::isfinite(days) || days < -kLimitDays || days > kLimitDays) {
    return std::nullopt;
  }
  // The division may round across a day boundary; the day is the one that holds the moment.
  if (days * 86400.0 > local) {
    days -= 1;
  } else if ((days + 1) * 86400.0 <= local) {
    days += 1;
  }
  const ABCivilDate day =
      ABCivilDate::FromDaysSinceEpoch(static_cast<std::int64_t>(days) + kABReferenceDaysSinceEpoch);
  if (day.Year < 1 || day.Year > 9999) {
    return std::nullopt;
  }
  char text[16];
  if (date.YearUnknown) {
    // The reduced form of ISO 8601 that vCard readers (vobject, khard) take as a year-less day.
    std::snprintf(text, sizeof text, "--%02u-%02u", day.Month, day.Day);
    return std::string(text);
  }
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.Year), day.Month,
                day.Day);
  return std::string(text);
}

std::string ABVCardWriter::FormatTimestamp(std::chrono::system_clock::time_point moment) {
  // floor rather than truncation, so a moment half a second before the epoch counts as -1 second,
  // not 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
  const std::int64_t total = static_cast<std::int64_t>(seconds);
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  // Integer division truncates toward zero, so a negative remainder is moved into the previous
  // day: a total of -1 gives day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const ABCivilDate day = ABCivilDate::FromDaysSinceEpoch(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<long long>(day.Year), day.Month, day.Day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return std::string(text);
}

std::string ABVCardWriter::CleanText(std::string_view text) {
  std::string clean;
  // The result can be longer than the text when bytes become U+FFFD; the reservation is only a
  // starting size.
  clean.reserve(text.size());
  Clean(
      text, [&](std::string_view piece) { clean.append(piece); }, [&] { clean.push_back('\n'); });
  return clean;
}

void ABVCardWriter::AppendEscaped(std::string& out, std::string_view text) {
  Clean(
      text,
      [&](std::string_view piece) {
        // Same escaping as CardBuilder::Text, but without folding; callers fold the finished line
        // afterwards.
        if (piece.size() == 1 && (piece[0] == '\\' || piece[0] == ',' || piece[0] == ';')) {
          out.push_back('\\');
        }
        out.append(piece);
      },
      [&] { out.append("\\n"); });
}

void ABVCardWriter::AppendFolded(std::string& out, std::string_view line) {
  std::size_t offset = 0;
  std::size_t room = kFoldOctets;
  // Loops only while more than room octets remain, so a line of exactly 75 octets is written
  // unfolded.
  while (line.size() - offset > room) {
    std::size_t cut = offset + room;
    // cut is always inside the line here, because more than room octets remain. Backing up over
    // continuation bytes (10xxxxxx) puts the cut before a lead byte. In a 76-octet line with a
    // three-octet character at offsets 73 to 75, cut goes from 75 to 73, and the first physical
    // line holds 73 octets.
    while (cut > offset && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    // A window made only of continuation bytes has no boundary to back up to, so the cut stays at
    // the full room.
    if (cut == offset) {
      cut = offset + room;
    }
    out.append(line.substr(offset, cut - offset));
    out.append("\r\n ");
    offset = cut;
    // A continuation line starts with the space, leaving 74 octets of content.
    room = kFoldOctets - 1;
  }
  out.append(line.substr(offset));
  out.append("\r\n");
}
