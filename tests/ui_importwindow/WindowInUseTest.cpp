// The window as a person uses it: dragging a column onto a row, texts that fit or say what they
// cut in every language, rows that read on their highlight, labels only where they are chosen,
// tips for shortened values, and the commands that tell why nothing could be shown.
#include <stdlib.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QUndoStack>
#include <cmath>
#include <fstream>

#include "ImportWindowFixture.h"
#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/ABHeaderMapper.h"
#include "import/ABImportFile.h"
#include "import/TextEncoding.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/importwindow/ABColumnTile.h"
#include "ui/importwindow/ABCustomLabelWindow.h"
#include "ui/importwindow/ABElidedText.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui/importwindow/ABRecordsWindow.h"
#include "ui_support/GuiTestSupport.h"

namespace {

// The single horizontal ellipsis character that cut texts carry; checkCut below looks for it
// anywhere in a shown text.
const QChar kEllipsis(0x2026);

// WCAG 2 contrast of two colours.
double Contrast(QColor a, QColor b) {
  // Turns an sRGB channel in 0..1 into linear light: below 0.04045 the curve is a straight
  // division by 12.92, above it a 2.4 power; for example 0.5 gives ((0.555)/1.055)^2.4, about
  // 0.214.
  const auto channel = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Weighted sum of the linear channels, green counting most: white gives 1 and black gives 0.
  const auto luminance = [&](const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a);
  const double y = luminance(b);
  // The brighter luminance goes on top, so the argument order does not matter; the 0.05 offsets
  // keep black finite, giving a range from 1 (same colour) to 21 (white on black: 1.05 / 0.05).
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The strongest contrast between a pixel of `area` and the area's own background, read at its
// right edge, where no text is drawn.
double StrongestContrast(const QImage& image, const QRect& area, const QPoint& background) {
  // The ground is read once, from the given point, and every pixel of the area is compared against
  // it.
  const QColor ground = image.pixelColor(background);
  // Starts at 1.0, the ratio of a colour with itself, so an area holding only ground yields 1 and
  // fails a 4.5 check.
  double strongest = 1.0;
  // QRect's bottom() and right() are inclusive, hence the <= bounds: the last row and column of
  // the area are read too.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      strongest = std::max(strongest, Contrast(image.pixelColor(x, y), ground));
    }
  }
  return strongest;
}

// The tip a control or a list shows at a point, or empty when it shows none.
QString TipAt(QWidget& widget, QPoint position) {
  // Any tip left from an earlier call is hidden first, so isVisible below reports only the tip
  // this event raised.
  QToolTip::hideText();
  // The event carries both the local point and its global twin, since the tip is placed on the
  // screen by global position.
  QHelpEvent help(QEvent::ToolTip, position, widget.mapToGlobal(position));
  QApplication::sendEvent(&widget, &help);
  // A widget that ignores the event leaves the tip hidden, and the caller gets an empty string.
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Fixture adding pointer positions for the field and mapping lists, reads of mapping rows, and a
// temporary folder for files the tests write.
class WindowInUseTest : public ImportWindowFixture {
 protected:
  // Hides any tip a test left showing before the fixture's own teardown; several tests also call
  // this mid-test to close one window before opening the next.
  void TearDown() override {
    QToolTip::hideText();
    ImportWindowFixture::TearDown();
  }

  // The mapping model's row as it stands now; tests read its Column after each action, with -1
  // meaning no column is mapped to the row.
  const ABMappingRow& Cells(int row) const { return Window().MappingModel().Row(row); }

  // Scrolls the tile into view first, so visualRect lies inside the viewport; the centre is in
  // viewport coordinates, as the mouse events sent to viewport() expect.
  QPoint FieldCentre(int column) {
    const QModelIndex index = Window().FieldModel().index(column, 0);
    FieldList().scrollTo(index);
    return FieldList().visualRect(index).center();
  }

  // Same as FieldCentre for a cell of the mapping list; column 4 is where the tests drop and click
  // columns.
  QPoint CellCentre(int row, int column) {
    const QModelIndex index = Window().MappingModel().index(row, column);
    MappingList().scrollTo(index);
    return MappingList().visualRect(index).center();
  }

  // Folder for the files a test writes; it lives as long as the test object.
  testsupport::TempDir mDir;
};

// Each pass opens a fresh window, drags column 1 onto the LastName row and checks the same
// outcome, then closes the window with TearDown so the next pass's Open starts from nothing.
TEST_F(WindowInUseTest, aColumnDraggedOntoARowIsMappedThereWhereverTheReleaseArrives) {
  // The release reaches the row itself, or the field list that holds the pointer's grab.
  for (const bool grabbed : {false, true}) {
    SCOPED_TRACE(grabbed ? "released on the field list" : "released on the mapping list");
    Open();
    ASSERT_TRUE(LoadLines({"First,Last,Mail", "Ann,Lee,ann@example.org"}));
    const int row = RowOf("LastName");
    QWidget* fields = FieldList().viewport();
    QWidget* rows = MappingList().viewport();
    // Column 4 of the row is the cell the column is dropped on.
    const QPoint target = CellCentre(row, 4);

    // Pressing on tile 1 picks that column up as the moved field before any movement.
    QTest::mousePress(fields, Qt::LeftButton, {}, FieldCentre(1));
    EXPECT_EQ(Window().MovedField(), 1);
    // A 12-pixel move within the field list starts the drag before the pointer crosses to the
    // rows.
    QTest::mouseMove(fields, FieldCentre(1) + QPoint(0, 12));
    QTest::mouseMove(rows, target);
    // The row beneath the pointer is marked as where the column lands.
    EXPECT_EQ(Window().DropRow(), row);
    if (grabbed) {
      // The same screen point as target, converted from the mapping list's viewport to the field
      // list's through global coordinates, as a grabbed pointer would report it.
      QTest::mouseRelease(fields, Qt::LeftButton, {},
                          fields->mapFromGlobal(rows->mapToGlobal(target)));
    } else {
      QTest::mouseRelease(rows, Qt::LeftButton, {}, target);
    }
    // Whichever widget got the release, column 1 is mapped, the drag state is cleared and the edit
    // marks the window modified.
    EXPECT_EQ(Cells(row).Column, 1);
    EXPECT_EQ(Window().MovedField(), -1);
    EXPECT_FALSE(Floater().isVisible());
    EXPECT_EQ(Window().DropRow(), -1);
    EXPECT_TRUE(Window().Modified());
    TearDown();
  }
}

// A release 30 pixels below the pressed tile, still on the field list, reaches no row: the drag
// ends with nothing mapped and nothing modified.
TEST_F(WindowInUseTest, aDragReleasedAwayFromTheRowsDropsTheColumnAndAClickStillCarriesIt) {
  Open();
  ASSERT_TRUE(LoadLines({"First,Last", "Ann,Lee"}));
  QWidget* fields = FieldList().viewport();
  QTest::mousePress(fields, Qt::LeftButton, {}, FieldCentre(0));
  QTest::mouseMove(fields, FieldCentre(0) + QPoint(0, 30));
  QTest::mouseRelease(fields, Qt::LeftButton, {}, FieldCentre(0) + QPoint(0, 30));
  EXPECT_EQ(Window().MovedField(), -1);
  EXPECT_FALSE(Window().Modified());

  // Press and release in place: the column stays with the pointer until the next click.
  ClickField(0);
  EXPECT_EQ(Window().MovedField(), 0);
  const int row = RowOf("FirstName");
  // MoveTo takes a point offset by the mapping list's position, so the cell centre in viewport
  // coordinates is shifted by the list's top-left.
  MoveTo(MappingList().geometry().topLeft() + CellCentre(row, 4));
  EXPECT_EQ(Window().DropRow(), row);
  // The second click drops the carried column on the row the pointer rests on.
  ClickMapping(row, 4);
  EXPECT_EQ(Cells(row).Column, 0);
  EXPECT_EQ(Window().MovedField(), -1);
}

TEST_F(WindowInUseTest, everyTextFitsItsControlOrEndsInAnEllipsisWithTheWholeTextAsItsTip) {
  guitest::EnglishAfterwards english;
  // Many records, and Windows Latin 1 read as UTF-8: the longest caption and the notice.
  std::string text = "Pr\xE9nom,Nom,Deuxi\xE8me pr\xE9nom\n";
  // 50000 data lines plus the header make 50001 records, the widest count the record popup shows,
  // checked further down.
  for (int i = 0; i < 50000; ++i) {
    text += "Ann,Lee,Zo\xEB\n";
  }
  const std::filesystem::path file = mDir.Write("people.csv", text);
  // Each language gets its own window, since captions are laid out when the window opens.
  for (const char* language : {"en", "nl", "fr"}) {
    SCOPED_TRACE(language);
    guitest::SwitchLanguage(language);
    ABImportWindow& window = Open();
    ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::System));
    ASSERT_FALSE(Control<QWidget>("NoticeBar").isHidden());

    // Buttons and the check box have the width their text needs.
    for (const char* name :
         {"ChooseFileButton", "ImportButton", "MapByNamesButton", "ImportIntoGroupBox"}) {
      SCOPED_TRACE(name);
      auto& control = Control<QAbstractButton>(name);
      // A button narrower than its size hint would clip its caption; the caption is printed on
      // failure.
      EXPECT_GE(control.width(), control.sizeHint().width()) << control.text().toStdString();
    }
    auto& fileLabel = Control<QLabel>("FilePathLabel");
    EXPECT_GE(fileLabel.width(), fileLabel.fontMetrics().horizontalAdvance(fileLabel.text()));
    auto& range = Control<ABElidedComboBox>("RangePopup");
    EXPECT_GE(range.width(), range.WidthForItems());
    // No control runs into its neighbour.
    EXPECT_LT(Control<QWidget>("ChooseFileButton").geometry().right(), fileLabel.x());
    EXPECT_LT(fileLabel.geometry().right(), Control<QWidget>("FilePathField").x());
    EXPECT_LT(Control<QWidget>("ImportIntoGroupBox").geometry().right(),
              Control<QWidget>("GroupField").x());
    EXPECT_LT(range.geometry().right(), Control<QWidget>("ImportButton").x());

    // What cannot widen is cut with "…" and tells the whole text in its tip.
    const auto checkCut = [](QWidget& control, const QString& whole, const QString& shown) {
      if (shown == whole) {
        return;
      }
      // contains() also accepts an ellipsis placed inside the text, as when the middle is cut.
      EXPECT_TRUE(shown.endsWith(kEllipsis) || shown.contains(kEllipsis)) << shown.toStdString();
      EXPECT_EQ(TipAt(control, control.rect().center()), whole);
    };
    for (const char* name : {"RecordPopup", "MappingPromptButton"}) {
      SCOPED_TRACE(name);
      auto& button = Control<ABElidedToolButton>(name);
      checkCut(button, button.text(), button.ShownText());
    }
    auto& notice = Control<ABElidedLabel>("NoticeText");
    // Any of three endings passes, since the translations place the encoding's name differently in
    // the notice.
    EXPECT_TRUE(notice.text().endsWith(QStringLiteral("Latin 1.")) ||
                notice.text().endsWith(QStringLiteral("Latin 1 »")) ||
                notice.text().contains(QStringLiteral("Latin 1")));
    checkCut(notice, notice.text(), notice.ShownText());
    // The header is counted as a record, so the popup reads record 1 of 50001 in the caption from
    // the translation table.
    EXPECT_EQ(Control<ABElidedToolButton>("RecordPopup").text(),
              guitest::Text("ImportRecordXOfYTitle")
                  .replace(QStringLiteral("~1"), QStringLiteral("1"))
                  .replace(QStringLiteral("~2"), QStringLiteral("50001")));

    // Field names that do not fit their cell show the whole name as the cell's tip.
    QTableView& list = MappingList();
    // Column 2 holds each row's field name.
    for (int row = 0; row < Window().MappingModel().RowCount(); ++row) {
      const QModelIndex index = Window().MappingModel().index(row, 2);
      const QString name = index.data(Qt::DisplayRole).toString();
      list.scrollTo(index);
      const QRect cell = list.visualRect(index);
      // Only names clearly too long are checked: twice the advance above three times the cell
      // width, i.e. wider than 1.5 cells; a 160-pixel name in a 100-pixel cell gives 320 > 300 and
      // is checked, a 140-pixel one gives 280 and is skipped.
      if (QFontMetrics(list.font()).horizontalAdvance(name) * 2 > cell.width() * 3) {
        EXPECT_EQ(TipAt(*list.viewport(), cell.center()), name);
      }
    }
    TearDown();
  }
}

TEST_F(WindowInUseTest, selectedAndOtherRowsReadAtLeastFourAndAHalfToOne) {
  Open();
  ASSERT_TRUE(LoadLines({"First,Mail", "Ann,ann@example.org"}));
  const int email = RowOf("Email");
  const int first = RowOf("FirstName");
  QTableView& list = MappingList();
  // Both palette groups are checked, so a row keeps its contrast when the window loses focus.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_GE(Contrast(list.palette().color(group, QPalette::HighlightedText),
                       list.palette().color(group, QPalette::Highlight)),
              4.5);
  }
  SelectMapping(email);
  list.scrollTo(Window().MappingModel().index(email, 2));
  // A short wait lets the list repaint the new selection before it is grabbed.
  QTest::qWait(20);
  const QImage image = list.viewport()->grab().toImage();
  // The grab is in device pixels while visualRect is logical; with a ratio of 2, a 100x20 cell at
  // (10,40) becomes 200x40 at (20,80).
  const qreal scale = image.devicePixelRatio();
  const auto inImage = [scale](QRect rect) {
    return QRect(rect.topLeft() * scale, rect.size() * scale);
  };
  for (const int row : {email, first}) {
    for (const int column : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      const QRect cell = inImage(list.visualRect(Window().MappingModel().index(row, column)));
      // The FirstName row's label cell has no label, so there is nothing to read against its
      // ground.
      if (row == first && column == 3) {
        continue;  // no label to read
      }
      // The text's side of the cell against the ground beside it.
      const QRect text =
          column == 2 ? cell.adjusted(0, 2, -cell.width() / 3, -2) : cell.adjusted(0, 2, -16, -2);
      // Field names read their ground near the cell's right end, labels near its left end, each
      // one pixel inside the top edge.
      const QPoint ground = column == 2 ? QPoint(cell.right() - 1, cell.top() + 1)
                                        : QPoint(cell.left() + 1, cell.top() + 1);
      // The strongest pixel, a text stroke, must reach 4.5; a cell of only ground stays at 1 and
      // fails.
      EXPECT_GE(StrongestContrast(image, text, ground), 4.5);
    }
  }
}

TEST_F(WindowInUseTest, onlyTheFirstRowOfAnAddressHasALabelArrow) {
  Open();
  const int street = RowOf("Street");
  // Without a Street row there is no address to check.
  ASSERT_GE(street, 0);
  QTableView& list = MappingList();
  // Whether anything is drawn where the arrow goes: the right end of the label cell.
  const auto marked = [&](int row) {
    // The label cell is scrolled into view and given time to paint before it is grabbed.
    list.scrollTo(Window().MappingModel().index(row, 3));
    QTest::qWait(10);
    const QImage image = list.viewport()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect cell = list.visualRect(Window().MappingModel().index(row, 3));
    // The strip from 14 to 2 pixels left of the cell's right edge, 3 pixels in from top and
    // bottom, scaled to device pixels.
    const QRect area(QPoint(cell.right() - 14, cell.top() + 3) * scale,
                     QPoint(cell.right() - 2, cell.bottom() - 3) * scale);
    // The strip's top-left pixel is taken as ground; any pixel differing from it exactly,
    // anti-aliasing included, counts as drawn.
    const QRgb ground = image.pixel(area.left(), area.top());
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (image.pixel(x, y) != ground) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(marked(street));
  for (const char* part : {"City", "State", "PostalCode", "Country"}) {
    const int row = RowOf(part);
    // Address parts this address book lacks are skipped.
    if (row < 0) {
      continue;
    }
    SCOPED_TRACE(part);
    // Sharing the Street row's GroupField puts the row in the same address, so only the first row
    // of it may carry the arrow.
    EXPECT_EQ(Cells(row).GroupField, Cells(street).GroupField);
    EXPECT_FALSE(marked(row));
  }
}

TEST_F(WindowInUseTest, tilesOfOneKindDifferAndAShortenedValueHasItsWholeTextAsTip) {
  Open();
  ASSERT_TRUE(LoadLines({"Address 1 - Street,Address 1 - City,Address 1 - Postal Code,Name",
                         "Long Street 1,Amsterdam,1000 AA,Ann"}));
  // The header record is the one previewed: the tiles show the columns' names.
  std::vector<QString> shown;
  // The three header names share a long prefix; each tile's arranged value must still differ from
  // the other two.
  for (int column = 0; column < 3; ++column) {
    const QRect tile = FieldList().visualRect(Window().FieldModel().index(column, 0));
    const ABColumnTile::Layout layout = ABColumnTile::Arrange(
        tile.size(), column, false,
        Window().ImportFile()->Record(0).Field(static_cast<std::size_t>(column)));
    shown.push_back(layout.Value);
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_NE(shown[0], shown[2]);

  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(column);
    const QString whole = QString::fromStdString(
        std::string(Window().ImportFile()->Record(0).Field(static_cast<std::size_t>(column))));
    const QString tip = TipAt(*FieldList().viewport(), FieldCentre(column));
    // Column 3 was never arranged, so it counts as uncut and must show no tip.
    const bool cut = shown.size() > static_cast<std::size_t>(column) &&
                     shown[static_cast<std::size_t>(column)] != whole;
    // A tile shows a tip only when its value was shortened, and then the tip is the whole field.
    EXPECT_EQ(tip, cut ? whole : QString());
  }
}

TEST_F(WindowInUseTest, theCustomLabelSheetBearsTheMapsName) {
  auto map = NewMap();
  const std::filesystem::path file = mDir.Path() / "Friends.map";
  // Saving first gives the map a file, whose name the sheet's title carries.
  ASSERT_TRUE(map->SaveAs(file));
  Open(std::move(map));
  const int row = RowOf("Phone");
  Window().OpenLabelPopup(row);
  // Choosing the popup's custom item opens the label sheet as a child of the window.
  Window().LabelPopup_Action(Window().PopupCustomItem());
  auto* sheet = Window().findChild<ABCustomLabelWindow*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Friends.map"));
  // The window names its map's file, by which the application finds it when it is opened again.
  EXPECT_EQ(Window().windowFilePath(),
            QString::fromStdString(std::filesystem::absolute(file).string()));
  // Rejecting closes the sheet before the fixture tears the window down.
  sheet->reject();
}

TEST_F(WindowInUseTest, showingTheAddressBookSaysWhyNothingOpens) {
  // PATH is saved so it can be restored once the opener has been looked for in the temporary bin
  // folder alone.
  const char* path = ::getenv("PATH");
  const std::string previous = path ? path : "";
  struct Case {
    const char* name;
    bool folderExists;
    bool opener;
    const char* message;  // null: nothing said
  };
  // One case lacks the contacts folder, the other lacks an opener; each must end in its own
  // caution message.
  const Case cases[] = {
      {"no folder yet", false, true, "LaunchNothingToShowMessage"},
      {"no opener", true, false, "LaunchNoOpenerMessage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.Path() / "contacts";
    // Only the second case creates the folder.
    if (c.folderExists) {
      std::filesystem::create_directories(folder);
    }
    // An opener that does nothing, or none at all.
    std::filesystem::create_directories(dir.Path() / "bin");
    if (c.opener) {
      // A shell script that exits at once with success stands in as the opener.
      dir.Write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
      // owner_all includes execute, without which the script could not be run.
      std::filesystem::permissions(dir.Path() / "bin/xdg-open", std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", (dir.Path() / "bin").c_str(), 1);
    auto book = std::make_shared<ABAppleAddressBook>();
    book->SetStore(testsupport::FolderStore(folder));
    ABImportWindow& window = Open(std::make_unique<ABMap>(book));
    // The next dialog is answered with choice 0, so the call does not block on it.
    ABDialogs::SetNextAnswer(0);
    window.ShowAddressBook(*book);
    ::setenv("PATH", previous.c_str(), 1);
    const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
    // Exactly one dialog is asked, with the caution icon and the message looked up by key.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, ABDialogs::Icon::Caution);
    EXPECT_EQ(asked[0].message, guitest::Text(c.message));
    TearDown();
  }
}

TEST_F(WindowInUseTest, theWindowOpensOnChooseImportFileAndTabGoesTopToBottomLeftToRight) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // On opening, the focus sits on the button that chooses a file, not in the group field.
  EXPECT_EQ(QApplication::focusWidget(), &Control<QWidget>("ChooseFileButton"));
  EXPECT_FALSE(Control<QLineEdit>("GroupField").hasFocus());

  // With a file the field list takes the focus, with its first column current.
  ASSERT_TRUE(LoadLines({"First,Last", "Ann,Lee"}));
  EXPECT_EQ(window.focusWidget(), &FieldList());
  EXPECT_EQ(FieldList().currentIndex().row(), 0);
  // With a column mapped the Import button is enabled; Qt's Tab skips disabled widgets, so this
  // puts it in the chain checked below.
  ClickField(0);
  ClickMapping(RowOf("FirstName"), 4);

  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Control<QWidget>("ChooseFileButton").setFocus();
  QStringList order;
  // Nine Tab presses from ChooseFileButton record nine focus widgets by object name, the last
  // being ImportButton.
  for (int i = 0; i < 9; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order.join(' ').toStdString(),
            "ChooseFileButton RecordPopup FieldList MappingList ImportIntoGroupBox GroupField "
            "MapByNamesButton RangePopup ImportButton");
}

TEST_F(WindowInUseTest, theCurrentRowOfAListShowsWhileTheListHasTheFocus) {
  Open();
  ASSERT_TRUE(LoadLines({"First,Last", "Ann,Lee"}));
  QTableView& list = MappingList();
  const int row = RowOf("LastName");
  // The row is made current with nothing selected, so only a focus mark can change its look.
  list.setCurrentIndex(Window().MappingModel().index(row, 2));
  list.clearSelection();
  const QRect cell = list.visualRect(Window().MappingModel().index(row, 2));
  const auto edge = [&] {
    QTest::qWait(10);
    const QImage image = list.viewport()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    // The cell's left edge, where only a focus mark draws.
    QSet<QRgb> colours;
    // Samples the cell's left edge column, 2 pixels in from top and bottom; more than one colour
    // there, or a colour unlike the cell's top middle, means a mark is drawn.
    for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) {
      colours.insert(image.pixel(QPoint(cell.left(), y) * scale));
    }
    return colours.size() > 1 ||
           !colours.contains(image.pixel(QPoint(cell.center().x(), cell.top() + 1) * scale));
  };
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  list.setFocus();
  // With the list focused the mark shows; moving the focus to a button must take it away.
  EXPECT_TRUE(edge());
  Control<QWidget>("ChooseFileButton").setFocus();
  EXPECT_FALSE(edge());
}

TEST_F(WindowInUseTest, aKnownExportIsOfferedMapByColumnNamesWhichSaysWhatItDid) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"First Name,Last Name,E-mail 1 - Type,E-mail 1 - Value,Shoe Size",
                         "Ann,Lee,* Home,ann@example.org,38"}));
  auto& bar = Control<QWidget>("InfoBar");
  ASSERT_FALSE(bar.isHidden());
  EXPECT_TRUE(Control<QWidget>("NoticeBar").isHidden());
  // The proposal is computed the same way from the header record, giving the count the messages
  // should name.
  const ABHeaderProposal proposal =
      ABHeaderMapper::Propose(window.ImportFile()->Record(0), *window.Map().AddressBook);
  const QString mapped = QString::number(proposal.mapped.size());
  // "E-mail 1 - Type" gives the e-mail's label: only the shoe size is left out.
  const QString leftOut = QStringLiteral("1");
  // First Name, Last Name and the e-mail value at least must be proposed.
  ASSERT_GE(proposal.mapped.size(), 3u);
  EXPECT_EQ(Control<QLabel>("InfoText").text(),
            guitest::Text("ImportKnownColumnsNotice").replace(QStringLiteral("~1"), mapped));
  auto& button = Control<QPushButton>("InfoButton");
  EXPECT_EQ(button.text(), guitest::Text("ImportMapByColumnNamesButton"));

  // Clicking the offer maps by names; the e-mail goes to column 3, its value, not to the type
  // column.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, 0);
  EXPECT_EQ(Cells(RowOf("LastName")).Column, 1);
  EXPECT_EQ(Cells(RowOf("Email")).Column, 3);
  // The import range then starts at record 1, leaving the header record out.
  EXPECT_EQ(window.RangeStart(), 1);
  // The summary: how many were mapped and left out, each column in the tip.
  ASSERT_FALSE(bar.isHidden());
  EXPECT_TRUE(Control<QPushButton>("InfoButton").isHidden());
  EXPECT_EQ(Control<QLabel>("InfoText").text(), guitest::Text("ImportMappedByNamesSummary")
                                                    .replace(QStringLiteral("~1"), mapped)
                                                    .replace(QStringLiteral("~2"), leftOut));
  const QString tip = Control<QLabel>("InfoText").toolTip();
  EXPECT_TRUE(tip.contains(QStringLiteral("First Name"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(guitest::Text("ImportLeftOutColumn")
                               .replace(QStringLiteral("~1"), QStringLiteral("Shoe Size"))))
      << tip.toStdString();
  // The type column gives a label, so it must not be listed as left out.
  EXPECT_FALSE(tip.contains(guitest::Text("ImportLeftOutColumn")
                                .replace(QStringLiteral("~1"), QStringLiteral("E-mail 1 - Type"))));

  // A file whose names mean nothing gets no offer.
  ASSERT_TRUE(LoadLines({"Col A,Col B", "x,y"}));
  EXPECT_TRUE(bar.isHidden());
}

TEST_F(WindowInUseTest, everyMappingEditIsUndoneAndRedoneFromTheEditMenuAndItsKeys) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"First Name,Last Name", "Ann,Lee"}));
  // The menu's commands go to the window in front.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The menu bar is one shared instance, acting on the window in front.
  ABMenuBar& menu = ABMenuBar::Instance();
  const auto enabled = [&menu](const char* item) {
    // Enabling is updated before it is read, so the state reflects the current undo stack.
    menu.UpdateEnabling();
    return menu.Item(QString::fromLatin1(item))->isEnabled();
  };
  EXPECT_FALSE(enabled("EditUndo"));
  const int first = RowOf("FirstName");
  ClickField(0);
  ClickMapping(first, 4);
  ASSERT_EQ(Cells(first).Column, 0);
  const int phones = static_cast<int>(RowsOf("Phone").size());
  window.AddMappingRow(RowOf("Phone"));
  ASSERT_EQ(static_cast<int>(RowsOf("Phone").size()), phones + 1);
  // Three edits are now on the stack in order: mapping FirstName, adding a Phone row, map by
  // names; undo takes them back in reverse.
  window.MapByColumnNames();
  ASSERT_EQ(window.RangeStart(), 1);
  EXPECT_TRUE(enabled("EditUndo"));
  EXPECT_FALSE(enabled("EditRedo"));

  // The first undo takes back map by names: the range and its popup return to 0 while the added
  // Phone row stays.
  ASSERT_TRUE(menu.Dispatch("EditUndo"));
  EXPECT_EQ(window.RangeStart(), 0);
  EXPECT_EQ(Control<QComboBox>("RangePopup").currentIndex(), 0);
  EXPECT_EQ(static_cast<int>(RowsOf("Phone").size()), phones + 1);
  ASSERT_TRUE(menu.Dispatch("EditUndo"));
  EXPECT_EQ(static_cast<int>(RowsOf("Phone").size()), phones);
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, 0);
  ASSERT_TRUE(menu.Dispatch("EditUndo"));
  // The third undo leaves nothing mapped, which disables Import and leaves only redo.
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, -1);
  EXPECT_FALSE(Control<QPushButton>("ImportButton").isEnabled());
  EXPECT_FALSE(enabled("EditUndo"));
  EXPECT_TRUE(enabled("EditRedo"));

  // Ctrl+Shift+Z redoes, Ctrl+Z undoes, from the window's keyboard.
  MappingList().setFocus();
  // Ctrl+Shift+Z redoes just the first edit, and Ctrl+Z undoes it again.
  QTest::keyClick(&MappingList(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, 0);
  EXPECT_TRUE(Control<QPushButton>("ImportButton").isEnabled());
  QTest::keyClick(&MappingList(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, -1);
}

TEST_F(WindowInUseTest,
       fileDialogsOfferTsvAndAllFilesStartInTheLastFolderAndNameTheMapAfterTheFile) {
  ABImportWindow& window = Open();
  const std::filesystem::path file = mDir.Write("contacts.csv", "First,Last\nAnn,Lee\n");
  // Answers the next file dialog with this path instead of showing it.
  ABDialogs::SetNextFileName(QString::fromStdString(file.string()));
  window.ChooseImportFile(TextEncoding::Utf8);
  ASSERT_NE(window.ImportFile(), nullptr);
  const ABDialogs::FileDialog open = ABDialogs::LastFileDialog();
  ASSERT_FALSE(open.filters.isEmpty());
  // The first filter includes *.tsv, and the last is the translated All Files entry with the *
  // pattern.
  EXPECT_TRUE(open.filters.front().contains(QStringLiteral("*.tsv")))
      << open.filters.join('|').toStdString();
  EXPECT_EQ(open.filters.back(), guitest::Text("DialogAllFiles") + QStringLiteral(" (*)"));
  // The next dialog starts where that file was.
  EXPECT_EQ(ABDialogs::StartFolder(), QString::fromStdString(mDir.Path().string()));

  // An empty answer acts as a cancelled dialog: SaveMappingAs returns false, but the dialog's
  // settings are still recorded.
  ABDialogs::SetNextFileName(QString());
  EXPECT_FALSE(window.SaveMappingAs());
  const ABDialogs::FileDialog save = ABDialogs::LastFileDialog();
  // The suggested name is the import file's stem with .map, in the folder that file came from.
  EXPECT_EQ(save.suggestedName, QStringLiteral("contacts.map"));
  EXPECT_EQ(save.folder, QString::fromStdString(mDir.Path().string()));
}

TEST_F(WindowInUseTest, theRecordsTableNamesTheColumnsMarksTheMappedOnesAndFollowsThePreview) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"First,Last,Mail", "Ann,Lee,ann@example.org", "Bob,Ray,bob@example.org"}));
  ClickField(0);
  ClickMapping(RowOf("FirstName"), 4);
  ABRecordsWindow* table = window.ShowRecordsTable();
  ASSERT_NE(table, nullptr);
  // The model tester checks the model's consistency and stops the test on the first failure.
  QAbstractItemModelTester tester(&table->Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  const ABRecordsModel& model = table->Model();
  // Three rows, the header record included, and one column per field.
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 3);
  // A mapped column's header shows a check mark, then its 1-based number and name; unmapped ones
  // show the number and name only.
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("\u2713 1 First"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("2 Last"));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("Ann"));
  // Only mapped columns' cells return a background.
  EXPECT_TRUE(model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(model.data(model.index(1, 1), Qt::BackgroundRole).isValid());

  // The previewed record is the selected row, both ways.
  EXPECT_EQ(table->Table().currentIndex().row(), 0);
  // Triggering the record menu's third action moves the table's current row to 2; selecting row 1
  // in the table previews record 1.
  window.findChild<QMenu*>(QStringLiteral("RecordMenu"))->actions().at(2)->trigger();
  EXPECT_EQ(table->Table().currentIndex().row(), 2);
  table->Table().selectRow(1);
  EXPECT_EQ(window.PreviewedRecord(), 1);

  // The field list marks the used column at its tile's right end.
  const auto marked = [this](int column) {
    const QRect tile = FieldList().visualRect(Window().FieldModel().index(column, 0));
    const QImage image = FieldList().viewport()->grab().toImage();
    const QPoint mark = QPoint(tile.right() - 10, tile.center().y()) * image.devicePixelRatio();
    return image.pixelColor(mark).green() > image.pixelColor(mark).red() + 40;
  };
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));

  // Unmapping the column takes its marks away.
  window.UnmapField(RowOf("FirstName"));
  EXPECT_FALSE(marked(0));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("1 First"));
  table->close();
}

TEST_F(WindowInUseTest, aFileInAnotherEncodingAndWithSemicolonsGetsOneNoticeThatReloadsItRight) {
  ABImportWindow& window = Open();
  // Windows Latin 1 ("Zoë", the curly apostrophe) and semicolons, as Excel writes in Europe.
  const std::filesystem::path file =
      mDir.Write("excel.csv", "First;Last;Note\r\nZo\xEB;Brand;Rock \x92n roll\r\nAda;Lee;x\r\n");
  ASSERT_TRUE(window.LoadImportFile(file, TextEncoding::System));
  ASSERT_FALSE(Control<QWidget>("NoticeBar").isHidden());
  // One notice names both the encoding and the separator.
  EXPECT_EQ(Control<QLabel>("NoticeText").text(),
            guitest::Text("ImportEncodingAndSeparatorNoticeMessage")
                .replace(QStringLiteral("~1"), QStringLiteral("Windows Latin 1"))
                .replace(QStringLiteral("~2"), guitest::Text("ImportSeparatorSemicolons")));
  // The notice's button reloads the file in the named encoding with semicolons, after which the
  // bar hides.
  QTest::mouseClick(&Control<QPushButton>("NoticeButton"), Qt::LeftButton);
  ASSERT_NE(window.ImportFile(), nullptr);
  EXPECT_EQ(window.ImportFile()->Encoding(), TextEncoding::WindowsLatin1);
  // Split on semicolons, each record has three fields, and record 1's first field decodes to the
  // same text as the UTF-8 literal.
  EXPECT_EQ(window.ImportFile()->FieldCount(), 3u);
  EXPECT_EQ(window.ImportFile()->Record(1).Field(0), "Zoë");
  EXPECT_TRUE(Control<QWidget>("NoticeBar").isHidden());
}

TEST_F(WindowInUseTest, theTitleMarksTheMappingModifiedUntilSavedOrUndoneBackToTheSavedState) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(LoadLines({"First,Last", "Ann,Lee"}));
  // "[*]" is Qt's placeholder where the modified mark is shown while isWindowModified is true.
  EXPECT_EQ(window.windowTitle(), guitest::Text("Untitled") + QStringLiteral("[*]"));
  EXPECT_FALSE(window.isWindowModified());
  const int first = RowOf("FirstName");
  window.MapField(0, first);
  EXPECT_TRUE(window.isWindowModified());
  // Undoing back to the clean state clears the mark and the window's own modified flag.
  window.UndoStack().undo();
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_FALSE(window.Modified());
  window.UndoStack().redo();
  EXPECT_TRUE(window.isWindowModified());

  ABDialogs::SetNextFileName(QString::fromStdString((mDir.Path() / "Friends.map").string()));
  // With no file yet, saving asks for a name through the dialog answered above.
  ASSERT_TRUE(window.SaveMapping());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Friends.map[*]"));
  EXPECT_FALSE(window.isWindowModified());
  // Undo after the save leaves the saved mapping; redo comes back to it.
  window.UndoStack().undo();
  EXPECT_TRUE(window.isWindowModified());
  EXPECT_TRUE(window.Modified());
  window.UndoStack().redo();
  EXPECT_FALSE(window.isWindowModified());

  // The group is no mapping edit: undo does not take it back, so it stays modified.
  window.MapField(1, RowOf("LastName"));
  auto& group = Control<QLineEdit>("GroupField");
  group.setFocus();
  // Typing into the group field changes the window but not the undo stack, so undoing the mapping
  // edit leaves the window modified.
  QTest::keyClicks(&group, QStringLiteral("x"));
  window.UndoStack().undo();
  EXPECT_TRUE(window.isWindowModified());
  // The question before closing names the map, not the title's marker.
  ABDialogs::SetNextAnswer(2);
  EXPECT_FALSE(window.CanClose());
  const std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  // The question uses the map's file name, without the title's placeholder.
  EXPECT_FALSE(asked[0].message.contains(QStringLiteral("[*]"))) << asked[0].message.toStdString();
  EXPECT_TRUE(asked[0].message.contains(QStringLiteral("Friends.map")));
}

TEST_F(WindowInUseTest, theInformationBarFollowsUndoAndRedoOfMapByColumnNames) {
  ABImportWindow& window = Open();
  ASSERT_TRUE(
      LoadLines({"First Name,Last Name,E-mail 1 - Value,Shoe Size", "Ann,Lee,ann@example.org,38"}));
  auto& bar = Control<QWidget>("InfoBar");
  auto& text = Control<QLabel>("InfoText");
  auto& button = Control<QPushButton>("InfoButton");
  ASSERT_FALSE(bar.isHidden());
  // The offer's text is kept to compare after undo, and the summary after the click to compare
  // after redo.
  const QString offer = text.text();
  QTest::mouseClick(&button, Qt::LeftButton);
  const QString summary = text.text();
  ASSERT_NE(summary, offer);

  // Undone, the mapping is gone and the bar offers it again; redone, it tells what it did.
  window.UndoStack().undo();
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, -1);
  ASSERT_FALSE(bar.isHidden());
  EXPECT_EQ(text.text(), offer);
  EXPECT_FALSE(button.isHidden());
  window.UndoStack().redo();
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, 0);
  ASSERT_FALSE(bar.isHidden());
  EXPECT_EQ(text.text(), summary);
  EXPECT_TRUE(button.isHidden());

  // A bar the user closed stays closed through undo of a later edit.
  QTest::mouseClick(&Control<QAbstractButton>("InfoCloseButton"), Qt::LeftButton);
  ASSERT_TRUE(bar.isHidden());
  window.MapField(3, RowOf("Note"));
  window.UndoStack().undo();
  EXPECT_TRUE(bar.isHidden());
  // Undoing Map by Column Names itself brings back the offer.
  window.UndoStack().undo();
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(text.text(), offer);
}

TEST_F(WindowInUseTest, aSavedMapRemembersItsImportFileAndOffersToLoadItWhenOpened) {
  const std::filesystem::path folder = mDir.Path() / "first";
  std::filesystem::create_directories(folder);
  const std::filesystem::path csv = folder / "contacts.csv";
  { std::ofstream(csv) << "First,Last\nAnn,Lee\n"; }
  {
    ABImportWindow& window = Open();
    ASSERT_TRUE(window.LoadImportFile(csv, TextEncoding::Utf8));
    window.MapField(0, RowOf("FirstName"));
    ABDialogs::SetNextFileName(QString::fromStdString((folder / "friends.map").string()));
    ASSERT_TRUE(window.SaveMapping());
    // The first window is closed before the folder is moved.
    TearDown();
  }
  // The pair moves together; the map finds its file in the new place.
  const std::filesystem::path moved = mDir.Path() / "second";
  // The folder is renamed whole, so the map and its import file move together.
  std::filesystem::rename(folder, moved);
  // Loads the map from its new place, opens a window on it and asks to load the remembered import
  // file.
  const auto openMap = [this, &moved] {
    auto map = std::make_unique<ABMap>(moved / "friends.map");
    EXPECT_TRUE(map->Load()) << map->LastError();
    ABImportWindow& window = Open(std::move(map));
    window.OfferImportFile();
    return &window;
  };

  // Answer 0 accepts the offer and loads the file found beside the moved map.
  ABDialogs::SetNextAnswer(0);
  ABImportWindow* window = openMap();
  std::vector<ABDialogs::Asked> asked = ABDialogs::TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, guitest::Text("ImportRememberedFileMessage")
                                  .replace(QStringLiteral("~1"), QStringLiteral("contacts.csv")));
  ASSERT_NE(window->ImportFile(), nullptr);
  EXPECT_EQ(window->ImportFile()->File(), moved / "contacts.csv");
  EXPECT_EQ(Cells(RowOf("FirstName")).Column, 0);
  TearDown();

  // Declined, nothing is loaded.
  ABDialogs::SetNextAnswer(1);
  window = openMap();
  EXPECT_EQ(ABDialogs::TakeAsked().size(), 1u);
  EXPECT_EQ(window->ImportFile(), nullptr);
  TearDown();

  // A file that is gone is not offered.
  std::filesystem::remove(moved / "contacts.csv");
  window = openMap();
  EXPECT_TRUE(ABDialogs::TakeAsked().empty());
  EXPECT_EQ(window->ImportFile(), nullptr);
}

TEST_F(WindowInUseTest, fieldNamesAndLabelsHaveTheWidthTheirLanguageNeeds) {
  guitest::EnglishAfterwards english;
  for (const char* language : {"en", "nl", "fr"}) {
    SCOPED_TRACE(language);
    guitest::SwitchLanguage(language);
    ABImportWindow& window = Open();
    QTableView& list = MappingList();
    // At the layout's size the tile keeps room for a value.
    EXPECT_GE(list.columnWidth(4), 89);
    // Labels are measured in the bold version of the value font, names in the plain one.
    QFont bold = ABColumnTile::ValueFont();
    bold.setBold(true);
    const QFontMetrics plain(ABColumnTile::ValueFont());
    const QFontMetrics labels(bold);
    int longestName = 0;
    int longestLabel = 0;
    for (int row = 0; row < window.MappingModel().RowCount(); ++row) {
      longestName = std::max(longestName, plain.horizontalAdvance(Cells(row).FieldName));
      longestLabel = std::max(longestLabel, labels.horizontalAdvance(Cells(row).LabelText));
    }
    // At the layout's size a longer name already takes more than its third.
    const int share = (list.viewport()->width() - 32) / 3;
    // Only when the longest name plus 4 pixels exceeds that third must the name column take more
    // than it.
    if (longestName + 4 > share) {
      EXPECT_GT(list.columnWidth(2), share);
    }
    // With room for both and a tile, every name and label shows whole.
    const int room = longestName + longestLabel + 100 + 100;
    // The window's width minus the viewport's is the frame around the list; adding 32 plus room
    // gives the viewport exactly that width.
    window.resize(window.width() - list.viewport()->width() + 32 + room, window.height());
    // Processing events lets the layout apply the new size before the column widths are read.
    QCoreApplication::processEvents();
    const int fieldWidth = list.columnWidth(2);
    const int labelWidth = list.columnWidth(3);
    for (int row = 0; row < window.MappingModel().RowCount(); ++row) {
      const ABMappingRow& cells = Cells(row);
      EXPECT_LE(plain.horizontalAdvance(cells.FieldName), fieldWidth)
          << cells.FieldName.toStdString();
      EXPECT_LE(labels.horizontalAdvance(cells.LabelText), labelWidth)
          << cells.LabelText.toStdString();
    }
    // "Fonetische tweede voornaam" and "Anniversaire de mariage" among them.
    TearDown();
  }
}

}  // namespace
