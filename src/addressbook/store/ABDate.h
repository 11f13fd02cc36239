#pragma once

// A moment as the store keeps it: seconds after 2001-01-01 00:00:00 GMT, like CFDate.
struct ABDate {
  double SecondsSinceReference = 0;
  // A day of the year whose year is not known (a birthday without its year): the moment lies in
  // kYearOfUnknownYear and the cards write only its month and day.
  bool YearUnknown = false;

  // A leap year, so that 29 February has a moment; the year the Apple address book uses too.
  static constexpr int kYearOfUnknownYear = 1604;

  friend bool operator==(const ABDate&, const ABDate&) = default;
};
