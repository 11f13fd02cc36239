/*
 * Checks how the import program reads numeric birthdays and when it says on standard error that it
 * guessed a column's order of day and month. Import writes a two-column file and a map that ties
 * column index 0 to the first name and index 1 to the birthday. It then empties the store and runs
 * one import. Each case searches the stored cards for its expected BDAY lines.
 */
#include <string>
#include <vector>

#include "CliFixture.h"

namespace clitest {
namespace {

class DateOrderTest : public CliTest {
 protected:
  // Imports a file of names (column 1) and birthdays (column 2).
  CliResult Import(const std::string& birthdays, const std::vector<std::string>& options) {
    const std::string csv = Write("birthdays.csv", birthdays).string();
    const std::string map = Write("birthdays.map",
                                  "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" "
                                  "RangeStart=\"0\" RangeEnd=\"-1\">"
                                  "<Link><AddressBookField ID=\"FirstName\"/><ImportField "
                                  "Index=\"0\"/></Link>"
                                  "<Link><AddressBookField ID=\"Birthday\"/><ImportField "
                                  "Index=\"1\"/></Link></Map>")
                                .string();
    // Removing the store keeps cards from an earlier case out of AllCards.
    std::filesystem::remove_all(PathOf("store"));
    std::vector<std::string> arguments = {"--map", map, "--store", PathOf("store")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(csv);
    return mCli.Run(arguments);
  }
};

constexpr const char* kGuessNote =
    "The dates in column 2 could be read month first or day first and none of them told which: "
    "they were read month first, as in 12/31/1980.";

TEST_F(DateOrderTest, saysWhenTheOrderOfAColumnWasAGuess) {
  struct Case {
    const char* file;
    std::vector<std::string> options;
    std::vector<std::string> birthdays;
    bool guessed;
  };
  // The order is a guess only when every value in the column could be read either way. One value
  // with 25 in front settles day first for the whole column, so the other row is read day first
  // too. Dotted values, ISO values and a given order raise no note. Dates without a year are
  // stored in the year-less --MM-DD form.
  const std::vector<Case> cases = {
      // The preferences' language is English, which writes the month first.
      {"Anna,02/11/1985\nBram,05/06/1990\n", {}, {"BDAY:1985-02-11", "BDAY:1990-05-06"}, true},
      {"Anna,02/11/1985\nBram,25/06/1990\n", {}, {"BDAY:1985-11-02", "BDAY:1990-06-25"}, false},
      {"Anna,02.11.1985\n", {}, {"BDAY:1985-11-02"}, false},
      {"Anna,1985-11-02\n", {}, {"BDAY:1985-11-02"}, false},
      {"Anna,02/11/1985\n", {"--date-order", "dmy"}, {"BDAY:1985-11-02"}, false},
      {"Anna,--03-14\nBram,14 March\nCato,14.3.\n",
       {},
       {"BDAY:--03-14", "BDAY:--03-14", "BDAY:--03-14"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CliResult result = Import(c.file, c.options);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::string cards = AllCards(PathOf("store"));
    for (const std::string& birthday : c.birthdays) {
      EXPECT_NE(cards.find(birthday + "\r\n"), std::string::npos) << birthday << "\n" << cards;
    }
    // The note must appear exactly when the case says the order was guessed.
    EXPECT_EQ(result.Err.find(kGuessNote) != std::string::npos, c.guessed) << result.Err;
    // The note, or any text about columns, must never reach standard output.
    EXPECT_EQ(result.Out.find("column"), std::string::npos) << result.Out;
  }
}

}  // namespace
}  // namespace clitest
