#pragma once

#include <optional>
#include <string_view>

#include "addressbook/LocalDate.h"

// Reads a date as people write it in import files: ISO 8601 (1980-05-01), the short numeric
// form of the user's language (en 5/1/1980, nl 1-5-1980, fr 01/05/1980), two-digit years, and
// month names in English, Dutch and French (1 May 1980, May 1, 1980, 1 mei 1980, 1er mai 1980).
// Anything else is not a date.
class DateParser final {
 public:
  // The order of a numeric date's three numbers (a four-digit first number is always a year).
  enum class Order { MonthFirst, DayFirst, YearFirst };

  DateParser() = delete;

  // The numeric order of a language: English writes the month first, Dutch and French the day.
  static Order OrderForLanguage(std::string_view identifier);
  // "mdy", "dmy" or "ymd" (any case), or none.
  static std::optional<Order> OrderByName(std::string_view name);
  // Local midnight of the date, or none. A two-digit year yy is 20yy.
  static std::optional<LocalDate> Parse(std::string_view text, Order order);

  // A day of the year without its year (a birthday whose year is not known).
  struct MonthDay {
    int month = 1;
    int day = 1;
    friend bool operator==(const MonthDay&, const MonthDay&) = default;
  };
  // A date written without a year: --03-14 and --0314 (ISO 8601), 14 March, March 14, 14 maart,
  // 1er mai, 14.3. (dots always put the day first). Two bare numbers (3/14, 14-3) are read
  // only when `order` is given: without it they could as well be a day and a month as a month
  // and a day. 29 February is a day of the year.
  static std::optional<MonthDay> ParseWithoutYear(std::string_view text,
                                                  std::optional<Order> order);

  // A date kept in three cells (Thunderbird's Birth Year, Birth Month, Birth Day): the year in
  // four or two digits, or empty when it is not known; the month as a number or a name; the day.
  // None when a part cannot be read or the day does not exist in that month and year.
  struct Parts {
    std::optional<int> year;
    MonthDay monthDay;
  };
  static std::optional<Parts> FromParts(std::string_view year, std::string_view month,
                                        std::string_view day);

  // The order a single value shows by itself, or none when its numbers could be read either
  // way or it has no numbers to order: a four-digit first number is a year (year first); a first
  // number above 12 is a day (day first); a second number above 12, after a first of at most 12,
  // is a day (month first); numbers separated by dots are day first, as German, Dutch and the
  // Nordic languages write them and no one writes a month first with dots.
  static std::optional<Order> OrderShownBy(std::string_view text);
  // True when the value is numbers only and its reading depends on the order.
  static bool DependsOnOrder(std::string_view text);
};
