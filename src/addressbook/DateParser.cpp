/*
 * Reads date text into a LocalDate or a month and day. Tokenize splits the text into digit runs
 * and lower-cased words, drops separators and ordinal endings after a digit, and refuses any other
 * character and more than three tokens. Parse, ParseWithoutYear and FromParts then choose year,
 * month and day by which tokens are numbers or words and by the given Order, and Make and
 * MakeMonthDay check the ranges and the days of the month. OrderShownBy and DependsOnOrder use the
 * same tokens to tell whether a numeric value shows its own order.
 */
#include "addressbook/DateParser.h"

#include <array>
#include <string>
#include <vector>

#include "base/CaseInsensitive.h"

namespace {

// A lower-case month word as Lower produces it; words are compared to these names exactly, so the
// accented names and their unaccented spellings are both listed.
struct MonthName {
  std::string_view name;
  int month;
};

// Full names and the usual abbreviations, lower case, in English, Dutch and French.
constexpr std::array kMonthNames = {
    MonthName{"january", 1},   MonthName{"januari", 1},   MonthName{"janvier", 1},
    MonthName{"jan", 1},       MonthName{"janv", 1},      MonthName{"february", 2},
    MonthName{"februari", 2},  MonthName{"février", 2},   MonthName{"fevrier", 2},
    MonthName{"feb", 2},       MonthName{"févr", 2},      MonthName{"fevr", 2},
    MonthName{"fév", 2},       MonthName{"fev", 2},       MonthName{"march", 3},
    MonthName{"maart", 3},     MonthName{"mars", 3},      MonthName{"mar", 3},
    MonthName{"mrt", 3},       MonthName{"april", 4},     MonthName{"avril", 4},
    MonthName{"apr", 4},       MonthName{"avr", 4},       MonthName{"may", 5},
    MonthName{"mei", 5},       MonthName{"mai", 5},       MonthName{"june", 6},
    MonthName{"juni", 6},      MonthName{"juin", 6},      MonthName{"jun", 6},
    MonthName{"july", 7},      MonthName{"juli", 7},      MonthName{"juillet", 7},
    MonthName{"jul", 7},       MonthName{"juil", 7},      MonthName{"august", 8},
    MonthName{"augustus", 8},  MonthName{"août", 8},      MonthName{"aout", 8},
    MonthName{"aug", 8},       MonthName{"september", 9}, MonthName{"septembre", 9},
    MonthName{"sep", 9},       MonthName{"sept", 9},      MonthName{"october", 10},
    MonthName{"oktober", 10},  MonthName{"octobre", 10},  MonthName{"oct", 10},
    MonthName{"okt", 10},      MonthName{"november", 11}, MonthName{"novembre", 11},
    MonthName{"nov", 11},      MonthName{"december", 12}, MonthName{"décembre", 12},
    MonthName{"decembre", 12}, MonthName{"dec", 12},      MonthName{"déc", 12},
};

// Ordinal endings written straight after a day number: 1st, 2nd, 3rd, 4th, 1er.
constexpr std::array<std::string_view, 5> kOrdinalEndings = {"st", "nd", "rd", "th", "er"};

// A digit run kept as written, leading zeros included, or a lower-cased word.
struct Token {
  bool number;
  std::string text;
};

// Lower case for ASCII and for the accented capitals of Latin-1 (É → é).
std::string Lower(std::string_view word) {
  // In UTF-8 the Latin-1 capitals À to Þ are 0xC3 followed by 0x80 to 0x9E; adding 0x20 to the
  // second byte gives the small letter (É, C3 89, becomes é, C3 A9). 0x97 is the multiplication
  // sign, which has no small form.
  std::string lower = caseinsensitive::Lower(word);
  for (std::size_t i = 0; i + 1 < lower.size(); ++i) {
    const auto lead = static_cast<unsigned char>(lower[i]);
    const auto next = static_cast<unsigned char>(lower[i + 1]);
    if (lead == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
      lower[i + 1] = static_cast<char>(next + 0x20);
    }
  }
  return lower;
}

// Separators never become tokens, so 1-5-1980, 1/5/1980 and 1 5 1980 tokenize alike.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '/' || c == '-' || c == '.' || c == ',';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Every byte from 0x80 counts as a letter, so the bytes of an accented UTF-8 letter stay inside
// one word.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

std::optional<std::vector<Token>> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSeparator(c)) {
      ++i;
    } else if (IsDigit(c)) {
      std::size_t end = i;
      while (end < text.size() && IsDigit(text[end])) {
        ++end;
      }
      tokens.push_back({true, std::string(text.substr(i, end - i))});
      i = end;
    } else if (IsLetter(c)) {
      std::size_t end = i;
      while (end < text.size() && IsLetter(text[end])) {
        ++end;
      }
      const std::string word = Lower(text.substr(i, end - i));
      // The ending must follow the digit directly: "1st" drops "st", while "1 st" keeps it as a
      // word. "1er mai 1980" gives the tokens 1, mai and 1980.
      const bool afterNumber =
          !tokens.empty() && tokens.back().number && i > 0 && IsDigit(text[i - 1]);
      bool ordinal = false;
      for (std::string_view ending : kOrdinalEndings) {
        ordinal = ordinal || (afterNumber && word == ending);
      }
      if (!ordinal) {
        tokens.push_back({false, word});
      }
      i = end;
    } else {
      // Any other character, such as ':' or '+', makes the text no date.
      return std::nullopt;
    }
  }
  // Callers need exactly two or three tokens (FromParts one), so longer texts are refused here.
  if (tokens.size() > 3) {
    return std::nullopt;
  }
  return tokens;
}

std::optional<int> MonthFromName(const std::string& word) {
  for (const MonthName& entry : kMonthNames) {
    if (entry.name == word) {
      return entry.month;
    }
  }
  return std::nullopt;
}

// One or two digits: "05" gives 5. Zero passes here and is refused by Make or MakeMonthDay.
std::optional<int> SmallNumber(const Token& token) {
  if (!token.number || token.text.size() > 2) {
    return std::nullopt;
  }
  return std::stoi(token.text);
}

// A four-digit year as written, or a two-digit one in the 2000s.
std::optional<int> Year(const Token& token) {
  if (!token.number) {
    return std::nullopt;
  }
  if (token.text.size() == 4) {
    const int year = std::stoi(token.text);
    // "0000" is no year; a three- or five-digit number is none below.
    return year == 0 ? std::nullopt : std::optional<int>(year);
  }
  if (token.text.size() == 2) {
    return 2000 + std::stoi(token.text);
  }
  return std::nullopt;
}

// Checks the day against its month and year: 31 April and 29 February 1981 give none.
std::optional<LocalDate> Make(std::optional<int> year, std::optional<int> month,
                              std::optional<int> day) {
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 ||
      *day > LocalDate::DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  return LocalDate(*year, *month, *day);
}

}  // namespace

DateParser::Order DateParser::OrderForLanguage(std::string_view identifier) {
  // Only the identifier "en" in any case gives MonthFirst; every other one gives DayFirst.
  return caseinsensitive::Equal(identifier, "en") ? Order::MonthFirst : Order::DayFirst;
}

std::optional<DateParser::Order> DateParser::OrderByName(std::string_view name) {
  if (caseinsensitive::Equal(name, "mdy")) {
    return Order::MonthFirst;
  }
  if (caseinsensitive::Equal(name, "dmy")) {
    return Order::DayFirst;
  }
  if (caseinsensitive::Equal(name, "ymd")) {
    return Order::YearFirst;
  }
  return std::nullopt;
}

std::optional<LocalDate> DateParser::Parse(std::string_view text, Order order) {
  const std::optional<std::vector<Token>> parsed = Tokenize(text);
  // Exactly three tokens: a date without a year goes through ParseWithoutYear.
  if (!parsed || parsed->size() != 3) {
    return std::nullopt;
  }
  const std::vector<Token>& t = *parsed;
  if (t[0].number && t[1].number && t[2].number) {
    // A four-digit first number wins over the order: 1980-05-01 is 1 May under any order.
    if (t[0].text.size() == 4 || order == Order::YearFirst) {
      return Make(Year(t[0]), SmallNumber(t[1]), SmallNumber(t[2]));
    }
    // 5/1/1980 is 1 May with MonthFirst and 5 January with DayFirst.
    if (order == Order::MonthFirst) {
      return Make(Year(t[2]), SmallNumber(t[0]), SmallNumber(t[1]));
    }
    return Make(Year(t[2]), SmallNumber(t[1]), SmallNumber(t[0]));
  }
  // Day, month name, year: 1 mai 1980.
  if (t[0].number && !t[1].number && t[2].number) {
    return Make(Year(t[2]), MonthFromName(t[1].text), SmallNumber(t[0]));
  }
  // Month name, day, year: May 1, 1980, whose comma is a separator.
  if (!t[0].number && t[1].number && t[2].number) {
    return Make(Year(t[2]), MonthFromName(t[0].text), SmallNumber(t[1]));
  }
  return std::nullopt;
}

namespace {

// True for no tokens as well; callers check the count first.
bool AllNumbers(const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    if (!token.number) {
      return false;
    }
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// True when the numbers are written with dots between them (14.3., 02.11.1985).
bool WrittenWithDots(std::string_view text) {
  text = Trimmed(text);
  bool dot = false;
  for (char c : text) {
    if (c == '/' || c == '-' || c == ' ' || c == ',') {
      return false;
    }
    dot = dot || c == '.';
  }
  return dot;
}

std::optional<DateParser::MonthDay> MakeMonthDay(std::optional<int> month, std::optional<int> day) {
  // A leap year: 29 February is a birthday like any other.
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 ||
      *day > LocalDate::DaysInMonth(2000, *month)) {
    return std::nullopt;
  }
  return DateParser::MonthDay{*month, *day};
}

}  // namespace

std::optional<DateParser::MonthDay> DateParser::ParseWithoutYear(std::string_view text,
                                                                 std::optional<Order> order) {
  const std::string_view trimmed = Trimmed(text);
  // A '-' is allowed only right after the first two digits, so --03-14 and --0314 are read but
  // --3-14 is not.
  if (trimmed.size() >= 2 && trimmed.substr(0, 2) == "--") {
    // ISO 8601's reduced form, as vCards write it: --MM-DD or --MMDD.
    std::string digits;
    for (char c : trimmed.substr(2)) {
      if (IsDigit(c)) {
        digits.push_back(c);
      } else if (c != '-' || digits.size() != 2) {
        return std::nullopt;
      }
    }
    if (digits.size() != 4) {
      return std::nullopt;
    }
    // The first two digits are the month: --0314 is 14 March.
    return MakeMonthDay(std::stoi(digits.substr(0, 2)), std::stoi(digits.substr(2, 2)));
  }
  const std::optional<std::vector<Token>> parsed = Tokenize(trimmed);
  if (!parsed || parsed->size() != 2) {
    return std::nullopt;
  }
  const std::vector<Token>& t = *parsed;
  // 14 March, 14 maart.
  if (t[0].number && !t[1].number) {
    return MakeMonthDay(MonthFromName(t[1].text), SmallNumber(t[0]));
  }
  // March 14.
  if (!t[0].number && t[1].number) {
    return MakeMonthDay(MonthFromName(t[0].text), SmallNumber(t[1]));
  }
  // Two words are no date.
  if (!t[0].number || !t[1].number) {
    return std::nullopt;
  }
  if (WrittenWithDots(trimmed)) {
    // 14.3. is the 14th of March; a bare 14.3 could be a decimal number.
    if (trimmed.back() != '.') {
      return std::nullopt;
    }
    return MakeMonthDay(SmallNumber(t[1]), SmallNumber(t[0]));
  }
  if (!order || *order == Order::YearFirst) {
    return std::nullopt;
  }
  // With MonthFirst 3/14 is 14 March; with DayFirst 14-3 is.
  if (*order == Order::MonthFirst) {
    return MakeMonthDay(SmallNumber(t[0]), SmallNumber(t[1]));
  }
  return MakeMonthDay(SmallNumber(t[1]), SmallNumber(t[0]));
}

std::optional<DateParser::Order> DateParser::OrderShownBy(std::string_view text) {
  const std::optional<std::vector<Token>> parsed = Tokenize(Trimmed(text));
  // Needs at least two tokens, all numbers; the ISO form --MM-DD shows no order.
  if (!parsed || parsed->size() < 2 || !AllNumbers(*parsed) || Trimmed(text).starts_with("--")) {
    return std::nullopt;
  }
  const std::vector<Token>& t = *parsed;
  // Only a three-number date counts a four-digit first number as a year.
  if (t.size() == 3 && t[0].text.size() == 4) {
    return Order::YearFirst;
  }
  const std::optional<int> first = SmallNumber(t[0]);
  const std::optional<int> second = SmallNumber(t[1]);
  if (!first || !second) {
    return std::nullopt;
  }
  // 25/12/1980 is day first: 25 cannot be a month. A first number above 31 shows nothing.
  if (*first > 12 && *first <= 31 && *second <= 12) {
    return Order::DayFirst;
  }
  // 12/25/1980 is month first.
  if (*first <= 12 && *second > 12 && *second <= 31) {
    return Order::MonthFirst;
  }
  // Neither number above 12 (5.6.1980): only dots still show the day first; 5/6/1980 gives none.
  if (WrittenWithDots(text)) {
    return Order::DayFirst;
  }
  return std::nullopt;
}

// The same token checks as OrderShownBy, and false whenever that finds an order.
bool DateParser::DependsOnOrder(std::string_view text) {
  const std::optional<std::vector<Token>> parsed = Tokenize(Trimmed(text));
  if (!parsed || parsed->size() < 2 || !AllNumbers(*parsed) || Trimmed(text).starts_with("--") ||
      OrderShownBy(text)) {
    return false;
  }
  const std::optional<int> first = SmallNumber((*parsed)[0]);
  const std::optional<int> second = SmallNumber((*parsed)[1]);
  // 5/5/1980 reads the same either way.
  return first && second && *first != *second && *first >= 1 && *second >= 1;
}

std::optional<DateParser::Parts> DateParser::FromParts(std::string_view year,
                                                       std::string_view month,
                                                       std::string_view day) {
  // Each cell must hold exactly one token; "1 May" in the day cell is refused.
  const auto single = [](std::string_view text) -> std::optional<Token> {
    const std::optional<std::vector<Token>> tokens = Tokenize(text);
    if (!tokens || tokens->size() != 1) {
      return std::nullopt;
    }
    return tokens->front();
  };
  const std::optional<Token> dayToken = single(day);
  const std::optional<Token> monthToken = single(month);
  if (!dayToken || !monthToken) {
    return std::nullopt;
  }
  const std::optional<int> dayNumber = SmallNumber(*dayToken);
  // The month cell may hold a number or a month name.
  const std::optional<int> monthNumber =
      monthToken->number ? SmallNumber(*monthToken) : MonthFromName(monthToken->text);
  Parts parts;
  // A year of only spaces and tabs means an unknown year; any other year that cannot be read makes
  // the whole date none.
  if (year.find_first_not_of(" \t") != std::string_view::npos) {
    const std::optional<Token> yearToken = single(year);
    parts.year = yearToken ? Year(*yearToken) : std::nullopt;
    if (!parts.year) {
      return std::nullopt;
    }
  }
  // Without a year, 29 February is a day of the year (2000 is a leap year).
  if (!Make(parts.year.value_or(2000), monthNumber, dayNumber)) {
    return std::nullopt;
  }
  // Make succeeded, so both numbers are present and in range.
  parts.monthDay = {*monthNumber, *dayNumber};
  return parts;
}
