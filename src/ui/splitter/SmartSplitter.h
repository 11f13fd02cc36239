#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/splitter/CanvasSmartSplitterDebugger.h"
#include "ui/splitter/SmartSplitterGrip.h"

class QPainter;

// A bar that the user drags to share the room of its parent between the controls on its two
// sides. Unlike QSplitter it owns nothing: it moves and resizes sibling widgets that are attached
// to it, by its owner in the Open signal or, when the owner attaches none, by being within five
// pixels of it. It stays between limits, collapses a side when dragged far towards it, can keep
// its fraction of the range when the window is resized, hides controls that become too small,
// centres controls that ask for it and lets nested splitters follow.
//
// Positions are the bar's left edge (vertical bar) or top edge (horizontal bar) in its parent's
// coordinates; sizes are widths (vertical) or heights (horizontal). The owner sets the settings,
// places the bar and calls OpenSmartSplitter once the controls around it are in place, and calls
// behave() whenever the parent is resized.
//
// Controls placed by an anchor helper say which parent edges they keep their distance to with
// the dynamic property "anchorEdges" (1 left, 2 top, 4 right, 8 bottom); a control anchored to
// both edges across the bar is resized by default.
class SmartSplitter final : public QWidget {
  Q_OBJECT

 public:
  explicit SmartSplitter(QWidget* parent);
  ~SmartSplitter() override;
  SmartSplitter(const SmartSplitter&) = delete;
  SmartSplitter& operator=(const SmartSplitter&) = delete;

  // Settings that the owner chooses before opening.
  int MaxLimit() const { return mMaxLimit; }
  int MinLimit() const { return mMinLimit; }
  int MaxLimitOffset() const { return mMaxLimitOffset; }
  int MinLimitOffset() const { return mMinLimitOffset; }
  bool StayProportional() const { return mStayProportional; }
  void StayProportional(bool on) { mStayProportional = on; }
  bool StopAtMinOffset() const { return mStopAtMinOffset; }
  void StopAtMinOffset(bool on) { mStopAtMinOffset = on; }
  bool StopAtMaxOffset() const { return mStopAtMaxOffset; }
  void StopAtMaxOffset(bool on) { mStopAtMaxOffset = on; }
  bool SwapOrientation() const { return mSwapOrientation; }
  void SwapOrientation(bool on) { mSwapOrientation = on; }
  bool DisableLiveDrag() const { return mDisableLiveDrag; }
  void DisableLiveDrag(bool on) { mDisableLiveDrag = on; }
  int HandleType() const { return mHandleType; }
  bool Debug() const { return mDebug; }
  bool conceal() const { return mConceal; }
  bool showWarningsDialogs() const { return mShowWarningsDialogs; }
  void showWarningsDialogs(bool on) { mShowWarningsDialogs = on; }
  bool doNotAttachEmbeddedControls() const { return mDoNotAttachEmbeddedControls; }
  void doNotAttachEmbeddedControls(bool on) { mDoNotAttachEmbeddedControls = on; }

  // Resets the control, raises Open, attaches the neighbours when the owner attached none, and
  // works out the limits. Non-zero limits and offsets set before count as the owner's.
  void OpenSmartSplitter();

  // Operations.
  void attachNearbyControls();
  void attach(QWidget* control);
  void setMaxLimit(int limit);
  void setMinLimit(int limit);
  void setMaxLimitOffset(int offset);
  void setMinLimitOffset(int offset);
  void resetPosition();
  void setPosition(int target);
  void moveDistance(int distance, bool relayout);
  void setMaxAttachedControl(QWidget* control, bool onlyIfFurther);
  void setMinAttachedControl(QWidget* control, bool onlyIfCloser);
  void setAttachedControlMinSizeVisible(QWidget* control, int size);
  void setAttachedControlShouldResize(QWidget* control, bool on);
  void setAttachedControlShouldMove(QWidget* control, bool on);
  void behave();
  void unAttach(QWidget* control, bool quiet = false);
  void setProportion(double value);
  void setAttachedControlShouldCenter(QWidget* control, bool on);
  void unAttachAllControls();
  // The offset that keeps the control before (after) the bar whole.
  void setMinLimitOffset(QWidget* control);
  double proportion() const { return mProportionValue; }
  int position() const;
  void setDebug(bool on);
  void setConceal(bool on);
  void setMaxLimitOffset(QWidget* control);
  void setHandleType(int type);
  void setAttachedControlNormallyVisible(QWidget* control, bool on);

  // State.
  bool isVertical() const { return mIsVertical; }
  bool atMinLimit() const { return mAtMinLimit; }
  bool atMaxLimit() const { return mAtMaxLimit; }
  bool opening() const { return mOpening; }
  bool dragging() const { return mMouseDownTriggered; }
  int positionAtOpen() const { return mPositionAtOpen; }
  double proportionAtOpen() const { return mProportionAtOpen; }
  QWidget* maxAttachedControl() const { return mMaxAttachedControl; }
  QWidget* minAttachedControl() const { return mMinAttachedControl; }
  CanvasSmartSplitterDebugger* debugCanvas() const { return mDebugCanvas; }
  const SmartSplitterGrip& grip() const { return mGrip; }
  // The attached controls in attach order.
  std::vector<QWidget*> attachedControls() const;
  bool isAttached(const QWidget* control) const;
  bool attachedControlBehind(const QWidget* control) const;
  bool attachedControlShouldMove(const QWidget* control) const;
  bool attachedControlShouldResize(const QWidget* control) const;
  bool attachedControlShouldCenter(const QWidget* control) const;
  int attachedControlMinSizeVisible(const QWidget* control) const;
  bool attachedControlNormallyVisible(const QWidget* control) const;
  // The control's geometry as the splitter means it: its width (height) may be zero or less.
  QRect attachedControlGeometry(const QWidget* control) const;

  // How a warning of the splitter or its overlay is shown when nobody listens to its Warning
  // signal: a message box with the caution icon on the control's window.
  static void ShowWarning(QWidget& control, const QString& message, const QString& informative);

 signals:
  // Events raised to the owner. Open comes after the control reset itself and before it attaches
  // its neighbours: the owner attaches its own controls there.
  void Open();
  void Moved(int distance);
  void MouseDown();
  void MouseUp();
  void MouseDrag(int x, int y);
  void Paint(QPainter& graphics);
  void MouseEnter();
  void Close();
  // The bar or its attached controls have new geometry (an anchor helper keeps it).
  void Rearranged();
  // A misuse the splitter reports (only while showWarningsDialogs, but for setDebug without an
  // overlay); the owner shows it its own way. Without a receiver it is shown by ShowWarning.
  void Warning(const QString& message, const QString& informative);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Attached {
    QPointer<QWidget> control;
    bool behind = false;
    bool shouldMove = false;
    bool shouldResize = false;
    bool shouldCenter = false;
    int minSizeVisible = 2;
    bool normallyVisible = true;
    // The axis size last given, which may be zero or negative: the widget keeps zero then, and
    // the splitter goes on from what it gave so that moving back restores the size.
    int givenSize = 0;
    bool sizeGiven = false;
  };

  void assignLimits();
  void adjustAttachedControls(int distance, bool relayout);
  void assignCursor();
  void refreshDebugCanvas();
  void drawHandle(QPainter& painter);
  int suggestMinSizeControlShouldBeVisible(const QWidget* control) const;
  int suggestOffsetSizeForControl(const QWidget* control) const;
  bool suggestWhetherControlShouldResize(const QWidget* control) const;
  static bool controlCommonlyHasEmbeddedControls(const QWidget* control);
  void warningForControlNotAttached(const QWidget* control, const QString& method) const;
  bool warningIfNonAttached(const QString& method) const;
  void Warn(const QString& message, const QString& informative) const;

  Attached* Find(const QWidget* control);
  const Attached* Find(const QWidget* control) const;
  // The controls inside a container that count as its embedded controls.
  static std::vector<QWidget*> EmbeddedControls(const QWidget* container);
  // The container a control lies in: its parent, or the tab or page panel whose page that is.
  static QWidget* ContainerOf(const QWidget* control);
  // Position and size of a widget on the bar's axis; positions in the bar's parent's space.
  int AxisPos(const QWidget* widget) const;
  int LocalAxisPos(const QWidget* widget) const;
  int AxisSize(const QWidget* widget) const;
  int WindowSize() const;
  int Size() const;
  QString Name(const QWidget* control) const;

  int mMaxLimit = 0;
  int mMinLimit = 0;
  int mMaxLimitOffset = 0;
  int mMinLimitOffset = 0;
  bool mStayProportional = false;
  bool mStopAtMinOffset = false;
  bool mStopAtMaxOffset = false;
  bool mSwapOrientation = false;
  bool mDisableLiveDrag = false;
  int mHandleType = 0;
  bool mDebug = false;
  bool mConceal = false;
  bool mShowWarningsDialogs = false;
  bool mDoNotAttachEmbeddedControls = false;

  bool mIsVertical = true;
  bool mMaxLimitPropSet = false;
  bool mMinLimitPropSet = false;
  bool mMaxLimitOffsetPropSet = false;
  bool mMinLimitOffsetPropSet = false;
  QPointer<QWidget> mMaxAttachedControl;
  QPointer<QWidget> mMinAttachedControl;
  int mPositionAtOpen = 0;
  int mWindowSizeAtOpen = 0;
  int mWindowSizeLast = 0;
  double mProportionValue = 0;
  double mProportionAtOpen = 0;
  bool mAtMinLimit = false;
  bool mAtMaxLimit = false;
  int mMouseDownX = 0;
  int mMouseDownY = 0;
  int mPositionAtMouseDown = 0;
  bool mMouseDownTriggered = false;
  // The sibling that was stacked just above the bar when the drag began.
  QPointer<QWidget> mWidgetAbove;
  bool mOpening = false;
  bool mBackgroundDark = false;
  SmartSplitterGrip mGrip;
  QPointer<CanvasSmartSplitterDebugger> mDebugCanvas;
  std::vector<Attached> mAttached;
};
