// A map's links as the rows a user edits, and the rows back as links: plain fields, labels that
// are keys or the user's own, addresses in parts, dates read from three columns, label columns.
#include <gtest/gtest.h>

#include <algorithm>

#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"
#include "mapping/ABMapRows.h"

namespace {

// A catalogue of a name, e-mails with labels, an address in parts and a birthday.
class Book final : public ABAddressBook {
 public:
  Book() {
    AppendField(ABAddressBookField::Create("FirstName"));
    auto email = ABAddressBookField::Create("Email");
    email->AppendLabel("_$!<Home>!$_");
    email->AppendLabel("_$!<Work>!$_");
    email->Multiple(true);
    AppendField(email);
    auto address = ABAddressBookField::Create(
        "Address", {ABAddressBookField::Create("Street"), ABAddressBookField::Create("City")});
    address->AppendLabel("_$!<Home>!$_");
    address->Multiple(true);
    AppendField(address);
    AppendField(ABAddressBookField::Create("Birthday"));
  }
  std::string LocalizedLabelText(const std::string& label) const override {
    return label.rfind("_$!<", 0) == 0 ? label.substr(4, label.size() - 8) : std::string();
  }
};

ABMapLink::Pointer Link(const char* field, int column, std::string label = {}) {
  return std::make_shared<ABMapLink>(field, column, std::move(label));
}

// The map a user might make: every shape the rows know.
std::unique_ptr<ABMap> FullMap() {
  auto map = std::make_unique<ABMap>(std::make_shared<Book>());
  map->AppendLink(Link("FirstName", 0));
  auto work = Link("Email", 1, "_$!<Work>!$_");
  work->Split(" ::: ");
  work->ImportFieldName("E-mail 1 - Value");
  map->AppendLink(work);
  auto own = Link("Email", 2, "Holiday");
  own->LabelColumn(3);
  own->LabelColumnName("E-mail 2 - Type");
  map->AppendLink(own);
  auto address = Link("Address", 0, "_$!<Home>!$_");
  address->AppendSubLink(Link("Street", 4));
  address->AppendSubLink(Link("City", 5));
  map->AppendLink(address);
  auto born = Link("Birthday", 0);
  born->AppendSubLink(Link("Year", 6));
  born->AppendSubLink(Link("Month", 7));
  born->AppendSubLink(Link("Day", 8));
  map->AppendLink(born);
  return map;
}

std::vector<std::string> Ids(const std::vector<ABMapRow>& rows) {
  std::vector<std::string> ids;
  for (const ABMapRow& row : rows) {
    ids.push_back(row.Field->ID());
  }
  return ids;
}

TEST(MapRowsTest, linksBecomeRowGroupsInCatalogueOrder) {
  const std::unique_ptr<ABMap> map = FullMap();
  const std::vector<ABMapRow> rows = ABMapRows::FromMap(*map);
  EXPECT_EQ(Ids(rows), (std::vector<std::string>{"FirstName", "Email", "Email", "Street", "City",
                                                 "Year", "Month", "Day"}));
  EXPECT_EQ(rows[0].Column, 0);
  // Two e-mails: each group's first row counts them; a key and the user's own label.
  EXPECT_EQ(rows[1].Count, 2);
  EXPECT_TRUE(rows[1].Multiple);
  EXPECT_EQ(rows[1].LabelKey, "_$!<Work>!$_");
  EXPECT_EQ(rows[1].Split, " ::: ");
  EXPECT_EQ(rows[1].ColumnName, "E-mail 1 - Value");
  EXPECT_EQ(rows[2].LabelKey, "");
  EXPECT_EQ(rows[2].OwnLabel, "Holiday");
  EXPECT_EQ(rows[2].LabelColumn, 3);
  EXPECT_EQ(rows[2].LabelColumnName, "E-mail 2 - Type");
  // The address's parts share its label on the first row and keep their parent alive.
  EXPECT_EQ(rows[3].LabelKey, "_$!<Home>!$_");
  EXPECT_EQ(rows[4].LabelKey, "");
  EXPECT_EQ(rows[3].Column, 4);
  EXPECT_EQ(rows[4].Column, 5);
  ASSERT_NE(rows[4].Field->Parent(), nullptr);
  EXPECT_EQ(rows[4].Field->Parent(), rows[4].GroupField);
  // A date read from three columns shows its parts.
  EXPECT_EQ(rows[7].Column, 8);
  EXPECT_EQ(rows[7].Field->Parent()->ID(), "Birthday");
}

TEST(MapRowsTest, rowsGiveBackTheLinksTheyWereMadeFrom) {
  const std::unique_ptr<ABMap> map = FullMap();
  const std::vector<ABMapRow> rows = ABMapRows::FromMap(*map);
  ABMap again(std::make_shared<Book>());
  again.Group = "Friends";
  const std::vector<ABMapRows::AppliedColumn> applied = ABMapRows::ToMap(rows, again);
  ASSERT_EQ(again.LinkCount(), map->LinkCount());
  for (std::size_t i = 0; i < map->LinkCount(); ++i) {
    SCOPED_TRACE(i);
    const ABMapLink& expected = *map->Link(i);
    const ABMapLink& got = *again.Link(i);
    EXPECT_EQ(got.AddressBookField(), expected.AddressBookField());
    EXPECT_EQ(got.Label(), expected.Label());
    EXPECT_EQ(got.LabelColumn(), expected.LabelColumn());
    EXPECT_EQ(got.LabelColumnName(), expected.LabelColumnName());
    EXPECT_EQ(got.Split(), expected.Split());
    EXPECT_EQ(got.ImportFieldName(), expected.ImportFieldName());
    ASSERT_EQ(got.SubLinkCount(), expected.SubLinkCount());
    if (expected.SubLinkCount() == 0) {
      EXPECT_EQ(got.ImportField(), expected.ImportField());
    }
    for (std::size_t j = 0; j < expected.SubLinkCount(); ++j) {
      EXPECT_EQ(got.SubLink(j)->AddressBookField(), expected.SubLink(j)->AddressBookField());
      EXPECT_EQ(got.SubLink(j)->ImportField(), expected.SubLink(j)->ImportField());
    }
  }
  EXPECT_EQ(again.Group, "Friends") << "group and range are the window's";
  // Each mapped column's row, and the label column's: 8 columns and 1 label column.
  ASSERT_EQ(applied.size(), 9u);
  const auto label = std::find_if(applied.begin(), applied.end(),
                                  [](const ABMapRows::AppliedColumn& a) { return a.label; });
  ASSERT_NE(label, applied.end());
  EXPECT_EQ(label->row, 2u);
  EXPECT_EQ(label->link->LabelColumn(), 3);
}

TEST(MapRowsTest, unmappedRowsMakeNoLinksAndAPartlyMappedAddressKeepsItsMappedParts) {
  auto map = std::make_unique<ABMap>(std::make_shared<Book>());
  std::vector<ABMapRow> rows = ABMapRows::FromMap(*map);
  ASSERT_EQ(Ids(rows),
            (std::vector<std::string>{"FirstName", "Email", "Street", "City", "Birthday"}));
  // A field's first label is the row's; a field without links has one empty group.
  EXPECT_EQ(rows[1].LabelKey, "_$!<Home>!$_");
  EXPECT_EQ(rows[1].Count, 1);
  ABMapRows::ToMap(rows, *map);
  EXPECT_EQ(map->LinkCount(), 0u);

  rows[3].Column = 9;
  ABMapRows::ToMap(rows, *map);
  ASSERT_EQ(map->LinkCount(), 1u);
  EXPECT_EQ(map->Link(0)->AddressBookField(), "Address");
  EXPECT_EQ(map->Link(0)->Label(), "_$!<Home>!$_");
  ASSERT_EQ(map->Link(0)->SubLinkCount(), 1u);
  EXPECT_EQ(map->Link(0)->SubLink(0)->AddressBookField(), "City");
  EXPECT_EQ(map->Link(0)->SubLink(0)->ImportField(), 9);
}

TEST(MapRowsTest, aFieldsRowGroupIsMadeAloneForAnAddedRow) {
  const Book book;
  const std::vector<ABMapRow> rows = ABMapRows::FieldRows(book.Field(2)->Clone(), nullptr, 3, book);
  EXPECT_EQ(Ids(rows), (std::vector<std::string>{"Street", "City"}));
  EXPECT_EQ(rows[0].Count, 3);
  EXPECT_EQ(rows[1].Count, 1);
  EXPECT_EQ(rows[0].Column, -1);
}

}  // namespace
