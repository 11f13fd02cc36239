// A mapping and the file it meets: links that follow their named columns, the notice that says
// what moved or is missing, the names a saved mapping learns, and an import that imports nothing.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "addressbook/ABAppleAddressBook.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui_document/DocumentFixture.h"
#include "ui_support/GuiTestSupport.h"

namespace documenttest {
namespace {

using ColumnLayoutTest = DocumentTest;

// The current language's text for key with its one placeholder filled by argument.
QString Filled(const char* key, const std::string& argument) {
  return QString::fromStdString(App().Language()->Text(key, {argument}));
}

// Counts the .vcf files in the folder; the error_code form makes a missing or unreadable folder
// count as 0 instead of throwing.
int CardCount(const std::filesystem::path& store) {
  int cards = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(store, error)) {
    cards += entry.path().extension() == ".vcf" ? 1 : 0;
  }
  return cards;
}

// A mapping made for "First,Mail,Kind": the e-mail's label comes from Kind.
std::unique_ptr<ABMap> NamedMap() {
  // Records start at 1, so the first record holds the column names; the e-mail value is in column
  // 1 and its label comes from column 2.
  auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
  map->RangeStart = 1;
  auto first = std::make_shared<ABMapLink>("FirstName", 0);
  first->ImportFieldName("First");
  map->AppendLink(first);
  auto email = std::make_shared<ABMapLink>("Email", 1, "LabelWork");
  email->ImportFieldName("Mail");
  email->LabelColumn(2);
  email->LabelColumnName("Kind");
  map->AppendLink(email);
  return map;
}

// In "Kind,First,Mail" the links follow their names: First goes to 1, Mail to 2 and the label Kind
// to 0, which marks the window modified.
TEST_F(ColumnLayoutTest, aFileWithTheColumnsElsewhereIsFollowedAndTheNoticeSaysWhich) {
  ABImportWindow& window = Show(new ABImportWindow(NamedMap()));
  ASSERT_TRUE(Load(window, mDir.Write("moved.csv", "Kind,First,Mail\nHome,Ada,ada@example.org\n")));

  const ABMappingListModel& rows = window.MappingModel();
  EXPECT_EQ(rows.Row(RowOf(window, "FirstName")).Column, 1);
  EXPECT_EQ(rows.Row(RowOf(window, "Email")).Column, 2);
  EXPECT_EQ(rows.Row(RowOf(window, "Email")).LabelColumn, 0);
  EXPECT_TRUE(window.Modified());
  ASSERT_TRUE(Child<QWidget>(window, "NoticeBar")->isVisible());
  // A few names on the bar, all of them in its tip.
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->text(),
            Filled("ImportColumnsMovedNotice", "First, Mail (+1)"));
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->toolTip(),
            Filled("ImportColumnsMovedNotice", "First, Mail, Kind"));
  EXPECT_EQ(Child<QPushButton>(window, "NoticeButton")->text(),
            guitest::Text("ImportMapByColumnNamesButton"));

  // The same layout again: nothing moves, nothing to say.
  ASSERT_TRUE(Load(window, mDir.Write("again.csv", "Kind,First,Mail\nWork,Alan,al@example.org\n")));
  // The layout matches the links as they now stand, so the bar is hidden.
  EXPECT_FALSE(Child<QWidget>(window, "NoticeBar")->isVisible());
}

TEST_F(ColumnLayoutTest, missingColumnsAreNamedAndTheNoticeButtonMapsByColumnNames) {
  ABImportWindow& window = Show(new ABImportWindow(NamedMap()));
  ASSERT_TRUE(Load(window, mDir.Write("outlook.csv", "First Name,Phone\nAda,555\n")));

  // None of First, Mail or Kind is in "First Name,Phone", so every link keeps its column.
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "FirstName")).Column, 0)
      << "a link whose column is missing stays where it was";
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "Email")).Column, 1);
  ASSERT_TRUE(Child<QWidget>(window, "NoticeBar")->isVisible());
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->text(),
            Filled("ImportColumnsMissingNotice", "First, Mail (+1)"));
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->toolTip(),
            Filled("ImportColumnsMissingNotice", "First, Mail, Kind"));

  // Mapping by column names links First Name to column 0 and Phone to 1, and leaves Email unmapped
  // at -1.
  QTest::mouseClick(Child<QPushButton>(window, "NoticeButton"), Qt::LeftButton);
  EXPECT_FALSE(Child<QWidget>(window, "NoticeBar")->isVisible());
  const ABMappingListModel& rows = window.MappingModel();
  EXPECT_EQ(rows.Row(RowOf(window, "FirstName")).Column, 0);
  EXPECT_EQ(rows.Row(RowOf(window, "FirstName")).ColumnName, "First Name");
  EXPECT_EQ(rows.Row(RowOf(window, "Email")).Column, -1);
  EXPECT_EQ(rows.Row(RowOf(window, "Phone")).Column, 1);
}

TEST_F(ColumnLayoutTest, withColumnsMissingAndMovedTheBarNamesTheMissingAndTheTipBoth) {
  ABImportWindow& window = Show(new ABImportWindow(NamedMap()));
  ASSERT_TRUE(Load(window, mDir.Write("half.csv", "Mail,First\nada@example.org,Ada\n")));
  // Kind is missing while First and Mail moved; the bar names only the missing one, and the tip
  // puts the missing line first, then the moved line.
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->text(),
            Filled("ImportColumnsMissingNotice", "Kind"));
  EXPECT_EQ(Child<QLabel>(window, "NoticeText")->toolTip(),
            Filled("ImportColumnsMissingNotice", "Kind") + "\n" +
                Filled("ImportColumnsMovedNotice", "First, Mail"));
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "Email")).Column, 0);
}

// The range starts past the file's two records, yet the names are read from its first record; they
// match, so no notice appears.
TEST_F(ColumnLayoutTest, aRangePastTheFilesEndReadsTheNamesInTheFirstRecord) {
  std::unique_ptr<ABMap> map = NamedMap();
  map->RangeStart = 9;
  map->RangeEnd = 11;
  ABImportWindow& window = Show(new ABImportWindow(std::move(map)));
  ASSERT_TRUE(Load(window, mDir.Write("short.csv", "First,Mail,Kind\nAda,ada@example.org,Home\n")));
  EXPECT_FALSE(Child<QWidget>(window, "NoticeBar")->isVisible());
}

TEST_F(ColumnLayoutTest, aGoogleMappingMeetingAnOutlookExportSaysWhatIsMissing) {
  ABImportWindow& window = NewWindow();
  ASSERT_TRUE(Load(window, testsupport::Fixture("cli/data/google-contacts.csv")));
  window.MapByColumnNames();
  ASSERT_EQ(window.MappingModel().Row(RowOf(window, "FirstName")).Column, 0);
  ASSERT_TRUE(Load(window, testsupport::Fixture("cli/data/outlook-contacts.csv")));

  // Outlook has "First Name" second and no Google value columns.
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "FirstName")).Column, 1);
  ASSERT_TRUE(Child<QWidget>(window, "NoticeBar")->isVisible());
  // Compares only the notice's text before its "~1" placeholder, because the filled-in list of
  // Google column names is long.
  EXPECT_TRUE(
      Child<QLabel>(window, "NoticeText")
          ->text()
          .startsWith(
              guitest::Text("ImportColumnsMissingNotice").section(QStringLiteral("~1"), 0, 0)));
  EXPECT_TRUE(Child<QLabel>(window, "NoticeText")->toolTip().contains("E-mail 1 - Value"));
}

TEST_F(ColumnLayoutTest, aMappingWithoutNamesShowsNoNotice) {
  ABImportWindow& window = NewWindow();
  // A link mapped by hand has no column name, so loading a file in another order neither moves it
  // nor marks the window modified.
  window.MapField(1, RowOf(window, "FirstName"));
  window.Modified(false);
  ASSERT_TRUE(Load(window, mDir.Write("people.csv", "Last,First\nLovelace,Ada\n")));
  EXPECT_FALSE(Child<QWidget>(window, "NoticeBar")->isVisible());
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "FirstName")).Column, 1);
  EXPECT_FALSE(window.Modified());
}

TEST_F(ColumnLayoutTest, aSavedMappingKnowsItsColumnsAndFollowsThemToTheNextFile) {
  ABImportWindow& window = NewWindow();
  // The header " First " is saved as "First", so spaces around a name are dropped.
  ASSERT_TRUE(Load(window, mDir.Write("people.csv", " First ,Last,Kind\nAda,Lovelace,Home\n")));
  window.MapField(0, RowOf(window, "FirstName"));
  window.MapField(1, RowOf(window, "LastName"));
  ABDialogs::SetNextFileName(QString::fromStdString((mDir.Path() / "people.map").string()));
  ASSERT_TRUE(window.SaveMappingAs());

  ABMap saved(mDir.Path() / "people.map");
  ASSERT_TRUE(saved.Load()) << saved.LastError();
  EXPECT_EQ(saved.Link("FirstName")->ImportFieldName(), "First");
  EXPECT_EQ(saved.Link("LastName")->ImportFieldName(), "Last");

  // The window's rows learnt the names too: a file in another order is followed.
  ASSERT_TRUE(Load(window, mDir.Write("reversed.csv", "Kind,Last,First\nHome,Turing,Alan\n")));
  // In "Kind,Last,First", First now sits in column 2 and Last in column 1.
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "FirstName")).Column, 2);
  EXPECT_EQ(window.MappingModel().Row(RowOf(window, "LastName")).Column, 1);
}

struct NothingCase {
  const char* name;
  const char* records;
  int rangeStart;
  int rangeEnd;
  const char* explanationKey;
  std::string argument;
};

// Gives gtest the case's name to print in place of the raw bytes of the struct.
void PrintTo(const NothingCase& c, std::ostream* out) {
  *out << c.name;
}

class NothingImportedTest : public DocumentTest,
                            public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingImportedTest, saysNoContactWasImportedAndWhyInEachLanguage) {
  const NothingCase& c = GetParam();
  for (const char* language : {"en", "nl", "fr"}) {
    SCOPED_TRACE(language);
    guitest::EnglishAfterwards english;
    guitest::SwitchLanguage(language);
    auto map = std::make_unique<ABMap>(std::make_shared<ABAppleAddressBook>());
    map->RangeStart = c.rangeStart;
    map->RangeEnd = c.rangeEnd;
    map->AppendLink(std::make_shared<ABMapLink>("FirstName", 0));
    map->AppendLink(std::make_shared<ABMapLink>("LastName", 1));
    ABImportWindow& window = Show(new ABImportWindow(std::move(map)));
    ASSERT_TRUE(Load(window, mDir.Write("people.csv", c.records)));
    // Answers the caution dialog that an import of nothing shows.
    ABDialogs::SetNextAnswer(0);

    window.ImportRecords();

    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
    EXPECT_EQ(asked[0].message, guitest::Text("ImportNothingImportedMessage"));
    // With an empty argument the explanation is the key's plain text; otherwise its placeholder is
    // filled.
    EXPECT_EQ(asked[0].informative, c.argument.empty() ? guitest::Text(c.explanationKey)
                                                       : Filled(c.explanationKey, c.argument));
    EXPECT_FALSE(asked[0].informative.isEmpty());
    EXPECT_EQ(CardCount(mStore), 0);
    window.close();
  }
}

// The first file has two records, the header line and Ada's, which is the "2" its explanation is
// filled with; the second has a header and two empty records.
INSTANTIATE_TEST_SUITE_P(Reasons, NothingImportedTest,
                         ::testing::Values(NothingCase{"RangePastTheLastRecord",
                                                       "First,Last\nAda,Lovelace\n", 9, 11,
                                                       "ImportNothingInRangeExplanation", "2"},
                                           NothingCase{"EveryRecordEmpty", "First,Last\n,\n,\n", 1,
                                                       -1, "ImportNothingButEmptyExplanation", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace documenttest
