/*
 * Turns a thin bar into a splitter that moves and resizes the controls on either side of it.
 * OpenSmartSplitter must run first: it picks the orientation (a bar narrower than it is tall is
 * vertical and moves along x, unless swapped), records the position and window size at open, works
 * out the limits, and lets Open receivers attach controls before falling back to
 * attachNearbyControls. Every move, whether from a drag, setPosition, setProportion or behave,
 * goes through moveDistance, which clamps the target to the limits and offsets.
 * adjustAttachedControls then shifts, resizes, centres, shows or hides each entry in mAttached.
 * Warnings go to the Warning signal when it has a receiver, or to a message box otherwise, and an
 * optional CanvasSmartSplitterDebugger in the window draws the limits.
 */
#include "ui/splitter/SmartSplitter.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "ui/splitter/CanvasSmartSplitterDebugger.h"

namespace {

// Sentinel for a minimum limit not yet worked out; assignLimits and moveDistance turn it into 0
// before any arithmetic.
constexpr int kNotWorkedOut = 9999;
// Slack in pixels for nearness tests: whether a control touches or overlaps the bar, and whether
// an embedded control reaches its container's far side.
constexpr int kTolerance = 5;

// The desktop toolkit's control kinds, as Qt widgets show them.
bool IsListBox(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) != nullptr;
}
bool IsMultiLineTextField(const QWidget* w) {
  return qobject_cast<const QTextEdit*>(w) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(w) != nullptr;
}
bool IsTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) != nullptr || IsMultiLineTextField(w);
}
bool IsLabel(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) != nullptr;
}
bool IsMultiLineLabel(const QWidget* w) {
  const auto* label = qobject_cast<const QLabel*>(w);
  return label != nullptr && (label->wordWrap() || label->text().contains(QLatin1Char('\n')));
}
bool IsPopupMenu(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) != nullptr;
}
bool IsCheckOrRadio(const QWidget* w) {
  return qobject_cast<const QCheckBox*>(w) != nullptr ||
         qobject_cast<const QRadioButton*>(w) != nullptr;
}
bool IsGroupBox(const QWidget* w) {
  return qobject_cast<const QGroupBox*>(w) != nullptr;
}
bool IsTabPanel(const QWidget* w) {
  return qobject_cast<const QTabWidget*>(w) != nullptr;
}
bool IsPagePanel(const QWidget* w) {
  return qobject_cast<const QStackedWidget*>(w) != nullptr;
}
// A plain QFrame: a line (plain), a separator (sunken or raised line) or a rectangle.
const QFrame* PlainFrame(const QWidget* w) {
  // Compares the exact meta-object, so classes derived from QFrame (QLabel is one) are never
  // treated as plain frames.
  return w->metaObject() == &QFrame::staticMetaObject ? static_cast<const QFrame*>(w) : nullptr;
}
bool IsLineShape(const QWidget* w) {
  const QFrame* frame = PlainFrame(w);
  return frame != nullptr &&
         (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine) &&
         frame->frameShadow() == QFrame::Plain;
}
bool IsSeparator(const QWidget* w) {
  const QFrame* frame = PlainFrame(w);
  return frame != nullptr &&
         (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine) &&
         frame->frameShadow() != QFrame::Plain;
}
bool IsRectangle(const QWidget* w) {
  const QFrame* frame = PlainFrame(w);
  return frame != nullptr && frame->frameShape() != QFrame::HLine &&
         frame->frameShape() != QFrame::VLine && frame->frameShape() != QFrame::NoFrame;
}
// A custom-drawn control: a bare QWidget or a class derived straight from it.
bool IsCanvas(const QWidget* w) {
  return w->metaObject() == &QWidget::staticMetaObject ||
         w->metaObject()->superClass() == &QWidget::staticMetaObject;
}
bool HasVerticalScrollBar(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
  return area != nullptr && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}
bool HasHorizontalScrollBar(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
  return area != nullptr && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}
int Anchors(const QWidget* w) {
  // Reads the dynamic property "anchorEdges" as a bit set of kLeft, kTop, kRight and kBottom; a
  // widget without the property gives 0, meaning no anchors.
  return w->property("anchorEdges").toInt();
}
constexpr int kLeft = 1;
constexpr int kTop = 2;
constexpr int kRight = 4;
constexpr int kBottom = 8;

}  // namespace

SmartSplitter::SmartSplitter(QWidget* parent) : QWidget(parent) {
  // Keeps a click on the bar from taking focus away from the control being edited.
  setFocusPolicy(Qt::NoFocus);
}

SmartSplitter::~SmartSplitter() {
  // Only the bookkeeping is dropped here; the controls themselves are left where they are.
  unAttachAllControls();
  mDebugCanvas = nullptr;
  emit Close();
}

void SmartSplitter::OpenSmartSplitter() {
  mOpening = true;
  mIsVertical = width() < height();
  if (mSwapOrientation) {
    mIsVertical = !mIsVertical;
  }
  // A value still 0 at open counts as not set, so these limits and offsets are then worked out
  // from the attached controls and the window; a limit set to exactly 0 is therefore worked out
  // too.
  mMaxLimitPropSet = mMaxLimit != 0;
  mMinLimitPropSet = mMinLimit != 0;
  mMaxLimitOffsetPropSet = mMaxLimitOffset != 0;
  mMinLimitOffsetPropSet = mMinLimitOffset != 0;
  if (mDebug) {
    // Calling setDebug again finds the window's debugger, which may not have existed when mDebug
    // was first set.
    setDebug(true);
  }
  // resetPosition returns to this position, shifted by how much the window has grown since open
  // when the bar is anchored to the far edge.
  mPositionAtOpen = position();
  mWindowSizeAtOpen = WindowSize();
  mWindowSizeLast = mWindowSizeAtOpen;

  setFocusPolicy(Qt::NoFocus);
  mShowWarningsDialogs = false;
  mDoNotAttachEmbeddedControls = false;
  // Negative offsets are raised to 0 so that the half-offset snap tests in moveDistance stay
  // meaningful.
  mMaxLimitOffset = std::max(mMaxLimitOffset, 0);
  mMinLimitOffset = std::max(mMinLimitOffset, 0);
  mAtMinLimit = false;
  mAtMaxLimit = false;
  if (!mMinLimitPropSet) {
    // The sentinel lets assignLimits take the minimum from the nearest control behind the bar, and
    // otherwise fall back to 0.
    mMinLimit = kNotWorkedOut;
  }

  // The textured window style is a dynamic property of the window; a tab panel has its own face.
  bool insideTabPanel = false;
  for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    insideTabPanel = insideTabPanel || IsTabPanel(w);
  }
  // The grip uses the darker face only on a textured window and only when no tab panel lies
  // between the bar and the window.
  mBackgroundDark = window()->property("textured").toBool() && !insideTabPanel;
  mGrip.setColors(mBackgroundDark);
  assignCursor();
  if (!mMaxLimitPropSet) {
    // By default the bar can travel until its far side meets the far side of its parent, e.g. a
    // parent 600 wide and a bar 6 wide give 594.
    mMaxLimit = WindowSize() - Size();
  }
  // Re-applied now that the orientation is known, so the grip is sized with the right thickness
  // and length.
  setHandleType(mHandleType);
  mGrip.fillDimpleTables(mBackgroundDark);

  // The list is emptied before Open is emitted, so receivers of Open start from nothing; only when
  // they attach nothing does the bar go looking for its neighbours.
  unAttachAllControls();
  emit Open();
  if (mAttached.empty()) {
    attachNearbyControls();
  }
  assignLimits();
  const int range = mMaxLimit - mMinLimit;
  // The starting fraction of the range, e.g. min 0, max 594, bar at 297 gives 0.5; an empty range
  // counts as 0.
  mProportionValue = range != 0 ? static_cast<double>(position() - mMinLimit) / range : 0.0;
  mProportionAtOpen = mProportionValue;
}

int SmartSplitter::position() const {
  return mIsVertical ? x() : y();
}
int SmartSplitter::Size() const {
  return mIsVertical ? width() : height();
}
int SmartSplitter::WindowSize() const {
  // With no parent there is no window extent, and 0 is returned, which also turns off the
  // window-growth shift in assignLimits.
  const QWidget* parent = parentWidget();
  if (parent == nullptr) {
    return 0;
  }
  return mIsVertical ? parent->width() : parent->height();
}

int SmartSplitter::LocalAxisPos(const QWidget* widget) const {
  return mIsVertical ? widget->x() : widget->y();
}

int SmartSplitter::AxisPos(const QWidget* widget) const {
  // A control in another container is mapped through the window into the bar's parent's
  // coordinates, so controls inside group boxes or pages can be compared with the bar's own
  // position.
  if (widget->parentWidget() == parentWidget() || parentWidget() == nullptr ||
      widget->parentWidget() == nullptr) {
    return LocalAxisPos(widget);
  }
  const QPoint point =
      parentWidget()->mapFrom(window(), widget->parentWidget()->mapTo(window(), widget->pos()));
  return mIsVertical ? point.x() : point.y();
}

int SmartSplitter::AxisSize(const QWidget* widget) const {
  // A control pushed below zero size keeps its negative given size for as long as it is still
  // shown at 0, so the moves add up exactly. For example, a control 20 wide with the bar moving 30
  // into it is given -10 and shown at 0, and moving back 30 brings it to 20 again.
  if (const Attached* entry = Find(widget); entry != nullptr && entry->sizeGiven) {
    const int actual = mIsVertical ? widget->width() : widget->height();
    if (actual == std::max(entry->givenSize, 0)) {
      return entry->givenSize;
    }
  }
  return mIsVertical ? widget->width() : widget->height();
}

QString SmartSplitter::Name(const QWidget* control) const {
  if (control == nullptr) {
    return {};
  }
  return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                         : control->objectName();
}

SmartSplitter::Attached* SmartSplitter::Find(const QWidget* control) {
  // Linear search; a null control never matches an entry.
  for (Attached& entry : mAttached) {
    if (control != nullptr && entry.control == control) {
      return &entry;
    }
  }
  return nullptr;
}

const SmartSplitter::Attached* SmartSplitter::Find(const QWidget* control) const {
  return const_cast<SmartSplitter*>(this)->Find(control);
}

std::vector<QWidget*> SmartSplitter::attachedControls() const {
  std::vector<QWidget*> controls;
  for (const Attached& entry : mAttached) {
    if (entry.control) {
      controls.push_back(entry.control);
    }
  }
  return controls;
}

bool SmartSplitter::isAttached(const QWidget* control) const {
  return Find(control) != nullptr;
}
bool SmartSplitter::attachedControlBehind(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr && entry->behind;
}
bool SmartSplitter::attachedControlShouldMove(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr && entry->shouldMove;
}
bool SmartSplitter::attachedControlShouldResize(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr && entry->shouldResize;
}
bool SmartSplitter::attachedControlShouldCenter(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr && entry->shouldCenter;
}
int SmartSplitter::attachedControlMinSizeVisible(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr ? entry->minSizeVisible : 0;
}
bool SmartSplitter::attachedControlNormallyVisible(const QWidget* control) const {
  const Attached* entry = Find(control);
  return entry != nullptr && entry->normallyVisible;
}

QRect SmartSplitter::attachedControlGeometry(const QWidget* control) const {
  if (control == nullptr) {
    return {};
  }
  // The size along the axis is the given size, which may be negative while the control is squeezed
  // away.
  QRect geometry = control->geometry();
  if (mIsVertical) {
    geometry.setWidth(AxisSize(control));
  } else {
    geometry.setHeight(AxisSize(control));
  }
  return geometry;
}

void SmartSplitter::attachNearbyControls() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) {
    return;
  }
  const QRect bar = geometry();
  // Only direct children of the bar's parent are looked at; controls inside them are reached
  // through attach's recursion into embedded controls.
  for (QObject* child : parent->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (control == nullptr || control == this || control->isWindow() ||
        qobject_cast<CanvasSmartSplitterDebugger*>(control) != nullptr) {
      continue;
    }
    const QRect c = control->geometry();
    // Across the bar the two overlap, give or take the tolerance; along it they touch.
    const auto within = [](int value, int from, int to) {
      return value > from - kTolerance && value < to + kTolerance;
    };
    bool overlaps = false;
    bool touches = false;
    if (mIsVertical) {
      const int top = bar.y();
      const int bottom = bar.y() + bar.height();
      // For a vertical bar a control overlaps when its top or bottom edge falls within the bar's
      // height, give or take the tolerance, or when it spans the whole bar; it touches when its
      // right edge is within 5 of the bar's left, or its left is within 5 of the bar's right. E.g.
      // a bar at x 200 and a control from 100 to 198 gives 2, so they touch.
      overlaps = within(c.y(), top, bottom) || within(c.y() + c.height(), top, bottom) ||
                 (c.y() <= top && c.y() + c.height() >= bottom);
      touches = std::abs(bar.x() - (c.x() + c.width())) < kTolerance ||
                std::abs(bar.x() + bar.width() - c.x()) < kTolerance;
    } else {
      const int left = bar.x();
      const int right = bar.x() + bar.width();
      overlaps = within(c.x(), left, right) || within(c.x() + c.width(), left, right) ||
                 (c.x() <= left && c.x() + c.width() >= right);
      touches = std::abs(bar.y() - (c.y() + c.height())) < kTolerance ||
                std::abs(bar.y() + bar.height() - c.y()) < kTolerance;
    }
    if (overlaps && touches) {
      attach(control);
    }
  }
}

void SmartSplitter::attach(QWidget* control) {
  // Plain line shapes are never attached.
  if (control == nullptr || control == this || IsLineShape(control)) {
    return;
  }
  if (isAttached(control)) {
    // A duplicate is always ignored; only the warning depends on mShowWarningsDialogs.
    if (mShowWarningsDialogs) {
      Warn(QStringLiteral("The control '") + Name(control) +
               QStringLiteral("' is already attached to smartSplitter '") + Name(this) +
               QStringLiteral("'.   This attach request will be ignored."),
           {});
    }
    return;
  }
  QWidget* parent = control->parentWidget();
  const QWidget* container = ContainerOf(control);
  // A control is embedded when its container (a parent, or a page panel or tab panel for controls
  // on pages) is already attached, so it rides along with that container instead of moving on its
  // own.
  const bool embedded = container != nullptr && isAttached(container);

  Attached entry;
  entry.control = control;
  entry.normallyVisible = !control->isHidden();
  entry.shouldCenter = false;
  entry.minSizeVisible = suggestMinSizeControlShouldBeVisible(control);
  // Side is decided once, by where the control starts compared with the bar at the time of
  // attaching.
  const bool before = AxisPos(control) < position();
  if (before) {
    entry.behind = true;
    entry.shouldMove = false;
    if (embedded) {
      const int farEdge = LocalAxisPos(control) + AxisSize(control);
      const int parentSize = mIsVertical ? parent->width() : parent->height();
      // An embedded control behind the bar grows with its container only when its far edge sits
      // within the tolerance of the container's far side.
      entry.shouldResize =
          std::abs(farEdge - parentSize) < kTolerance && suggestWhetherControlShouldResize(control);
    } else {
      entry.shouldResize = suggestWhetherControlShouldResize(control);
    }
  } else {
    entry.behind = false;
    // Controls ahead of the bar move with it unless they are embedded, in which case their
    // container carries them.
    entry.shouldMove = !embedded;
    entry.shouldResize = !embedded && suggestWhetherControlShouldResize(control);
  }
  mAttached.push_back(entry);
  if (before) {
    // The minimum limit follows the control behind that starts nearest its parent's start, and the
    // maximum follows the control ahead whose far edge is furthest.
    setMinAttachedControl(control, true);
  } else {
    setMaxAttachedControl(control, true);
  }

  const int offset = suggestOffsetSizeForControl(control);
  if (before && !mMinLimitOffsetPropSet) {
    // Offsets only ever grow to the largest suggestion among the controls attached on that side,
    // and never override a value set before open.
    mMinLimitOffset = std::max(mMinLimitOffset, offset);
  } else if (!before && !mMaxLimitOffsetPropSet) {
    mMaxLimitOffset = std::max(mMaxLimitOffset, offset);
  }

  if (!mDoNotAttachEmbeddedControls && controlCommonlyHasEmbeddedControls(control)) {
    // Recursion attaches inner controls after their container is already in the list, which is
    // what marks them as embedded.
    for (QWidget* inner : EmbeddedControls(control)) {
      attach(inner);
    }
  }
}

bool SmartSplitter::controlCommonlyHasEmbeddedControls(const QWidget* control) {
  return IsTabPanel(control) || IsPagePanel(control) || IsGroupBox(control) || IsCanvas(control) ||
         IsRectangle(control) || IsTextField(control) || IsListBox(control);
}

QWidget* SmartSplitter::ContainerOf(const QWidget* control) {
  QWidget* parent = control->parentWidget();
  QWidget* grandparent = parent != nullptr ? parent->parentWidget() : nullptr;
  // Qt's QTabWidget keeps its pages in an internal QStackedWidget, so a page's grandparent is
  // checked for that stack.
  auto* stack = qobject_cast<QStackedWidget*>(grandparent);
  if (stack == nullptr) {
    return parent;
  }
  // A control on a page belongs to the page panel, or to the tab panel whose pages they are.
  if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
      tabs != nullptr && tabs->indexOf(parent) >= 0) {
    return tabs;
  }
  return stack;
}

std::vector<QWidget*> SmartSplitter::EmbeddedControls(const QWidget* container) {
  std::vector<QWidget*> controls;
  const auto addChildren = [&controls](const QWidget* holder) {
    // Only direct children of each holder are collected; deeper levels are reached when attach
    // recurses again.
    for (QObject* child : holder->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget != nullptr && !widget->isWindow() &&
          !widget->objectName().startsWith(QLatin1String("qt_"))) {
        controls.push_back(widget);
      }
    }
  };
  // Tab and page panels hold their controls on their pages, every page in turn.
  if (const auto* tabs = qobject_cast<const QTabWidget*>(container)) {
    for (int page = 0; page < tabs->count(); ++page) {
      addChildren(tabs->widget(page));
    }
    return controls;
  }
  if (const auto* stack = qobject_cast<const QStackedWidget*>(container)) {
    for (int page = 0; page < stack->count(); ++page) {
      addChildren(stack->widget(page));
    }
    return controls;
  }
  // Scroll areas and edit fields hold only their own parts; Qt's parts are named "qt_...".
  if (qobject_cast<const QAbstractScrollArea*>(container) != nullptr ||
      qobject_cast<const QLineEdit*>(container) != nullptr) {
    return controls;
  }
  addChildren(container);
  return controls;
}

void SmartSplitter::setMaxLimit(int limit) {
  mMaxLimit = limit;
  // Forgetting the control means assignLimits no longer overrides this limit; a maximum with no
  // control is then shifted by window growth. Attaching another control on that side sets the
  // control again.
  mMaxAttachedControl = nullptr;
}

void SmartSplitter::setMinLimit(int limit) {
  mMinLimit = limit;
  mMinAttachedControl = nullptr;
}

void SmartSplitter::setMaxLimitOffset(int offset) {
  mMaxLimitOffset = std::max(offset, 0);
}
void SmartSplitter::setMinLimitOffset(int offset) {
  mMinLimitOffset = std::max(offset, 0);
}

void SmartSplitter::setMaxLimitOffset(QWidget* control) {
  if (control == nullptr) {
    return;
  }
  assignLimits();
  // Chosen so that the largest position mMaxLimit minus the offset puts the bar's far side at the
  // control's start, e.g. max 594, bar 6, control at 400 gives 200, so the bar stops at 394.
  mMaxLimitOffset = mMaxLimit + Size() - AxisPos(control);
}

void SmartSplitter::setMinLimitOffset(QWidget* control) {
  if (control == nullptr) {
    return;
  }
  assignLimits();
  // Chosen so that the smallest position, mMinLimit plus the offset, is the control's far edge.
  mMinLimitOffset = AxisPos(control) + AxisSize(control) - mMinLimit;
}

void SmartSplitter::setMaxAttachedControl(QWidget* control, bool onlyIfFurther) {
  // With onlyIfFurther the control replaces the current one only when its far edge lies beyond the
  // current one's far edge.
  if (!onlyIfFurther || !mMaxAttachedControl ||
      AxisPos(control) + AxisSize(control) >
          AxisPos(mMaxAttachedControl) + AxisSize(mMaxAttachedControl)) {
    mMaxAttachedControl = control;
  }
}

void SmartSplitter::setMinAttachedControl(QWidget* control, bool onlyIfCloser) {
  if (!onlyIfCloser || !mMinAttachedControl || AxisPos(control) < AxisPos(mMinAttachedControl)) {
    mMinAttachedControl = control;
  }
}

// Should run before any move, because the attached controls or the window may have changed since
// the last call.
void SmartSplitter::assignLimits() {
  if (mMinLimit == kNotWorkedOut) {
    mMinLimit = 0;
  }
  if (mMinAttachedControl && !mMinLimitPropSet) {
    // The minimum is the nearest control's start less the bar's size.
    mMinLimit = AxisPos(mMinAttachedControl) - Size();
  }
  if (!mMaxLimitPropSet) {
    if (mMaxAttachedControl) {
      mMaxLimit = AxisPos(mMaxAttachedControl) + AxisSize(mMaxAttachedControl);
    } else {
      // Without a control, the maximum follows the window, e.g. max 594 with the window grown from
      // 600 to 700 becomes 694. mWindowSizeLast is updated on every call, so each resize is
      // counted only once.
      mMaxLimit += WindowSize() - mWindowSizeLast;
    }
  }
  mWindowSizeLast = WindowSize();
}

void SmartSplitter::moveDistance(int distance, bool relayout) {
  if (mMinLimit == kNotWorkedOut) {
    mMinLimit = 0;
  }
  const int p = position();
  const int range = mMaxLimit - mMinLimit;
  // On relayout with stay-proportional, the distance is derived from the stored fraction, e.g. min
  // 0, max 694, fraction 0.5 and bar at 297 gives a distance of 50.
  if (relayout && mStayProportional) {
    distance = static_cast<int>(mMinLimit + range * mProportionValue - p);
  } else {
    // An empty range has no fraction: the bar counts as at its start.
    mProportionValue = range != 0 ? static_cast<double>(p + distance - mMinLimit) / range : 0.0;
  }
  // The fraction is clamped only after use, so a value above 1 still asks for a target past the
  // maximum; the limit checks below catch that.
  mProportionValue = std::clamp(mProportionValue, 0.0, 1.0);

  int target = p + distance;
  // A target below the minimum plus half the offset snaps to the minimum itself and collapses that
  // side; anything else is held at the minimum plus the full offset. With min 0 and offset 100, a
  // target of 40 snaps to 0 and 70 is pushed to 100. On relayout a bar already at the limit stays
  // there, and mStopAtMinOffset turns the snap off.
  if (((p + distance < mMinLimit + mMinLimitOffset / 2.0) || (mAtMinLimit && relayout)) &&
      !mStopAtMinOffset) {
    mAtMinLimit = true;
    target = mMinLimit;
  } else {
    mAtMinLimit = false;
    target = std::max(target, mMinLimit + mMinLimitOffset);
  }
  // Same rule at the far end; it is tested after the minimum, so when the two ranges overlap the
  // maximum wins.
  if (((mMaxLimit - mMaxLimitOffset / 2.0 < p + distance) || (mAtMaxLimit && relayout)) &&
      !mStopAtMaxOffset) {
    mAtMaxLimit = true;
    target = mMaxLimit;
  } else {
    mAtMaxLimit = false;
    target = std::min(target, mMaxLimit - mMaxLimitOffset);
  }
  // Final clamp into [mMinLimit, mMaxLimit], whatever the offsets did.
  target = std::min(std::max(target, mMinLimit), mMaxLimit);

  const int moved = target - p;
  // A relayout always goes on even without motion, so that controls are laid out again after a
  // window or limit change.
  if (moved == 0 && !relayout) {
    return;
  }
  if (mIsVertical) {
    move(target, y());
  } else {
    move(x(), target);
  }
  if (mMouseDownTriggered && mDebugCanvas) {
    mDebugCanvas->clearP();
  }
  // With live drag off, a drag only moves the bar; the controls catch up at release, or in
  // setPosition, and a relayout still adjusts them here.
  if (!mDisableLiveDrag) {
    emit Moved(moved);
    adjustAttachedControls(moved, relayout);
  } else if (relayout) {
    adjustAttachedControls(moved, relayout);
  }
  emit Rearranged();
}

void SmartSplitter::adjustAttachedControls(int distance, bool relayout) {
  const int p = position();
  const int barSize = Size();
  // A nested splitter's behave may attach or detach: walk a copy.
  const std::vector<Attached> entries = mAttached;
  for (const Attached& copy : entries) {
    QWidget* control = copy.control;
    Attached* entry = Find(control);
    if (control == nullptr || entry == nullptr) {
      continue;
    }
    const int local = LocalAxisPos(control);
    // Centring works in the bar's parent's space; the control moves by the same amount locally.
    const int spaceShift = AxisPos(control) - local;
    int pos = local;
    int size = AxisSize(control);
    if (entry->behind) {
      if (entry->shouldCenter) {
        // Centres the control between the minimum limit plus the bar's size and the bar, e.g. min
        // 0, bar 6 at 206 and a control 100 wide give 56, so its centre at 106 sits midway between
        // 6 and 206.
        pos = static_cast<int>(mMinLimit + barSize / 2.0 + (p - mMinLimit) / 2.0 - size / 2.0) -
              spaceShift;
      } else {
        pos += entry->shouldMove ? distance : 0;
        // A resizing control behind the bar grows as the bar moves away from it; one ahead shrinks
        // by the same amount.
        size += entry->shouldResize ? distance : 0;
      }
    } else if (entry->shouldCenter) {
      pos =
          static_cast<int>(p + barSize + (mMaxLimit - p - barSize) / 2.0 - size / 2.0) - spaceShift;
    } else {
      pos += entry->shouldMove ? distance : 0;
      size -= entry->shouldResize ? distance : 0;
    }

    // A control at zero or negative size is hidden at once; the room test below makes the final
    // decision.
    if (size <= 0) {
      control->hide();
    }
    // Geometry is touched only when something changed, and then the possibly negative size is
    // remembered, so AxisSize keeps track of it.
    if (size != AxisSize(control) || pos != local) {
      entry->givenSize = size;
      entry->sizeGiven = true;
      const int shown = std::max(size, 0);
      if (mIsVertical) {
        control->setGeometry(pos, control->y(), shown, control->height());
      } else {
        control->setGeometry(control->x(), pos, control->width(), shown);
      }
    }

    bool room = size > 0 && size >= entry->minSizeVisible;
    // A control that neither moves nor resizes is hidden as soon as the bar covers it by more than
    // a pixel or two.
    if (!entry->shouldMove && !entry->shouldResize) {
      const int slack = mIsVertical ? 1 : 2;
      const int spacePos = pos + spaceShift;
      if (entry->behind && p + slack < spacePos + size) {
        room = false;
      }
      if (!entry->behind && spacePos < p + barSize - slack) {
        room = false;
      }
    }
    QWidget* parent = control->parentWidget();
    // An embedded control that would stick out of its container is hidden rather than clipped;
    // nested splitters are exempt.
    if (qobject_cast<SmartSplitter*>(control) == nullptr && parent != nullptr &&
        parent != parentWidget()) {
      const QRect g = control->geometry();
      const int left = mIsVertical ? pos : g.x();
      const int top = mIsVertical ? g.y() : pos;
      const int right = left + (mIsVertical ? size : g.width());
      const int bottom = top + (mIsVertical ? g.height() : size);
      if (left < 0 || top < 0 || right > parent->width() || bottom > parent->height()) {
        room = false;
      }
    }
    // Only controls that were visible when attached, or marked normally visible, are ever shown
    // again.
    if (room && control->isHidden() && entry->normallyVisible) {
      control->show();
    } else if (!room && !control->isHidden()) {
      control->hide();
    }
    if (mDebugCanvas) {
      mDebugCanvas->markControl(control);
    }
  }
  // After a real move, nested splitters with the same orientation re-apply their limits and
  // position to the space they were given; relayouts skip this.
  if (!relayout) {
    for (const Attached& copy : entries) {
      auto* nested = qobject_cast<SmartSplitter*>(copy.control.data());
      if (nested != nullptr && nested->isVertical() == mIsVertical && isAttached(nested)) {
        nested->behave();
      }
    }
  }
  emit Rearranged();
}

void SmartSplitter::behave() {
  // Re-applies the current position (its fraction, or the limit it is stuck to) after the limits
  // change, e.g. after the window was resized.
  assignLimits();
  moveDistance(0, true);
  refreshDebugCanvas();
}

void SmartSplitter::setPosition(int target) {
  // Without attached controls there are no limits to work from, so the call is ignored.
  if (warningIfNonAttached(QStringLiteral("setPosition"))) {
    return;
  }
  const int before = position();
  moveDistance(target - position(), false);
  if (mDisableLiveDrag) {
    // With live drag off, moveDistance leaves the controls alone, so they are moved here by the
    // bar's actual motion.
    adjustAttachedControls(position() - before, true);
  }
  refreshDebugCanvas();
}

void SmartSplitter::resetPosition() {
  if (mStayProportional) {
    setProportion(mProportionAtOpen);
    return;
  }
  const int farEdge = mIsVertical ? kRight : kBottom;
  const bool anchoredFar = (Anchors(this) & farEdge) != 0;
  // For example, opened at 300 with the window now 100 larger and the bar anchored to its far
  // edge, the bar goes back to 400.
  setPosition(mPositionAtOpen + (anchoredFar ? WindowSize() - mWindowSizeAtOpen : 0));
}

void SmartSplitter::setProportion(double value) {
  if (warningIfNonAttached(QStringLiteral("setProportion"))) {
    return;
  }
  // Not a number (or an infinite one) is no fraction: it would give no position at all.
  if (!std::isfinite(value)) {
    if (mShowWarningsDialogs) {
      Warn(QStringLiteral("The value type passed to the SmartSplitter '") + Name(this) +
               QStringLiteral("' method 'setProportion' is not a single or double."),
           QStringLiteral("Proportion must be referenced as a single or double - double is "
                          "preferred as that is how it is referenced internally."));
    }
    return;
  }
  mProportionValue = value;
  // Clearing the at-limit flags keeps behave from holding the bar at a limit it was snapped to.
  mAtMinLimit = false;
  mAtMaxLimit = false;
  const bool stay = mStayProportional;
  // Stay-proportional is forced only for this behave, so moveDistance takes its target from the
  // new fraction, and the earlier setting is then restored.
  mStayProportional = true;
  behave();
  mStayProportional = stay;
  refreshDebugCanvas();
}

void SmartSplitter::unAttach(QWidget* control, bool quiet) {
  const auto found = std::find_if(mAttached.begin(), mAttached.end(), [control](const Attached& e) {
    return control != nullptr && e.control == control;
  });
  if (found == mAttached.end()) {
    if (!quiet) {
      warningForControlNotAttached(control, QStringLiteral("unAttach"));
    }
    return;
  }
  mAttached.erase(found);
  // Limits never come from a control that is gone.
  if (mMinAttachedControl == control) {
    mMinAttachedControl = nullptr;
  }
  if (mMaxAttachedControl == control) {
    mMaxAttachedControl = nullptr;
  }
  // Inner controls are removed quietly, since they may never have been attached.
  if (controlCommonlyHasEmbeddedControls(control)) {
    for (QWidget* inner : EmbeddedControls(control)) {
      unAttach(inner, true);
    }
  }
}

void SmartSplitter::unAttachAllControls() {
  // The limits keep their last values; only the controls they came from are forgotten.
  mAttached.clear();
  mMaxAttachedControl = nullptr;
  mMinAttachedControl = nullptr;
}

void SmartSplitter::setAttachedControlMinSizeVisible(QWidget* control, int size) {
  Attached* entry = Find(control);
  if (entry == nullptr) {
    warningForControlNotAttached(control, QStringLiteral("setAttachedControlMinSizeVisible"));
    return;
  }
  entry->minSizeVisible = size;
}

void SmartSplitter::setAttachedControlShouldResize(QWidget* control, bool on) {
  Attached* entry = Find(control);
  if (entry == nullptr) {
    warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldResize"));
    return;
  }
  entry->shouldResize = on;
  if (on) {
    // Resizing and centring exclude each other: turning one on turns the other off.
    entry->shouldCenter = false;
  }
}

void SmartSplitter::setAttachedControlShouldMove(QWidget* control, bool on) {
  Attached* entry = Find(control);
  if (entry == nullptr) {
    warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldMove"));
    return;
  }
  entry->shouldMove = on;
}

void SmartSplitter::setAttachedControlShouldCenter(QWidget* control, bool on) {
  Attached* entry = Find(control);
  if (entry == nullptr) {
    warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldCenter"));
    return;
  }
  entry->shouldCenter = on;
  if (on) {
    entry->shouldResize = false;
  }
  assignLimits();
  // Centring takes effect at once with a zero-distance relayout rather than waiting for the next
  // move.
  adjustAttachedControls(0, true);
}

void SmartSplitter::setAttachedControlNormallyVisible(QWidget* control, bool on) {
  Attached* entry = Find(control);
  if (entry == nullptr) {
    warningForControlNotAttached(control, QStringLiteral("setAttachedControlNormallyVisible"));
    return;
  }
  entry->normallyVisible = on;
}

int SmartSplitter::suggestMinSizeControlShouldBeVisible(const QWidget* control) const {
  // The first matching kind decides; check boxes, radio buttons, text fields and popup menus have
  // a minimum only beside a vertical bar, and any other kind gets 2.
  if (IsListBox(control)) {
    return 20;
  }
  if (mIsVertical && IsCheckOrRadio(control)) {
    return 18;
  }
  if (mIsVertical && IsTextField(control)) {
    return 20;
  }
  if (mIsVertical && IsPopupMenu(control)) {
    return 18;
  }
  if (IsGroupBox(control) || IsPagePanel(control) || IsTabPanel(control)) {
    return 28;
  }
  return 2;
}

int SmartSplitter::suggestOffsetSizeForControl(const QWidget* control) const {
  // The first matching kind gives the offset. A horizontal list box without a horizontal scroll
  // bar falls through every test to 30. A scroll bar counts as present unless its policy is always
  // off.
  if (IsTabPanel(control)) {
    return 140;
  }
  if (IsGroupBox(control) || IsPagePanel(control)) {
    return 100;
  }
  if (IsListBox(control)) {
    if (mIsVertical) {
      return 86;
    }
    if (HasHorizontalScrollBar(control)) {
      return 66;
    }
  }
  if (IsTextField(control)) {
    if (mIsVertical) {
      return HasVerticalScrollBar(control) ? 80 : 60;
    }
    if (IsMultiLineTextField(control) && HasHorizontalScrollBar(control)) {
      return 46;
    }
  }
  if (mIsVertical && IsCheckOrRadio(control)) {
    return 60;
  }
  if (mIsVertical && (IsPopupMenu(control) || IsLabel(control))) {
    return 40;
  }
  return 30;
}

bool SmartSplitter::suggestWhetherControlShouldResize(const QWidget* control) const {
  if (const auto* splitter = qobject_cast<const SmartSplitter*>(control);
      splitter != nullptr && splitter->isVertical() == mIsVertical) {
    return false;
  }
  const int across = mIsVertical ? (kLeft | kRight) : (kTop | kBottom);
  // A control anchored on both sides across the bar's motion always stretches with it.
  if ((Anchors(control) & across) == across) {
    return true;
  }
  if (IsSeparator(control) || IsRectangle(control) || IsCanvas(control) || IsListBox(control)) {
    return true;
  }
  if (IsTextField(control)) {
    return mIsVertical || IsMultiLineTextField(control);
  }
  if (IsLabel(control)) {
    // Beside a horizontal bar, only a wrapping or multi-line label stretches.
    return !mIsVertical && IsMultiLineLabel(control);
  }
  if (mIsVertical && IsPopupMenu(control)) {
    return true;
  }
  return IsGroupBox(control) || IsPagePanel(control) || IsTabPanel(control);
}

void SmartSplitter::Warn(const QString& message, const QString& informative) const {
  auto* self = const_cast<SmartSplitter*>(this);
  // With a Warning receiver connected, no dialog is shown; otherwise a dialog is shown for each
  // warning.
  if (self->isSignalConnected(QMetaMethod::fromSignal(&SmartSplitter::Warning))) {
    emit self->Warning(message, informative);
  } else {
    ShowWarning(*self, message, informative);
  }
}

void SmartSplitter::ShowWarning(QWidget& control, const QString& message,
                                const QString& informative) {
  // Window-modal on the control's window; exec blocks in a nested event loop until the box is
  // dismissed.
  QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, control.window());
  box.setWindowModality(Qt::WindowModal);
  box.setInformativeText(informative);
  box.exec();
}

void SmartSplitter::warningForControlNotAttached(const QWidget* control,
                                                 const QString& method) const {
  // All of these warnings are silent unless warning dialogs are switched on.
  if (!mShowWarningsDialogs) {
    return;
  }
  if (control == nullptr) {
    Warn(QStringLiteral("The control passed to the SmartSplitter '") + Name(this) +
             QStringLiteral("' method '") + method + QStringLiteral("' is NIL."),
         QStringLiteral("Don't go calling this method with nonexistent controls!"));
  } else {
    Warn(QStringLiteral("The control '") + Name(control) +
             QStringLiteral("' passed to the SmartSplitter '") + Name(this) +
             QStringLiteral("' method '") + method + QStringLiteral("' has not been attached."),
         QStringLiteral("Control must be attached BEFORE calling this method."));
  }
}

// Returns true, meaning the caller must stop, whenever nothing is attached, whether or not a
// warning is shown.
bool SmartSplitter::warningIfNonAttached(const QString& method) const {
  if (!mAttached.empty()) {
    return false;
  }
  if (mShowWarningsDialogs) {
    Warn(
        QStringLiteral("SmartSplitter '") + Name(this) + QStringLiteral("' method '") + method +
            QStringLiteral("' WARNING:"),
        QStringLiteral(
            "All controls should be attached BEFORE calling this method.   Call will be ignored."));
  }
  return true;
}

void SmartSplitter::setDebug(bool on) {
  mDebug = on;
  if (on) {
    // findChild searches the whole window recursively, so every splitter in the window finds and
    // shares the same overlay.
    CanvasSmartSplitterDebugger* canvas = window()->findChild<CanvasSmartSplitterDebugger*>();
    if (canvas != nullptr) {
      mDebugCanvas = canvas;
      canvas->setDebug(true);
    } else {
      // This warning is given whether or not warning dialogs are switched on.
      Warn(QStringLiteral("SmartSplitter '") + Name(this) +
               QStringLiteral("' needs a CanvasSmartSplitterDebugger to be present in the window "
                              "for debug mode to work."),
           QString());
    }
  } else if (mDebugCanvas) {
    mDebugCanvas->setDebug(false);
    // Refreshing before dropping the pointer clears what this splitter drew; the refresh after the
    // branch then does nothing.
    refreshDebugCanvas();
    mDebugCanvas = nullptr;
  }
  refreshDebugCanvas();
}

void SmartSplitter::refreshDebugCanvas() {
  if (!mDebugCanvas) {
    return;
  }
  mDebugCanvas->clearP();
  mDebugCanvas->markSplitter(this, mMinLimit, mMaxLimit, mIsVertical);
  // Shown again on top of everything it marks.
  mDebugCanvas->hide();
  mDebugCanvas->show();
  mDebugCanvas->raise();
}

void SmartSplitter::setConceal(bool on) {
  mConceal = on;
  assignCursor();
  update();
}

void SmartSplitter::setHandleType(int type) {
  mHandleType = type;
  const int thickness = mIsVertical ? width() : height();
  const int length = mIsVertical ? height() : width();
  // The grip needs the current thickness and length, so this is called again at open once the
  // orientation is known.
  mGrip.setHandleType(type, mBackgroundDark, thickness, length);
  update();
}

void SmartSplitter::assignCursor() {
  if (mConceal || !isEnabled()) {
    setCursor(Qt::ArrowCursor);
  } else {
    // A vertical bar moves sideways, hence the horizontal split cursor.
    setCursor(mIsVertical ? Qt::SplitHCursor : Qt::SplitVCursor);
  }
}

void SmartSplitter::drawHandle(QPainter& painter) {
  const bool windowActive = window()->isActiveWindow();
  if (windowActive) {
    // The grip is drawn in its opening state until the first paint while the window is active.
    mOpening = false;
  }
  if (mConceal) {
    return;
  }
  if (mDisableLiveDrag && mMouseDownTriggered) {
    // While only the bar follows the pointer it is hollow, so the controls show through it.
    const int t = y() < 0 ? y() : 0;
    painter.setPen(QPen(mGrip.colorDark(), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, t, width() - 1, height() - t - 1);
  }
  SmartSplitterGrip::State state;
  state.vertical = mIsVertical;
  state.enabled = isEnabled();
  state.windowActive = windowActive;
  state.opening = mOpening;
  mGrip.drawHandle(painter, width(), height(), state);
  // Receivers may draw over the grip with the same painter.
  emit Paint(painter);
}

void SmartSplitter::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawHandle(painter);
}

void SmartSplitter::mousePressEvent(QMouseEvent* event) {
  if (mConceal) {
    // A concealed bar ignores the press, so it goes on to the parent as if the bar were not there.
    event->ignore();
    return;
  }
  // Limits are refreshed before the drag, so moves are clamped to the layout as it is now.
  assignLimits();
  mMouseDownTriggered = true;
  // Stored in the bar's own coordinates: since the bar follows the pointer, each later move
  // compares against this grab point. Pressed at local x 3 with the pointer now at 13 means 10
  // more to move.
  mMouseDownX = event->position().toPoint().x();
  mMouseDownY = event->position().toPoint().y();
  mPositionAtMouseDown = position();
  refreshDebugCanvas();
  // The hollow bar is drawn over the controls it passes; its place in the stack comes back at
  // release.
  mWidgetAbove = nullptr;
  if (parentWidget() != nullptr) {
    const QObjectList& siblings = parentWidget()->children();
    // In Qt a parent's children list follows the stacking order, so the first widget after the bar
    // is the one directly above it.
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
      if (auto* widget = qobject_cast<QWidget*>(siblings.at(i)); widget != nullptr) {
        mWidgetAbove = widget;
        break;
      }
    }
  }
  raise();
  update();
  emit MouseDown();
  event->accept();
}

void SmartSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!mMouseDownTriggered) {
    return;
  }
  const QPoint point = event->position().toPoint();
  moveDistance(mIsVertical ? point.x() - mMouseDownX : point.y() - mMouseDownY, false);
  if (mDebugCanvas) {
    mDebugCanvas->markSplitter(this, mMinLimit, mMaxLimit, mIsVertical);
  }
  emit MouseDrag(point.x(), point.y());
}

void SmartSplitter::mouseReleaseEvent(QMouseEvent* /*event*/) {
  if (!mMouseDownTriggered) {
    return;
  }
  if (mDisableLiveDrag) {
    // With live drag off, the controls move once, by the whole distance dragged, and with relayout
    // false so that nested splitters follow too.
    const int distance = position() - mPositionAtMouseDown;
    emit Moved(distance);
    adjustAttachedControls(distance, false);
  }
  mMouseDownTriggered = false;
  if (mWidgetAbove) {
    // Puts the bar back at its place in the stacking order, since the press raised it.
    stackUnder(mWidgetAbove);
  }
  // Repaints the whole window, clearing the trail left by the hollow bar.
  window()->update();
  update();
  emit MouseUp();
}

void SmartSplitter::enterEvent(QEnterEvent* event) {
  // Refreshed on each entry because the enabled or concealed state may have changed since the last
  // entry.
  assignCursor();
  emit MouseEnter();
  QWidget::enterEvent(event);
}

void SmartSplitter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // A disabled bar shows the plain arrow cursor.
    assignCursor();
  }
  QWidget::changeEvent(event);
}
