/*
 * Checks the column tile's layout and painting. The layout produced by ABColumnTile::Arrange is
 * compared with a model computed here from the same fonts. Tiles grabbed from the real window's
 * lists and floater are checked pixel by pixel against the grey fill, the frame and the drawn
 * text. A layout holds a number at the left, then a value centred but never over the number and
 * shortened with an ellipsis to fit its room. A removable tile also holds a remove icon at the
 * right.
 */
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "ImportWindowFixture.h"
#include "ui/importwindow/ABColumnTile.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABListIcons.h"
#include "ui/importwindow/ABMappingListModel.h"

namespace {

// A single horizontal ellipsis character.
const QString kEllipsis(QChar(0x2026));

// The shortening exactly as written: drop the last character, try the text with "…", repeat.
QString ShortenOneByOne(const QString& value, int room) {
  const QFontMetrics metrics(ABColumnTile::ValueFont());
  QString text = value;
  QString remaining = value;
  // Chops one character per pass until the text with the ellipsis fits; if even the ellipsis alone
  // is too wide, the loop ends when nothing remains, returning just the ellipsis. An empty value
  // is returned unchanged.
  while (room < metrics.horizontalAdvance(text) && !remaining.isEmpty()) {
    remaining.chop(1);
    text = remaining + kEllipsis;
  }
  return text;
}

// X where the value may begin: 4 pixels, then the width of the one-based column number, then 4
// more; column 0 gives 8 plus the width of "1".
int NumberLeft(int column) {
  return 4 +
         QFontMetrics(ABColumnTile::NumberFont()).horizontalAdvance(QString::number(column + 1)) +
         4;
}

// One layout case: tile width, column (-1 for an empty slot), whether the tile has the remove
// icon, and the value.
struct TileCase {
  const char* name;
  int width;
  int column;
  bool removable;
  const char* value;  // null: no import file
};

class TileLayout : public ::testing::TestWithParam<TileCase> {};

TEST_P(TileLayout, NumberValueAndRoomFollowTheTilesWidth) {
  const TileCase& c = GetParam();
  const QSize size(c.width, 20);
  // A null value means no import file and is passed as nullopt.
  const auto value = c.value ? std::optional<std::string_view>(c.value) : std::nullopt;
  const ABColumnTile::Layout layout = ABColumnTile::Arrange(size, c.column, c.removable, value);
  // The box is 4 pixels narrower than the tile and inset one pixel top and bottom: a tile 120 wide
  // gives 0,1 116×18.
  EXPECT_EQ(layout.Box, QRect(0, 1, c.width - 4, 18));
  if (c.column == -1) {
    EXPECT_TRUE(layout.Empty);
    EXPECT_FALSE(layout.HasValue);
    EXPECT_TRUE(layout.Number.isEmpty());
    return;
  }
  EXPECT_EQ(layout.Number, QString::number(c.column + 1));
  EXPECT_EQ(layout.NumberX, 4);
  const QFontMetrics numberMetrics(ABColumnTile::NumberFont());
  // The number is centred by its ascent: with an ascent of 12, (20-12)/2+12 = 16.
  EXPECT_EQ(layout.NumberBaseline, (20 - numberMetrics.ascent()) / 2 + numberMetrics.ascent());
  const int left = NumberLeft(c.column);
  const QSize icon = ABListIcons::Size(ABListIcons::Icon::RemoveMapping);
  // The right margin is 7 without the icon and the icon width plus 11 with it; Room is what
  // remains after that margin and the number's left part.
  const int margin = c.removable ? icon.width() + 11 : 7;
  EXPECT_EQ(layout.Room, c.width - margin - left);
  EXPECT_EQ(layout.HasIcon, c.removable);
  if (c.removable) {
    // The icon sits 7 pixels from the right edge, centred vertically.
    EXPECT_EQ(layout.IconRect,
              QRect(QPoint(c.width - 7 - icon.width(), (20 - icon.height()) / 2), icon));
  }
  EXPECT_EQ(layout.HasValue, c.value != nullptr);
  if (!c.value) {
    return;
  }
  const QString whole = QString::fromUtf8(c.value);
  const QFontMetrics metrics(ABColumnTile::ValueFont());
  EXPECT_EQ(layout.Value, whole.isEmpty() ? whole : ShortenOneByOne(whole, layout.Room));
  // The whole value's width, not the shortened one, is centred in the box width, then clamped to
  // the number's left.
  EXPECT_EQ(layout.ValueX, std::max((c.width - 4 - metrics.horizontalAdvance(whole)) / 2, left));
  EXPECT_GE(layout.ValueX, left) << "never over the number";
}

// Covers an empty slot, no file, a short value, an empty value, shortening with and without the
// icon, a tile too narrow for one character, non-Latin text and two-digit column numbers.
INSTANTIATE_TEST_SUITE_P(
    Tiles, TileLayout,
    ::testing::Values(
        TileCase{"EmptySlot", 120, -1, true, "x"},
        TileCase{"NoFileShowsTheNumberOnly", 120, 3, true, nullptr},
        TileCase{"ShortValueCentred", 140, 0, false, "Ann"},
        TileCase{"EmptyValue", 140, 11, true, ""},
        TileCase{"LongValueShortened", 120, 4, false, "Bartholomew Fitzgerald-Smythe"},
        TileCase{"LongValueShortenedBeforeTheIcon", 120, 4, true, "Bartholomew Fitzgerald-Smythe"},
        TileCase{"OneCharacterInNoRoom", 24, 98, false, "W"},
        TileCase{"NonLatinValue", 100, 1, true, "Ελληνικά και 日本語のテキスト"},
        TileCase{"ColumnBeyondTheRecord", 100, 40, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileShortening, TheIconsRoomLeavesFewerCharactersThanTheFieldList) {
  const std::string value = "Bartholomew Fitzgerald-Smythe";
  // Same width and value; the icon's margin lowers Room, so the removable tile keeps fewer
  // characters.
  const auto plain = ABColumnTile::Arrange({130, 20}, 2, false, value);
  const auto removable = ABColumnTile::Arrange({130, 20}, 2, true, value);
  EXPECT_LT(removable.Value.size(), plain.Value.size());
  EXPECT_TRUE(removable.Value.endsWith(kEllipsis));
  EXPECT_TRUE(plain.Value.endsWith(kEllipsis));
}

TEST(TileShortening, AHugeValueIsShortenedAsItsBeginningWouldBe) {
  // 200000 characters beginning with "Start".
  std::string huge(200000, 'm');
  huge.replace(0, 5, "Start");
  const auto layout = ABColumnTile::Arrange({150, 20}, 0, true, huge);
  // Arrange must shorten exactly as if it had been given only the first 400 characters.
  EXPECT_EQ(layout.Value,
            ShortenOneByOne(QString::fromStdString(huge.substr(0, 400)), layout.Room));
  EXPECT_TRUE(layout.Value.startsWith("Start"));
}

// Grabbing painted rows from the real window.
class TilePaintingTest : public ImportWindowFixture {
 protected:
  // Scrolls the row into view, then grabs column 4's cell from the viewport as RGB32 so that
  // pixels compare as plain QRgb values.
  QImage GrabMappingCell(int row) {
    QTableView& list = MappingList();
    list.scrollTo(Window().MappingModel().index(row, 4));
    const QRect cell = list.visualRect(Window().MappingModel().index(row, 4));
    return list.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // True if any pixel in the area, edges included, differs from the background.
  static bool HasInk(const QImage& image, QRect area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (image.pixel(x, y) != background) {
          return true;
        }
      }
    }
    return false;
  }
};

TEST_F(TilePaintingTest, AMappedRowShowsNumberShortenedValueAndKeepsRoomForTheRemoveIcon) {
  ABImportWindow& window = Open();
  // Column 1 of the record holds the long value.
  ASSERT_TRUE(LoadLines({"id,Bartholomew Fitzgerald-Smythe of Wolverhampton,x"}));
  const int row = RowOf("LastName");
  window.MapField(1, row);
  QCoreApplication::processEvents();
  const QImage image = GrabMappingCell(row);
  const QSize size = image.size();
  // Layout for the grabbed cell's size, against which the painting is checked.
  const auto layout =
      ABColumnTile::Arrange(size, 1, true, "Bartholomew Fitzgerald-Smythe of Wolverhampton");
  ASSERT_TRUE(layout.Value.endsWith(kEllipsis));
  const QRgb fill = qRgb(0xEE, 0xEE, 0xEE);

  // Light grey inside the rounded box, grey frame at its top edge.
  EXPECT_EQ(image.pixel(size.width() / 2, 3), fill);
  EXPECT_EQ(image.pixel(size.width() / 2, 1), qRgb(0x7F, 0x7F, 0x7F));
  // The number "2" between x 4 and the value's left.
  EXPECT_TRUE(HasInk(image, QRect(4, 3, NumberLeft(1) - 8, 14), fill));
  // Nothing of the value reaches the icon's room, and the icon is there.
  const int valueEnd =
      layout.ValueX + QFontMetrics(ABColumnTile::ValueFont()).horizontalAdvance(layout.Value);
  // The value ends before the icon's margin begins.
  EXPECT_LE(valueEnd, size.width() - layout.IconRect.width() - 11);
  EXPECT_FALSE(
      HasInk(image, QRect(valueEnd + 1, 3, layout.IconRect.left() - valueEnd - 2, 14), fill));
  EXPECT_TRUE(HasInk(image, layout.IconRect, fill));

  // The value drawn is exactly the shortened text with "…" at its place.
  QImage expected(size, QImage::Format_RGB32);
  expected.fill(fill);
  {
    QPainter painter(&expected);
    painter.setFont(ABColumnTile::ValueFont());
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawText(QPoint(layout.ValueX, layout.ValueBaseline), layout.Value);
  }
  const QRect valueArea(layout.ValueX, 3, valueEnd - layout.ValueX, 14);
  EXPECT_EQ(image.copy(valueArea), expected.copy(valueArea));
}

TEST_F(TilePaintingTest, UnmappedRowsShowAnEmptyWhiteSlot) {
  Open();
  const QImage image = GrabMappingCell(RowOf("Note"));
  // White inside the slot and the grey frame at y 1.
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(image.pixel(image.width() / 2, 1), qRgb(0x7F, 0x7F, 0x7F));
}

TEST_F(TilePaintingTest, WithoutAFileAMappedTileShowsItsNumberOnly) {
  auto map = NewMap();
  // A map linking Company to column 8 with no file loaded, so the tile shows the number 9 and no
  // value.
  map->AppendLink(std::make_shared<ABMapLink>("Company", 8));
  Open(std::move(map));
  const QImage image = GrabMappingCell(RowOf("Company"));
  const QRgb fill = qRgb(0xEE, 0xEE, 0xEE);
  const int left = NumberLeft(8);
  EXPECT_TRUE(HasInk(image, QRect(4, 3, left - 8, 14), fill));
  const QRect icon = ABColumnTile::Arrange(image.size(), 8, true, std::nullopt).IconRect;
  // Nothing is drawn between the number and the icon.
  EXPECT_FALSE(HasInk(image, QRect(left, 3, icon.left() - left - 1, 14), fill));
}

TEST_F(TilePaintingTest, TheFieldListPaintsEveryColumnOfTheFileAsATile) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"a,b,c", "d,e,f,g"}));
  // The field list has one tile per column of the widest record, 4 here.
  EXPECT_EQ(window.FieldModel().rowCount(), 4) << "the widest record";
  QListView& list = FieldList();
  const QRect cell = list.visualRect(window.FieldModel().index(3, 0));
  const QImage image = list.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
  // Each tile row is 20 pixels high.
  EXPECT_EQ(image.height(), 20);
  EXPECT_EQ(image.pixel(image.width() / 2, 3), qRgb(0xEE, 0xEE, 0xEE));
}

TEST_F(TilePaintingTest, TheFloaterPaintsTheCarriedColumn) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"Ann,Lee"}));
  ClickField(1);
  QWidget& floater = Floater();
  ASSERT_TRUE(floater.isVisible());
  const QImage image = floater.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(image.width() / 2, 3), qRgb(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(window.MovedField(), 1);
}

}  // namespace
