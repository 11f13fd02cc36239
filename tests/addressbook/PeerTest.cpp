/*
 * Imports two fixture files, one in MacRoman and one in Windows Latin-1, through the peers map
 * into a folder store, then checks that outside readers see the same people. ImportFixture does
 * the import, and each parameter case names a file and its encoding. The test runs a python3
 * script built on vobject over the folder and compares its sorted summary with kExpectedCards line
 * by line. It then asks khard to list the folder and show three contacts, checking that names,
 * addresses, notes and labels survive.
 */
#include <gtest/gtest.h>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/store/ABStore.h"
#include "app/ABApp.h"
#include "base/Subprocess.h"
#include "import/ABImportFile.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CardReader;
using testsupport::ExpectContains;
using testsupport::Fixture;
using testsupport::KhardConfig;
using testsupport::Lines;
using testsupport::TempDir;

// What python3-vobject reads from the folder, one JSON object per card, sorted by name.
const char* const kExpectedCards[] = {
    R"({"adr": [["Grote Markt 1", "Brussel", "", "1000", "België", "HOME"]], "bday": "", )"
    R"("categories": ["Peers"], "email": [["info@example.be", "HOME"]], )"
    R"("fn": "Brasserie Müller & Zoë", "n": ["", ""], "note": "", )"
    R"("org": ["Brasserie Müller & Zoë"], "showas": "COMPANY", "tel": [["+32 2 555 01 03", "WORK"]]})",
    R"({"adr": [["Rue Mouffetard 5", "Paris", "", "75005", "France", "HOME"]], )"
    R"("bday": "1975-07-14", "categories": ["Peers"], "email": [["francois@example.fr", "HOME"]], )"
    R"("fn": "François Lefèvre", "n": ["Lefèvre", "François"], )"
    R"("note": "Croissants, baguettes; pain de campagne", "org": ["Boulangerie Lefèvre"], )"
    R"("showas": "", "tel": [["+33 1 55 55 01 02", "WORK"]]})",
    R"({"adr": [["Prinsengracht 263", "Amsterdam", "", "1016 GV", "Nederland", "HOME"], )"
    R"(["Rue de Rivoli 10", "Paris", "", "", "", "Holiday flat"]], "bday": "1980-05-01", )"
    R"("categories": ["Peers"], "email": [["frederique@example.nl", "HOME"]], )"
    R"("fn": "Frédérique van Dijk", "n": ["van Dijk", "Frédérique"], )"
    R"("note": "Likes tulips\nCall after six", "org": [], "showas": "", )"
    R"("tel": [["+31 20 555 0101", "WORK"], ["+31 6 5550 1234", "Summer house"]]})",
};

// Loads the import file with the given encoding, loads the peers map, and imports every record
// into a folder store at the given path.
void ImportFixture(const char* file, TextEncoding encoding, const std::filesystem::path& store) {
  // The application object registers the address books that map files name, as at start-up.
  App();
  ABImportFile importFile(Fixture(file), encoding);
  ASSERT_TRUE(importFile.Load(nullptr));
  ABMap map(Fixture("addressbook/data/peers.map"));
  ASSERT_TRUE(map.Load()) << map.LastError();
  // The map decides which address book it uses; the cast gives null unless that book is the Apple
  // kind, whose store can be swapped.
  auto* book = dynamic_cast<ABAppleAddressBook*>(map.AddressBook.get());
  ASSERT_NE(book, nullptr);
  // Redirects the import into the test's temporary folder, so each case writes into a fresh
  // folder.
  book->SetStore(testsupport::FolderStore(store));
  ASSERT_TRUE(book->Import(importFile.Records(), map, nullptr)) << book->Store()->LastError();
}

struct PeerCase {
  const char* file;
  TextEncoding encoding;
};

// Lets gtest name each case by its fixture path in its output.
void PrintTo(const PeerCase& c, std::ostream* out) {
  *out << c.file;
}

class PeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerTest, realProgramsReadWhatWasImported) {
  TempDir dir;
  const std::filesystem::path store = dir.Path() / "contacts";
  ImportFixture(GetParam().file, GetParam().encoding, store);

  const std::optional<std::string> vobject =
      Subprocess::Capture({"/usr/bin/python3", CardReader().string(), "--summary", store.string()});
  ASSERT_TRUE(vobject.has_value()) << "python3-vobject could not read the folder";
  // Both fixture files must give these same three lines, so the expected text is shared by the two
  // cases.
  EXPECT_EQ(Lines(*vobject),
            std::vector<std::string>(std::begin(kExpectedCards), std::end(kExpectedCards)));

  const std::string config = KhardConfig(dir, store);
  // khard runs with HOME set to the temporary folder, so anything it resolves from the home
  // directory stays inside the test's folder.
  const std::vector<std::pair<std::string, std::string>> home = {{"HOME", dir.Path().string()}};
  const std::optional<std::string> list =
      Subprocess::Capture({"khard", "-c", config, "list"}, home);
  ASSERT_TRUE(list.has_value()) << "khard could not list the folder";
  ExpectContains(*list, {"Brasserie Müller & Zoë", "François Lefèvre", "Frédérique van Dijk"});

  // Each show is given a search word taken from one expected name.
  const std::optional<std::string> frederique =
      Subprocess::Capture({"khard", "-c", config, "show", "Frédérique"}, home);
  ASSERT_TRUE(frederique.has_value());
  ExpectContains(
      *frederique,
      {"Frédérique van Dijk", "WORK: +31 20 555 0101", "Summer house: +31 6 5550 1234",
       "HOME: frederique@example.nl", "Prinsengracht 263", "1016 GV Amsterdam", "Holiday flat",
       "Rue de Rivoli 10", "1980-05-01", "Likes tulips", "Call after six", "Categories: Peers"});
  const std::optional<std::string> francois =
      Subprocess::Capture({"khard", "-c", config, "show", "François"}, home);
  ASSERT_TRUE(francois.has_value());
  ExpectContains(*francois, {"Organisation: Boulangerie Lefèvre", "1975-07-14", "75005 Paris",
                             "Croissants, baguettes; pain de campagne"});
  const std::optional<std::string> company =
      Subprocess::Capture({"khard", "-c", config, "show", "Brasserie"}, home);
  ASSERT_TRUE(company.has_value());
  ExpectContains(*company, {"Organisation: Brasserie Müller & Zoë", "1000 Brussel", "België"});
}

// The two encodings spell the accented letters with different bytes, yet both files must decode to
// the same text.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PeerTest,
    ::testing::Values(PeerCase{"addressbook/data/peers-macroman.csv", TextEncoding::MacRoman},
                      PeerCase{"addressbook/data/peers-cp1252.txt", TextEncoding::WindowsLatin1}));

}  // namespace
