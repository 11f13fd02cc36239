/*
 * Tests the vCard writer: folding at 75 octets, escaping and cleaning text values, writing days at
 * a GMT offset and revision times in UTC, and how labels, preferred values, item groups, the
 * formatted name, organization, categories and empty values appear in a written card. Most tests
 * fill an ABStorePerson, write it through CardOf with a fixed uid and revision time, and compare
 * the body left by BodyOf or the single line found by LineStarting. The static helpers
 * AppendFolded, AppendEscaped, CleanText, FormatDay and FormatTimestamp are also called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StoreTestSupport.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABStorePerson.h"
#include "addressbook/store/ABVCardReader.h"
#include "addressbook/store/ABVCardWriter.h"
#include "base/Utf8.h"

namespace {

using namespace abstore;
using storetest::Day;
using storetest::Texts;

// Writes the person with uid "uid-1" and a fixed revision time, so every card of a test is
// reproducible; gmtOffset is handed to the writer and defaults to 0.
std::string CardOf(const ABStorePerson& person, const std::vector<std::string>& categories = {},
                   std::int32_t gmtOffset = 0) {
  std::string card;
  ABVCardWriter(gmtOffset, "2024-01-02T03:04:05Z").Write(person, "uid-1", categories, card);
  return card;
}

// The card's lines without BEGIN, VERSION, PRODID, UID, N, FN, REV and END.
std::string BodyOf(const std::string& card) {
  std::string body;
  std::size_t start = 0;
  while (start < card.size()) {
    // Assumes each written line ends in CRLF; end points just past it, so every kept line keeps
    // its own CRLF.
    const std::size_t end = card.find("\r\n", start) + 2;
    const std::string_view line(card.data() + start, end - start);
    start = end;
    bool fixed = false;
    // A line is dropped when it starts with any prefix; the colon in "N:" keeps NOTE lines, and
    // grouped lines such as "item1.TEL" never match.
    for (std::string_view prefix :
         {"BEGIN:", "VERSION:", "PRODID:", "UID:", "N:", "FN:", "REV:", "END:"}) {
      fixed = fixed || line.starts_with(prefix);
    }
    if (!fixed) {
      body += line;
    }
  }
  return body;
}

// Returns the first line that starts with prefix, without its CRLF, or "(none)". Searching for a
// preceding CRLF anchors the match at a line start, so text inside a value cannot match.
std::string LineStarting(const std::string& card, std::string_view prefix) {
  const std::size_t at = card.find("\r\n" + std::string(prefix));
  if (at == std::string::npos) {
    return "(none)";
  }
  // Length runs from the start of the line to the next CRLF.
  return card.substr(at + 2, card.find("\r\n", at + 2) - at - 2);
}

TEST(ABVCardWriterTest, shouldFoldAt75OctetsWithoutSplittingCharacters) {
  struct Case {
    std::string Name;
    std::string Text;
  };
  std::vector<Case> cases;
  // 300 single octets force several folds with no multi-octet characters.
  cases.push_back({"ascii", std::string(300, 'a')});
  std::string mixed;
  for (int i = 0; i < 40; ++i) {
    // Each repetition holds characters of one, two, three and four octets, ten octets in all, so
    // fold points land at every offset inside some character.
    mixed += "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  }
  cases.push_back({"mixed widths", mixed});
  for (std::string_view character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    // Zero to three leading dashes shift where the characters fall against the 75-octet limit, so
    // each width meets the fold at each of its inner offsets.
    for (int shift = 0; shift < 4; ++shift) {
      std::string text(static_cast<std::size_t>(shift), '-');
      for (int i = 0; i < 60; ++i) {
        text += character;
      }
      cases.push_back(
          {std::to_string(character.size()) + " octets, shift " + std::to_string(shift), text});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string logical = "NOTE:" + c.Text;
    std::string folded;
    ABVCardWriter::AppendFolded(folded, logical);
    ASSERT_TRUE(folded.ends_with("\r\n"));
    std::string unfolded;
    std::size_t start = 0;
    int lineNumber = 0;
    // Splits the folded text at each CRLF; the length check below counts a continuation line's
    // leading space, so 75 octets is the limit for the whole physical line.
    while (start < folded.size()) {
      const std::size_t end = folded.find("\r\n", start);
      std::string_view line(folded.data() + start, end - start);
      start = end + 2;
      EXPECT_LE(line.size(), 75u) << "line " << lineNumber;
      // Every line after the first must start with one space, which unfolding removes.
      if (lineNumber++ > 0) {
        ASSERT_EQ(line.front(), ' ');
        line.remove_prefix(1);
      }
      // Each piece must be valid UTF-8 on its own, so no fold falls inside a multi-octet sequence.
      EXPECT_TRUE(utf8::IsValid(line)) << "line " << lineNumber << " splits a character";
      unfolded += line;
    }
    // Unfolding must give back the logical line exactly, and every case is long enough to fold at
    // least once.
    EXPECT_EQ(unfolded, logical);
    EXPECT_GT(lineNumber, 1);
  }
  // A card's text line, escaped and folded as it is written, folds just so; escapes and line
  // breaks at every place of a fold included.
  for (int shift = 0; shift < 76; ++shift) {
    cases.push_back({"escapes, shift " + std::to_string(shift),
                     std::string(static_cast<std::size_t>(shift), 'a') +
                         "b,c;d\\e\r\nf\ng\rh\x01i\xC3\xA9j\xFFk" + std::string(80, ',')});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ABStorePerson person;
    ASSERT_TRUE(person.SetValue(kNoteProperty, c.Text));
    std::string expected;
    std::string escaped;
    // The expected text is built from AppendEscaped and then AppendFolded, so the card's NOTE line
    // must be exactly these two steps in this order.
    ABVCardWriter::AppendEscaped(escaped, c.Text);
    ABVCardWriter::AppendFolded(expected, "NOTE:" + escaped);
    const std::string card = CardOf(person);
    // The leading CRLF makes the match start at a line start.
    EXPECT_NE(card.find("\r\n" + expected), std::string::npos) << card;
  }
}

// 75 octets stay on one line; 76 fold into 75 octets plus a continuation of a space and the last
// octet.
TEST(ABVCardWriterTest, shouldLeaveShortLinesWhole) {
  std::string folded;
  ABVCardWriter::AppendFolded(folded, std::string(75, 'b'));
  EXPECT_EQ(folded, std::string(75, 'b') + "\r\n");
  folded.clear();
  ABVCardWriter::AppendFolded(folded, std::string(76, 'b'));
  EXPECT_EQ(folded, std::string(75, 'b') + "\r\n b\r\n");
}

TEST(ABVCardWriterTest, shouldEscapeAndCleanValues) {
  struct Case {
    std::string Text;
    std::string Escaped;
  };
  // Comma, semicolon and backslash get a backslash; LF, CRLF and a lone CR each become one \n, so
  // blank lines survive; tab and colon pass through; NUL, BEL and DEL are dropped; each octet of
  // an invalid, cut, overlong or surrogate sequence becomes one replacement sequence, so the
  // three-octet surrogate gives three.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {"one\ntwo", "one\\ntwo"},
      {"one\r\ntwo", "one\\ntwo"},
      {"one\rtwo", "one\\ntwo"},
      {"one\n\ntwo", "one\\n\\ntwo"},
      {"tab\tkept: colon too", "tab\tkept: colon too"},
      {std::string("nul\0bell\x07"
                   "del\x7F",
                   13),
       "nulbelldel"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    std::string escaped;
    ABVCardWriter::AppendEscaped(escaped, c.Text);
    EXPECT_EQ(escaped, c.Escaped);
    // Unescaping what was written must give CleanText of the input, so cleaning is the only change
    // escaping brings and the reader's Unescape undoes the rest.
    EXPECT_EQ(ABVCardProperty::Unescape(escaped), ABVCardWriter::CleanText(c.Text));
  }
}

// Day builds the instant of a calendar day at the given offset, and FormatDay must give the same
// day back at that offset.
TEST(ABVCardWriterTest, shouldWriteTheCalendarDayAtTheGmtOffset) {
  struct Case {
    int Year;
    unsigned Month;
    unsigned Day;
  };
  // Covers century leap rules (1900 has no 29 February, 1600 does), both sides of 1970, the 2038
  // limit of 32-bit seconds, and the first and near-last days of four-digit years.
  const std::vector<Case> days = {{2001, 1, 1},  {2000, 12, 31}, {1970, 1, 1},  {1969, 12, 31},
                                  {1900, 2, 28}, {1600, 2, 29},  {1936, 5, 6},  {2038, 1, 19},
                                  {2040, 7, 15}, {1, 1, 1},      {9999, 12, 30}};
  // Offsets in seconds from -12 h to +14 h, including +5.5 h, so a day must not slip to a
  // neighbour at either end.
  for (int offset : {0, 3600, -18000, 50400, -43200, 19800}) {
    for (const Case& c : days) {
      char expected[16];
      // %04d pads year 1 to "0001".
      std::snprintf(expected, sizeof expected, "%04d-%02u-%02u", c.Year, c.Month, c.Day);
      SCOPED_TRACE(std::string(expected) + " at offset " + std::to_string(offset));
      EXPECT_EQ(ABVCardWriter::FormatDay(Day(c.Year, c.Month, c.Day, offset), offset), expected);
    }
  }
}

TEST(ABVCardWriterTest, shouldRefuseDaysOutsideFourDigitYears) {
  // NaN, infinity, huge magnitudes, the first day of year 10000 and the last day of year 0 each
  // give nullopt instead of a malformed day.
  for (double seconds :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300,
        1e300, Day(10000, 1, 1, 0).SecondsSinceReference,
        Day(0, 12, 31, 0).SecondsSinceReference}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(ABVCardWriter::FormatDay(ABDate{seconds}, 0), std::nullopt);
  }
}

TEST(ABVCardWriterTest, shouldWriteRevisionsInUtc) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // Seconds since 1970 become UTC with a trailing Z: -1 must round down into the previous day,
  // 951827696 lands on a leap day, and 4102444800 lies past 32-bit seconds.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00Z"},
      {951827696, "2000-02-29T12:34:56Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {4102444800, "2100-01-01T00:00:00Z"},
  };
  for (const auto& [since, expected] : cases) {
    EXPECT_EQ(ABVCardWriter::FormatTimestamp(system_clock::time_point(seconds(since))), expected);
  }
}

TEST(ABVCardWriterTest, shouldTurnLabelsIntoTypesOrItemLabels) {
  struct Case {
    std::string_view Key;
    std::string Label;
    std::string Lines;
  };
  // Known labels become TYPE parameters, the fax labels two of them, and an empty label none. Any
  // other label, even one known only to another kind, moves the value into group item1 with an
  // escaped X-ABLabel line. E-mail always carries INTERNET first, and for URLs the home page label
  // maps to HOME.
  const std::vector<Case> cases = {
      {kPhoneProperty, std::string(kWorkLabel), "TEL;TYPE=WORK:1\r\n"},
      {kPhoneProperty, std::string(kHomeLabel), "TEL;TYPE=HOME:1\r\n"},
      {kPhoneProperty, std::string(kMobileLabel), "TEL;TYPE=CELL:1\r\n"},
      {kPhoneProperty, std::string(kMainLabel), "TEL;TYPE=MAIN:1\r\n"},
      {kPhoneProperty, std::string(kPagerLabel), "TEL;TYPE=PAGER:1\r\n"},
      {kPhoneProperty, std::string(kWorkFAXLabel), "TEL;TYPE=WORK,FAX:1\r\n"},
      {kPhoneProperty, std::string(kHomeFAXLabel), "TEL;TYPE=HOME,FAX:1\r\n"},
      {kPhoneProperty, std::string(kOtherLabel), "TEL;TYPE=OTHER:1\r\n"},
      {kPhoneProperty, "", "TEL:1\r\n"},
      {kPhoneProperty, "Summer house", "item1.TEL:1\r\nitem1.X-ABLabel:Summer house\r\n"},
      {kPhoneProperty, "a,b;c", "item1.TEL:1\r\nitem1.X-ABLabel:a\\,b\\;c\r\n"},
      {kPhoneProperty, std::string(kHomePageLabel),
       "item1.TEL:1\r\nitem1.X-ABLabel:_$!<HomePage>!$_\r\n"},
      {kEmailProperty, "", "EMAIL;TYPE=INTERNET:1\r\n"},
      {kEmailProperty, std::string(kWorkLabel), "EMAIL;TYPE=INTERNET,WORK:1\r\n"},
      {kEmailProperty, "Club", "item1.EMAIL;TYPE=INTERNET:1\r\nitem1.X-ABLabel:Club\r\n"},
      {kURLsProperty, std::string(kHomePageLabel), "URL;TYPE=HOME:1\r\n"},
      {kURLsProperty, std::string(kWorkLabel), "URL;TYPE=WORK:1\r\n"},
      {kABRelatedNamesProperty, "Father", "item1.X-ABRELATEDNAMES:1\r\nitem1.X-ABLabel:Father\r\n"},
      {kAIMInstantProperty, std::string(kHomeLabel), "X-AIM;TYPE=HOME:1\r\n"},
      {kICQInstantProperty, std::string(kWorkLabel), "X-ICQ;TYPE=WORK:1\r\n"},
      {kJabberInstantProperty, std::string(kOtherLabel), "X-JABBER;TYPE=OTHER:1\r\n"},
      {kMSNInstantProperty, "Old", "item1.X-MSN:1\r\nitem1.X-ABLabel:Old\r\n"},
      {kYahooInstantProperty, "", "X-YAHOO:1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " " + c.Label);
    ABStorePerson person;
    ASSERT_TRUE(person.SetValue(kFirstProperty, std::string("Ann")));
    ASSERT_TRUE(person.SetValue(c.Key, Texts({{"1", c.Label}})));
    EXPECT_EQ(BodyOf(CardOf(person)), c.Lines);
  }
}

// Group numbers count up across the whole card: the work phone takes none, so Car is item2, and
// the date and address go on with 3 and 4. An address with only a city writes seven ADR fields
// with the city fourth.
TEST(ABVCardWriterTest, shouldNumberItemGroupsAcrossTheCard) {
  ABStorePerson person;
  ASSERT_TRUE(person.SetValue(
      kPhoneProperty, Texts({{"1", "Boat"}, {"2", std::string(kWorkLabel)}, {"3", "Car"}})));
  ABMultiValue dates;
  ASSERT_TRUE(dates.Add(Day(1999, 9, 9, 0), "Anniversary"));
  ASSERT_TRUE(person.SetValue(kABDateProperty, dates));
  ABMultiValue addresses;
  ASSERT_TRUE(addresses.Add(storetest::Address({{"City", "Gent"}}), "Cabin"));
  ASSERT_TRUE(person.SetValue(kAddressProperty, addresses));
  EXPECT_EQ(BodyOf(CardOf(person)),
            "item1.TEL:1\r\nitem1.X-ABLabel:Boat\r\n"
            "TEL;TYPE=WORK:2\r\n"
            "item2.TEL:3\r\nitem2.X-ABLabel:Car\r\n"
            "item3.X-ABDATE:1999-09-09\r\nitem3.X-ABLabel:Anniversary\r\n"
            "item4.ADR:;;;Gent;;;\r\nitem4.X-ABLabel:Cabin\r\n");
}

TEST(ABVCardWriterTest, shouldMarkThePreferredValueOfEachKind) {
  ABStorePerson person;
  // Each value is made primary in turn: pref joins the TYPE list after other types, sits on the
  // grouped line of a labelled value, and forms TYPE=pref alone for an unlabelled one.
  ABMultiValue phones = Texts({{"1", "Boat"}, {"2", std::string(kWorkLabel)}, {"3", ""}});
  for (const std::size_t primary : {0, 1, 2}) {
    SCOPED_TRACE(primary);
    phones.Primary(primary);
    ASSERT_TRUE(person.SetValue(kPhoneProperty, phones));
    const std::vector<std::string> lines = {"item1.TEL:1\r\nitem1.X-ABLabel:Boat\r\n",
                                            "TEL;TYPE=WORK:2\r\n", "TEL:3\r\n"};
    const std::vector<std::string> preferred = {"item1.TEL;TYPE=pref:1\r\nitem1.X-ABLabel:Boat\r\n",
                                                "TEL;TYPE=WORK,pref:2\r\n", "TEL;TYPE=pref:3\r\n"};
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      expected += i == primary ? preferred[i] : lines[i];
    }
    EXPECT_EQ(BodyOf(CardOf(person)), expected);
  }
  ABMultiValue emails = Texts({{"a@example.org", std::string(kHomeLabel)}});
  emails.Primary(0);
  ABMultiValue addresses;
  ASSERT_TRUE(addresses.Add(storetest::Address({{"City", "Gent"}}), std::string(kWorkLabel)));
  addresses.Primary(0);
  ABStorePerson other;
  ASSERT_TRUE(other.SetValue(kEmailProperty, emails));
  ASSERT_TRUE(other.SetValue(kAddressProperty, addresses));
  // E-mail and address mark their own primary: pref comes after INTERNET and HOME, and after WORK
  // on ADR.
  EXPECT_EQ(BodyOf(CardOf(other)),
            "EMAIL;TYPE=INTERNET,HOME,pref:a@example.org\r\nADR;TYPE=WORK,pref:;;;Gent;;;\r\n");
}

TEST(ABVCardWriterTest, shouldFillTheFormattedNameFromWhatIsThere) {
  struct Case {
    std::string Name;
    std::vector<std::pair<std::string_view, ABValue>> Values;
    std::string Expected;
  };
  // FN joins the name parts present with single spaces; without any it falls back to the
  // organization (escaped), then the nickname, then the first e-mail before the first phone, and
  // is still written empty when nothing fits.
  const std::vector<Case> cases = {
      {"all name parts",
       {{kTitleProperty, "Dr."},
        {kFirstProperty, "Ann"},
        {kMiddleProperty, "B."},
        {kLastProperty, "Cole"},
        {kSuffixProperty, "Jr."},
        {kOrganizationProperty, "Acme"}},
       "FN:Dr. Ann B. Cole Jr."},
      {"gaps between parts", {{kFirstProperty, "Ann"}, {kSuffixProperty, "III"}}, "FN:Ann III"},
      {"organization",
       {{kOrganizationProperty, "Acme, Inc."}, {kNicknameProperty, "Ace"}},
       "FN:Acme\\, Inc."},
      {"nickname",
       {{kNicknameProperty, "Ace"}, {kEmailProperty, Texts({{"a@b.c", ""}})}},
       "FN:Ace"},
      {"e-mail before phone",
       {{kPhoneProperty, Texts({{"555", ""}})}, {kEmailProperty, Texts({{"a@b.c", ""}})}},
       "FN:a@b.c"},
      {"phone", {{kPhoneProperty, Texts({{"555", ""}})}}, "FN:555"},
      {"nothing", {{kNoteProperty, "just a note"}}, "FN:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ABStorePerson person;
    for (const auto& [key, value] : c.Values) {
      ASSERT_TRUE(person.SetValue(key, value));
    }
    EXPECT_EQ(LineStarting(CardOf(person), "FN:"), c.Expected);
  }
}

TEST(ABVCardWriterTest, shouldShowAsCompanyOnlyForTheCompanyBit) {
  // The company line depends on the low two bits of the flags: only when they equal 1, as for 1
  // and 9, is X-ABShowAs:COMPANY written; 3 and -1, which also set the second bit, and 0 and 2
  // write none.
  const std::vector<std::pair<std::int32_t, bool>> cases = {{0, false}, {1, true},  {9, true},
                                                            {3, false}, {2, false}, {-1, false}};
  for (const auto& [flags, company] : cases) {
    SCOPED_TRACE(flags);
    ABStorePerson person;
    ASSERT_TRUE(person.SetValue(kOrganizationProperty, std::string("Acme")));
    ASSERT_TRUE(person.SetValue(kABPersonFlagsProperty, flags));
    EXPECT_EQ(CardOf(person).find("\r\nX-ABShowAs:COMPANY\r\n") != std::string::npos, company);
  }
}

TEST(ABVCardWriterTest, shouldWriteTheOrganizationWithItsDepartment) {
  // ORG holds organization and department as two escaped fields; an empty organization leaves an
  // empty first field, and both empty write no ORG line.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Acme", "", "ORG:Acme"},    {"Acme", "Sales", "ORG:Acme;Sales"},
      {"", "Sales", "ORG:;Sales"}, {"A;B", "C,D", "ORG:A\\;B;C\\,D"},
      {"", "", "(none)"},
  };
  for (const auto& [organization, department, expected] : cases) {
    SCOPED_TRACE(expected);
    ABStorePerson person;
    ASSERT_TRUE(person.SetValue(kOrganizationProperty, organization));
    ASSERT_TRUE(person.SetValue(kABDepartmentProperty, department));
    EXPECT_EQ(LineStarting(CardOf(person), "ORG:"), expected);
  }
}

TEST(ABVCardWriterTest, shouldWriteCategoriesEscapedAndSkipEmptyNames) {
  ABStorePerson person;
  ASSERT_TRUE(person.SetValue(kFirstProperty, std::string("Ann")));
  // Names are joined by commas, each escaped so a comma inside a name does not split it; empty
  // names are skipped, and a list of only empty names writes no line.
  EXPECT_EQ(LineStarting(CardOf(person, {"Friends", "a,b", "", "c\\d"}), "CATEGORIES:"),
            "CATEGORIES:Friends,a\\,b,c\\\\d");
  EXPECT_EQ(LineStarting(CardOf(person, {""}), "CATEGORIES:"), "(none)");
  // Reading the card back gives the non-empty names unescaped and in order.
  const std::optional<std::vector<std::string>> read =
      ABVCardReader::Categories(CardOf(person, {"Friends", "a,b", "", "c\\d"}));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<std::string>{"Friends", "a,b", "c\\d"}));
}

// An empty note, an empty phone value, an address with no fields and one with only empty fields
// write nothing, yet N is still written with five empty fields.
TEST(ABVCardWriterTest, shouldSkipEmptyValuesAndAddressesButAlwaysWriteTheName) {
  ABStorePerson person;
  ASSERT_TRUE(person.SetValue(kNoteProperty, std::string("")));
  ASSERT_TRUE(person.SetValue(kPhoneProperty, Texts({{"", std::string(kWorkLabel)}})));
  ABMultiValue addresses;
  ASSERT_TRUE(addresses.Add(ABDictionary(), std::string(kHomeLabel)));
  ASSERT_TRUE(addresses.Add(storetest::Address({{"Street", ""}}), std::string(kHomeLabel)));
  ASSERT_TRUE(person.SetValue(kAddressProperty, addresses));
  const std::string card = CardOf(person);
  EXPECT_EQ(BodyOf(card), "");
  EXPECT_EQ(LineStarting(card, "N:"), "N:;;;;");
}

}  // namespace
