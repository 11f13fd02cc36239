/*
 * Exercises SmartSplitter on small scenes built by SplitterFixture. It checks which neighbours
 * opening attaches, with which flags, limits and offsets, and how drags stop at the offsets or
 * collapse past half of them. It also checks how resizes under an AnchorLayout keep the position
 * or the proportion, and how attached controls hide, centre or carry a nested splitter. Splitter
 * settings are made before OpenSmartSplitter so that opening derives the rest from them, while
 * per-control settings come after it. Warnings arrive on the Warning signal only after
 * showWarningsDialogs(true).
 */
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <vector>

#include "SplitterFixture.h"
#include "ui/importwindow/AnchorLayout.h"

using splittertest::Drag;

// --- Attaching by proximity --------------------------------------------------------------------

struct ProximityCase {
  const char* name;
  // The control's geometry in window coordinates; the gap or overlap in the case name is measured
  // from the bar's nearest edge.
  QRect control;
  bool attached;
};

class SplitterProximity : public SplitterFixture,
                          public ::testing::WithParamInterface<ProximityCase> {};

// The splitter spans x 180..190 and y 20..320; the tolerance is 5 pixels, exclusive.
TEST_P(SplitterProximity, AttachesWhatTouchesWithinFivePixels) {
  const ProximityCase& c = GetParam();
  QListWidget* control = List(c.control, "Control");
  SmartSplitter* splitter = Splitter({180, 20, 10, 300});
  // Attaching happens when the splitter is opened, so the control already exists by then.
  splitter->OpenSmartSplitter();
  EXPECT_EQ(splitter->isAttached(control), c.attached) << c.name;
}

// LeftGap4 ends at 176, 4 short of the bar's 180, and is attached; LeftGap5 ends at 175 and is
// not. The Top and Bottom cases touch the bar's right edge and vary only the vertical gap from 320
// or to 20.
INSTANTIATE_TEST_SUITE_P(
    Edges, SplitterProximity,
    ::testing::Values(ProximityCase{"LeftTouching", {20, 20, 160, 300}, true},
                      ProximityCase{"LeftGap4", {20, 20, 156, 300}, true},
                      ProximityCase{"LeftGap5", {20, 20, 155, 300}, false},
                      ProximityCase{"LeftOverlap4", {20, 20, 164, 300}, true},
                      ProximityCase{"LeftOverlap5", {20, 20, 165, 300}, false},
                      ProximityCase{"RightTouching", {190, 20, 100, 300}, true},
                      ProximityCase{"RightGap4", {194, 20, 100, 300}, true},
                      ProximityCase{"RightGap5", {195, 20, 100, 300}, false},
                      ProximityCase{"TopJustBelowWithin", {190, 324, 100, 30}, true},
                      ProximityCase{"TopBelowOutside", {190, 325, 100, 30}, false},
                      ProximityCase{"BottomJustAboveWithin", {190, 0, 100, 16}, true},
                      ProximityCase{"BottomAboveOutside", {190, 0, 100, 15}, false},
                      ProximityCase{"SpansTheBar", {190, 0, 100, 400}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitterFixture, AttachesListsOnBothSidesWithTheirLimitsAndOffsets) {
  Scene();
  mSplitter->OpenSmartSplitter();
  EXPECT_TRUE(mSplitter->isVertical());
  // The left list comes first, before the right one.
  ASSERT_EQ(mSplitter->attachedControls(), (std::vector<QWidget*>{mLeft, mRight}));
  EXPECT_TRUE(mSplitter->attachedControlBehind(mLeft));
  EXPECT_FALSE(mSplitter->attachedControlShouldMove(mLeft));
  EXPECT_TRUE(mSplitter->attachedControlShouldResize(mLeft));
  EXPECT_FALSE(mSplitter->attachedControlBehind(mRight));
  EXPECT_TRUE(mSplitter->attachedControlShouldMove(mRight));
  EXPECT_TRUE(mSplitter->attachedControlShouldResize(mRight));
  EXPECT_EQ(mSplitter->attachedControlMinSizeVisible(mLeft), 20);
  EXPECT_EQ(mSplitter->minAttachedControl(), mLeft);
  EXPECT_EQ(mSplitter->maxAttachedControl(), mRight);
  // The minimum lets the bar's right edge reach the left list's left edge.
  EXPECT_EQ(mSplitter->MinLimit(), 10);
  // MaxLimit is the right list's right edge, 190 + 390.
  EXPECT_EQ(mSplitter->MaxLimit(), 580);
  EXPECT_EQ(mSplitter->MinLimitOffset(), 86);
  EXPECT_EQ(mSplitter->MaxLimitOffset(), 86);
  // The proportion is the bar's left edge within MinLimit..MaxLimit: (180 − 10) / (580 − 10).
  EXPECT_DOUBLE_EQ(mSplitter->proportion(), 170.0 / 570.0);
}

TEST_F(SplitterFixture, OffsetsAndLimitsSetByTheOwnerAreKept) {
  Scene();
  mSplitter->setMinLimitOffset(120);
  mSplitter->setMaxLimitOffset(-5);
  // These are set before opening; opening fills in only what is still unset.
  mSplitter->setMaxLimit(500);
  mSplitter->OpenSmartSplitter();
  EXPECT_EQ(mSplitter->MinLimitOffset(), 120);
  // A negative offset counts as none: the list's suggestion applies.
  EXPECT_EQ(mSplitter->MaxLimitOffset(), 86);
  EXPECT_EQ(mSplitter->MaxLimit(), 500);
  // MinLimit was not set, so it is still derived from the left list.
  EXPECT_EQ(mSplitter->MinLimit(), 10);
}

TEST_F(SplitterFixture, ContainersBringTheirControlsAndEmbeddedOnesStay) {
  mLeft = List({20, 20, 160, 300}, "Left");
  mSplitter = Splitter({180, 20, 10, 300});
  auto* canvas = new QWidget(&Window());
  canvas->setObjectName(QStringLiteral("Canvas"));
  // A plain widget on the right of the bar holds a button, so it acts as a container.
  canvas->setGeometry(190, 20, 390, 300);
  auto* button = new QPushButton(QStringLiteral("Inside"), canvas);
  button->setGeometry(10, 10, 100, 20);
  mSplitter->OpenSmartSplitter();
  ASSERT_TRUE(mSplitter->isAttached(canvas));
  ASSERT_TRUE(mSplitter->isAttached(button));
  EXPECT_TRUE(mSplitter->attachedControlShouldResize(canvas));
  // The button sits inside the canvas, so it neither moves nor resizes on its own.
  EXPECT_FALSE(mSplitter->attachedControlShouldMove(button));
  EXPECT_FALSE(mSplitter->attachedControlShouldResize(button));
  // Detaching the container detaches what it holds.
  mSplitter->unAttach(canvas, true);
  EXPECT_FALSE(mSplitter->isAttached(button));

  auto* other = Splitter({180, 20, 10, 300}, "Other");
  other->doNotAttachEmbeddedControls(true);
  other->OpenSmartSplitter();
  // Opening resets the switch: the container's controls come along.
  EXPECT_TRUE(other->isAttached(button));
}

TEST_F(SplitterFixture, TabPanelsBringTheControlsOfEveryPage) {
  mLeft = List({20, 20, 160, 300}, "Left");
  mSplitter = Splitter({180, 20, 10, 300});
  auto* tabs = new QTabWidget(&Window());
  tabs->setGeometry(190, 20, 390, 300);
  auto* first = new QWidget;
  auto* second = new QWidget;
  tabs->addTab(first, QStringLiteral("One"));
  tabs->addTab(second, QStringLiteral("Two"));
  auto* one = new QPushButton(QStringLiteral("One"), first);
  one->setGeometry(10, 10, 100, 20);
  auto* two = new QCheckBox(QStringLiteral("Two"), second);
  two->setGeometry(10, 40, 100, 20);
  mSplitter->OpenSmartSplitter();
  // The checkbox on the second, unselected page is attached as well, after the first page's
  // button.
  ASSERT_EQ(mSplitter->attachedControls(), (std::vector<QWidget*>{mLeft, tabs, one, two}));
  EXPECT_TRUE(mSplitter->attachedControlShouldMove(tabs));
  EXPECT_TRUE(mSplitter->attachedControlShouldResize(tabs));
  // Embedded controls after the bar stay where they are on their page.
  EXPECT_FALSE(mSplitter->attachedControlShouldMove(one));
  EXPECT_FALSE(mSplitter->attachedControlShouldResize(two));
  // The max-side offset now comes from the tab panel rather than from a list.
  EXPECT_EQ(mSplitter->MaxLimitOffset(), 140);
  EXPECT_EQ(mSplitter->attachedControlMinSizeVisible(tabs), 28);
  // Even without the second argument, the page controls are removed along with the panel.
  mSplitter->unAttach(tabs);
  EXPECT_EQ(mSplitter->attachedControls(), (std::vector<QWidget*>{mLeft}));
}

TEST_F(SplitterFixture, AttachIgnoresItselfLinesAndDoublesAndWarnsOnlyWhenAsked) {
  Scene();
  auto* line = new QFrame(&Window());
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  // The line lies 10 pixels below the bar's bottom and away from its sides, so opening leaves it
  // out; only the explicit attach below tries it.
  line->setGeometry(300, 330, 1, 40);
  mSplitter->OpenSmartSplitter();
  QSignalSpy warnings(mSplitter, &SmartSplitter::Warning);
  const std::vector<QWidget*> before = mSplitter->attachedControls();
  mSplitter->attach(mSplitter);
  mSplitter->attach(line);
  mSplitter->attach(mLeft);
  // None of the four calls changes the list, and none warns while warnings are off.
  mSplitter->attach(nullptr);
  EXPECT_EQ(mSplitter->attachedControls(), before);
  EXPECT_EQ(warnings.count(), 0);

  mSplitter->showWarningsDialogs(true);
  mSplitter->attach(mLeft);
  // The frame has no object name, so the message names its class; this warning also carries a
  // second argument.
  mSplitter->setAttachedControlShouldMove(line, true);
  ASSERT_EQ(warnings.count(), 2);
  EXPECT_EQ(warnings.at(0).at(0).toString(),
            QStringLiteral("The control 'Left' is already attached to smartSplitter 'Splitter'.   "
                           "This attach request will be ignored."));
  EXPECT_EQ(warnings.at(1).at(0).toString(),
            QStringLiteral("The control 'QFrame' passed to the SmartSplitter 'Splitter' method "
                           "'setAttachedControlShouldMove' has not been attached."));
  EXPECT_EQ(warnings.at(1).at(1).toString(),
            QStringLiteral("Control must be attached BEFORE calling this method."));
  EXPECT_EQ(mSplitter->attachedControls(), before);
}

TEST_F(SplitterFixture, PositionAndProportionNeedAttachedControls) {
  // A bar with no neighbours, so opening attaches nothing.
  mSplitter = Splitter({180, 20, 10, 300});
  mSplitter->OpenSmartSplitter();
  QSignalSpy warnings(mSplitter, &SmartSplitter::Warning);
  ASSERT_TRUE(mSplitter->attachedControls().empty());
  // With nothing attached, neither call moves the bar from 180.
  mSplitter->setPosition(300);
  mSplitter->setProportion(0.5);
  EXPECT_EQ(mSplitter->x(), 180);
  EXPECT_EQ(warnings.count(), 0);
  mSplitter->showWarningsDialogs(true);
  mSplitter->setPosition(300);
  ASSERT_EQ(warnings.count(), 1);
  EXPECT_EQ(warnings.at(0).at(0).toString(),
            QStringLiteral("SmartSplitter 'Splitter' method 'setPosition' WARNING:"));
  EXPECT_EQ(mSplitter->x(), 180);
}

TEST_F(SplitterFixture, ProportionThatIsNoNumberChangesNothing) {
  Scene();
  mSplitter->OpenSmartSplitter();
  QSignalSpy warnings(mSplitter, &SmartSplitter::Warning);
  const double before = mSplitter->proportion();
  mSplitter->setProportion(std::nan(""));
  // HUGE_VAL is infinite and is ignored like NaN: the bar stays put and the stored proportion is
  // unchanged.
  mSplitter->setProportion(HUGE_VAL);
  EXPECT_EQ(mSplitter->x(), 180);
  EXPECT_DOUBLE_EQ(mSplitter->proportion(), before);
  EXPECT_EQ(warnings.count(), 0);
  mSplitter->showWarningsDialogs(true);
  mSplitter->setProportion(std::nan(""));
  ASSERT_EQ(warnings.count(), 1);
  EXPECT_EQ(warnings.at(0).at(0).toString(),
            QStringLiteral("The value type passed to the SmartSplitter 'Splitter' method "
                           "'setProportion' is not a single or double."));
  // Beyond the range the bar collapses onto the limit.
  mSplitter->setProportion(2.0);
  EXPECT_EQ(mSplitter->x(), 580);
  EXPECT_TRUE(mSplitter->atMaxLimit());
}

// --- Dragging -----------------------------------------------------------------------------------

struct DragCase {
  const char* name;
  // These are applied before opening; with one on, the bar halts at that offset instead of
  // collapsing.
  bool stopAtMin;
  bool stopAtMax;
  int distance;
  int position;   // the bar's left edge afterwards
  int leftWidth;  // as the splitter gave it; the widget keeps 0 for less
  bool leftVisible;
  bool rightVisible;
  // The expected atMinLimit and atMaxLimit after the drag.
  bool atMin;
  bool atMax;
};

class SplitterDrag : public SplitterFixture, public ::testing::WithParamInterface<DragCase> {};

// Range 10..580, offsets 86: the bar stops at 96 and 494 and collapses past 53 and 537.
TEST_P(SplitterDrag, StopsAtTheOffsetsAndCollapsesPastHalfOfThem) {
  const DragCase& c = GetParam();
  Scene();
  mSplitter->StopAtMinOffset(c.stopAtMin);
  mSplitter->StopAtMaxOffset(c.stopAtMax);
  mSplitter->OpenSmartSplitter();
  Show();
  QSignalSpy moved(mSplitter, &SmartSplitter::Moved);
  Drag(*mSplitter, c.distance);
  EXPECT_EQ(mSplitter->x(), c.position);
  EXPECT_EQ(mSplitter->atMinLimit(), c.atMin);
  EXPECT_EQ(mSplitter->atMaxLimit(), c.atMax);
  EXPECT_EQ(mLeft->width(), std::max(c.leftWidth, 0));
  EXPECT_EQ(mLeft->x(), 20);
  EXPECT_EQ(mRight->x(), c.position + 10);
  // The right list always fills from the bar's right edge to 580. A collapse at 580 leaves it 0
  // wide at x 590.
  EXPECT_EQ(mRight->width(), std::max(580 - c.position - 10, 0));
  EXPECT_EQ(mLeft->isVisible(), c.leftVisible);
  EXPECT_EQ(mRight->isVisible(), c.rightVisible);
  EXPECT_EQ(mLeft->y(), 20);
  EXPECT_EQ(mLeft->height(), 300);
  int total = 0;
  // Each Moved carries one step in its first argument, and the steps add up to the whole
  // displacement from 180.
  for (const QList<QVariant>& args : moved) {
    total += args.at(0).toInt();
  }
  EXPECT_EQ(total, c.position - 180);

  // Dragging back restores the sizes and shows the controls again.
  Drag(*mSplitter, 180 - mSplitter->x());
  EXPECT_EQ(mSplitter->x(), 180);
  EXPECT_EQ(mLeft->geometry(), QRect(20, 20, 160, 300));
  EXPECT_EQ(mRight->geometry(), QRect(190, 20, 390, 300));
  EXPECT_TRUE(mLeft->isVisible());
  EXPECT_TRUE(mRight->isVisible());
}

// In PastHalfMinOffset the bar would reach 180 − 128 = 52, below 53, so it collapses to 10 and
// hides the left list; at −127 it reaches 53 and still stops at 96. On the right, 358 gives 538,
// past 537.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitterDrag,
    ::testing::Values(
        DragCase{"Inside", false, false, -50, 130, 110, true, true, false, false},
        DragCase{"InsideRight", false, false, 100, 280, 260, true, true, false, false},
        DragCase{"AtMinOffset", false, false, -84, 96, 76, true, true, false, false},
        DragCase{"BeyondMinOffset", false, false, -120, 96, 76, true, true, false, false},
        DragCase{"JustAboveHalfMinOffset", false, false, -127, 96, 76, true, true, false, false},
        DragCase{"PastHalfMinOffset", false, false, -128, 10, -10, false, true, true, false},
        DragCase{"FarPastMin", false, false, -400, 10, -10, false, true, true, false},
        DragCase{"StopAtMinOffset", true, false, -400, 96, 76, true, true, false, false},
        DragCase{"AtMaxOffset", false, false, 314, 494, 474, true, true, false, false},
        DragCase{"BeyondMaxOffset", false, false, 340, 494, 474, true, true, false, false},
        DragCase{"JustBelowHalfMaxOffset", false, false, 357, 494, 474, true, true, false, false},
        DragCase{"PastHalfMaxOffset", false, false, 358, 580, 560, true, false, false, true},
        DragCase{"StopAtMaxOffset", false, true, 400, 494, 474, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitterFixture, WithoutLiveDragOnlyTheBarFollowsUntilRelease) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "not live");
    // Calling SetUp again assigns a new unique_ptr, which destroys the previous window and its
    // controls, so each pass starts from a fresh scene.
    SetUp();
    Scene();
    mSplitter->DisableLiveDrag(!live);
    mSplitter->OpenSmartSplitter();
    Show();
    QSignalSpy moved(mSplitter, &SmartSplitter::Moved);
    // The bar is still pressed and stands at 240 in both modes, but only live drag moves the lists
    // and emits Moved.
    Drag(*mSplitter, 60, false);
    EXPECT_TRUE(mSplitter->dragging());
    EXPECT_EQ(mSplitter->x(), 240);
    EXPECT_EQ(mLeft->width(), live ? 220 : 160);
    EXPECT_EQ(mRight->x(), live ? 250 : 190);
    EXPECT_EQ(moved.count() > 0, live);
    splittertest::Release(*mSplitter);
    EXPECT_FALSE(mSplitter->dragging());
    EXPECT_EQ(mLeft->width(), 220);
    EXPECT_EQ(mRight->geometry(), QRect(250, 20, 330, 300));
    // Without live drag, the whole move is reported once, on release.
    if (!live) {
      ASSERT_EQ(moved.count(), 1);
      EXPECT_EQ(moved.at(0).at(0).toInt(), 60);
    }
    // The fixture's own TearDown later resets an empty pointer, which does nothing.
    TearDown();
  }
}

TEST_F(SplitterFixture, ConcealedBarIgnoresClicks) {
  Scene();
  mSplitter->OpenSmartSplitter();
  Show();
  // Concealing gives the bar the arrow cursor, and the drag below leaves it at 180.
  mSplitter->setConceal(true);
  EXPECT_EQ(mSplitter->cursor().shape(), Qt::ArrowCursor);
  Drag(*mSplitter, 60);
  EXPECT_EQ(mSplitter->x(), 180);
  mSplitter->setConceal(false);
  EXPECT_EQ(mSplitter->cursor().shape(), Qt::SplitHCursor);
  // A disabled bar also shows the arrow.
  mSplitter->setEnabled(false);
  EXPECT_EQ(mSplitter->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SplitterFixture, HorizontalBarMovesUpAndDown) {
  QListWidget* top = List({20, 20, 560, 160}, "Top");
  // The bar is wider than tall, so it is horizontal and moves along y.
  mSplitter = Splitter({20, 180, 560, 10});
  QListWidget* bottom = List({20, 190, 560, 190}, "Bottom");
  mSplitter->OpenSmartSplitter();
  Show();
  EXPECT_FALSE(mSplitter->isVertical());
  EXPECT_EQ(mSplitter->cursor().shape(), Qt::SplitVCursor);
  // A list without a horizontal scroll bar offers the general offset.
  top->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(mSplitter->MinLimit(), 10);
  // MaxLimit is the bottom list's bottom edge, 190 + 190.
  EXPECT_EQ(mSplitter->MaxLimit(), 380);
  Drag(*mSplitter, 50);
  // The drag of 50 moves the bar from 180 to 230, and the top list grows to 210. The bottom list
  // starts at 240 and is 380 − 240 = 140 high.
  EXPECT_EQ(mSplitter->y(), 230);
  EXPECT_EQ(top->height(), 210);
  EXPECT_EQ(bottom->geometry(), QRect(20, 240, 560, 140));
}

// --- Window resizes ---------------------------------------------------------------------------

// The scene under an anchor helper, as a window lays it out: the right list stretches.
class SplitterResize : public SplitterFixture {
 protected:
  // Builds the scene and anchors its controls against a 600 × 400 design size. It then wires the
  // splitter and the anchors to each other in both directions.
  void Anchor() {
    Scene();
    auto* anchors = new AnchorLayout(&Window(), QSize(600, 400));
    using A = AnchorLayout;
    anchors->Add(mLeft, mLeft->geometry(), A::Left | A::Top | A::Bottom);
    anchors->Add(mSplitter, mSplitter->geometry(), A::Left | A::Top | A::Bottom);
    anchors->Add(mRight, mRight->geometry(), A::Left | A::Right | A::Top | A::Bottom);
    // After each rearrangement, the anchors take the current geometries of the splitter and of
    // each attached control as their new base, so the next relayout starts from what the splitter
    // set.
    QObject::connect(mSplitter, &SmartSplitter::Rearranged, mSplitter, [this, anchors] {
      anchors->Rebase(mSplitter);
      for (QWidget* control : mSplitter->attachedControls()) {
        anchors->Rebase(control, mSplitter->attachedControlGeometry(control));
      }
    });
    // After the anchors lay out a new size, behave lets the splitter reapply its own rules, such
    // as the proportion.
    anchors->SetAfterRelayout([this] { mSplitter->behave(); });
  }
};

TEST_F(SplitterResize, StayProportionalKeepsTheFraction) {
  Anchor();
  mSplitter->StayProportional(true);
  mSplitter->OpenSmartSplitter();
  Show();
  const double fraction = mSplitter->proportion();
  Window().resize(800, 400);
  // 10 + 770 × 170/570 = 239.6
  EXPECT_EQ(mSplitter->x(), 239);
  // The left list is 239 − 20 = 219 wide, and the right list runs from 249 to 780.
  EXPECT_EQ(mLeft->geometry(), QRect(20, 20, 219, 300));
  EXPECT_EQ(mRight->geometry(), QRect(249, 20, 531, 300));
  EXPECT_DOUBLE_EQ(mSplitter->proportion(), fraction);
  Window().resize(600, 400);
  // Back at 600, the same fraction gives 10 + 570 × 170/570 = 180 exactly.
  EXPECT_EQ(mSplitter->x(), 180);
  EXPECT_EQ(mLeft->geometry(), QRect(20, 20, 160, 300));
  EXPECT_EQ(mRight->geometry(), QRect(190, 20, 390, 300));
  // The fraction can also be set.
  mSplitter->setProportion(0.5);
  // 10 + 0.5 × 570 = 295, so the right list runs from 305 to 580.
  EXPECT_EQ(mSplitter->x(), 295);
  EXPECT_EQ(mRight->geometry(), QRect(305, 20, 275, 300));
  mSplitter->resetPosition();
  EXPECT_EQ(mSplitter->x(), 180);
}

TEST_F(SplitterResize, WithoutProportionThePositionStaysAndCollapsedStaysCollapsed) {
  Anchor();
  mSplitter->OpenSmartSplitter();
  Show();
  Drag(*mSplitter, 40);
  Window().resize(800, 500);
  // Without StayProportional the bar keeps x 220 and only its height follows; the right list takes
  // all 200 added pixels.
  EXPECT_EQ(mSplitter->geometry(), QRect(220, 20, 10, 400));
  EXPECT_EQ(mLeft->geometry(), QRect(20, 20, 200, 400));
  EXPECT_EQ(mRight->geometry(), QRect(230, 20, 550, 400));
  Window().resize(600, 400);
  // Shrinking back leaves the bar at 220, and the right list loses the width: 580 − 230 = 350.
  EXPECT_EQ(mRight->geometry(), QRect(230, 20, 350, 300));
  mSplitter->resetPosition();
  EXPECT_EQ(mSplitter->x(), 180);
  EXPECT_EQ(mLeft->width(), 160);

  // 400 is past the collapse point 537, so the bar goes to MaxLimit and hides the right list.
  Drag(*mSplitter, 400);
  ASSERT_TRUE(mSplitter->atMaxLimit());
  EXPECT_EQ(mSplitter->x(), 580);
  Window().resize(800, 400);
  EXPECT_TRUE(mSplitter->atMaxLimit());
  // The bar follows the grown MaxLimit to 780, and the left list fills 20..780.
  EXPECT_EQ(mSplitter->x(), 780);
  EXPECT_FALSE(mRight->isVisible());
  EXPECT_EQ(mLeft->width(), 760);
}

// --- Visibility, centring and nesting ---------------------------------------------------------

TEST_F(SplitterFixture, ControlsBelowTheirMinimumSizeHideAndComeBack) {
  Scene();
  // It lies 4 pixels below the bar's bottom edge 320, so opening attaches it; it is hidden before
  // that.
  auto* hiddenOne = List({190, 324, 100, 40}, "HiddenOne");
  hiddenOne->hide();
  mSplitter->StopAtMinOffset(true);
  mSplitter->OpenSmartSplitter();
  Show();
  mSplitter->setAttachedControlMinSizeVisible(mLeft, 100);
  Drag(*mSplitter, -60);  // left list 100 wide: still shown
  EXPECT_TRUE(mLeft->isVisible());
  // One more pixel puts the bar at 119. The list still gets the width of 99 but hides, being below
  // the minimum of 100.
  Drag(*mSplitter, -1);
  EXPECT_EQ(mLeft->width(), 99);
  EXPECT_FALSE(mLeft->isVisible());
  // The bar is back at 180 and the list is 160 wide, so the list shows again.
  Drag(*mSplitter, 61);
  EXPECT_TRUE(mLeft->isVisible());
  // A control hidden when it was attached is never shown by the splitter.
  ASSERT_TRUE(mSplitter->isAttached(hiddenOne));
  EXPECT_FALSE(mSplitter->attachedControlNormallyVisible(hiddenOne));
  EXPECT_FALSE(hiddenOne->isVisible());
  // Marking the left list as not normally visible keeps it hidden even when a drag gives it room
  // again.
  mSplitter->setAttachedControlNormallyVisible(mLeft, false);
  Drag(*mSplitter, -61);
  Drag(*mSplitter, 61);
  EXPECT_FALSE(mLeft->isVisible());
}

struct FixedCase {
  int distance;
  bool visible;
};

class SplitterFixedControl : public SplitterFixture,
                             public ::testing::WithParamInterface<FixedCase> {};

// A control that neither moves nor resizes hides once the bar's left edge passes its right edge
// by more than one pixel.
TEST_P(SplitterFixedControl, HidesWhenTheBarCoversIt) {
  Scene();
  mSplitter->OpenSmartSplitter();
  Show();
  // The left list keeps 160 wide, with its right edge at 180, whatever the drag does.
  mSplitter->setAttachedControlShouldResize(mLeft, false);
  Drag(*mSplitter, GetParam().distance);
  EXPECT_EQ(mLeft->width(), 160);
  EXPECT_EQ(mLeft->isVisible(), GetParam().visible);
}

// At −1 the bar's edge is 179, one pixel past 180, and the list stays. At −2 the edge is 178 and
// the list hides. A move right never covers it.
INSTANTIATE_TEST_SUITE_P(Edge, SplitterFixedControl,
                         ::testing::Values(FixedCase{-1, true}, FixedCase{-2, false},
                                           FixedCase{10, true}));

TEST_F(SplitterFixture, CentredControlsStayInTheMiddleOfTheirSide) {
  Scene();
  auto* before = new QPushButton(QStringLiteral("Before"), &Window());
  before->setGeometry(40, 340, 100, 20);
  auto* after = new QPushButton(QStringLiteral("After"), &Window());
  after->setGeometry(300, 340, 100, 20);
  // The buttons lie 20 pixels below the bar, too far for proximity, so the handler attaches all
  // four controls when opening emits Open.
  QObject::connect(mSplitter, &SmartSplitter::Open, mSplitter, [&] {
    mSplitter->attach(mLeft);
    mSplitter->attach(mRight);
    mSplitter->attach(before);
    mSplitter->attach(after);
  });
  mSplitter->OpenSmartSplitter();
  Show();
  mSplitter->setAttachedControlShouldCenter(before, true);
  mSplitter->setAttachedControlShouldCenter(after, true);
  // A centred control does not resize, and turning resize back on later clears the centring.
  EXPECT_FALSE(mSplitter->attachedControlShouldResize(after));
  // Before: 10 + 5 + (180 − 10)/2 − 50; after: 190 + (580 − 190)/2 − 50.
  EXPECT_EQ(before->x(), 50);
  EXPECT_EQ(after->x(), 335);
  Drag(*mSplitter, 100);
  // The bar is now at 280: 10 + 5 + 135 − 50 = 100 and 290 + 145 − 50 = 385. Each button is 50
  // further right and keeps its width of 100.
  EXPECT_EQ(before->x(), 100);
  EXPECT_EQ(after->x(), 385);
  EXPECT_EQ(after->width(), 100);
  mSplitter->setAttachedControlShouldResize(after, true);
  EXPECT_FALSE(mSplitter->attachedControlShouldCenter(after));
}

TEST_F(SplitterFixture, NestedSplitterFollowsAfterADrag) {
  mLeft = List({20, 20, 160, 300}, "A");
  SmartSplitter* outer = Splitter({180, 20, 10, 300}, "Outer");
  QListWidget* middle = List({190, 20, 150, 300}, "B");
  SmartSplitter* inner = Splitter({340, 20, 10, 300}, "Inner");
  mRight = List({350, 20, 230, 300}, "C");
  // The inner splitter is opened first with StayProportional, so after the outer drag it keeps 0.4
  // of its new range.
  inner->StayProportional(true);
  inner->OpenSmartSplitter();
  QObject::connect(outer, &SmartSplitter::Open, outer, [&] {
    outer->attach(mLeft);
    outer->attach(middle);
    outer->attach(inner);
    outer->attach(mRight);
    // The middle list rides along; the inner splitter shares the room out again.
    outer->setAttachedControlShouldResize(middle, false);
  });
  outer->OpenSmartSplitter();
  Show();
  EXPECT_TRUE(outer->attachedControlShouldMove(inner));
  // The attached inner splitter moves with the outer bar without being resized by it.
  EXPECT_FALSE(outer->attachedControlShouldResize(inner));
  EXPECT_EQ(inner->MinLimit(), 180);
  EXPECT_EQ(inner->MaxLimit(), 580);
  // The inner range runs from 180 to 580, and 0.4 is (340 − 180) / (580 − 180).
  EXPECT_DOUBLE_EQ(inner->proportion(), 0.4);

  outer->behave();
  // behave with nothing changed leaves the inner bar at 340.
  EXPECT_EQ(inner->x(), 340);
  Drag(*outer, 40);
  EXPECT_EQ(outer->x(), 220);
  EXPECT_EQ(mLeft->width(), 200);
  // The inner bar's range is now 220..580; 0.4 of it is 364.
  EXPECT_EQ(inner->MinLimit(), 220);
  EXPECT_EQ(inner->x(), 364);
  // The middle list now runs from the outer bar's right edge 230 to the inner bar at 364, and the
  // right list runs from 374 to 580.
  EXPECT_EQ(middle->geometry(), QRect(230, 20, 134, 300));
  EXPECT_EQ(mRight->geometry(), QRect(374, 20, 206, 300));
}
