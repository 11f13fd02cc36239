/*
 * Tests the in-memory model without files: the defaults of a bare ABAddressBook, how ABMap turns
 * its range into a first record and a count, how the parts of an ABAddressBookField point to their
 * parent and are cloned, and how lookups on maps and links behave. Each test builds its objects
 * directly, with no fixture or factory.
 */
#include <gtest/gtest.h>

#include <climits>

#include "import/ABRecord.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"

namespace {

// An address with five parts, two labels and a custom label, the shape that the clone and parent
// checks use.
ABAddressBookField::Pointer MakeAddress() {
  std::vector<ABAddressBookField::Pointer> parts;
  for (const char* id : {"Street", "City", "State", "PostalCode", "Country"}) {
    parts.push_back(ABAddressBookField::Create(id));
  }
  ABAddressBookField::Pointer address = ABAddressBookField::Create("Address", std::move(parts));
  address->Multiple(true);
  address->AppendLabel("LabelWork");
  address->AppendLabel("LabelHome");
  address->CustomLabel("LabelCustom");
  return address;
}

// A bare ABAddressBook has no fields, refuses to import (Failed outcome), names a field by its ID
// and has no text for a label; a map may also hold no book.
TEST(AddressBookTest, baseAnswersWithDefaults) {
  ABAddressBook book;
  ABMap map(std::shared_ptr<ABAddressBook>{});
  EXPECT_EQ(book.FieldCount(), 0u);
  EXPECT_FALSE(book.Import({ABRecord{"a"}}, map, nullptr));
  EXPECT_EQ(book.ImportWithResult({ABRecord{"a"}}, map, nullptr).outcome,
            ABImportResult::Outcome::Failed);
  EXPECT_EQ(book.LocalizedFieldName(*ABAddressBookField::Create("Phone")), "Phone");
  EXPECT_EQ(book.LocalizedLabelText("LabelWork"), "");
}

// ResolvedRange turns RangeStart..RangeEnd, both inclusive with -1 meaning the last record, into
// first and count. Trace: 1..3 of 5 gives first 1 and count 3. A start below 0 is raised to 0 and
// an end past the records is cut to them. A start past the records, an end before the start, or an
// end below -1 gives count 0. INT_MAX as the start gives none; as the end it is cut to the record
// count.
TEST(MapTest, rangeIsResolvedAgainstTheRecordCount) {
  struct RangeCase {
    int start;
    int end;
    std::size_t records;
    std::size_t first;
    std::size_t count;
  };
  const RangeCase cases[] = {
      {0, -1, 5, 0, 5},      {1, -1, 5, 1, 4}, {-3, -1, 5, 0, 5}, {1, 3, 5, 1, 3},
      {0, 99, 3, 0, 3},      {5, -1, 3, 0, 0}, {0, -1, 0, 0, 0},  {2, 1, 3, 0, 0},
      {0, -2, 3, 0, 0},      {2, 2, 3, 2, 1},  {-5, -5, 3, 0, 0}, {INT_MAX, -1, 3, 0, 0},
      {0, INT_MAX, 3, 0, 3},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " of " +
                 std::to_string(c.records));
    ABMap map(std::shared_ptr<ABAddressBook>{});
    map.RangeStart = c.start;
    map.RangeEnd = c.end;
    const ABMap::RecordRange range = map.ResolvedRange(c.records);
    EXPECT_EQ(range.count, c.count);
    // first is checked only when count > 0, because an empty range has no fixed first.
    if (c.count > 0) {
      EXPECT_EQ(range.first, c.first);
    }
  }
}

TEST(AddressBookFieldTest, subFieldsPointToTheirParent) {
  ABAddressBookField::Pointer address = MakeAddress();
  ASSERT_EQ(address->SubFieldCount(), 5u);
  for (std::size_t i = 0; i < address->SubFieldCount(); ++i) {
    EXPECT_EQ(address->SubField(i)->Parent(), address);
  }
  EXPECT_EQ(address->Parent(), nullptr);
}

// The parent is held weakly: once the address is released, the street still exists but reports no
// parent.
TEST(AddressBookFieldTest, parentDoesNotKeepItselfAlive) {
  ABAddressBookField::Pointer street;
  {
    ABAddressBookField::Pointer address = MakeAddress();
    street = address->SubField(0);
  }
  EXPECT_EQ(street->Parent(), nullptr);
}

// Clone copies the parts into new objects whose parent is the clone and copies the label list, so
// later changes stay apart; the original's parts still point to the original.
TEST(AddressBookFieldTest, cloneIsDeepAndKeepsTheCatalogueUntouched) {
  ABAddressBookField::Pointer address = MakeAddress();
  ABAddressBookField::Pointer clone = address->Clone();
  EXPECT_NE(clone, address);
  EXPECT_EQ(clone->ID(), "Address");
  EXPECT_EQ(clone->Labels(), address->Labels());
  EXPECT_EQ(clone->CustomLabel(), "LabelCustom");
  EXPECT_TRUE(clone->Multiple());
  EXPECT_EQ(clone->Parent(), nullptr);
  ASSERT_EQ(clone->SubFieldCount(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NE(clone->SubField(i), address->SubField(i));
    EXPECT_EQ(clone->SubField(i)->ID(), address->SubField(i)->ID());
    EXPECT_EQ(clone->SubField(i)->Parent(), clone);
    EXPECT_EQ(address->SubField(i)->Parent(), address);
  }
  clone->AppendLabel("LabelOther");
  EXPECT_EQ(address->LabelCount(), 2u);
  EXPECT_EQ(clone->LabelCount(), 3u);
}

// A cloned part keeps the original's parent rather than having none.
TEST(AddressBookFieldTest, cloneOfASubFieldSharesItsParent) {
  ABAddressBookField::Pointer address = MakeAddress();
  EXPECT_EQ(address->SubField(1)->Clone()->Parent(), address);
}

TEST(MapTest, newMappingHasDefaults) {
  ABMap map(std::make_shared<ABAddressBook>());
  EXPECT_EQ(map.Version(), "2.0");
  EXPECT_EQ(map.RangeStart, 0);
  EXPECT_EQ(map.RangeEnd, -1);
  EXPECT_EQ(map.Group, "");
  EXPECT_EQ(map.LinkCount(), 0u);
  EXPECT_FALSE(map.File().has_value());
  EXPECT_NE(map.AddressBook, nullptr);
}

// Lookups by field name ignore case. Links keeps insertion order, Link(name) gives the first
// match, and an unknown name gives null or an empty list.
TEST(MapTest, lookupsIgnoreCaseAndKeepMapOrder) {
  ABMap map(std::make_shared<ABAddressBook>());
  auto work = std::make_shared<ABMapLink>("Phone", 3, "LabelWork");
  auto home = std::make_shared<ABMapLink>("Phone", 5, "LabelHome");
  map.AppendLink(work);
  map.AppendLink(home);
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
  const std::vector<ABMapLink::Pointer> phones = map.Links("phone");
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0], work);
  EXPECT_EQ(phones[1], home);
  EXPECT_EQ(map.Link("Phone"), work);
  EXPECT_EQ(map.Link("LastName"), nullptr);
  EXPECT_TRUE(map.Links("LastName").empty());
  EXPECT_EQ(map.Link(2)->AddressBookField(), "FirstName");
}

// Value reads the link's column and gives an empty string for -1 or for an index at or past the
// record's size: column 3 is empty in a three-field record and "d" in a four-field one.
TEST(MapLinkTest, valueIsEmptyOutsideTheRecord) {
  const ABRecord three{"a", "b", "c"};
  const ABRecord four{"a", "b", "c", "d"};
  EXPECT_EQ(ABMapLink("Note", 3).Value(three), "");
  EXPECT_EQ(ABMapLink("Note", 3).Value(four), "d");
  EXPECT_EQ(ABMapLink("Note", -1).Value(four), "");
}

TEST(MapLinkTest, subLinkByNameIgnoresCase) {
  ABMapLink address("Address", 0, "LabelHome");
  auto street = std::make_shared<ABMapLink>("Street", 7);
  auto city = std::make_shared<ABMapLink>("City", 8);
  address.AppendSubLink(street);
  address.AppendSubLink(city);
  EXPECT_EQ(address.SubLinkCount(), 2u);
  EXPECT_EQ(address.SubLink("city"), city);
  EXPECT_EQ(address.SubLink("Country"), nullptr);
}

// DeleteAllLinks clears only the links; group, range, version and book stay as they were.
TEST(MapTest, deleteAllLinksKeepsEverythingElse) {
  auto book = std::make_shared<ABAddressBook>();
  ABMap map(book);
  map.Group = "Friends";
  map.RangeStart = 2;
  map.RangeEnd = 9;
  map.AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
  map.DeleteAllLinks();
  EXPECT_EQ(map.LinkCount(), 0u);
  EXPECT_EQ(map.Group, "Friends");
  EXPECT_EQ(map.RangeStart, 2);
  EXPECT_EQ(map.RangeEnd, 9);
  EXPECT_EQ(map.Version(), "2.0");
  EXPECT_EQ(map.AddressBook, book);
}

}  // namespace
