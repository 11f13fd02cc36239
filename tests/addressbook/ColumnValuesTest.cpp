/*
 * Checks how the address book import turns mapped columns into vCard properties: label words read
 * from a column of their own, cells split into several values, group names, and dates built from
 * year, month and day columns. Each test builds an ABMap of ABMapLink objects and passes ABRecord
 * rows to the fixture's Import. Import writes into a folder store under a temporary directory,
 * then reads the written .vcf files back. The tests inspect those cards with the helpers here and
 * in cardqueries, finding each card by the column 0 name that the FirstName link reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CardQueries.h"
#include "LanguageScope.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardReader.h"
#include "app/ABApp.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

// Values that real exports keep in columns of their own: each record's label, several values in
// one cell, the groups a person joins, a date in three columns.
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using Card = ABVCardReader::Card;
using cardqueries::All;
using cardqueries::TextOf;

// Shorthand for a shared link from a field id to a zero-based column, with an optional default
// label that is passed through unchanged when empty.
ABMapLink::Pointer Link(std::string id, int column, std::string label = {}) {
  return std::make_shared<ABMapLink>(std::move(id), column, std::move(label));
}

// The X-ABLabel of a grouped property and its TYPE values, joined with commas.
std::string LabelOf(const Card& card, const ABVCardProperty& property) {
  // Starts from the X-ABLabel of the property's group, if it has one; when several in the group
  // match, the last wins because each one overwrites label. An ungrouped property starts from an
  // empty label.
  std::string label;
  if (!property.Group.empty()) {
    for (const ABVCardProperty& other : card) {
      if (other.Group == property.Group && other.Is("X-ABLabel")) {
        label = other.Text();
      }
    }
  }
  // INTERNET and VOICE are left out. For example, an ungrouped EMAIL with TYPE WORK, INTERNET and
  // pref gives "WORK,pref", and a grouped one labelled Mobile with TYPE INTERNET gives "Mobile".
  for (const std::string& type : property.Types()) {
    if (type != "INTERNET" && type != "VOICE") {
      // A comma is added only once label holds something, so no result starts with a comma.
      label += (label.empty() ? "" : ",") + type;
    }
  }
  return label;
}

// The values of a property with their labels: "value (label)".
std::vector<std::string> Labelled(const Card& card, std::string_view name) {
  // Follows All, so the result keeps card order; each entry is the text plus its LabelOf, e.g.
  // "+31 6 5550 1234 (MAIN)".
  std::vector<std::string> result;
  for (const ABVCardProperty* property : All(card, name)) {
    result.push_back(property->Text() + " (" + LabelOf(card, *property) + ")");
  }
  return result;
}

// The store is created once per test, so every Import call within a test writes into the same
// contacts folder that Import then reads back.
class ColumnValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    mStore = testsupport::FolderStore(mDir.Path() / "contacts");
  }

  // Imports the records and returns each card by its FN.
  std::map<std::string, Card> Import(const std::vector<ABRecord>& records, const ABMap& map) {
    // A new book is made on each call but always on mStore, so a second Import in one test would
    // also read back the first import's cards.
    ABAppleAddressBook book;
    book.SetStore(mStore);
    // A failed import is reported with the store's last error but does not stop the test; the
    // folder is still read.
    EXPECT_TRUE(book.Import(records, map, nullptr)) << mStore->LastError();
    std::map<std::string, Card> cards;
    const std::filesystem::path folder = mDir.Path() / "contacts";
    // When nothing was written, the folder may not exist; an empty map is returned instead of
    // iterating a missing directory, which would throw.
    if (!std::filesystem::exists(folder)) {
      return cards;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // The store keeps its import journal in a hidden folder beside the cards.
      if (entry.path().extension() != ".vcf") {
        continue;
      }
      const std::optional<std::vector<Card>> parsed = ABVCardReader::Cards(ReadFile(entry.path()));
      // Each file must hold exactly one card; a file that fails to parse or holds more cards is
      // reported and skipped.
      EXPECT_TRUE(parsed && parsed->size() == 1) << entry.path();
      if (parsed && parsed->size() == 1) {
        // Keyed by FN text, so a later card with the same FN replaces an earlier one, and a card
        // without an FN lands under the empty key.
        cards[TextOf(parsed->front(), "FN")] = parsed->front();
      }
    }
    return cards;
  }

  TempDir mDir;
  std::shared_ptr<ABStore> mStore;
};

// Sets English for the scope. The table also expects Dutch and French words such as "werk",
// "thuis" and "Domicile" to map onto the standard kinds, while unknown words such as "Summer
// house" stay as custom labels.
TEST_F(ColumnValuesTest, labelWordsOfAColumnBecomeTheFieldsLabels) {
  const LanguageScope english("en");
  struct Case {
    const char* field;
    const char* word;
    const char* expected;
  };
  // The link's own label, for an empty cell, is the field's "other" (or "mobile" for phones).
  const std::vector<Case> cases = {
      {"Email", "* Work", "WORK,pref"},
      {"Email", "Home", "HOME"},
      {"Email", "  werk ", "WORK"},
      {"Email", "Domicile", "HOME"},
      {"Email", "", "OTHER"},
      {"Email", "SMTP", "OTHER"},
      {"Email", "Mobile", "Mobile"},
      {"Email", "* Summer house", "Summer house,pref"},
      {"Phone", "Main", "MAIN"},
      {"Phone", "Work Fax", "WORK,FAX"},
      {"Phone", "Fax thuis", "HOME,FAX"},
      {"Phone", "Mobiel", "CELL"},
      {"Phone", "Cell", "CELL"},
      {"Phone", "Pager", "PAGER"},
      {"Phone", "Google Voice", "Google Voice"},
      {"Phone", "", "CELL"},
      {"Phone", "LabelWork", "WORK"},
      {"URL", "Profile", "HOME"},
      {"Address", "Work", "WORK"},
      {"Address", "* Home", "HOME,pref"},
      {"RelatedName", "Father", "Father"},
      {"RelatedName", "Moeder", "Mother"},
      {"RelatedName", "Neighbour", "Neighbour"},
  };
  // Column 0 names the record, column 1 holds the label word, each field reads a column of
  // its own from 2 on.
  const std::vector<std::string> fields = {"Email", "Phone", "URL", "RelatedName", "Address"};
  // The map has no address book attached; it only carries the links that Import follows.
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Field i reads column i + 2: Email 2, Phone 3, URL 4, RelatedName 5, Address 6.
    const int column = static_cast<int>(i) + 2;
    // Address is built from parts, so its own link points at column 0 and a City sub-link reads
    // column 6. The default label is LabelMobile for Phone and LabelOther for the rest; the
    // empty-word cases expect these as CELL and OTHER.
    ABMapLink::Pointer link = Link(fields[i], fields[i] == "Address" ? 0 : column,
                                   fields[i] == "Phone" ? "LabelMobile" : "LabelOther");
    if (fields[i] == "Address") {
      link->AppendSubLink(Link("City", column));
    }
    // Every field of a record takes its label word from the same column 1.
    link->LabelColumn(1);
    map.AppendLink(link);
  }
  std::vector<ABRecord> records;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Record i is named CaseI in column 0 and carries its label word in column 1.
    ABRecord record{"Case" + std::to_string(i), cases[i].word};
    for (const std::string& field : fields) {
      // Only the field under test gets a value, so each card should end up with exactly one
      // property of that kind and none of the other kinds.
      record.AppendField(field == cases[i].field ? "value" + std::to_string(i) : "");
    }
    records.push_back(std::move(record));
  }
  const std::map<std::string, Card> cards = Import(records, map);
  // Maps each field to the vCard property the import writes for it.
  const std::map<std::string, std::string> properties = {{"Email", "EMAIL"},
                                                         {"Phone", "TEL"},
                                                         {"URL", "URL"},
                                                         {"RelatedName", "X-ABRELATEDNAMES"},
                                                         {"Address", "ADR"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].field) + " \"" + cases[i].word + "\"");
    // Cards are found by FN, which the test expects to be the CaseI name from column 0.
    const auto card = cards.find("Case" + std::to_string(i));
    ASSERT_NE(card, cards.end());
    const std::vector<const ABVCardProperty*> values =
        All(card->second, properties.at(cases[i].field));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(LabelOf(card->second, *values[0]), cases[i].expected);
  }
}

// Splitting on " ::: " must cope with missing spaces and blank pieces: the phone cell has one
// ":::" without spaces and two empty pieces at its end, yet exactly three numbers are expected.
TEST_F(ColumnValuesTest, aCellOfSeveralValuesGivesEachItsOwnEntry) {
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  // Marks the link as split on " ::: ", appends it to the map, and returns it so the caller can
  // still add a label column or sub-links.
  const auto split = [&map](ABMapLink::Pointer link) {
    link->Split(" ::: ");
    map.AppendLink(link);
    return link;
  };
  // Only the phone reads a label word, from column 2; "* Main" becomes MAIN, with the pref mark on
  // the first number only.
  split(Link("Phone", 1, "LabelWork"))->LabelColumn(2);
  // Email has no label column, so its single value takes the link's LabelHome, which appears as
  // HOME.
  split(Link("Email", 3, "LabelHome"));
  split(Link("Nickname", 4));
  split(Link("Note", 5));
  split(Link("Birthday", 6, "LabelBirthday"));
  // The address link itself reads column 0; its Street, City and Country parts read columns 7 to
  // 9, and each part is split the same way.
  ABMapLink::Pointer address = split(Link("Address", 0, "LabelWork"));
  address->AppendSubLink(Link("Street", 7));
  address->AppendSubLink(Link("City", 8));
  address->AppendSubLink(Link("Country", 9));
  // Columns 0 to 9, in the order the links above read them.
  const std::vector<ABRecord> records = {
      {"Anneke", "+31 20 555 0142 ::: +31 6 5550 1234:::+31 58 555 1212 :::  ::: ", "* Main",
       "a@example.org", "Ann ::: Annie", "Met at the fair ::: Likes tulips",
       "1985-11-02 ::: 1986-01-01", "Herengracht 5 ::: Dorpsstraat 12", "Amsterdam ::: Leeuwarden",
       "Netherlands"},
  };
  const std::map<std::string, Card> cards = Import(records, map);
  ASSERT_EQ(cards.size(), 1u);
  const Card& card = cards.begin()->second;
  // The preferred mark goes to the first value of the cell.
  EXPECT_EQ(Labelled(card, "TEL"),
            (std::vector<std::string>{"+31 20 555 0142 (MAIN,pref)", "+31 6 5550 1234 (MAIN)",
                                      "+31 58 555 1212 (MAIN)"}));
  EXPECT_EQ(Labelled(card, "EMAIL"), (std::vector<std::string>{"a@example.org (HOME)"}));
  // A field of one value takes the first; a note takes them all, one per line.
  EXPECT_EQ(TextOf(card, "NICKNAME"), "Ann");
  EXPECT_EQ(TextOf(card, "NOTE"), "Met at the fair\nLikes tulips");
  EXPECT_EQ(TextOf(card, "BDAY"), "1985-11-02");
  // The n-th value of each part makes the n-th address.
  const std::vector<const ABVCardProperty*> addresses = All(card, "ADR");
  // Street and City each hold two values and Country holds one, so two addresses result and the
  // second has no country. Components lists the seven ADR parts, with street, city and country at
  // positions 2, 3 and 6.
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(
      addresses[0]->Components(';'),
      (std::vector<std::string>{"", "", "Herengracht 5", "Amsterdam", "", "", "Netherlands"}));
  EXPECT_EQ(addresses[1]->Components(';'),
            (std::vector<std::string>{"", "", "Dorpsstraat 12", "Leeuwarden", "", "", ""}));
  // No label column is read for the address, so the second one takes the link's LabelWork as plain
  // WORK, without pref.
  EXPECT_EQ(LabelOf(card, *addresses[1]), "WORK");
}

// Groups come from a split column, and map.Group names one more group that every imported person
// joins.
TEST_F(ColumnValuesTest, groupsOfAColumnAreJoinedBesidesTheImportsGroup) {
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  ABMapLink::Pointer groups = Link("Groups", 1);
  groups->Split(" ::: ");
  map.AppendLink(groups);
  // Imported comes first in each person's CATEGORIES, even when the column names it again, as
  // Sjoerd's does.
  map.Group = "Imported";
  // A leading "* " is stripped ("* Coworkers" joins Coworkers), myContacts and starred are not
  // joined, and repeated names are kept once.
  const std::vector<ABRecord> records = {
      {"Anneke", "* myContacts ::: * starred ::: Friends ::: Family"},
      {"Sjoerd", "* myContacts ::: Friends ::: Friends ::: Imported"},
      {"Joëlle", "* Coworkers"},
      {"Pieter", ""},
      // Groups alone make no person.
      {"", "Friends ::: Lonely"},
  };
  const std::map<std::string, Card> cards = Import(records, map);
  const std::map<std::string, std::string> expected = {
      {"Anneke", "Imported,Friends,Family"},
      {"Sjoerd", "Imported,Friends"},
      {"Joëlle", "Imported,Coworkers"},
      {"Pieter", "Imported"},
  };
  // Four cards, not five: the record with an empty name makes no card, even though it names
  // groups.
  ASSERT_EQ(cards.size(), expected.size());
  for (const auto& [name, categories] : expected) {
    ASSERT_TRUE(cards.contains(name)) << name;
    // All of a person's groups go into a single comma-joined CATEGORIES property.
    EXPECT_EQ(All(cards.at(name), "CATEGORIES").size(), 1u) << name;
    EXPECT_EQ(TextOf(cards.at(name), "CATEGORIES"), categories) << name;
  }
  // Each group is made once, however many people join it.
  const std::shared_ptr<ABStore> store = mStore;
  // Checked on the store itself: Friends is joined by two people yet must exist only once.
  for (const char* name : {"Friends", "Family", "Imported", "Coworkers"}) {
    EXPECT_EQ(store->GroupsNamed(name).size(), 1u) << name;
  }
  // Neither the marked "* starred" nor the bare "myContacts" becomes a group in the store.
  EXPECT_TRUE(store->GroupsNamed("* starred").empty());
  EXPECT_TRUE(store->GroupsNamed("myContacts").empty());
}

// The same three columns feed two dates, so BDAY and X-ABDATE must agree in every case.
TEST_F(ColumnValuesTest, aDateInThreeColumnsIsOneDate) {
  struct Case {
    const char* year;
    const char* month;
    const char* day;
    const char* expected;  // empty: no date
  };
  // "80" gives 1980, and a blank or space-only year gives a --MM-DD date. Month names from several
  // languages are read, and 29 February needs a leap year. Out-of-range or non-numeric parts
  // ("199O", "Smarch") give no date, yet a day written "4th" is still read as 4.
  const std::vector<Case> cases = {
      {"1972", "4", "27", "1972-04-27"},
      {"1972", "04", "07", "1972-04-07"},
      {"1980", "April", "27", "1980-04-27"},
      {"1980", "mei", "5", "1980-05-05"},
      {"1980", "févr.", "3", "1980-02-03"},
      {"80", "Jan", "2", "1980-01-02"},
      {"", "3", "14", "--03-14"},
      {" ", "December", "31", "--12-31"},
      {"", "2", "29", "--02-29"},
      {"2000", "2", "29", "2000-02-29"},
      {"2001", "2", "29", ""},
      {"1990", "2", "30", ""},
      {"1990", "13", "1", ""},
      {"1990", "0", "1", ""},
      {"1990", "4", "", ""},
      {"1990", "", "4", ""},
      {"199O", "4", "4", ""},
      {"1990", "Smarch", "4", ""},
      {"1990", "4", "4th", "1990-04-04"},
  };
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  ABMapLink::Pointer birthday = Link("Birthday", 0, "LabelBirthday");
  birthday->AppendSubLink(Link("Year", 1));
  birthday->AppendSubLink(Link("Month", 2));
  birthday->AppendSubLink(Link("Day", 3));
  map.AppendLink(birthday);
  // Another date, from the same parts, keeps its label.
  ABMapLink::Pointer other = Link("OtherDate", 0, "LabelAniversary");
  other->AppendSubLink(Link("Day", 3));
  other->AppendSubLink(Link("Month", 2));
  other->AppendSubLink(Link("Year", 1));
  map.AppendLink(other);
  std::vector<ABRecord> records;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Column 0 names the record; year, month and day go in columns 1 to 3.
    records.push_back({"Case" + std::to_string(i), cases[i].year, cases[i].month, cases[i].day});
  }
  const std::map<std::string, Card> cards = Import(records, map);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day);
    const auto card = cards.find("Case" + std::to_string(i));
    ASSERT_NE(card, cards.end());
    // TextOf gives "" when the card has no such property, which is what the no-date cases expect.
    EXPECT_EQ(TextOf(card->second, "BDAY"), c.expected);
    EXPECT_EQ(TextOf(card->second, "X-ABDATE"), c.expected);
  }
  // A record whose only values are the parts of its date is not empty.
  ABMap onlyDate(std::shared_ptr<ABAddressBook>{});
  // The same birthday link object is shared with this second map, which has no FirstName link.
  onlyDate.AppendLink(birthday);
  // Column 0 is unmapped here, yet month 3 and day 14 alone make the record count as not blank,
  // even without a year.
  EXPECT_FALSE(ABAppleAddressBook::IsBlank(ABRecord{"", "", "3", "14"}, onlyDate));
  // Only the unmapped column 0 holds text, so with all date parts empty the record is blank.
  EXPECT_TRUE(ABAppleAddressBook::IsBlank(ABRecord{"x", "", "", ""}, onlyDate));
}

}  // namespace
