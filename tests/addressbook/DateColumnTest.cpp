/*
 * Tests the reading of date text. It first checks DateParser's parsing of dates without a year and
 * its check of which order a value's numbers show. It then runs whole imports in which a Birthday
 * column and an OtherDate column are each read in one order, coming from a given override, from
 * values that settle it, or from the current language. An unsettled column is recorded in
 * ABImportResult as a guess whose message is checked in three languages. Further tests check that
 * year-less dates survive any GMT offset and that the written cards can be read by python3 with
 * vobject and by khard.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LanguageScope.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/DateParser.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABVCardReader.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/LumoLanguage.h"
#include "base/Subprocess.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CardReader;
using testsupport::ExpectContains;
using testsupport::KhardConfig;
using testsupport::ReadFile;
using testsupport::TempDir;

// Short names for the three orders DateParser can read numeric dates in.
constexpr DateParser::Order kMdy = DateParser::Order::MonthFirst;
constexpr DateParser::Order kDmy = DateParser::Order::DayFirst;
constexpr DateParser::Order kYmd = DateParser::Order::YearFirst;

// ParseWithoutYear takes an optional order for all-numeric forms; without one, only forms that
// settle their order themselves are read.
TEST(DateColumnTest, datesWithoutAYear) {
  struct Case {
    const char* text;
    std::optional<DateParser::Order> order;
    int month;  // 0: not a year-less date
    int day;
  };
  // Notable cases: "14.03." is read day first even when month first is given, and a bare "3/14"
  // needs an order. "--3-14", with a one-digit month, is refused, "--02-29" is accepted with no
  // year to check it against, and text that carries a year is no year-less date.
  const Case cases[] = {
      {"--03-14", std::nullopt, 3, 14},
      {"--0314", std::nullopt, 3, 14},
      {" --02-29 ", std::nullopt, 2, 29},
      {"14 March", std::nullopt, 3, 14},
      {"March 14", std::nullopt, 3, 14},
      {"14 maart", std::nullopt, 3, 14},
      {"14 mars", std::nullopt, 3, 14},
      {"1er mai", std::nullopt, 5, 1},
      {"3rd Dec", std::nullopt, 12, 3},
      {"14.3.", std::nullopt, 3, 14},
      {"14.03.", kMdy, 3, 14},
      {"3/14", kMdy, 3, 14},
      {"14-3", kDmy, 3, 14},
      {"3/4", kDmy, 4, 3},
      {"3/14", std::nullopt, 0, 0},
      {"3/4", kYmd, 0, 0},
      {"14.3", std::nullopt, 0, 0},
      {"--13-01", std::nullopt, 0, 0},
      {"--02-30", std::nullopt, 0, 0},
      {"--3-14", std::nullopt, 0, 0},
      {"31 April", std::nullopt, 0, 0},
      {"14 Smarch", std::nullopt, 0, 0},
      {"14 March 1980", std::nullopt, 0, 0},
      {"", std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<DateParser::MonthDay> parsed =
        DateParser::ParseWithoutYear(c.text, c.order);
    // Month 0 marks a case that must give no value.
    if (c.month == 0) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      EXPECT_EQ(parsed, (DateParser::MonthDay{c.month, c.day}));
    }
  }
}

// OrderShownBy answers only when a value settles its order itself: a first number above 12 means
// day first, a second above 12 means month first, dots mean day first, and a leading year means
// year first. Values that fit both readings or neither, or that use month names, give nullopt.
TEST(DateColumnTest, orderAValueShowsByItself) {
  const std::pair<const char*, std::optional<DateParser::Order>> cases[] = {
      {"13/01/1980", kDmy},
      {"01/13/1980", kMdy},
      {"1980-01-02", kYmd},
      {"02.11.1985", kDmy},
      {"14.3.", kDmy},
      {"3/14", kMdy},
      {"02/11/1985", std::nullopt},
      {"2-11-85", std::nullopt},
      {"14 March 1980", std::nullopt},
      {"--03-14", std::nullopt},
      {"45/11/1985", std::nullopt},
  };
  for (const auto& [text, order] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DateParser::OrderShownBy(text), order);
  }
  // True only when the day-first and month-first readings are both valid and differ. "05/05/1985"
  // reads the same either way, and dotted, ISO and named-month dates are settled by their form.
  EXPECT_TRUE(DateParser::DependsOnOrder("02/11/1985"));
  EXPECT_TRUE(DateParser::DependsOnOrder("3/4"));
  EXPECT_FALSE(DateParser::DependsOnOrder("05/05/1985"));
  EXPECT_FALSE(DateParser::DependsOnOrder("02.11.1985"));
  EXPECT_FALSE(DateParser::DependsOnOrder("1985-11-02"));
  EXPECT_FALSE(DateParser::DependsOnOrder("2 November 1985"));
}

ABMapLink::Pointer Link(std::string id, int column, std::string label = {}) {
  return std::make_shared<ABMapLink>(std::move(id), column, std::move(label));
}

// Every card of the folder by its formatted name.
std::map<std::string, ABVCardReader::Card> CardsByName(const std::filesystem::path& folder) {
  std::map<std::string, ABVCardReader::Card> cards;
  // An import that wrote nothing may leave no folder; an empty map is returned rather than
  // iterating a missing path.
  if (!std::filesystem::exists(folder)) {
    return cards;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The hidden folder of the import journals holds no card.
    if (entry.path().filename() == ".quillbrook") {
      continue;
    }
    // Unlike ColumnValuesTest's reader, this accepts several cards per file and parses every entry
    // except .quillbrook, whatever its extension.
    const auto parsed = ABVCardReader::Cards(ReadFile(entry.path()));
    EXPECT_TRUE(parsed.has_value()) << entry.path();
    // A parse failure is reported, then value_or yields an empty list so the loop moves on to the
    // next file.
    for (const ABVCardReader::Card& card : parsed.value_or(std::vector<ABVCardReader::Card>{})) {
      for (const ABVCardProperty& property : card) {
        if (property.Is("FN")) {
          // A card is stored under each FN it carries; a later card with the same FN replaces the
          // earlier one.
          cards[property.Text()] = card;
        }
      }
    }
  }
  return cards;
}

// Texts of every property of that name, in card order; empty when there is none.
std::vector<std::string> TextsOf(const ABVCardReader::Card& card, std::string_view name) {
  std::vector<std::string> texts;
  for (const ABVCardProperty& property : card) {
    if (property.Is(name)) {
      texts.push_back(property.Text());
    }
  }
  return texts;
}

// Each Birthdays call imports into a folder of its own, so calls within one test never see each
// other's cards.
class DateColumnImportTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // Clears any GMT offset override, so a test that sets one does not pass it on to later tests.
  void TearDown() override { SystemInfo::OverrideGmtOffsetSeconds(std::nullopt); }

  // Imports one person per value (named P1, P2, …) with the value as birthday (column 2) and as
  // anniversary (column 3); returns each person's BDAY, "-" when none.
  std::vector<std::string> Birthdays(const std::vector<std::string>& values,
                                     std::optional<DateParser::Order> order,
                                     ABImportResult& result) {
    const std::filesystem::path folder = mDir.Path() / ("contacts" + std::to_string(++mImports));
    ABAppleAddressBook book;
    book.SetStore(testsupport::FolderStore(folder));
    // nullopt leaves the import to settle the order from the values or the language; a given order
    // is used as is.
    book.DateOrderOverride(order);
    ABMap map(std::shared_ptr<ABAddressBook>{});
    map.AppendLink(Link("FirstName", 0));
    // Zero-based columns 1 and 2; the guesses expected below call them columns 2 and 3.
    map.AppendLink(Link("Birthday", 1));
    map.AppendLink(Link("OtherDate", 2, "LabelAniversary"));
    std::vector<ABRecord> records;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Person i is named P(i+1) and gets the same value in both date columns.
      records.push_back(ABRecord{"P" + std::to_string(i + 1), values[i], values[i]});
    }
    // result goes back to the caller, so tests can check the guessed orders.
    result = book.ImportWithResult(records, map, nullptr);
    EXPECT_TRUE(result.Succeeded());
    std::map<std::string, ABVCardReader::Card> cards = CardsByName(folder);
    std::vector<std::string> birthdays;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // operator[] inserts an empty card for a missing person, who then shows as "-" instead of
      // failing here.
      const ABVCardReader::Card& card = cards["P" + std::to_string(i + 1)];
      const std::vector<std::string> bday = TextsOf(card, "BDAY");
      birthdays.push_back(bday.empty() ? "-" : bday.front());
      // The other-date column is read in the same order.
      EXPECT_EQ(TextsOf(card, "X-ABDATE"), bday.empty() ? std::vector<std::string>{} : bday);
    }
    return birthdays;
  }

  TempDir mDir;
  // Counts the Birthdays calls and names each call's folder: contacts1, contacts2, …
  int mImports = 0;
};

TEST_F(DateColumnImportTest, aColumnIsReadInTheOrderItsValuesShow) {
  using Guesses = std::vector<ABImportResult::GuessedDateOrder>;
  struct Case {
    const char* name;
    const char* language;
    std::optional<DateParser::Order> order;
    std::vector<std::string> values;
    std::vector<std::string> birthdays;
    Guesses guesses;
  };
  // In the first case 25/12/1990 can only be day first, so 02/11/1985 becomes 1985-11-02; in the
  // Dutch case 12/25/1990 settles month first, giving 1985-02-11. An ambiguous column records one
  // guess per date column, naming the order used: mdy in English, dmy in French. With kMdy given,
  // 25/12/1990 cannot be read and gives "-", and even the dotted 02.11.1985 is read month first.
  const Case cases[] = {
      {"a day above 12 settles day first, in English",
       "en",
       std::nullopt,
       {"02/11/1985", "25/12/1990", "3/4/2001"},
       {"1985-11-02", "1990-12-25", "2001-04-03"},
       {}},
      {"a day above 12 settles month first, in Dutch",
       "nl",
       std::nullopt,
       {"02/11/1985", "12/25/1990", "3/4/2001"},
       {"1985-02-11", "1990-12-25", "2001-03-04"},
       {}},
      {"dots settle day first, in English",
       "en",
       std::nullopt,
       {"02.11.1985", "03/04/2001"},
       {"1985-11-02", "2001-04-03"},
       {}},
      {"ISO dates need no order",
       "en",
       std::nullopt,
       {"1985-11-02", "2001-04-03"},
       {"1985-11-02", "2001-04-03"},
       {}},
      {"month names need no order",
       "fr",
       std::nullopt,
       {"2 novembre 1985", "14 March 1990"},
       {"1985-11-02", "1990-03-14"},
       {}},
      {"an ambiguous column is read in the language's order and reported",
       "en",
       std::nullopt,
       {"02/11/1985", "1985-11-02", "", "05/05/1990"},
       {"1985-02-11", "1985-11-02", "-", "1990-05-05"},
       Guesses{{2, "mdy"}, {3, "mdy"}}},
      {"the same in French",
       "fr",
       std::nullopt,
       {"02/11/1985"},
       {"1985-11-02"},
       Guesses{{2, "dmy"}, {3, "dmy"}}},
      {"values that agree either way are no guess",
       "en",
       std::nullopt,
       {"05/05/1990", "1/1/2000"},
       {"1990-05-05", "2000-01-01"},
       {}},
      {"contradicting values settle nothing, yet each is read as it shows",
       "en",
       std::nullopt,
       {"13/01/1980", "01/13/1980", "02/11/1985"},
       {"1980-01-13", "1980-01-13", "1985-02-11"},
       Guesses{{2, "mdy"}, {3, "mdy"}}},
      {"a given order wins over what the values show",
       "en",
       kMdy,
       {"02.11.1985", "25/12/1990", "02/11/1985"},
       {"1985-02-11", "-", "1985-02-11"},
       {}},
      {"a given order is no guess", "en", kDmy, {"02/11/1985"}, {"1985-11-02"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageScope language(c.language);
    ABImportResult result;
    // In the contradicting case each clear value is read as it shows, so 13/01/1980 and 01/13/1980
    // both give 1980-01-13, while 02/11/1985 falls back to English month first and is reported as
    // a guess.
    EXPECT_EQ(Birthdays(c.values, c.order, result), c.birthdays);
    // Values that agree either way, such as 05/05/1990, and a given order both leave the guess
    // list empty.
    EXPECT_EQ(result.dateOrderGuesses, c.guesses);
  }
}

// The guesses are set by hand, so only the wording is tested: one sentence per guess, in list
// order, naming the column and giving an example date written in the guessed order.
TEST_F(DateColumnImportTest, theGuessIsSaidInEachLanguage) {
  ABImportResult result;
  result.dateOrderGuesses = {{4, "dmy"}, {7, "mdy"}};
  const std::pair<const char*, std::vector<std::string>> expected[] = {
      {"en",
       {"The dates in column 4 could be read day first or month first and none of them told "
        "which: they were read day first, as in 31/12/1980.",
        "The dates in column 7 could be read month first or day first and none of them told "
        "which: they were read month first, as in 12/31/1980."}},
      {"nl",
       {"De datums in kolom 4 kunnen met de dag of met de maand voorop gelezen worden en geen "
        "ervan gaf uitsluitsel: ze zijn met de dag voorop gelezen, zoals in 31-12-1980.",
        "De datums in kolom 7 kunnen met de maand of met de dag voorop gelezen worden en geen "
        "ervan gaf uitsluitsel: ze zijn met de maand voorop gelezen, zoals in 12/31/1980."}},
      {"fr",
       {"Les dates de la colonne 4 peuvent se lire le jour ou le mois en premier et aucune ne "
        "permettait de trancher\u00a0: elles ont été lues le jour en premier, comme dans "
        "31/12/1980.",
        "Les dates de la colonne 7 peuvent se lire le mois ou le jour en premier et aucune ne "
        "permettait de trancher\u00a0: elles ont été lues le mois en premier, comme dans "
        "12/31/1980."}},
  };
  for (const auto& [identifier, texts] : expected) {
    SCOPED_TRACE(identifier);
    // LanguageByIdentifier is dereferenced directly, so App() must know each of en, nl and fr.
    EXPECT_EQ(DateOrderGuessTexts(result, *App().LanguageByIdentifier(identifier)), texts);
  }
  // A result without guesses gives no sentences.
  EXPECT_TRUE(DateOrderGuessTexts(ABImportResult{}, *App().Language()).empty());
}

// Year-less values come out as --MM-DD: "--0229" gets its dash, month names are read in the
// current language, and an order shown by one value of a column settles the others.
TEST_F(DateColumnImportTest, datesWithoutAYearStayWithoutAYear) {
  struct Case {
    const char* language;
    std::vector<std::string> values;
    std::vector<std::string> birthdays;
  };
  const Case cases[] = {
      {"en",
       {"--03-14", "--0229", "14 March", "March 14", "14.3.", "1980-05-01"},
       {"--03-14", "--02-29", "--03-14", "--03-14", "--03-14", "1980-05-01"}},
      {"nl", {"14 maart", "1 mei", "14.3."}, {"--03-14", "--05-01", "--03-14"}},
      {"fr", {"14 mars", "1er mai", "29 février"}, {"--03-14", "--05-01", "--02-29"}},
      // 3/14 shows month first, so the column's 4/5 is 5 April.
      {"en", {"3/14", "4/5"}, {"--03-14", "--04-05"}},
      {"nl", {"14/3", "4/5", "25.12.1990"}, {"--03-14", "--05-04", "1990-12-25"}},
      // Two small numbers with nothing to tell their order are no date.
      {"en", {"4/5", "5/6"}, {"-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.front());
    LanguageScope language(c.language);
    ABImportResult result;
    EXPECT_EQ(Birthdays(c.values, std::nullopt, result), c.birthdays);
  }
  ABImportResult result;
  // Given day first, a lone 4/5 is read as 4 May, whereas the pair 4/5 and 5/6 above gives no date
  // without an order.
  EXPECT_EQ(Birthdays({"4/5"}, kDmy, result), std::vector<std::string>{"--05-04"});
}

// The day of a year-less date must not shift with the local offset, across offsets from −12 h to
// +14 h, including +5:45.
TEST_F(DateColumnImportTest, aDateWithoutAYearKeepsItsDayAtEveryOffset) {
  LanguageScope language("en");
  for (const std::int32_t offset : {-43200, -18000, 0, 3600, 20700, 50400}) {
    SCOPED_TRACE(offset);
    // Overrides the offset the import sees; TearDown clears the override once the test ends.
    SystemInfo::OverrideGmtOffsetSeconds(offset);
    ABImportResult result;
    EXPECT_EQ(Birthdays({"--01-01", "--02-29", "31 December"}, std::nullopt, result),
              (std::vector<std::string>{"--01-01", "--02-29", "--12-31"}));
  }
}

// Imports in Dutch, then has two outside readers open the folder: a python3 script that uses
// vobject, and khard.
TEST_F(DateColumnImportTest, peersReadDatesWithoutAYear) {
  LanguageScope language("nl");
  const std::filesystem::path store = mDir.Path() / "peers";
  ABAppleAddressBook book;
  book.SetStore(testsupport::FolderStore(store));
  ABMap map(std::shared_ptr<ABAddressBook>{});
  map.AppendLink(Link("FirstName", 0));
  map.AppendLink(Link("Birthday", 1));
  map.AppendLink(Link("OtherDate", 2, "LabelAniversary"));
  // "14 maart" and "29.2." give year-less birthdays and "02.11.1985" a full one; the other-date
  // column holds --06-01 and "2 juni 2001", and Cato's is left empty.
  const std::vector<ABRecord> records = {ABRecord{"Anna", "14 maart", "--06-01"},
                                         ABRecord{"Bram", "29.2.", "2 juni 2001"},
                                         ABRecord{"Cato", "02.11.1985", ""}};
  ASSERT_TRUE(book.ImportWithResult(records, map, nullptr).Succeeded());

  // CardReader() gives a script path that python3 runs over the store folder; the expected lines
  // show BDAY and other dates as quoted values after tabs.
  const std::optional<std::string> vobject =
      Subprocess::Capture({"/usr/bin/python3", CardReader().string(), store.string()});
  ASSERT_TRUE(vobject.has_value()) << "python3-vobject could not read the folder";
  ExpectContains(*vobject, {"BDAY\t\t\t\"--03-14\"", "BDAY\t\t\t\"--02-29\"",
                            "BDAY\t\t\t\"1985-11-02\"", "\t\"--06-01\"", "\t\"2001-06-02\""});

  // khard runs with HOME set to a temporary folder, using a config that KhardConfig builds from
  // that folder and the store.
  TempDir home;
  const std::string config = KhardConfig(home, store);
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.Path().string()}};
  const std::optional<std::string> birthdays =
      Subprocess::Capture({"khard", "-c", config, "birthdays"}, environment);
  ASSERT_TRUE(birthdays.has_value()) << "khard could not list the birthdays";
  // khard reads --MM-DD with Python's strptime, whose default year 1900 has no 29 February: it
  // lists Bram without a birthday, yet still reads his card.
  ExpectContains(*birthdays, {"Anna", "--03-14", "Cato", "1985-11-02"});
  const std::optional<std::string> list =
      Subprocess::Capture({"khard", "-c", config, "list"}, environment);
  ASSERT_TRUE(list.has_value());
  ExpectContains(*list, {"Anna", "Bram", "Cato"});
  // show for Anna prints the year-less birthday in the same --MM-DD form the card holds.
  const std::optional<std::string> anna =
      Subprocess::Capture({"khard", "-c", config, "show", "Anna"}, environment);
  ASSERT_TRUE(anna.has_value());
  ExpectContains(*anna, {"Birthday: --03-14"});
}

}  // namespace
