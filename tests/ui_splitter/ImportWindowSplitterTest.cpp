/*
 * Checks the SmartSplitter named "Splitter" in a shown ABImportWindow. It covers the geometry and
 * settings the window gives the bar, how a drag moves the field and mapping lists on release, and
 * how window resizes keep what a drag arranged. Each test gets a fresh window and looks its
 * controls up by object name. Drags go through the splittertest helpers, which press the bar in
 * its middle.
 */
#include <QListView>
#include <QMainWindow>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "SplitterFixture.h"
#include "ui/app/ABDialogs.h"
#include "ui/importwindow/ABImportWindow.h"

namespace {

// A shown import window on a new mapping.
class ImportWindowSplitter : public ::testing::Test {
 protected:
  void SetUp() override {
    mWindow = new ABImportWindow();
    // With delete-on-close off, closing the window cannot free it while the fixture still holds
    // the pointer; deletion is left to TearDown.
    mWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    mWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
  }
  void TearDown() override {
    // The modified flag is cleared before the delete and ABDialogs is reset afterwards, so neither
    // carries into the next test.
    mWindow->Modified(false);
    delete mWindow;
    ABDialogs::Reset();
  }
  template <typename T>
  T& Control(const char* name) const {
    // Searches all descendants by object name; a missing control records a non-fatal failure that
    // names it.
    T* control = mWindow->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  ABImportWindow* mWindow = nullptr;
};

// One drag: `distance` is how far the pointer moves from the bar's middle, and `position` is the
// bar's expected left edge once the stops clamp it.
struct WindowDragCase {
  const char* name;
  int distance;
  int position;
};

class ImportWindowSplitterDrag : public ImportWindowSplitter,
                                 public ::testing::WithParamInterface<WindowDragCase> {};

}  // namespace

TEST_F(ImportWindowSplitter, SitsBetweenTheListsWithItsSettings) {
  auto& splitter = Control<SmartSplitter>("Splitter");
  EXPECT_EQ(splitter.geometry(), QRect(179, 46, 10, 375));
  EXPECT_TRUE(splitter.isVertical());
  EXPECT_EQ(splitter.MinLimitOffset(), 120);
  EXPECT_EQ(splitter.MaxLimitOffset(), 220);
  EXPECT_EQ(splitter.MinLimit(), 10);
  EXPECT_EQ(splitter.MaxLimit(), 580);
  EXPECT_TRUE(splitter.StopAtMinOffset());
  EXPECT_TRUE(splitter.StopAtMaxOffset());
  EXPECT_TRUE(splitter.DisableLiveDrag());
  EXPECT_FALSE(splitter.StayProportional());
  EXPECT_EQ(splitter.HandleType(), 4);
  auto* record = &Control<QToolButton>("RecordPopup");
  auto* prompt = &Control<QToolButton>("MappingPromptButton");
  auto* fields = &Control<QListView>("FieldList");
  auto* mappings = &Control<QTableView>("MappingList");
  // The order of attachment is part of the expectation: the field list and the popup above it,
  // then the mapping list and its prompt button.
  EXPECT_EQ(splitter.attachedControls(), (std::vector<QWidget*>{fields, record, mappings, prompt}));
  EXPECT_TRUE(splitter.attachedControlShouldResize(record));
  EXPECT_FALSE(splitter.attachedControlShouldMove(record));
  EXPECT_TRUE(splitter.attachedControlShouldMove(prompt));
  EXPECT_TRUE(splitter.attachedControlShouldResize(prompt));
}

// The bar moves between 10 + 120 and 580 − 220; the lists follow when it is released.
TEST_P(ImportWindowSplitterDrag, WidensTheFieldListAndNarrowsTheMappingList) {
  const WindowDragCase& c = GetParam();
  auto& splitter = Control<SmartSplitter>("Splitter");
  splittertest::Drag(splitter, c.distance, false);
  EXPECT_EQ(splitter.x(), c.position);
  // The bar is still pressed, and live drag is off, so only the bar has moved; the field list
  // keeps 160.
  EXPECT_EQ(Control<QListView>("FieldList").width(), 160);
  splittertest::Release(splitter);
  // The offset from the starting edge 179. For "Right" it is 100, giving a field list 260 wide and
  // a mapping list from 288 that is 292 wide.
  const int moved = c.position - 179;
  EXPECT_EQ(splitter.geometry(), QRect(c.position, 46, 10, 375));
  EXPECT_EQ(Control<QListView>("FieldList").geometry(), QRect(20, 64, 160 + moved, 357));
  EXPECT_EQ(Control<QToolButton>("RecordPopup").geometry(), QRect(20, 46, 160 + moved, 19));
  EXPECT_EQ(Control<QTableView>("MappingList").geometry(),
            QRect(188 + moved, 64, 392 - moved, 357));
  EXPECT_EQ(Control<QToolButton>("MappingPromptButton").geometry(),
            QRect(188 + moved, 46, 392 - moved, 19));
  EXPECT_TRUE(Control<QTableView>("MappingList").isVisible());

  // The carried column's floater still floats over the bar.
  const QObjectList& stack = mWindow->centralWidget()->children();
  // Later siblings are drawn over earlier ones, so a smaller index for the bar keeps the floater
  // on top.
  EXPECT_LT(stack.indexOf(&splitter), stack.indexOf(&Control<QWidget>("Floater")));

  // Back again.
  splittertest::Drag(splitter, 179 - c.position);
  EXPECT_EQ(Control<QListView>("FieldList").geometry(), QRect(20, 64, 160, 357));
  EXPECT_EQ(Control<QTableView>("MappingList").geometry(), QRect(188, 64, 392, 357));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWindowSplitterDrag,
    ::testing::Values(WindowDragCase{"Right", 100, 279}, WindowDragCase{"AtMax", 181, 360},
                      WindowDragCase{"BeyondMax", 300, 360}, WindowDragCase{"Left", -30, 149},
                      WindowDragCase{"AtMin", -49, 130}, WindowDragCase{"BeyondMin", -170, 130}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportWindowSplitter, ResizingKeepsWhatTheSplitterArranged) {
  auto& splitter = Control<SmartSplitter>("Splitter");
  QWidget& content = *mWindow->centralWidget();
  splittertest::Drag(splitter, 181);
  mWindow->resize(mWindow->width() + 100, mWindow->height() + 100);
  ASSERT_EQ(content.size(), QSize(700, 598));
  // The drag of 181 sets the bar at its stop 360, and the resize leaves its x there. The mapping
  // list alone takes the extra width, 680 − 369 = 311, while MaxLimit follows the content.
  EXPECT_EQ(splitter.geometry(), QRect(360, 46, 10, 475));
  EXPECT_EQ(Control<QListView>("FieldList").geometry(), QRect(20, 64, 341, 457));
  EXPECT_EQ(Control<QToolButton>("RecordPopup").geometry(), QRect(20, 46, 341, 19));
  EXPECT_EQ(Control<QTableView>("MappingList").geometry(), QRect(369, 64, 311, 457));
  EXPECT_EQ(Control<QToolButton>("MappingPromptButton").geometry(), QRect(369, 46, 311, 19));
  EXPECT_EQ(splitter.MaxLimit(), 680);

  // At the smallest size the bar is pushed back to keep the mapping list's room.
  mWindow->resize(mWindow->minimumSize());
  ASSERT_EQ(content.size(), QSize(525, 300));
  // The content is 75 narrower, so MaxLimit becomes 505 and the stop becomes 505 − 220 = 285. The
  // field list shrinks to 266 and the mapping list keeps 211.
  EXPECT_EQ(splitter.geometry(), QRect(285, 46, 10, 177));
  EXPECT_EQ(Control<QListView>("FieldList").geometry(), QRect(20, 64, 266, 159));
  EXPECT_EQ(Control<QTableView>("MappingList").geometry(), QRect(294, 64, 211, 159));

  mWindow->resize(mWindow->width() + 75, mWindow->height() + 198);
  ASSERT_EQ(content.size(), QSize(600, 498));
  // Growing again does not return the bar to 360: it stays at 285, and the mapping list takes the
  // added width up to 580.
  EXPECT_EQ(splitter.geometry(), QRect(285, 46, 10, 375));
  EXPECT_EQ(Control<QTableView>("MappingList").geometry(), QRect(294, 64, 286, 357));
}
