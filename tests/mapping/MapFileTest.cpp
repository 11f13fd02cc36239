/*
 * Checks how ABMap writes a mapping as an XML file and reads it back, using pugixml to inspect the
 * saved documents directly. The fixture installs an address book factory that records each name it
 * is asked for, so loading a map resolves its AddressBook attribute through that factory; TearDown
 * clears it again. The tests cover the exact root attributes and link shapes written, round trips
 * of every setting, following renamed columns, splitting cells, writing through symlinks, refusing
 * paths that are no regular file, keeping the old file when a save fails, and a table of documents
 * that must or must not load.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "import/ABRecord.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Every map here names this book, so the saved AddressBook attribute and the factory's answer on
// load both carry the same name.
std::shared_ptr<ABAddressBook> Book() {
  auto book = std::make_shared<ABAddressBook>();
  book->Name("Apple Address Book");
  return book;
}

// Builds a link with parts and column 0 of its own: Street from column 7 and City from column 8.
// The saved form shows that such a parent link gets no ImportField element.
ABMapLink::Pointer Address(std::string label) {
  auto address = std::make_shared<ABMapLink>("Address", 0, std::move(label));
  address->AppendSubLink(std::make_shared<ABMapLink>("Street", 7));
  address->AppendSubLink(std::make_shared<ABMapLink>("City", 8));
  return address;
}

// Loading makes the address book through the registered factory, as the application registers
// its own at start.
class MapFileTest : public ::testing::Test {
 protected:
  // The lambda captures this, so TearDown must clear the factory before the fixture goes away;
  // each name it is asked for is recorded for the factory test.
  void SetUp() override {
    ABAddressBook::SetFactory([this](std::string_view name) {
      mAskedNames.emplace_back(name);
      return Book();
    });
  }
  void TearDown() override { ABAddressBook::SetFactory(nullptr); }

  // Names the factory was asked for, in call order.
  std::vector<std::string> mAskedNames;
};

// EXPECT_TRUE rather than ASSERT reports a parse failure and still returns the empty document, so
// later lookups fail visibly instead of aborting the test.
pugi::xml_document Parse(const std::filesystem::path& file) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(file.c_str()));
  return document;
}

// A fresh map writes exactly five root attributes in this order. Duplicates and ImportFile are
// absent while unset, and with no links the root has no children.
TEST_F(MapFileTest, newMappingWritesOnlyTheRoot) {
  TempDir dir;
  ABMap map(Book());
  ASSERT_TRUE(map.SaveAs(dir.Path() / "empty.map"));
  const pugi::xml_document document = Parse(dir.Path() / "empty.map");
  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "Map");
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const pugi::xml_attribute attribute : root.attributes()) {
    attributes.emplace_back(attribute.name(), attribute.value());
  }
  // RangeEnd -1 is the new map's default, and ResolvedRange treats it as the last record.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Version", "2.0"},
      {"AddressBook", "Apple Address Book"},
      {"Group", ""},
      {"RangeStart", "0"},
      {"RangeEnd", "-1"}};
  EXPECT_EQ(attributes, expected);
  EXPECT_FALSE(root.first_child());
}

// Each link is a Link element holding an AddressBookField (ID, optional Label) followed by an
// ImportField (Index); an empty label writes no Label attribute.
TEST_F(MapFileTest, linksAreWrittenInTheirShapes) {
  TempDir dir;
  ABMap map(Book());
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
  map.AppendLink(std::make_shared<ABMapLink>("Phone", 3, "LabelWork"));
  // A label with & and < must survive XML escaping and read back unchanged.
  map.AppendLink(std::make_shared<ABMapLink>("Phone", 4, "Summer & <house>"));
  map.AppendLink(Address("LabelHome"));
  ASSERT_TRUE(map.SaveAs(dir.Path() / "links.map"));
  const pugi::xml_document document = Parse(dir.Path() / "links.map");
  const pugi::xml_node root = document.document_element();
  std::vector<pugi::xml_node> links;
  for (const pugi::xml_node link : root.children()) {
    EXPECT_STREQ(link.name(), "Link");
    links.push_back(link);
  }
  // Every child of the root is a Link, one for each appended link.
  ASSERT_EQ(links.size(), 4u);

  const pugi::xml_node first = links[0].child("AddressBookField");
  EXPECT_STREQ(first.attribute("ID").value(), "FirstName");
  EXPECT_FALSE(first.attribute("Label"));
  EXPECT_STREQ(links[0].child("ImportField").attribute("Index").value(), "0");
  // Order matters: ImportField must be the sibling right after AddressBookField.
  EXPECT_STREQ(first.next_sibling().name(), "ImportField");

  EXPECT_STREQ(links[1].child("AddressBookField").attribute("Label").value(), "LabelWork");
  EXPECT_STREQ(links[2].child("AddressBookField").attribute("Label").value(), "Summer & <house>");

  const pugi::xml_node address = links[3];
  EXPECT_STREQ(address.child("AddressBookField").attribute("ID").value(), "Address");
  EXPECT_STREQ(address.child("AddressBookField").attribute("Label").value(), "LabelHome");
  // A link with parts writes no ImportField of its own; its parts are nested Link elements without
  // labels.
  EXPECT_FALSE(address.child("ImportField"));
  std::vector<std::string> inner;
  for (const pugi::xml_node link : address.children("Link")) {
    EXPECT_FALSE(link.child("AddressBookField").attribute("Label"));
    // Joining ID and index as "Street@7" checks order and values in one comparison.
    inner.push_back(std::string(link.child("AddressBookField").attribute("ID").value()) + "@" +
                    link.child("ImportField").attribute("Index").value());
  }
  EXPECT_EQ(inner, (std::vector<std::string>{"Street@7", "City@8"}));
}

// Every setting of the map, including a group with an ampersand and a range of 1..41, must come
// back equal after SaveAs and then Load through the path constructor.
TEST_F(MapFileTest, saveAndLoadGiveTheSameMapping) {
  TempDir dir;
  ABMap map(Book());
  map.Group = "Vrienden & familie";
  map.RangeStart = 1;
  map.RangeEnd = 41;
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
  map.AppendLink(std::make_shared<ABMapLink>("Phone", 3, "LabelWork"));
  map.AppendLink(std::make_shared<ABMapLink>("Phone", 4, "Zomerhuis"));
  map.AppendLink(Address("LabelHome"));
  ASSERT_TRUE(map.SaveAs(dir.Path() / "round.map"));

  ABMap loaded(dir.Path() / "round.map");
  // The streamed LastError explains a failed load in the test output.
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  EXPECT_EQ(loaded.Version(), "2.0");
  EXPECT_EQ(loaded.Group, "Vrienden & familie");
  EXPECT_EQ(loaded.RangeStart, 1);
  EXPECT_EQ(loaded.RangeEnd, 41);
  ASSERT_NE(loaded.AddressBook, nullptr);
  EXPECT_EQ(loaded.AddressBook->Name(), "Apple Address Book");
  ASSERT_EQ(loaded.LinkCount(), 4u);
  // Compares IDs, labels and part counts link by link; the two checks after the loop cover the
  // column of a plain link and the column of a part.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.Link(i)->AddressBookField(), map.Link(i)->AddressBookField());
    EXPECT_EQ(loaded.Link(i)->Label(), map.Link(i)->Label());
    EXPECT_EQ(loaded.Link(i)->SubLinkCount(), map.Link(i)->SubLinkCount());
  }
  EXPECT_EQ(loaded.Link(2)->ImportField(), 4);
  EXPECT_EQ(loaded.Link(3)->SubLink("City")->ImportField(), 8);
}

// Wraps the names as one ABRecord, the shape of a header row in an import file.
ABRecord Header(const std::vector<std::string>& names) {
  const std::vector<std::string_view> fields(names.begin(), names.end());
  return ABRecord(std::span<const std::string_view>(fields));
}

// A map made for one file of an export, with the names of its columns.
void NamedMap(ABMap& map) {
  // The e-mail link reads its value from column 1 and its label from column 2, and cuts its cell
  // at " ::: ".
  auto email = std::make_shared<ABMapLink>("Email", 1, "LabelOther");
  email->LabelColumn(2);
  email->Split(" ::: ");
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
  map.AppendLink(email);
  map.AppendLink(Address("LabelHome"));
  map.RangeStart = 1;
  // Stores each link's column name from this header: index 0 gives Given Name, 1 and 2 give the
  // e-mail value and label, and 7 and 8 give Street and City. The empty names fill columns 3 to 6.
  map.NameColumns(Header(
      {"Given Name", "E-mail 1 - Value", "E-mail 1 - Label", "", "", "", "", "Street", "City"}));
}

// The column-name, label-column and split attributes are written only when set. Link 0 sets none
// of them, so it loads with LabelColumn -1 and an empty split.
TEST_F(MapFileTest, newAttributesRoundTripAndStayOptional) {
  TempDir dir;
  ABMap map(Book());
  NamedMap(map);
  ASSERT_TRUE(map.SaveAs(dir.Path() / "named.map"));
  const pugi::xml_document document = Parse(dir.Path() / "named.map");
  // The second Link child is the e-mail link; the first is FirstName.
  const pugi::xml_node email = document.document_element().child("Link").next_sibling("Link");
  EXPECT_STREQ(email.child("AddressBookField").attribute("LabelColumn").value(), "2");
  EXPECT_STREQ(email.child("AddressBookField").attribute("LabelColumnName").value(),
               "E-mail 1 - Label");
  EXPECT_STREQ(email.child("AddressBookField").attribute("Split").value(), " ::: ");
  // The value column's name goes on ImportField as Name, while the label column's name goes on
  // AddressBookField as LabelColumnName.
  EXPECT_STREQ(email.child("ImportField").attribute("Name").value(), "E-mail 1 - Value");

  ABMap loaded(dir.Path() / "named.map");
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  EXPECT_EQ(loaded.Link(1)->LabelColumn(), 2);
  EXPECT_EQ(loaded.Link(1)->LabelColumnName(), "E-mail 1 - Label");
  EXPECT_EQ(loaded.Link(1)->Split(), " ::: ");
  EXPECT_EQ(loaded.Link(1)->ImportFieldName(), "E-mail 1 - Value");
  EXPECT_EQ(loaded.Link(2)->SubLink("City")->ImportFieldName(), "City");
  // A link without these attributes reads as before.
  EXPECT_EQ(loaded.Link(0)->LabelColumn(), -1);
  EXPECT_EQ(loaded.Link(0)->Split(), "");
}

// FollowColumns looks each stored column name up in a new header and moves the index to where that
// name now is. Trace: Given Name moves from 0 to 2; the e-mail value moves from 1 to 3 even though
// the new name is padded with spaces; its label column moves from 2 to 0; Street moves from 7 to
// 1. City is not found, so it keeps 8 and is listed as missing, which leaves four moves.
TEST_F(MapFileTest, namedColumnsAreFollowedAndMissingOnesReported) {
  ABMap map(Book());
  NamedMap(map);
  // Same export, columns in another order, and without the city.
  const ABMap::ColumnChanges changes =
      map.FollowColumns(Header({"E-mail 1 - Label", "Street", "Given Name", " E-mail 1 - Value "}));
  EXPECT_EQ(map.Link(0)->ImportField(), 2);
  EXPECT_EQ(map.Link(1)->ImportField(), 3);
  EXPECT_EQ(map.Link(1)->LabelColumn(), 0);
  EXPECT_EQ(map.Link(2)->SubLink("Street")->ImportField(), 1);
  EXPECT_EQ(map.Link(2)->SubLink("City")->ImportField(), 8);
  EXPECT_EQ(changes.missing, std::vector<std::string>{"City"});
  EXPECT_EQ(changes.moved.size(), 4u);

  // The file the map was made for changes nothing.
  ABMap same(Book());
  NamedMap(same);
  // A header identical to the one the map was named from reports no change.
  EXPECT_FALSE(same.FollowColumns(Header({"Given Name", "E-mail 1 - Value", "E-mail 1 - Label", "",
                                          "", "", "", "Street", "City"}))
                   .Changed());
}

// Values trims each piece and drops empty ones, and the separator also matches without its outer
// spaces, so "a:::b ::: ::: c" yields a, b and c. An empty separator returns the cell untouched,
// spaces included, and an empty cell yields no values.
TEST_F(MapFileTest, splitCutsACellIntoTrimmedValues) {
  struct Case {
    std::string separator;
    std::string cell;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {" ::: ", "+41 31 555 09 60 ::: +41 79 555 88 66", {"+41 31 555 09 60", "+41 79 555 88 66"}},
      {" ::: ", "a:::b ::: ::: c", {"a", "b", "c"}},
      {" ::: ", "one value", {"one value"}},
      {";", "Friends; Work;;", {"Friends", "Work"}},
      {"", "  kept as is ", {"  kept as is "}},
      {";", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Column 0 of the one-cell record is the cell under test.
    ABMapLink link("Phone", 0);
    link.Split(c.separator);
    const ABRecord record = Header({c.cell});
    std::vector<std::string> values;
    for (std::string_view value : link.Values(record)) {
      values.emplace_back(value);
    }
    EXPECT_EQ(values, c.values);
  }
}

// SaveAs records the new path even though creating a file under a plain file fails, so File()
// reports that path and LastError holds the reason.
TEST_F(MapFileTest, saveAsChangesTheFileEvenWhenWritingFails) {
  TempDir dir;
  const std::filesystem::path notAFolder = dir.Write("plain", "x");
  ABMap map(Book());
  EXPECT_FALSE(map.SaveAs(notAFolder / "map.map"));
  EXPECT_EQ(map.File(), notAFolder / "map.map");
  EXPECT_FALSE(map.LastError().empty());
}

// A save writes a temporary file and renames it onto the target. Here the rename onto a non-empty
// folder fails, and the test expects the earlier file to be unchanged and no .tmp file to be left
// behind.
TEST_F(MapFileTest, failedSaveKeepsThePreviousFile) {
  TempDir dir;
  const std::filesystem::path file = dir.Path() / "keep.map";
  ABMap map(Book());
  map.AppendLink(std::make_shared<ABMapLink>("Note", 2));
  ASSERT_TRUE(map.SaveAs(file));
  const std::string before = ReadFile(file);
  // A folder where the map file should be makes the rename fail after the temporary file is
  // written.
  const std::filesystem::path blocked = dir.Path() / "blocked.map";
  // The folder is made non-empty so the rename cannot replace it.
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(map.SaveAs(blocked));
  EXPECT_EQ(ReadFile(file), before);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
  }
}

// A map saved through a link updates the file the link names; a path that is no regular file is
// left as it is, with the reason.
TEST_F(MapFileTest, saveWritesThroughLinksAndRefusesWhatIsNoFile) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir.Path() / "versions");
  dir.Write("versions/v1.map", "old");
  // current.map points to an existing file, chained.map points to that link, next.map points to a
  // file not yet there, and loop.map points to itself; the FIFO is a path that is no regular file.
  fs::create_symlink("versions/v1.map", dir.Path() / "current.map");
  fs::create_symlink("current.map", dir.Path() / "chained.map");
  fs::create_symlink("versions/v2.map", dir.Path() / "next.map");
  fs::create_symlink("loop.map", dir.Path() / "loop.map");
  ASSERT_EQ(mkfifo((dir.Path() / "pipe.map").c_str(), 0600), 0);
  struct Case {
    const char* path;
    // The regular file that gets the map, or none when the save is refused.
    const char* written;
    const char* reason;
  };
  // The dangling next.map still saves and creates versions/v2.map. The loop, the FIFO and the
  // /dev/full device are refused, and the error names the path.
  const Case cases[] = {
      {"current.map", "versions/v1.map", ""},
      {"chained.map", "versions/v1.map", ""},
      {"next.map", "versions/v2.map", ""},
      {"loop.map", nullptr, "cannot follow the link"},
      {"pipe.map", nullptr, "it is not a regular file"},
      {"/dev/full", nullptr, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Absolute paths such as /dev/full are used as they are; the rest are taken inside the temp
    // folder.
    const fs::path path = fs::path(c.path).is_absolute() ? fs::path(c.path) : dir.Path() / c.path;
    ABMap map(Book());
    map.AppendLink(std::make_shared<ABMapLink>("Note", 2));
    const bool saved = map.SaveAs(path);
    if (c.written != nullptr) {
      ASSERT_TRUE(saved) << map.LastError();
      EXPECT_NE(ReadFile(dir.Path() / c.written).find("<Map"), std::string::npos);
      // The path stays a link, so only its target was replaced.
      EXPECT_TRUE(fs::is_symlink(path));
    } else {
      EXPECT_FALSE(saved);
      EXPECT_NE(map.LastError().find(c.reason), std::string::npos) << map.LastError();
      EXPECT_NE(map.LastError().find(path.string()), std::string::npos) << map.LastError();
    }
  }
  // Refused paths keep their kind after the attempts.
  EXPECT_TRUE(fs::is_fifo(dir.Path() / "pipe.map"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // Searches subfolders too, so a leftover in versions would also be caught.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

struct LoadCase {
  const char* name;
  const char* text;
  bool loads;
};

// The root name matches whatever its case, and unknown elements, a second ImportField and stray
// text are skipped. A link needs a non-empty ID and an ImportField, and -1 as the index fails;
// each part needs both an ID and a column. Text that is not complete XML fails.
TEST_F(MapFileTest, loadFollowsTheFailureTable) {
  const LoadCase cases[] = {
      {"lower-case root", R"(<map Version="2.0" AddressBook="Apple Address Book"/>)", true},
      {"not a map", R"(<Preferences Version=""/>)", false},
      {"truncated", R"(<Map Version="2.0"><Link><AddressBookField ID="Note"/>)", false},
      {"not XML", "FirstName,LastName\n", false},
      {"empty file", "", false},
      {"link without field", R"(<Map><Link><ImportField Index="1"/></Link></Map>)", false},
      {"link with empty ID",
       R"(<Map><Link><AddressBookField ID=""/><ImportField Index="1"/></Link></Map>)", false},
      {"link without column", R"(<Map><Link><AddressBookField ID="Note"/></Link></Map>)", false},
      {"link with column -1",
       R"(<Map><Link><AddressBookField ID="Note"/><ImportField Index="-1"/></Link></Map>)", false},
      {"sub-link without column",
       R"(<Map><Link><AddressBookField ID="Address"/><Link><AddressBookField ID="City"/></Link></Link></Map>)",
       false},
      {"sub-link without ID",
       R"(<Map><Link><AddressBookField ID="Address"/><Link><ImportField Index="2"/></Link></Link></Map>)",
       false},
      {"unknown elements are ignored",
       R"(<Map><Extra/><Link><AddressBookField ID="Note"/><ImportField Index="3"/><ImportField Index="9"/></Link>text</Map>)",
       true},
  };
  TempDir dir;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, and each new ABMap reads it fresh.
    ABMap map(dir.Write("case.map", c.text));
    EXPECT_EQ(map.Load(), c.loads) << map.LastError();
  }
}

// Reads an older layout. A root attribute that is absent reads as 0, so RangeEnd is 0 here rather
// than the -1 of a new map. A link with its own ImportField ignores nested links, labels on parts
// are dropped, an Index of 2.9 reads as 2, an ImportField without Index reads as 0, and unknown
// attributes are skipped.
TEST_F(MapFileTest, loadReadsWhatThePartsSay) {
  TempDir dir;
  ABMap map(dir.Write("old.map", R"(<?xml version="1.0"?>
<Map Version="1.0" AddressBook="Other Book" Group="Club" RangeStart="3">
  <Link><AddressBookField ID="Email" Label="LabelHome" Extra="x"/><ImportField Index="4"/>
    <Link><AddressBookField ID="City"/><ImportField Index="6"/></Link></Link>
  <Link><AddressBookField ID="Address" Label="LabelWork"/>
    <Link><AddressBookField ID="Street" Label="ignored"/><ImportField Index="7"/></Link>
    <Link><AddressBookField ID="ZIP"/><ImportField Index="2.9"/></Link></Link>
  <Link><AddressBookField ID="Note"/><ImportField/></Link>
</Map>)"));
  ASSERT_TRUE(map.Load()) << map.LastError();
  EXPECT_EQ(map.Version(), "1.0");
  EXPECT_EQ(map.Group, "Club");
  EXPECT_EQ(map.RangeStart, 3);
  EXPECT_EQ(map.RangeEnd, 0);
  ASSERT_EQ(map.LinkCount(), 3u);
  EXPECT_EQ(map.Link(0)->ImportField(), 4);
  EXPECT_EQ(map.Link(0)->SubLinkCount(), 0u);
  EXPECT_EQ(map.Link(0)->Label(), "LabelHome");
  ASSERT_EQ(map.Link(1)->SubLinkCount(), 2u);
  EXPECT_EQ(map.Link(1)->ImportField(), 0);
  EXPECT_EQ(map.Link(1)->SubLink(0)->Label(), "");
  EXPECT_EQ(map.Link(1)->SubLink(1)->ImportField(), 2);
  EXPECT_EQ(map.Link(2)->ImportField(), 0);

  // The version read is the version written back.
  ASSERT_TRUE(map.Save());
  // File() holds the path that was loaded and saved, so the second read sees what Save wrote.
  ABMap again(*map.File());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Version(), "1.0");
}

// Both a missing path and a folder fail to load.
TEST_F(MapFileTest, missingFileOrFolderDoesNotLoad) {
  TempDir dir;
  EXPECT_FALSE(ABMap(dir.Path() / "missing.map").Load());
  EXPECT_FALSE(ABMap(dir.Path()).Load());
}

// An unclosed root around 200000 Link levels must fail, while 100000 nested unknown elements
// inside a valid link still load. A group built from nested entities would reach 40 × 16^5, about
// 42 million characters, if expanded; the test accepts a failed load or a short group. An unclosed
// root followed by 32 MiB of spaces must fail.
TEST_F(MapFileTest, hostileDocumentsDoNotLoadOrCrash) {
  TempDir dir;
  std::string deep = "<Map>";
  for (int i = 0; i < 200000; ++i) {
    deep += "<Link>";
  }
  ABMap nested(dir.Write("deep.map", deep));
  EXPECT_FALSE(nested.Load());

  std::string deepClosed = "<Map><Link><AddressBookField ID=\"Note\"/><ImportField Index=\"1\"/>";
  for (int i = 0; i < 100000; ++i) {
    deepClosed += "<x>";
  }
  for (int i = 0; i < 100000; ++i) {
    deepClosed += "</x>";
  }
  deepClosed += "</Link></Map>";
  ABMap closed(dir.Write("closed.map", deepClosed));
  EXPECT_TRUE(closed.Load());

  const std::string bomb = R"(<?xml version="1.0"?>
<!DOCTYPE Map [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<Map Group="&f;"><Link><AddressBookField ID="Note"/><ImportField Index="1"/></Link></Map>)";
  ABMap expanded(dir.Write("bomb.map", bomb));
  if (expanded.Load()) {
    // Entities are never expanded: the group stays short.
    EXPECT_LT(expanded.Group.size(), 100u);
  }

  const std::filesystem::path huge = dir.Path() / "huge.map";
  {
    // 32 MiB of spaces with <Map> at the front and no closing tag.
    std::string big(32 * 1024 * 1024, ' ');
    big.replace(0, 5, "<Map>");
    dir.Write("huge.map", big);
  }
  EXPECT_FALSE(ABMap(huge).Load());
}

// Loading asks the factory exactly once, with the AddressBook attribute. With no factory, the load
// fails with exactly "unknown address book" and AddressBook stays null.
TEST_F(MapFileTest, addressBookComesFromTheRegisteredFactory) {
  TempDir dir;
  const std::filesystem::path file =
      dir.Write("book.map", R"(<Map Version="2.0" AddressBook="Some Book"/>)");
  ABMap map(file);
  ASSERT_TRUE(map.Load()) << map.LastError();
  EXPECT_EQ(mAskedNames, std::vector<std::string>{"Some Book"});
  ASSERT_NE(map.AddressBook, nullptr);

  ABAddressBook::SetFactory(nullptr);
  ABMap without(file);
  EXPECT_FALSE(without.Load());
  EXPECT_EQ(without.LastError(), "unknown address book");
  EXPECT_EQ(without.AddressBook, nullptr);
}

}  // namespace

namespace {

// HeaderIndex is the record just before RangeStart when RangeStart lies from 1 to the record
// count, and 0 otherwise. Trace with 5 records: start 3 gives 2 and start 5 gives 4, while starts
// 0, -3, 1, 6 and 500 give 0, as does a file with no records.
TEST(MapHeaderTest, headerIsTheRecordBeforeTheRangeOrTheFirst) {
  struct Case {
    int rangeStart;
    std::size_t records;
    std::size_t header;
  };
  const Case cases[] = {{0, 5, 0}, {-3, 5, 0}, {1, 5, 0},   {3, 5, 2},
                        {5, 5, 4}, {6, 5, 0},  {500, 5, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rangeStart);
    ABMap map(std::make_shared<ABAddressBook>());
    map.RangeStart = c.rangeStart;
    EXPECT_EQ(map.HeaderIndex(c.records), c.header);
  }
}

}  // namespace

namespace {

// Each mode is written as a lowercase word and read back. No choice writes no Duplicates
// attribute, which pugixml reads as an empty value.
TEST_F(MapFileTest, rememberedDuplicatesChoiceRoundTripsAndAnUnknownOneIsNone) {
  TempDir dir;
  struct Case {
    std::optional<ABDuplicateMode> mode;
    const char* written;
  };
  const Case cases[] = {{std::nullopt, ""},
                        {ABDuplicateMode::Add, "add"},
                        {ABDuplicateMode::Skip, "skip"},
                        {ABDuplicateMode::Merge, "merge"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ABMap map(Book());
    map.Duplicates = c.mode;
    ASSERT_TRUE(map.SaveAs(dir.Path() / "choice.map"));
    EXPECT_STREQ(
        Parse(dir.Path() / "choice.map").document_element().attribute("Duplicates").value(),
        c.written);
    ABMap loaded(dir.Path() / "choice.map");
    ASSERT_TRUE(loaded.Load()) << loaded.LastError();
    EXPECT_EQ(loaded.Duplicates, c.mode);
  }
  // A map of a later version with a mode this one does not know still loads, with no choice.
  const std::filesystem::path later = dir.Write(
      "later.map", "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" Duplicates=\"ask\"/>");
  ABMap loaded(later);
  ASSERT_TRUE(loaded.Load()) << loaded.LastError();
  EXPECT_FALSE(loaded.Duplicates.has_value());
}

// ImportFile is written relative to the map's folder, with forward slashes and .. for a sibling,
// and is resolved against that folder on load; moving both files together therefore keeps the
// link.
TEST_F(MapFileTest, theImportFileIsKeptRelativeToTheMapAndFollowsAMovedPairOfFiles) {
  TempDir dir;
  const std::filesystem::path first = dir.Path() / "first";
  std::filesystem::create_directories(first / "exports");
  struct Case {
    std::filesystem::path importFile;
    std::string written;
  };
  const Case cases[] = {{first / "contacts.csv", "contacts.csv"},
                        {first / "exports" / "google.csv", "exports/google.csv"},
                        {dir.Path() / "elsewhere.csv", "../elsewhere.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ABMap map(Book());
    map.ImportFile = c.importFile;
    ASSERT_TRUE(map.SaveAs(first / "friends.map"));
    EXPECT_EQ(Parse(first / "friends.map").document_element().attribute("ImportFile").value(),
              c.written);
    ABMap loaded(first / "friends.map");
    ASSERT_TRUE(loaded.Load()) << loaded.LastError();
    EXPECT_EQ(loaded.ImportFile, c.importFile);
  }

  // The folder holding both moves: the map finds the file where it now is.
  ABMap map(Book());
  map.ImportFile = first / "exports" / "google.csv";
  ASSERT_TRUE(map.SaveAs(first / "friends.map"));
  const std::filesystem::path second = dir.Path() / "second";
  std::filesystem::rename(first, second);
  ABMap moved(second / "friends.map");
  ASSERT_TRUE(moved.Load()) << moved.LastError();
  EXPECT_EQ(moved.ImportFile, second / "exports" / "google.csv");

  // Maps without it, as older versions wrote them, load with none and save without it.
  const std::filesystem::path older = dir.Write(
      "older.map", "<Map Version=\"2.0\" AddressBook=\"Apple Address Book\" Group=\"\"/>");
  ABMap old(older);
  ASSERT_TRUE(old.Load()) << old.LastError();
  EXPECT_TRUE(old.ImportFile.empty());
  ASSERT_TRUE(old.Save());
  // A map with no ImportFile writes no such attribute at all.
  EXPECT_FALSE(Parse(older).document_element().attribute("ImportFile"));
}

}  // namespace
