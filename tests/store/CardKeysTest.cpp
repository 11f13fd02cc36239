/*
 * Checks that ABCardKeys::Of, reading keys line by line from raw vCard text, agrees with Of on the
 * first card parsed by ABVCardReader::Cards. The texts vary folding, parameter syntax, case,
 * encodings, escapes and the number of cards, and include malformed texts that must give no keys.
 * A second test pins the actual key values, so that both readings cannot agree on a wrong answer.
 * Phone keys are normalized through ABPhoneNumbers for region "NL".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "addressbook/store/ABVCardReader.h"

namespace {

using Names = std::vector<std::string>;

const std::string kBegin = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
const std::string kEnd = "END:VCARD\r\n";

// Cards that read alike and cards that do not: folded lines, parameters, case, encodings,
// escapes, several cards, and texts that are no card at all.
const std::vector<std::pair<std::string, std::string>>& Cards() {
  // Each pair is a trace name and a text; texts named "no card" should not read as a card at all.
  static const std::vector<std::pair<std::string, std::string>> cards = {
      {"plain", kBegin + "UID:a-1\r\nFN:Anneke de Vries\r\nEMAIL:Anneke@Example.NL\r\n" + kEnd},
      {"folded at every kind of place",
       kBegin +
           "UID:a-\r\n 1\r\nFN:Anne\r\n ke de\r\n\t Vries\r\nEM\r\n AIL;TY\r\n PE=work:a@e\r\n "
           "xample.nl\r\n" +
           kEnd},
      {"no card: folded inside a UTF-8 sequence",
       kBegin + "FN:Fr\xC3\r\n \xA9\x64\xC3\xA9rique\r\nNOTE:\xC3\xA9t\xC3\xA9\r\n" + kEnd},
      {"parameters quoted, listed and bare",
       kBegin +
           "TEL;TYPE=\"work,voice\";PREF=1;X-A=\"a:b;c\",d:+31 20 555 0101\r\n"
           "ADR;type=HOME;LABEL=\"Prinsengracht 1\":;;Prinsengracht 1;Amsterdam;;1016 GV;NL\r\n"
           "EMAIL;INTERNET:x@y.z\r\n" +
           kEnd},
      {"names and parameters in any case",
       "begin:vcard\r\nversion:3.0\r\nfn:Ann\r\nTel;Type=CELL:06 1234 5678\r\nemail:A@B.C\r\n"
       "end:vcard\r\n"},
      {"grouped lines", kBegin + "item1.EMAIL:a@b.c\r\nitem1.X-ABLabel:private\r\n" + kEnd},
      {"structured name only", kBegin + "N:Vries;Anneke;van der;Dr.;jr.\r\n" + kEnd},
      {"organisation only", kBegin + "ORG:Bakkerij Visser BV;Verkoop\r\n" + kEnd},
      {"escapes", kBegin + "FN:Visser\\, Jan\\; sr.\r\nNOTE:a\\nb\\\\c\\Nd\\x\r\n" + kEnd},
      {"quoted-printable and base64 values as written",
       kBegin +
           "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9\r\n"
           "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n" +
           kEnd},
      {"line feeds only and no final line end", "BEGIN:VCARD\nFN:Ann\nEMAIL:a@b.c\n  \nEND:VCARD"},
      {"byte order mark and blank lines",
       "\xEF\xBB\xBF\r\n" + kBegin + "\r\nFN:Ann\r\n   \r\n" + kEnd + "\r\n"},
      {"two cards, keys of the first", kBegin + "FN:Ann\r\nCATEGORIES:A,B\r\n" + kEnd + kBegin +
                                           "FN:Bob\r\nEMAIL:bob@b.c\r\nCATEGORIES:B,C\r\n" + kEnd},
      {"categories escaped, empty and repeated",
       kBegin + "FN:Ann\r\nCATEGORIES:a\\,b,,c\\;d\r\ncategories:c\\;d,e\r\n" + kEnd},
      {"values with colons and empty values", kBegin + "NOTE:x:y:z\r\nTITLE:\r\nFN:Ann\r\n" + kEnd},
      {"no card: not closed", kBegin + "FN:Ann\r\n"},
      {"no card: card in a card", kBegin + kBegin + "FN:Ann\r\n" + kEnd + kEnd},
      {"no card: content outside", "FN:Ann\r\n" + kBegin + kEnd},
      {"no card: folded line first", " FN:Ann\r\n" + kBegin + kEnd},
      {"no card: folded after an empty line", kBegin + "FN:Ann\r\n\r\n more\r\n" + kEnd},
      {"no card: open quote", kBegin + "TEL;X=\"a:1\r\n" + kEnd},
      {"no card: quote inside a bare value", kBegin + "TEL;X=a\"b:1\r\n" + kEnd},
      {"no card: line without a colon", kBegin + "FN Ann\r\n" + kEnd},
      {"no card: invalid UTF-8", kBegin + "FN:\xC3\x28\r\n" + kEnd},
      {"no card: empty", ""},
  };
  return cards;
}

// The keys read line by line from the text agree with the keys of the parsed card, and the
// categories read along with them with the reader's.
TEST(CardKeysTest, shouldReadTheSameKeysFromTheTextAsFromTheParsedCard) {
  // Every text is read both with and without nationalAsWritten.
  for (const bool nationalAsWritten : {false, true}) {
    for (const auto& [name, text] : Cards()) {
      SCOPED_TRACE(name + (nationalAsWritten ? " (national as written)" : ""));
      ABPhoneNumbers phones("NL");
      // The list starts with a stale entry, so Of must replace the list rather than add to it, and
      // must clear it when the text holds no card.
      Names categories = {"left over"};
      const ABCardKeys keys = ABCardKeys::Of(text, phones, nationalAsWritten, &categories);
      const std::optional<std::vector<ABVCardReader::Card>> parsed = ABVCardReader::Cards(text);
      // Only the first parsed card counts, as in the text with two cards; an unreadable text must
      // match the empty keys.
      const ABCardKeys expected =
          parsed ? ABCardKeys::Of(parsed->front(), phones, nationalAsWritten) : ABCardKeys();
      EXPECT_EQ(keys.uid, expected.uid);
      EXPECT_EQ(keys.name, expected.name);
      EXPECT_EQ(keys.emails, expected.emails);
      EXPECT_EQ(keys.phones, expected.phones);
      EXPECT_EQ(keys.nameKey, expected.nameKey);
      EXPECT_EQ(keys.every, expected.every);
      // every is nonzero exactly when the text parses, so 0 marks a text without a card.
      EXPECT_EQ(parsed.has_value(), keys.every != 0);
      EXPECT_EQ(categories, ABVCardReader::Categories(text).value_or(Names()));
    }
  }
}

// What the keys are, so that both readings cannot agree on a wrong answer.
TEST(CardKeysTest, shouldReadTheKeysOfACard) {
  ABPhoneNumbers phones("NL");
  Names categories;
  // The folded UID and e-mail are rejoined; the e-mail key is trimmed and lowercased; N gives the
  // name in first, middle, last order; the national 06 number becomes +31 and the +32 number keeps
  // its own code.
  const ABCardKeys keys = ABCardKeys::Of(
      kBegin +
          "UID:a-\r\n 1\r\nN:Vries;Anneke;de;;\r\nEMAIL;TYPE=work: Anneke@Ex\r\n ample.NL \r\n"
          "TEL;TYPE=CELL:06 1234 5678\r\nTEL:+32 2 555 01 01\r\nCATEGORIES:Vrienden,Werk\r\n" +
          kEnd,
      phones, false, &categories);
  EXPECT_EQ(keys.uid, "a-1");
  EXPECT_EQ(keys.name, "Anneke de Vries");
  EXPECT_EQ(keys.nameKey, "anneke de vries");
  EXPECT_EQ(keys.emails, Names({"anneke@example.nl"}));
  EXPECT_EQ(keys.phones, Names({"+31612345678", "+3225550101"}));
  EXPECT_EQ(categories, Names({"Vrienden", "Werk"}));

  // The order of the lines, the case of names and parameters, the UID and REV do not count; a
  // value does.
  const auto every = [&phones](const std::string& lines) {
    return ABCardKeys::Of(kBegin + lines + kEnd, phones).every;
  };
  // every depends neither on line order, the case of names and parameters, UID nor REV, yet
  // changes with the case of a value and with a parameter's value, CELL against WORK.
  const std::uint64_t one = every("UID:1\r\nFN:Ann\r\nTEL;TYPE=CELL:1\r\n");
  EXPECT_EQ(one, every("tel;type=cell:1\r\nUID:2\r\nREV:2026\r\nfn:Ann\r\n"));
  EXPECT_NE(one, every("UID:1\r\nFN:ann\r\nTEL;TYPE=CELL:1\r\n"));
  EXPECT_NE(one, every("UID:1\r\nFN:Ann\r\nTEL;TYPE=WORK:1\r\n"));
  EXPECT_NE(0u, one);
}

}  // namespace
