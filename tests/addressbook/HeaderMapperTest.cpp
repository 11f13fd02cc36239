/*
 * Checks how ABHeaderMapper turns the header record of an import file into a proposal. A proposal
 * holds links from columns to the book's fields, a display name for each mapped column, and the
 * columns left out. Summary flattens a proposal into one string, so each case states its whole
 * expected mapping at once. Propose takes the header, the book that supplies field and label
 * names, and optionally a first data row or a text of extra names. FindHeader picks the header
 * record behind a preamble, and Apply copies a proposal into an ABMap that must save and load back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LanguageScope.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/ABHeaderMapper.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

// Adds one field per string, in order, so a column index equals the string's position in the
// vector.
ABRecord Record(const std::vector<std::string>& fields) {
  ABRecord record;
  for (const std::string& field : fields) {
    record.AppendField(field);
  }
  return record;
}

// The links as "Field/Label@column" or "Address/Label{Street@4,City@5}", space-separated, then
// "| left" and the columns left out; "<3" after the label names its label column, "[ ::: ]" the
// separator of several values in a cell.
std::string Summary(const ABHeaderProposal& proposal) {
  std::string text;
  for (const ABMapLink::Pointer& link : proposal.links) {
    text += link->AddressBookField();
    if (!link->Label().empty()) {
      text += "/" + link->Label();
    }
    // A label column is printed only when it is non-negative. In the expected strings it appears
    // on numbered groups that carry a Type or Label column.
    if (link->LabelColumn() >= 0) {
      text += "<" + std::to_string(link->LabelColumn());
    }
    if (!link->Split().empty()) {
      text += "[" + link->Split() + "]";
    }
    // A link without sub-links reads one column. An address or a birthday in parts shows each part
    // with its own column instead.
    if (link->SubLinkCount() == 0) {
      text += "@" + std::to_string(link->ImportField());
    } else {
      text += "{";
      for (std::size_t i = 0; i < link->SubLinkCount(); ++i) {
        text += (i > 0 ? "," : "") + link->SubLink(i)->AddressBookField() + "@" +
                std::to_string(link->SubLink(i)->ImportField());
      }
      text += "}";
    }
    // Every link ends in a space, so the expected strings have one before "| left", and an empty
    // proposal starts with it.
    text += " ";
  }
  text += "| left";
  // Left-out columns follow in the proposal's order, which the expected strings give as ascending.
  for (std::size_t column : proposal.leftOut) {
    text += " " + std::to_string(column);
  }
  return text;
}

// One header to map. An empty sample means there is no data row, and Propose is then given a null
// sample.
struct HeaderCase {
  const char* name;
  std::vector<std::string> header;
  std::vector<std::string> sample;
  std::string expected;
};

class HeaderMapperTest : public ::testing::Test {
 protected:
  // Supplies the field and label names that every proposal in these tests is made against.
  ABAppleAddressBook mBook;
};

TEST_F(HeaderMapperTest, shouldProposeLinksForTheHeadersOfCommonExports) {
  // In the expected strings, a Type or Label column becomes the label column of its group and is
  // itself left out. So are a whole-name column and a formatted address beside its parts. Numbered
  // groups and group membership split a cell on " ::: ", and Outlook-style categories split on
  // ";". Repeated phone or e-mail names each get their own link. A second first-name column is
  // left out once one is linked.
  const std::vector<HeaderCase> cases = {
      {"Google Contacts",
       {"Name",
        "Given Name",
        "Additional Name",
        "Family Name",
        "Name Prefix",
        "Birthday",
        "Notes",
        "Group Membership",
        "E-mail 1 - Type",
        "E-mail 1 - Value",
        "E-mail 2 - Type",
        "E-mail 2 - Value",
        "Phone 1 - Type",
        "Phone 1 - Value",
        "Phone 2 - Type",
        "Phone 2 - Value",
        "Address 1 - Type",
        "Address 1 - Formatted",
        "Address 1 - Street",
        "Address 1 - City",
        "Address 1 - PO Box",
        "Address 1 - Region",
        "Address 1 - Postal Code",
        "Address 1 - Country",
        "Organization 1 - Name",
        "Organization 1 - Title",
        "Website 1 - Type",
        "Website 1 - Value"},
       {"",       "", "",     "", "",       "", "",         "* myContacts",
        "* Home", "", "Work", "", "Mobile", "", "Work Fax", "",
        "Work",   "", "",     "", "",       "", "",         "",
        "",       "", "Blog", ""},
       // The first data row decides no label: each value reads its own label column.
       "FirstName@1 MiddleName@2 LastName@3 Prefix@4 Birthday/LabelBirthday@5 Note@6 "
       "Groups[ ::: ]@7 Email/LabelOther<8[ ::: ]@9 Email/LabelOther<10[ ::: ]@11 "
       "Phone/LabelOther<12[ ::: ]@13 Phone/LabelOther<14[ ::: ]@15 "
       "Address/LabelOther<16[ ::: ]{Street@18,City@19,State@21,PostalCode@22,Country@23} "
       "Company@24 JobTitle@25 URL/LabelHomepage<26[ ::: ]@27 | left 0 8 10 12 14 16 17 20 26"},
      {"Google Contacts without a data row: default labels",
       {"First Name", "Last Name", "E-mail 1 - Label", "E-mail 1 - Value", "Phone 1 - Label",
        "Phone 1 - Value", "Address 1 - Street", "Address 1 - City"},
       {},
       "FirstName@0 LastName@1 Email/LabelOther<2[ ::: ]@3 Phone/LabelOther<4[ ::: ]@5 "
       "Address/LabelOther[ ::: ]{Street@6,City@7} | left 2 4"},
      {"Outlook, English",
       {"Title",
        "First Name",
        "Middle Name",
        "Last Name",
        "Suffix",
        "Company",
        "Department",
        "Job Title",
        "Business Street",
        "Business Street 2",
        "Business City",
        "Business State",
        "Business Postal Code",
        "Business Country/Region",
        "Home Street",
        "Home City",
        "Home Postal Code",
        "Home Country/Region",
        "Business Fax",
        "Business Phone",
        "Business Phone 2",
        "Home Phone",
        "Mobile Phone",
        "Birthday",
        "E-mail Address",
        "E-mail Type",
        "E-mail 2 Address",
        "Notes",
        "Web Page",
        "Categories"},
       {},
       "Prefix@0 FirstName@1 MiddleName@2 LastName@3 Suffix@4 Company@5 Department@6 JobTitle@7 "
       "Address/LabelWork{Street@8,City@10,State@11,PostalCode@12,Country@13} "
       "Address/LabelHome{Street@14,City@15,PostalCode@16,Country@17} Phone/LabelWorkFax@18 "
       "Phone/LabelWork@19 Phone/LabelWork@20 Phone/LabelHome@21 Phone/LabelMobile@22 "
       "Birthday/LabelBirthday@23 Email/LabelOther@24 Email/LabelOther@26 Note@27 "
       "URL/LabelHomepage@28 Groups[;]@29 | left 9 25"},
      {"Outlook, Dutch",
       {"Titel",
        "Voornaam",
        "Middelste naam",
        "Achternaam",
        "Achtervoegsel",
        "Bedrijf",
        "Afdeling",
        "Functie",
        "Werkadres, straat",
        "Werkadres, plaats",
        "Werkadres, postcode",
        "Werkadres, land/regio",
        "Huisadres, straat",
        "Huisadres, plaats",
        "Fax op werk",
        "Telefoon op werk",
        "Telefoon thuis",
        "Mobiele telefoon",
        "Verjaardag",
        "E-mailadres",
        "E-mailadres 2",
        "Notities",
        "Webpagina"},
       {},
       "Prefix@0 FirstName@1 MiddleName@2 LastName@3 Suffix@4 Company@5 Department@6 JobTitle@7 "
       "Address/LabelWork{Street@8,City@9,PostalCode@10,Country@11} "
       "Address/LabelHome{Street@12,City@13} Phone/LabelWorkFax@14 Phone/LabelWork@15 "
       "Phone/LabelHome@16 Phone/LabelMobile@17 Birthday/LabelBirthday@18 Email/LabelOther@19 "
       "Email/LabelOther@20 Note@21 URL/LabelHomepage@22 | left"},
      {"Outlook, French",
       {"Titre",
        "Prénom",
        "Deuxième prénom",
        "Nom",
        "Suffixe",
        "Société",
        "Service",
        "Fonction",
        "Rue (bureau)",
        "Ville (bureau)",
        "Code postal (bureau)",
        "Pays/Région (bureau)",
        "Rue (domicile)",
        "Ville (domicile)",
        "Télécopie (bureau)",
        "Téléphone (bureau)",
        "Téléphone 2 (bureau)",
        "Téléphone (domicile)",
        "Tél. mobile",
        "Anniversaire",
        "Adresse de messagerie",
        "Adresse de messagerie 2",
        "Notes",
        "Page Web"},
       {},
       "Prefix@0 FirstName@1 MiddleName@2 LastName@3 Suffix@4 Company@5 Department@6 JobTitle@7 "
       "Address/LabelWork{Street@8,City@9,PostalCode@10,Country@11} "
       "Address/LabelHome{Street@12,City@13} Phone/LabelWorkFax@14 Phone/LabelWork@15 "
       "Phone/LabelWork@16 Phone/LabelHome@17 Phone/LabelMobile@18 Birthday/LabelBirthday@19 "
       "Email/LabelOther@20 Email/LabelOther@21 Note@22 URL/LabelHomepage@23 | left"},
      {"Thunderbird",
       {"First Name",      "Last Name",     "Display Name", "Nickname",       "Primary Email",
        "Secondary Email", "Screen Name",   "Work Phone",   "Home Phone",     "Fax Number",
        "Pager Number",    "Mobile Number", "Home Address", "Home Address 2", "Home City",
        "Home State",      "Home ZipCode",  "Home Country", "Work Address",   "Work Address 2",
        "Work City",       "Work State",    "Work ZipCode", "Work Country",   "Job Title",
        "Department",      "Organization",  "Web Page 1",   "Web Page 2",     "Birth Year",
        "Birth Month",     "Birth Day",     "Custom 1",     "Notes"},
       {},
       "FirstName@0 LastName@1 Nickname@3 Email/LabelOther@4 Email/LabelOther@5 "
       "Phone/LabelWork@7 Phone/LabelHome@8 Phone/LabelWorkFax@9 Phone/LabelPager@10 "
       "Phone/LabelMobile@11 "
       "Address/LabelHome{Street@12,City@14,State@15,PostalCode@16,Country@17} "
       "Address/LabelWork{Street@18,City@20,State@21,PostalCode@22,Country@23} JobTitle@24 "
       "Department@25 Company@26 URL/LabelHomepage@27 URL/LabelHomepage@28 "
       "Birthday/LabelBirthday{Year@29,Month@30,Day@31} Note@33 | left 2 6 13 19 32"},
      {"LinkedIn",
       {"First Name", "Last Name", "URL", "Email Address", "Company", "Position", "Connected On"},
       {},
       "FirstName@0 LastName@1 URL/LabelHomepage@2 Email/LabelOther@3 Company@4 JobTitle@5 "
       "| left 6"},
      {"Quillbrook's own names in three languages",
       {"FirstName", "Achternaam", "Telefoon (Werk)", "Work Email", "Téléphone Domicile",
        "PostalCode", "Rue (Domicile)", "Nom de jeune fille", "Geboortedatum", "Related Name",
        "Jabber (Travail)"},
       {},
       "FirstName@0 LastName@1 Phone/LabelWork@2 Email/LabelWork@3 Phone/LabelHome@4 "
       "Address/LabelOther{PostalCode@5} Address/LabelHome{Street@6} MaidenName/LabelMaidenName@7 "
       "Birthday/LabelBirthday@8 RelatedName/LabelOther@9 Jabber/LabelWork@10 | left"},
      {"case, accents, spacing and punctuation",
       {"\xEF\xBB\xBF"
        "FIRST_NAME",
        "  last   name ", "E\xE2\x80\x91MAIL ADDRESS", "TELEPHONE(domicile)", "Prenom",
        "HOME-STREET", "home.city", "Société", "SOCIETE", "Teléfono"},
       {},
       "FirstName@0 LastName@1 Email/LabelOther@2 Phone/LabelHome@3 "
       "Address/LabelHome{Street@5,City@6} Company@7 | left 4 8 9"},
      {"several phones and e-mails; one first name",
       {"Phone", "Phone", "Email", "E-mail", "First Name", "Given Name", "", "Mobile",
        "Mobile Phone"},
       {},
       "Phone/LabelOther@0 Phone/LabelOther@1 Email/LabelOther@2 Email/LabelOther@3 "
       "FirstName@4 Phone/LabelMobile@7 Phone/LabelMobile@8 | left 5 6"},
      {"address groups by number and label",
       {"Address 1 - Type", "Address 2 - Type", "Address 1 - Street", "Address 2 - Street",
        "Address 1 - City", "Address 2 - City", "Home Street", "Home Street", "Home City",
        "Address 3 - Country"},
       {"Home", "Work", "", "", "", "", "", "", "", ""},
       "Address/LabelOther<0[ ::: ]{Street@2,City@4} Address/LabelOther<1[ ::: ]{Street@3,City@5} "
       "Address/LabelHome{Street@6,City@8} Address/LabelOther[ ::: ]{Country@9} | left 0 1 7"},
      {"Outlook: categories, other phones, PO boxes, a formatted address beside its parts",
       {"First", "Last", "Home Address", "Home Street", "Home City", "Home PO Box",
        "Business Address", "Business PO Box", "Other PO Box", "Other City", "Other Fax",
        "Car Phone", "Assistant's Phone", "Categories"},
       {},
       "FirstName@0 LastName@1 Address/LabelHome{Street@3,City@4} "
       "Address/LabelWork{Street@6} Address/LabelOther{Street@8,City@9} Phone/LabelOther@10 "
       "Phone/LabelMobile@11 Phone/LabelOther@12 Groups[;]@13 | left 2 5 7"},
      {"Google's formatted address and labels; a birthday in parts, day first",
       {"Address 1 - Formatted", "Address 1 - Street", "Labels", "Birth Day", "Birth Month",
        "Birth Year"},
       {},
       "Address/LabelOther[ ::: ]{Street@1} Groups[ ::: ]@2 "
       "Birthday/LabelBirthday{Day@3,Month@4,Year@5} | left 0"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ABRecord header = Record(c.header);
    const ABRecord sample = Record(c.sample);
    // A missing sample row is passed as null rather than as an empty record.
    const ABHeaderProposal proposal =
        ABHeaderMapper::Propose(header, mBook, c.sample.empty() ? nullptr : &sample);
    EXPECT_EQ(Summary(proposal), c.expected);
    // Each header column must be counted once, either as mapped or as left out, so the two sizes
    // add up to the header's width.
    EXPECT_EQ(proposal.mapped.size() + proposal.leftOut.size(), c.header.size());
  }
}

TEST_F(HeaderMapperTest, shouldCompareNamesWithoutCaseAccentsSpacingOrPunctuation) {
  // Comparison ignores case, accents, spaces and the punctuation "-", "/", "(", ")" and ".".
  // Ligatures and the sharp s become two letters, and a combining accent drops. "#" is kept.
  // Letters outside the Latin script stay as written, with their case. A lone invalid byte gives
  // an empty name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"E-mail 2 Address", "email2address"},
      {"Pays/Région (bureau)", "paysregionbureau"},
      {"\xEF\xBB\xBF  Tél.\xC2\xA0mobile ", "telmobile"},
      {"SŒUR", "soeur"},
      {"Straße", "strasse"},
      {"Re\xCC\x81gion", "region"},
      {"Phone # - Value", "phone#value"},
      {"\xE9", ""},
      {"Имя", "Имя"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ABHeaderMapper::Normalised(name), expected) << name;
  }
}

TEST_F(HeaderMapperTest, shouldDescribeEachColumnInTheLanguageAndReportTheLeftOut) {
  // Each LanguageScope sets the program's language for as long as it lives; the display names and
  // the report follow it.
  const LanguageScope english("en");
  const ABRecord header = Record({"Home Phone", "Birthday", "Huisadres, straat", "Spouse", "X"});
  const ABHeaderProposal proposal = ABHeaderMapper::Propose(header, mBook);
  // The report numbers columns from one, while links use zero-based columns. A Dutch header is
  // recognised while English is set. "Spouse" becomes a related name with the spouse label, and
  // the unknown "X" is left out.
  EXPECT_EQ(ABHeaderMapper::Report(proposal, header),
            "column 1 \"Home Phone\" -> Phone (Home)\n"
            "column 2 \"Birthday\" -> Birthday\n"
            "column 3 \"Huisadres, straat\" -> Address (Home): Street\n"
            "column 4 \"Spouse\" -> Related Name (Spouse)\n"
            "column 5 \"X\" left out\n");
  const LanguageScope french("fr");
  const ABHeaderProposal again = ABHeaderMapper::Propose(header, mBook);
  // Each mapped entry pairs a column with its display name. Proposing again in French gives the
  // French name for the same column.
  EXPECT_EQ(again.mapped.front().second, "Téléphone (Domicile)");
}

// "Anniversaire" is a birthday to French readers; the wedding anniversary says so in full.
TEST_F(HeaderMapperTest, shouldTellAFrenchBirthdayFromAWeddingAnniversary) {
  // Recognition must not depend on the current language: both runs expect the same links.
  for (const char* language : {"fr", "en"}) {
    const LanguageScope scope(language);
    const ABRecord header = Record({"Prénom", "Nom", "Anniversaire", "Anniversaire de mariage"});
    EXPECT_EQ(Summary(ABHeaderMapper::Propose(header, mBook)),
              "FirstName@0 LastName@1 Birthday/LabelBirthday@2 OtherDate/LabelAniversary@3 | left")
        << language;
  }
}

TEST_F(HeaderMapperTest, shouldReadNamesFromTheDataFileFormatAndSkipWhatItCannotUse) {
  // Each line names a field, optionally with a label, then "=" and names separated by "|". A line
  // starting with "#" is a comment. Within a name, "#" matches the number that the header shows,
  // as "Semafoon nummer 2" shows.
  const std::string names =
      "# a comment = not a line\n"
      "Nickname = Roepnaam speciaal | Alias\n"
      "Phone LabelPager = Semafoon nummer #\n"
      "Phone LabelNoSuchLabel = Broken\n"
      "NoSuchField = Whatever\n"
      "Address = Full Address\n"
      "Ignore = Nick Name\n"
      "Ignore FirstName = Voornaam deel\n"
      "without an equals sign\n";
  const ABRecord header = Record({"Alias", "Semafoon nummer 2", "Broken", "Whatever",
                                  "Full Address", "First Name", "Nick-name", "Voornaam deel"});
  // Propose with a text of extra names and no data row.
  const ABHeaderProposal proposal = ABHeaderMapper::Propose(header, mBook, names, nullptr);
  // The file's own names and the program's field names; the lines it cannot use are skipped;
  // an ignored name is left out although the program knows it, and a blocking column keeps
  // its field from being linked.
  EXPECT_EQ(Summary(proposal), "Nickname@0 Phone/LabelPager@1 | left 2 3 4 5 6 7");
}

TEST_F(HeaderMapperTest, shouldFindTheHeaderAfterAPreamble) {
  // The first three cases expect the header after a three-record preamble that includes an empty
  // record, then a file with no preamble, then a first record kept because the only later
  // candidate knows just one name. An empty list gives 0.
  const ABRecord linkedIn = Record({"First Name", "Last Name", "URL", "Email Address"});
  const ABRecord person = Record({"Marijke", "de Vries", "https://example.org", ""});
  const std::vector<std::pair<std::vector<ABRecord>, std::size_t>> cases = {
      {{Record({"Notes:"}), Record({"When exporting your connection data, some e-mail"}),
        Record({}), linkedIn, person},
       3},
      {{linkedIn, person}, 0},
      // One known name is not a header: the first record stays the header.
      {{Record({"Export of 2 March"}), Record({"Name", "Phone"}), person}, 0},
      {{}, 0},
  };
  for (const auto& [records, expected] : cases) {
    EXPECT_EQ(ABHeaderMapper::FindHeader(records, mBook), expected);
  }
  // The map has no address book. Apply with header index 3 starts the range at the next record, 4,
  // and adds one link per recognised column.
  ABMap map(std::shared_ptr<ABAddressBook>{});
  ABHeaderMapper::Apply(ABHeaderMapper::Propose(linkedIn, mBook), map, 3);
  EXPECT_EQ(map.RangeStart, 4);
  EXPECT_EQ(map.LinkCount(), 4u);
}

TEST_F(HeaderMapperTest, shouldPutTheProposalIntoAMapThatSavesAndLoadsBack) {
  App();  // registers the address book that map files name
  const ABRecord header = Record(
      {"Given Name", "Family Name", "Home Phone", "Home Street", "Home City", "E-mail 1 - Value"});
  const ABHeaderProposal proposal = ABHeaderMapper::Propose(header, mBook);
  // The book registered by App, which the saved map names so that loading can find it again.
  auto book = App().AddressBookByName("Apple Address Book");
  ABMap map(book);
  // This link is not among the five after Apply, so Apply replaces the map's links rather than
  // adding to them.
  map.AppendLink(std::make_shared<ABMapLink>("Note", 9));
  ABHeaderMapper::Apply(proposal, map);
  // With no header index given, the range starts at record 1 and runs to the end (-1), and no
  // group is set.
  EXPECT_EQ(map.RangeStart, 1);
  EXPECT_EQ(map.RangeEnd, -1);
  EXPECT_EQ(map.Group, "");
  // Six columns give five links, because the street and the city share one address link.
  ASSERT_EQ(map.LinkCount(), 5u);

  testsupport::TempDir dir;
  ASSERT_TRUE(map.SaveAs(dir.Path() / "proposed.map")) << map.LastError();
  ABMap loaded(dir.Path() / "proposed.map");
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  ABHeaderProposal reread;
  for (std::size_t i = 0; i < loaded.LinkCount(); ++i) {
    reread.links.push_back(loaded.Link(i));
  }
  // The loaded links must flatten to the same string as the proposed ones; only the links are
  // compared.
  EXPECT_EQ(Summary(reread), Summary(ABHeaderProposal{proposal.links, {}, {}}));
  EXPECT_EQ(loaded.RangeStart, 1);
  EXPECT_EQ(loaded.RangeEnd, -1);
}

}  // namespace
