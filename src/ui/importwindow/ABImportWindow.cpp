/*
 * The main mapping window, where the user picks an import file, carries its columns from the left
 * list onto address book fields in the right list, sets a group and a record range, and imports.
 * CreateControls builds every control once and places it through AnchorLayout in a 600×498 design
 * space; Open then fills the controls from the ABMap, and SetLanguage rewords them and refits the
 * widths. Each mapping edit captures an ABMappingState before and after the change and pushes an
 * ABMappingEdit on the undo stack, whose callback is RestoreMappingState. A column being carried
 * is held in mMovedField (-1 when none) and drawn by the floater, which an application-wide event
 * filter moves with the pointer. ApplyChanges writes the rows, group and range back into the map,
 * and the notice and information bars share one place, so at most one of them shows.
 */
#include "ui/importwindow/ABImportWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "addressbook/ABHeaderMapper.h"
#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "base/CaseInsensitive.h"
#include "import/ABImportFile.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"
#include "mapping/ABMapRows.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABUpdateChecker.h"
#include "ui/app/ABWindowPlacement.h"
#include "ui/execution/ABProgressWindow.h"
#include "ui/importwindow/ABColumnTile.h"
#include "ui/importwindow/ABCustomLabelWindow.h"
#include "ui/importwindow/ABElidedText.h"
#include "ui/importwindow/ABFieldListDelegate.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABFloater.h"
#include "ui/importwindow/ABListColours.h"
#include "ui/importwindow/ABListIcons.h"
#include "ui/importwindow/ABListRoles.h"
#include "ui/importwindow/ABMappingEdit.h"
#include "ui/importwindow/ABMappingListDelegate.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui/importwindow/ABRecordsWindow.h"
#include "ui/importwindow/AnchorLayout.h"
#include "ui/splitter/SmartSplitter.h"

namespace {

// The space every rectangle given to mAnchors is measured in; Open sizes the content to it, and
// FitControls places right-aligned controls from its width, e.g. an 85-pixel Import button at x =
// 600 - 20 - 85 = 495.
constexpr QSize kDesignSize(600, 498);
// The least size of the content alone: Open adds the menu bar's height, and FitControls may raise
// the width when translated texts need more.
constexpr QSize kMinimumSize(525, 300);
// One height for the mapping list's rows, the carried floater and the tile layout that decides
// value tips, so all three agree on a tile's size.
constexpr int kRowHeight = 20;

// The map an Untitled window starts with: its group is the language's default group name, so Open
// finds a non-empty Group and ticks the group box.
std::unique_ptr<ABMap> NewMap() {
  // The application registers how address books are made; a new map asks by name, as a map file
  // does.
  const std::shared_ptr<LumoLanguage> language = App().Language();
  auto map = std::make_unique<ABMap>(ABAddressBook::ByName("Apple Address Book"));
  map->Group = language->Text("ImportDefaultGroupName");
  return map;
}

// Looks a key up in the given language with its arguments and turns the std::string it returns
// into a QString.
QString Text(const LumoLanguage& language, std::string_view key,
             const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(language.Text(key, arguments));
}

// The same through the application's current language, for code that is not handed one, such as
// notices built in answer to later events.
QString CurrentText(std::string_view key) {
  return Text(*App().Language(), key);
}

// A copy of the base font at an 11-pixel size, in the same pixel units as the layout's rectangles;
// the other font properties stay as given.
QFont SmallFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(11);
  return font;
}

// Sets up a list box: no heading, no horizontal scroll bar, single selection, 20-pixel rows,
// no editing, and clicks that the window handles itself.
void SetUpList(QAbstractItemView& list) {
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always shown, so the viewport's width does not change when the rows outgrow the view;
  // FitMappingColumns shares out exactly that width.
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list.setTabKeyNavigation(false);
  list.setDragEnabled(false);
  // No scrolling when the pointer nears the list's edge, since the window carries columns by
  // itself and not through the view's own drag.
  list.setAutoScroll(false);
  list.setAttribute(Qt::WA_MacShowFocusRect, false);
  // Moves without a button held reach the application filter only with tracking on; the floater
  // follows the pointer through them.
  list.viewport()->setMouseTracking(true);
  QPalette colours = list.palette();
  // The palette is copied, adjusted and set back, since a widget's palette is changed only by
  // setting a whole new one.
  ABListColours::MakeSelectionReadable(colours);
  list.setPalette(colours);
}

}  // namespace

// A window for a new, untitled mapping made by NewMap.
ABImportWindow::ABImportWindow() : ABImportWindow(NewMap()) {}

// Takes ownership of the map; the window keeps it in mMap for its whole life.
ABImportWindow::ABImportWindow(std::unique_ptr<ABMap> map)
    : LumoWindow(static_cast<QWidget&>(*this)), mMap(std::move(map)) {
  // The window deletes itself once a close is accepted, so no other object may keep its pointer
  // past that.
  setAttribute(Qt::WA_DeleteOnClose);
  // Must run before the filter is installed: eventFilter reads mFieldList, mMappingList,
  // mGroupField and mContent on every event of the application.
  CreateControls();
  // The pointer is followed over every control of the window, tracked or not.
  qApp->installEventFilter(this);
  OpenWindow();
}

// Breaking the connections keeps indexChanged and cleanChanged, emitted while the stack is torn
// down, from calling into the half-destroyed window.
ABImportWindow::~ABImportWindow() {
  // The undo stack clears itself when Qt deletes it, after this window's part is gone: its
  // signals must no longer reach the window.
  if (mUndoStack != nullptr) {
    mUndoStack->disconnect(this);
  }
}

void ABImportWindow::CreateControls() {
  // The "[*]" is where Qt puts the modified marker that setWindowModified shows; SetLanguage keeps
  // it in every title it sets.
  setWindowTitle(QStringLiteral("Untitled[*]"));
  mContent = new QWidget(this);
  mContent->setObjectName(QStringLiteral("Content"));
  mContent->setMouseTracking(true);
  // The content starts at the design size, so the layout's reference rectangle and the content
  // match before the first resize.
  mContent->resize(kDesignSize);
  setCentralWidget(mContent);
  // Rectangles given to mAnchors are in this design size; the anchor flags name the edges each
  // control keeps its distance to as the content resizes.
  mAnchors = new AnchorLayout(mContent, kDesignSize);

  // Later controls stack above earlier ones; the bars and the carried column rise again as they
  // show, over the lists' headings and the splitter.
  CreateFileRow();
  CreateImportControls();
  CreateFieldList();
  CreateMappingList();
  CreateNoticeBar();
  CreateUndoStack();
  CreateSplitter();

  // Keyboard order follows the eye, top to bottom and left to right: file, lists, group and
  // mapping by names, range, import.
  setTabOrder(mChooseFileButton, mRecordPopup);
  setTabOrder(mRecordPopup, mFieldList);
  setTabOrder(mFieldList, mMappingList);
  setTabOrder(mMappingList, mImportIntoGroupBox);
  setTabOrder(mImportIntoGroupBox, mGroupField);
  setTabOrder(mGroupField, mMapByNamesButton);
  setTabOrder(mMapByNamesButton, mRangePopup);
  setTabOrder(mRangePopup, mImportButton);
}

void ABImportWindow::CreateFileRow() {
  const QFont small = SmallFont(font());
  using A = AnchorLayout;

  // Placeholder text only; SetLanguage replaces it, and FitControls then widens the button if the
  // word needs more than 160 pixels.
  mChooseFileButton = new QPushButton(QStringLiteral("Choose Import File..."), mContent);
  mChooseFileButton->setObjectName(QStringLiteral("ChooseFileButton"));
  mAnchors->Add(mChooseFileButton, {20, 14, 160, 20}, A::Left | A::Top);

  mFilePathLabel = new QLabel(QStringLiteral("File:"), mContent);
  mFilePathLabel->setObjectName(QStringLiteral("FilePathLabel"));
  mFilePathLabel->setFont(small);
  mAnchors->Add(mFilePathLabel, {188, 16, 45, 17}, A::Left | A::Top);

  // A long path loses its middle: the folder it starts in and the file's name stay.
  mFilePathField = new ABElidedLabel(mContent, Qt::ElideMiddle);
  // A placeholder until SetLanguage or a loaded file sets the path; selectable so the path can be
  // copied.
  mFilePathField->setText(QStringLiteral("some/file/path"));
  mFilePathField->setObjectName(QStringLiteral("FilePathField"));
  mFilePathField->setFont(small);
  mFilePathField->setTextInteractionFlags(Qt::TextSelectableByMouse);
  mAnchors->Add(mFilePathField, {241, 16, 339, 17}, A::Left | A::Right | A::Top);

  mSheetLabel = new QLabel(mContent);
  mSheetLabel->setObjectName(QStringLiteral("SheetLabel"));
  mSheetLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mAnchors->Add(mSheetLabel, {395, 16, 55, 17}, A::Right | A::Top);
  // The sheet label and pop-up start hidden; FitControls shortens the path field to end before
  // them only when mSheetsShown is set.
  mSheetLabel->hide();
  mSheetPopup = new QComboBox(mContent);
  mSheetPopup->setObjectName(QStringLiteral("SheetPopup"));
  mAnchors->Add(mSheetPopup, {455, 14, 125, 20}, A::Right | A::Top);
  mSheetPopup->hide();

  connect(mChooseFileButton, &QPushButton::clicked, this, [this] { ChooseFileButton_Action(); });
  // activated fires only on the user's pick, not on programmatic index changes, so filling the
  // pop-up never reloads a sheet.
  connect(mSheetPopup, &QComboBox::activated, this, [this] { SheetPopup_Change(); });
}

void ABImportWindow::CreateImportControls() {
  const QFont small = SmallFont(font());
  using A = AnchorLayout;

  mImportButton = new QPushButton(QStringLiteral("Import"), mContent);
  mImportButton->setObjectName(QStringLiteral("ImportButton"));
  // Default and auto-default, so Return in a dialog-like way presses it; keyPressEvent also clicks
  // it for keys no control used.
  mImportButton->setDefault(true);
  mImportButton->setAutoDefault(true);
  mAnchors->Add(mImportButton, {495, 458, 85, 20}, A::Right | A::Bottom);

  mImportIntoGroupBox = new QCheckBox(QStringLiteral("Import contacts into group"), mContent);
  mImportIntoGroupBox->setObjectName(QStringLiteral("ImportIntoGroupBox"));
  mImportIntoGroupBox->setFont(small);
  mAnchors->Add(mImportIntoGroupBox, {20, 434, 178, 17}, A::Left | A::Bottom);

  mGroupField = new QLineEdit(mContent);
  mGroupField->setObjectName(QStringLiteral("GroupField"));
  mGroupField->setFont(small);
  mAnchors->Add(mGroupField, {210, 433, 150, 19}, A::Left | A::Bottom);

  // An eliding combo box: its items can be longer than the width FitControls gives it, which is
  // capped by the Import button.
  mRangePopup = new ABElidedComboBox(mContent);
  mRangePopup->setObjectName(QStringLiteral("RangePopup"));
  mRangePopup->setFont(small);
  mAnchors->Add(mRangePopup, {20, 460, 275, 18}, A::Left | A::Bottom);

  // Beneath the mapping list, right of the group field: the heading's text fills its row.
  mMapByNamesButton = new QPushButton(QStringLiteral("Map by Column Names"), mContent);
  mMapByNamesButton->setObjectName(QStringLiteral("MapByNamesButton"));
  mMapByNamesButton->setFont(small);
  // Starts disabled, before any file is loaded.
  mMapByNamesButton->setEnabled(false);
  mAnchors->Add(mMapByNamesButton, {440, 432, 140, 20}, A::Right | A::Bottom);

  connect(mImportButton, &QPushButton::clicked, this, [this] { ImportButton_Action(); });
  connect(mMapByNamesButton, &QPushButton::clicked, this, [this] { MapByColumnNames(); });
  connect(mImportIntoGroupBox, &QCheckBox::clicked, this, [this] { ImportIntoGroupBox_Action(); });
  // textEdited, unlike textChanged, fires only for typing, so Open's setText of the group name
  // does not count as an edit.
  connect(mGroupField, &QLineEdit::textEdited, this, [this] { GroupField_TextChange(); });
  // Every pick, also of the item already shown: picking "selected records" again edits the range.
  connect(mRangePopup, &QComboBox::activated, this, [this] { RangePopup_Change(); });
}

void ABImportWindow::CreateFieldList() {
  const QFont small = SmallFont(font());
  using A = AnchorLayout;

  // The field list shows the import file's columns; each item carries its column number in
  // ABTagRole, which FieldList_CellClick reads to start carrying.
  mFieldModel = new ABFieldListModel(this);
  mFieldList = new QListView(mContent);
  mFieldList->setObjectName(QStringLiteral("FieldList"));
  mFieldList->setModel(mFieldModel);
  mFieldList->setItemDelegate(new ABFieldListDelegate(*this, mFieldList));
  // All rows are the same height, so the view need not measure each item.
  mFieldList->setUniformItemSizes(true);
  SetUpList(*mFieldList);
  mAnchors->Add(mFieldList, {20, 64, 160, 357}, A::Left | A::Top | A::Bottom);

  mRecordPopup = new ABElidedToolButton(mContent);
  mRecordPopup->setObjectName(QStringLiteral("RecordPopup"));
  // A placeholder as long as the widest usual title, until SetLanguage writes "Record x of y" for
  // the file.
  mRecordPopup->setText(QStringLiteral("Record 1 of 9999"));
  mRecordPopup->setFont(small);
  // A press opens the record menu at once, with no separate arrow part.
  mRecordPopup->setPopupMode(QToolButton::InstantPopup);
  mRecordPopup->setToolButtonStyle(Qt::ToolButtonTextOnly);
  mRecordMenu = new QMenu(mRecordPopup);
  mRecordMenu->setObjectName(QStringLiteral("RecordMenu"));
  mRecordPopup->setMenu(mRecordMenu);
  mAnchors->Add(mRecordPopup, {20, 46, 160, 19}, A::Left | A::Top);

  // The viewport gets clicks, moves, resizes and tool tips; the list itself gets key presses;
  // eventFilter tells them apart by the watched object.
  mFieldList->viewport()->installEventFilter(this);
  mFieldList->installEventFilter(this);
  // The chosen action's position in the record menu is passed as the record number; the records
  // window passes its own choice to the same method.
  connect(mRecordMenu, &QMenu::triggered, this, [this](QAction* action) {
    RecordPopup_Action(static_cast<int>(mRecordMenu->actions().indexOf(action)));
  });
}

void ABImportWindow::CreateMappingList() {
  const QFont small = SmallFont(font());
  using A = AnchorLayout;

  // Parented to the window, not to the list; OpenLabelPopupAt clears and refills it every time it
  // opens.
  mLabelPopup = new QMenu(this);
  mLabelPopup->setObjectName(QStringLiteral("LabelPopup"));

  // The mapping list shows one row per address book field or sub-field: remove icon, add icon,
  // field name, label and value tile.
  mMappingModel = new ABMappingListModel(this);
  mMappingList = new QTableView(mContent);
  mMappingList->setObjectName(QStringLiteral("MappingList"));
  mMappingList->setModel(mMappingModel);
  mMappingList->setItemDelegate(new ABMappingListDelegate(*this, mMappingList));
  mMappingList->setSelectionBehavior(QAbstractItemView::SelectRows);
  mMappingList->setShowGrid(false);
  mMappingList->setWordWrap(false);
  // No headings: the prompt button above the list stands in for them.
  mMappingList->horizontalHeader()->hide();
  mMappingList->verticalHeader()->hide();
  // Fixed 20-pixel rows, matching the floater and the tile layout used for tips.
  mMappingList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  mMappingList->verticalHeader()->setDefaultSectionSize(kRowHeight);
  mMappingList->verticalHeader()->setMinimumSectionSize(kRowHeight);
  // Widths "16,16,*,*,*": two icon columns, the rest shared equally.
  QHeaderView* columns = mMappingList->horizontalHeader();
  // Without this the header's default minimum could keep the two icon columns wider than 16
  // pixels.
  columns->setMinimumSectionSize(16);
  columns->setSectionResizeMode(0, QHeaderView::Fixed);
  columns->setSectionResizeMode(1, QHeaderView::Fixed);
  columns->resizeSection(0, 16);
  columns->resizeSection(1, 16);
  // The field and label columns are sized by FitMappingColumns; the tile takes the rest.
  columns->setSectionResizeMode(2, QHeaderView::Fixed);
  columns->setSectionResizeMode(3, QHeaderView::Fixed);
  // Column 4, the value tile, stretches over whatever the field and label columns leave.
  columns->setSectionResizeMode(4, QHeaderView::Stretch);
  SetUpList(*mMappingList);
  mAnchors->Add(mMappingList, {188, 64, 392, 357}, A::Left | A::Right | A::Top | A::Bottom);

  mMappingPromptButton = new ABElidedToolButton(mContent);
  mMappingPromptButton->setObjectName(QStringLiteral("MappingPromptButton"));
  mMappingPromptButton->setText(
      QStringLiteral("Drag fields from the left to associate with the address book"));
  mMappingPromptButton->setFont(small);
  // The heading takes no focus, and eventFilter swallows its clicks as well.
  mMappingPromptButton->setFocusPolicy(Qt::NoFocus);
  mMappingPromptButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  mAnchors->Add(mMappingPromptButton, {188, 46, 392, 19}, A::Left | A::Right | A::Top);

  mMappingList->viewport()->installEventFilter(this);
  mMappingList->installEventFilter(this);
  mMappingPromptButton->installEventFilter(this);
  // Items of the "from column" submenu reach this menu too; they carry their column.
  connect(mLabelPopup, &QMenu::triggered, this, [this](QAction* action) {
    // Only the "from column" items get this property, in OpenLabelPopupAt; every other item
    // carries its shown label text in its data.
    const QVariant column = action->property("LabelColumn");
    if (column.isValid()) {
      LabelColumn_Action(column.toInt());
    } else {
      LabelPopup_Action(action->data().toString());
    }
  });
}

void ABImportWindow::CreateUndoStack() {
  mUndoStack = new QUndoStack(this);
  // Each push, undo or redo moves the index, which changes whether Undo and Redo can be used, so
  // the menu bar re-checks its items.
  connect(mUndoStack, &QUndoStack::indexChanged, this,
          [] { ABMenuBar::Instance().UpdateEnabling(); });
  // Undo back to the saved mapping leaves it unmodified; the title's marker follows.
  connect(mUndoStack, &QUndoStack::cleanChanged, this, [this] { ShowModified(); });
}

void ABImportWindow::CreateSplitter() {
  using A = AnchorLayout;

  mFloater = new ABFloater(*this, mContent);
  // A starting place only; GrabField sizes it to the field list and centres it on the pointer
  // before showing it.
  mFloater->setGeometry(480, 167, 114, 39);
  mFloater->hide();

  // The bar between the lists moves and stretches the controls that touch it; only the bar
  // follows the pointer, the lists follow when it is released.
  mSplitter = new SmartSplitter(mContent);
  mSplitter->setObjectName(QStringLiteral("Splitter"));
  mSplitter->setMinLimitOffset(120);
  mSplitter->setMaxLimitOffset(220);
  mSplitter->StopAtMinOffset(true);
  mSplitter->StopAtMaxOffset(true);
  // With live drag off, the lists keep their place while the bar moves and are laid out again when
  // it is released.
  mSplitter->DisableLiveDrag(true);
  mSplitter->StayProportional(false);
  mSplitter->setHandleType(4);
  mAnchors->Add(mSplitter, {179, 46, 10, 375}, A::Left | A::Top | A::Bottom);
  mSplitter->OpenSmartSplitter();
  // The carried column floats over the bar too.
  mFloater->raise();
  // What the splitter moved is the controls' place from now on; window resizes re-lay it out.
  connect(mSplitter, &SmartSplitter::Rearranged, this, [this] {
    mAnchors->Rebase(mSplitter);
    for (QWidget* control : mSplitter->attachedControls()) {
      mAnchors->Rebase(control, mSplitter->attachedControlGeometry(control));
    }
  });
  // After every relayout the splitter's behave is called, so its state follows the positions the
  // layout has just set.
  mAnchors->SetAfterRelayout([this] { mSplitter->behave(); });
}
void ABImportWindow::CreateNoticeBar() {
  // Over the headings of the two lists, which they hide while shown: the lists keep their place.
  // The notice (yellow) says what may be wrong with the file; the information bar (blue) offers
  // and tells what the window can do with it, when there is no notice.
  const QFont small = SmallFont(font());
  // Builds one bar of the given colours: a label taking the spare width, an action button and a
  // close button, all returned through the reference parameters, with the bar itself returned
  // hidden.
  const auto makeBar = [this, &small](const QString& name, QColor window, QColor text,
                                      ABElidedLabel*& label, QPushButton*& button,
                                      QToolButton*& close) {
    auto* bar = new QFrame(mContent);
    bar->setObjectName(name + QStringLiteral("Bar"));
    bar->setAutoFillBackground(true);
    bar->setFrameShape(QFrame::StyledPanel);
    QPalette colours = bar->palette();
    colours.setColor(QPalette::Window, window);
    colours.setColor(QPalette::WindowText, text);
    bar->setPalette(colours);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(6);
    label = new ABElidedLabel(bar);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setFont(small);
    // An ignored horizontal size policy lets the label shrink below its text's width, so it elides
    // instead of widening the bar.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    button = new QPushButton(bar);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setFont(small);
    button->setFixedHeight(19);
    row->addWidget(button);
    close = new QToolButton(bar);
    close->setObjectName(name + QStringLiteral("CloseButton"));
    // The close button shows a single multiplication-sign character.
    close->setText(QString(QChar(0x00D7)));
    close->setAutoRaise(true);
    close->setFixedSize(19, 19);
    row->addWidget(close);
    // Both bars get the same rectangle over the lists' headings, which is why ShowNotice and
    // ShowInfo each hide the other bar.
    mAnchors->Add(bar, {20, 42, 560, 23},
                  AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Top);
    bar->hide();
    return bar;
  };
  mNoticeBar = makeBar(QStringLiteral("Notice"), QColor(255, 243, 196), QColor(60, 50, 20),
                       mNoticeText, mNoticeButton, mNoticeCloseButton);
  mInfoBar = makeBar(QStringLiteral("Info"), QColor(221, 235, 250), QColor(20, 40, 70), mInfoText,
                     mInfoButton, mInfoCloseButton);
  connect(mNoticeButton, &QPushButton::clicked, this, [this] { NoticeButton_Action(); });
  connect(mNoticeCloseButton, &QToolButton::clicked, this, [this] { HideNotice(); });
  // The bar goes away before mapping by names; MapByColumnNames then sets a summary and, if no
  // notice is left, ShowNotice falls through HideNotice to ShowInfo, which shows the summary in
  // this bar.
  connect(mInfoButton, &QPushButton::clicked, this, [this] {
    mInfoBar->hide();
    MapByColumnNames();
  });
  connect(mInfoCloseButton, &QToolButton::clicked, this, [this] {
    // Closing clears both sources of the bar's text, so a later ShowInfo, e.g. from HideNotice,
    // does not bring it back; only an undo or redo that changes them re-shows it.
    mNoticeKnownColumns = 0;
    mNoticeSummary.clear();
    mInfoBar->hide();
  });
}

// Offers mapping by names when mNoticeKnownColumns is above zero, e.g. 5 gives the known-columns
// text with "5" and the button; otherwise shows the last summary of mapping by names without a
// button. With nothing to say, or while the notice shows, the bar is hidden.
void ABImportWindow::ShowInfo() {
  const bool offersNames = mNoticeKnownColumns > 0;
  if (!mNoticeBar->isHidden() || (!offersNames && mNoticeSummary.isEmpty())) {
    mInfoBar->hide();
    return;
  }
  const LumoLanguage& language = *App().Language();
  mInfoButton->setVisible(offersNames);
  if (offersNames) {
    mInfoText->setText(
        Text(language, "ImportKnownColumnsNotice", {std::to_string(mNoticeKnownColumns)}));
    // The label may elide, so its tip holds the whole text.
    mInfoText->setToolTip(mInfoText->text());
    mInfoButton->setText(Text(language, "ImportMapByColumnNamesButton"));
  } else {
    mInfoText->setText(mNoticeSummary);
    mInfoText->setToolTip(mNoticeSummaryTip);
  }
  mInfoCloseButton->setToolTip(Text(language, "ImportNoticeCloseTip"));
  mInfoBar->show();
  // The bar rises over the lists' headings and the splitter created after it, and the floater
  // rises again to stay on top of the bar.
  mInfoBar->raise();
  mFloater->raise();
}

// Shows the notice for whichever of four conditions holds: a proposed encoding, a separator (0
// when none), column changes, or quoted tab-delimited fields; with none of them it hides itself
// and lets ShowInfo decide.
void ABImportWindow::ShowNotice() {
  if (!mNoticeEncoding && mNoticeSeparator == 0 && mNoticeColumns.isEmpty() &&
      !mNoticeQuotesFields) {
    HideNotice();
    return;
  }
  // Encoding and separator notices take precedence over the columns notice, and their button
  // presumably reloads; the columns notice shows only when neither is set.
  const bool reloads = mNoticeEncoding || mNoticeSeparator != 0;
  // Quoted tab-delimited text is only told; every other notice has its button.
  mNoticeButton->setVisible(reloads || !mNoticeColumns.isEmpty());
  if (!reloads && !mNoticeColumns.isEmpty()) {
    mNoticeText->setText(mNoticeColumns);
    mNoticeButton->setText(CurrentText("ImportMapByColumnNamesButton"));
  } else if (!reloads) {
    mNoticeText->setText(CurrentText("ImportQuotedTabsNoticeMessage"));
  } else if (mNoticeEncoding && mNoticeSeparator != 0) {
    const std::string name(TextEncodingDisplayName(*mNoticeEncoding));
    // Any separator other than a tab is worded as semicolons.
    const std::string separator = App().Language()->Text(
        mNoticeSeparator == '\t' ? "ImportSeparatorTabs" : "ImportSeparatorSemicolons");
    mNoticeText->setText(
        Text(*App().Language(), "ImportEncodingAndSeparatorNoticeMessage", {name, separator}));
    mNoticeButton->setText(
        Text(*App().Language(), "ImportEncodingAndSeparatorNoticeButton", {name, separator}));
  } else if (mNoticeEncoding) {
    const std::string name(TextEncodingDisplayName(*mNoticeEncoding));
    mNoticeText->setText(Text(*App().Language(), "ImportEncodingNoticeMessage", {name}));
    mNoticeButton->setText(Text(*App().Language(), "ImportEncodingNoticeButton", {name}));
  } else {
    const std::string separator = App().Language()->Text(
        mNoticeSeparator == '\t' ? "ImportSeparatorTabs" : "ImportSeparatorSemicolons");
    mNoticeText->setText(Text(*App().Language(), "ImportSeparatorNoticeMessage", {separator}));
    mNoticeButton->setText(Text(*App().Language(), "ImportSeparatorNoticeButton", {separator}));
  }
  // The columns notice names only a few columns, so its tip is the full list built by
  // FollowNamedColumns; other notices show their own text as the tip.
  mNoticeText->setToolTip(!reloads && !mNoticeColumns.isEmpty() ? mNoticeColumnsTip
                                                                : mNoticeText->text());
  mNoticeCloseButton->setToolTip(CurrentText("ImportNoticeCloseTip"));
  mNoticeBar->show();
  mNoticeBar->raise();
  mInfoBar->hide();
  // The carried column still floats over everything.
  mFloater->raise();
}

// True when at least one row has a column; -1 marks an unmapped row, and label columns are not
// counted.
bool ABImportWindow::MapsAnyColumn() const {
  for (int row = 0; row < mMappingModel->RowCount(); ++row) {
    if (mMappingModel->Row(row).Column != -1) {
      return true;
    }
  }
  return false;
}

void ABImportWindow::HideNotice() {
  mNoticeBar->hide();
  // What the window offers shows once the notice is gone.
  ShowInfo();
}

// Replaces every row with rows derived from the map; inserting at -1 appends, so the map's order
// is kept, and the columns are refitted since the widest field name or label may have changed.
void ABImportWindow::BuildMappingRows() {
  mMappingModel->Clear();
  for (ABMapRow& row : ABMapRows::FromMap(*mMap)) {
    mMappingModel->InsertRow(-1, ShownRow(std::move(row)));
  }
  FitMappingColumns();
}

void ABImportWindow::MapByColumnNames() {
  // Nothing to map from without records, and a running import on this window must not see its
  // mapping change under it.
  if (!mImportFile || mImportFile->RecordCount() == 0 || ABProgressWindow::RunningOn(this)) {
    return;
  }
  // Taken before the map changes, so that one undo brings back rows, range and information bar
  // together.
  ABMappingState before = MappingState();
  // The second record, when there is one, is given as a sample of the data under the first
  // record's names.
  const ABRecord* sample = mImportFile->RecordCount() > 1 ? &mImportFile->Record(1) : nullptr;
  const ABHeaderProposal proposal =
      ABHeaderMapper::Propose(mImportFile->Record(0), *mMap->AddressBook, sample);
  // The proposal is applied to the map, not to the rows, and the rows are rebuilt from the map
  // just after.
  ABHeaderMapper::Apply(proposal, *mMap);
  // The proposal read the first record's names: the links know them from now on.
  mMap->NameColumns(mImportFile->Record(0));
  BuildMappingRows();
  // Says what it did: how many columns it mapped and left out, and which, in the tip.
  const LumoLanguage& language = *App().Language();
  // The offer is taken: its count and the columns notice are cleared, so ShowNotice below is left
  // with only encoding, separator or quoting notices.
  mNoticeColumns.clear();
  mNoticeKnownColumns = 0;
  // A column read as another's label (Google's "E-mail 1 - Type") is not left out.
  std::vector<std::size_t> leftOut;
  // Keeps only the columns that no proposed link reads as its label column; e.g. 3 left out, 1 of
  // them a label column, leaves 2.
  for (const std::size_t column : proposal.leftOut) {
    const bool label = std::any_of(proposal.links.begin(), proposal.links.end(),
                                   [column](const ABMapLink::Pointer& link) {
                                     return link->LabelColumn() == static_cast<int>(column);
                                   });
    if (!label) {
      leftOut.push_back(column);
    }
  }
  // The summary gives two counts: columns mapped and columns left out after that filtering, e.g.
  // "8" and "2".
  mNoticeSummary = Text(language, "ImportMappedByNamesSummary",
                        {std::to_string(proposal.mapped.size()), std::to_string(leftOut.size())});
  QStringList tip;
  const ABRecord& header = mImportFile->Record(0);
  const auto name = [&header](std::size_t column) {
    // Header names are trimmed, so cells padded with spaces read cleanly in the tip.
    return QString::fromStdString(std::string(header.Field(column))).trimmed();
  };
  for (const auto& [column, what] : proposal.mapped) {
    // One tip line per mapped column, "name → field", in the proposal's order; left-out columns
    // follow on lines of their own.
    tip << name(column) + QStringLiteral(" \u2192 ") + QString::fromStdString(what);
  }
  for (const std::size_t column : leftOut) {
    tip << Text(language, "ImportLeftOutColumn", {name(column).toStdString()});
  }
  mNoticeSummaryTip = tip.join(QLatin1Char('\n'));
  ShowNotice();

  // The first record held the names, so the range becomes "all but first": item 1 is picked, and
  // item 2 goes back to its plain "selected records" text.
  mRangeStart = mMap->RangeStart;
  mRangeEnd = mMap->RangeEnd;
  // mAdjustingRange is raised around every programmatic change to the range pop-up, so those
  // changes are told apart from the user's picks.
  mAdjustingRange = true;
  mRangePopup->setItemText(2, CurrentText("ImportSelectedRecordsChoice"));
  mRangePopup->setCurrentIndex(1);
  mAdjustingRange = false;
  EnableImportButton();
  RecordEdit(std::move(before));
}

void ABImportWindow::Open() {
  // The content below the menu bar has the layout's size.
  const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
  resize(kDesignSize.width(), kDesignSize.height() + menuHeight);
  setMinimumSize(kMinimumSize.width(), kMinimumSize.height() + menuHeight);
  setMaximumSize(32000, 32000);
  // The size the last window closed with, within the screen like any size.
  const std::vector<std::int32_t> bounds =
      App().Preferences().BoundsSetting(ABPreferences::kImportWindowBounds);
  // A usable setting holds width, height and splitter position with a positive size, e.g. {700,
  // 560, 150}; anything else keeps the design size.
  if (bounds.size() == 3 && bounds[0] > 0 && bounds[1] > 0) {
    // A remembered size below the current minimum is grown to it rather than used as stored.
    resize(QSize(bounds[0], bounds[1]).expandedTo(minimumSize()));
    // The splitter position waits until showEvent, when the window has its final size and so the
    // splitter's limits are right.
    mRememberedSplitter = bounds[2];
  }
  // At double scale the layout's pixels may be more than the screen has.
  ABWindowPlacement::FitIntoScreen(*this);

  // Opening starts with nothing carried and no floater shown.
  mMovedField = -1;
  mFloater->hide();
  setAcceptDrops(true);
  mSplitter->setAttachedControlShouldResize(mRecordPopup, true);

  // A non-empty map group ticks the box; otherwise the box is unticked but the field already holds
  // the default name, ready if the user ticks it.
  if (!mMap->Group.empty()) {
    mImportIntoGroupBox->setChecked(true);
    mGroupField->setText(QString::fromStdString(mMap->Group));
  } else {
    mImportIntoGroupBox->setChecked(false);
    mGroupField->setText(CurrentText("ImportDefaultGroupName"));
  }
  // Run once by hand, since setChecked does not emit clicked, which is the signal the box is
  // connected to.
  ImportIntoGroupBox_Action();
  mGroupField->selectAll();

  mRangeStart = mMap->RangeStart;
  mRangeEnd = mMap->RangeEnd;
  mAdjustingRange = true;
  // Three empty items, to be worded by SetLanguage; the range picks one: start 0 with end -1 is
  // all records, start 1 with end -1 is all but the first, any other pair is the selected range.
  mRangePopup->addItems({QString(), QString(), QString()});
  if (mRangeStart == 0 && mRangeEnd == -1) {
    mRangePopup->setCurrentIndex(0);
  } else if (mRangeStart == 1 && mRangeEnd == -1) {
    mRangePopup->setCurrentIndex(1);
  } else {
    mRangePopup->setCurrentIndex(2);
  }
  mAdjustingRange = false;

  // Done after the range is read, so that HeaderRecord and the row texts see the map's own range.
  BuildMappingRows();

  AddMenuHandlers();
  RefreshLastImport();

  EnableImportButton();
  // Opening is not an edit: clears the other-changes flag and marks the undo stack clean, so the
  // title has no marker.
  Modified(false);
  // The window starts where the work starts, not in the group field.
  mChooseFileButton->setFocus(Qt::OtherFocusReason);
}

void ABImportWindow::AddMenuHandlers() {
  // A factory: each encoding gets its own handler, which chooses a file read in that encoding;
  // every handler reports true as handled.
  const auto choose = [this](TextEncoding encoding) {
    return [this, encoding] {
      ChooseImportFile(encoding);
      return true;
    };
  };
  AddMenuHandler(QStringLiteral("FileChooseImportFile"), choose(TextEncoding::System));
  AddMenuHandler(QStringLiteral("FileClose"), [this] {
    close();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileChooseImportFileMacRoman"), choose(TextEncoding::MacRoman));
  AddMenuHandler(QStringLiteral("FileChooseImportFileCp1252"), choose(TextEncoding::WindowsLatin1));
  AddMenuHandler(QStringLiteral("FileChooseImportFileISO88591"), choose(TextEncoding::IsoLatin1));
  AddMenuHandler(QStringLiteral("FileChooseImportFileUTF8"), choose(TextEncoding::Utf8));
  AddMenuHandler(QStringLiteral("FileChooseImportFileUTF16"), choose(TextEncoding::Utf16));
  AddMenuHandler(QStringLiteral("FileMapByColumnNames"), [this] {
    MapByColumnNames();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileSaveMapping"), [this] {
    SaveMapping();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileSaveMappingAs"), [this] {
    SaveMappingAs();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileImport"), [this] {
    ImportRecords();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileShowRecords"), [this] {
    ShowRecordsTable();
    return true;
  });
  AddMenuHandler(QStringLiteral("EditUndo"), [this] {
    mUndoStack->undo();
    return true;
  });
  AddMenuHandler(QStringLiteral("EditRedo"), [this] {
    mUndoStack->redo();
    return true;
  });
  AddMenuHandler(QStringLiteral("FileLaunchAddressBook"), [this] {
    ShowAddressBook(*mMap->AddressBook);
    return true;
  });
  AddMenuHandler(QStringLiteral("EditUndoImport"), [this] {
    UndoImport();
    return true;
  });
}

// The mapping file's name without folders, or the language's "Untitled" while the mapping has no
// file.
QString ABImportWindow::DocumentName() const {
  return mMap->File() ? QString::fromStdString(mMap->File()->filename().string())
                      : CurrentText("Untitled");
}

// Rewords every control for the language, then refits the controls and columns the texts sized.
void ABImportWindow::SetLanguage(const LumoLanguage& language) {
  // The marker shows while the mapping differs from its file.
  setWindowTitle((mMap->File() ? QString::fromStdString(mMap->File()->filename().string())
                               : Text(language, "Untitled")) +
                 QStringLiteral("[*]"));
  // The map's file, by which the application finds the window that has it open.
  setWindowFilePath(mMap->File()
                        ? QString::fromStdString(std::filesystem::absolute(*mMap->File()).string())
                        : QString());
  mChooseFileButton->setText(Text(language, "ImportChooseFileButton"));
  mFilePathLabel->setText(Text(language, "ImportFileLabel"));
  mSheetLabel->setText(Text(language, "ImportSheetLabel"));
  if (!mImportFile) {
    mFilePathField->setText(Text(language, "ImportNoFileSelected"));
    mRecordPopup->setText(Text(language, "ImportNoRecordsTitle"));
  } else {
    // Records are shown 1-based: previewing record 0 of a 12-record file gives "1" and "12".
    mRecordPopup->setText(
        Text(language, "ImportRecordXOfYTitle",
             {std::to_string(mPreviewedRecord + 1), std::to_string(mImportFile->RecordCount())}));
  }
  mMappingPromptButton->setText(Text(language, "ImportMappingsTitle"));
  mMapByNamesButton->setText(Text(language, "ImportMapByColumnNamesButton"));
  mMapByNamesButton->setToolTip(Text(language, "ImportMapByColumnNamesTip"));
  // Only a bar already showing is rewritten; a hidden bar stays hidden.
  if (!mNoticeBar->isHidden()) {
    ShowNotice();
  }
  if (!mInfoBar->isHidden()) {
    ShowInfo();
  }
  mImportIntoGroupBox->setText(Text(language, "ImportGroupBox"));

  // The range pop-up is rebuilt from scratch, keeping the chosen index; the third item names the
  // range 1-based when it has an end, e.g. start 1, end 9 gives "2" and "10".
  mAdjustingRange = true;
  const int selected = mRangePopup->currentIndex();
  mRangePopup->clear();
  mRangePopup->addItem(Text(language, "ImportAllRecordsChoice"));
  mRangePopup->addItem(Text(language, "ImportAllRecordsButFirstChoice"));
  mRangePopup->addItem(
      mRangeEnd == -1 ? Text(language, "ImportSelectedRecordsChoice")
                      : Text(language, "ImportRecordsFromXToYChoice",
                             {std::to_string(mRangeStart + 1), std::to_string(mRangeEnd + 1)}));
  // A pop-up that was empty reports index -1, which becomes the first item.
  mRangePopup->setCurrentIndex(selected < 0 ? 0 : selected);
  mAdjustingRange = false;

  mImportButton->setText(Text(language, "ImportImportButton"));
  // Button and label widths depend on the words just set, so FitControls must come after them.
  FitControls();

  const ABAddressBook& book = *mMap->AddressBook;
  for (int row = 0; row < mMappingModel->RowCount(); ++row) {
    const ABMappingRow& cells = mMappingModel->Row(row);
    // Field names and catalogue labels are re-read in the new language; labels of the user's own,
    // with an empty key, keep their text.
    mMappingModel->SetFieldName(row, RowFieldName(*cells.Field));
    if (!cells.LabelKey.empty()) {
      mMappingModel->SetLabel(row, cells.LabelKey,
                              QString::fromStdString(book.LocalizedLabelText(cells.LabelKey)));
    }
  }
  FitMappingColumns();
  // Labels taken from a column are worded when painted.
  mMappingList->viewport()->update();
}

// Worked example: a viewport 362 wide gives room 330 and share 110; needs of 150 and 130 overrun
// by 150 + 130 + 90 - 330 = 40, shared by the extras 40 and 20 as 27 and 14, leaving 123 and 116
// and 91 pixels for the tile.
void ABImportWindow::FitMappingColumns() {
  // The widest field name and label the rows can show in this language; each column gets at
  // least its third of the list, as the layout shares it, and the tile takes the rest.
  const QFont font = ABColumnTile::ValueFont();
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics plain(font);
  const QFontMetrics labels(bold);
  const ABAddressBook& book = *mMap->AddressBook;
  int field = 0;
  int label = 0;
  for (const ABMappingRow& row : mMappingModel->Rows()) {
    field = std::max(field, plain.horizontalAdvance(row.FieldName));
    const ABAddressBookField::Pointer owner = ABMappingListModel::LabelOwner(row.Field);
    // A group's labels belong to its owner, so they are measured once, on a row with no parent or
    // on the owner's first sub-field's row.
    if (row.Field->Parent() == nullptr || owner->SubField(0) == row.Field) {
      for (const std::string& key : owner->Labels()) {
        label = std::max(
            label, labels.horizontalAdvance(QString::fromStdString(book.LocalizedLabelText(key))));
      }
    }
  }
  // The two 16-pixel icon columns.
  constexpr int kIcons = 32;
  const int inset = ABMappingListDelegate::TextInset;
  const int arrow = ABListIcons::Size(ABListIcons::Icon::PopupArrow).width();
  // The field column needs its text plus the delegate's inset; the label column also needs room
  // for the pop-up arrow.
  const int fieldNeeds = field + inset + 4;
  const int labelNeeds = label + inset + arrow + 10;
  const int room = mMappingList->viewport()->width() - kIcons;
  // Never negative, however narrow the viewport.
  const int share = std::max(0, room / 3);
  int fieldWidth = std::max(share, fieldNeeds);
  int labelWidth = std::max(share, labelNeeds);
  // The tile keeps room for a value: in a narrow window the longest texts are cut again.
  constexpr int kTileLeast = 90;
  // The tile keeps 90 pixels, or a third when that is less; any excess is taken only from what the
  // columns have above their share.
  const int over = fieldWidth + labelWidth + std::min(kTileLeast, share) - room;
  if (over > 0) {
    const int fieldExtra = fieldWidth - share;
    const int labelExtra = labelWidth - share;
    // At least 1 so the division cannot be by zero; each cut has 1 added to make up for rounding
    // down, and is capped at that column's extra, so no column falls below its share.
    const int extra = std::max(1, fieldExtra + labelExtra);
    fieldWidth -= std::min(fieldExtra, over * fieldExtra / extra + 1);
    labelWidth -= std::min(labelExtra, over * labelExtra / extra + 1);
  }
  QHeaderView* columns = mMappingList->horizontalHeader();
  columns->resizeSection(2, fieldWidth);
  columns->resizeSection(3, labelWidth);
}

void ABImportWindow::ShowAddressBook(ABAddressBook& book) {
  // Only a launch that fails to show anything leads to a message.
  const ABAddressBook::LaunchResult result = book.Launch();
  if (result == ABAddressBook::LaunchResult::Shown) {
    return;
  }
  // The user asked to see something: say why nothing opens.
  const bool empty = result == ABAddressBook::LaunchResult::NothingToShow;
  ABDialogs::Message(
      this, ABDialogs::Icon::Caution,
      CurrentText(empty ? "LaunchNothingToShowMessage" : "LaunchNoOpenerMessage"),
      CurrentText(empty ? "LaunchNothingToShowExplanation" : "LaunchNoOpenerExplanation"));
}

// Places the controls left to right from their measured widths, so a longer word moves everything
// after it, then sets the least window width that keeps each row from overlapping.
void ABImportWindow::FitControls() {
  // The layout's pixels are the least a control gets; longer words in a language widen it.
  const auto needs = [](const QWidget* control, int least) {
    return std::max(least, control->sizeHint().width());
  };
  const int choose = needs(mChooseFileButton, 160);
  mAnchors->Reshape(mChooseFileButton, {20, 14, choose, 20});
  // Each next control starts 8 pixels after the one before, e.g. a 190-pixel choose button puts
  // the label at 20 + 190 + 8 = 218.
  const int labelX = 20 + choose + 8;
  const int label =
      std::max(45, mFilePathLabel->fontMetrics().horizontalAdvance(mFilePathLabel->text()) + 2);
  mAnchors->Reshape(mFilePathLabel, {labelX, 16, label, 17});
  const int fieldX = labelX + label + 8;
  // The file's name ends before the sheet pop-up's label when a workbook shows it.
  const int fieldEnd = mSheetsShown ? 395 - 8 : kDesignSize.width() - 20;
  mAnchors->Reshape(mFilePathField, {fieldX, 16, fieldEnd - fieldX, 17});

  const int box = needs(mImportIntoGroupBox, 178);
  mAnchors->Reshape(mImportIntoGroupBox, {20, 434, box, 17});
  // The group field follows the box 12 pixels on and keeps its 150 pixels.
  mAnchors->Reshape(mGroupField, {20 + box + 12, 433, 150, 19});
  const int byNames = needs(mMapByNamesButton, 140);
  mAnchors->Reshape(mMapByNamesButton, {kDesignSize.width() - 20 - byNames, 432, byNames, 20});
  const int import = needs(mImportButton, 85);
  mAnchors->Reshape(mImportButton, {kDesignSize.width() - 20 - import, 458, import, 20});
  // The range pop-up may grow up to the Import button; beyond that its text is cut.
  const int rangeRoom = kDesignSize.width() - 20 - import - 8 - 20;
  // Between 275 and the room left of the Import button, e.g. an 85-pixel button leaves 600 - 20 -
  // 85 - 8 - 20 = 467; when that room is below 275, 275 wins.
  const int range = std::clamp(mRangePopup->WidthForItems(), 275, std::max(275, rangeRoom));
  mAnchors->Reshape(mRangePopup, {20, 460, range, 18});

  // No row of controls overlaps at the window's least width.
  const int top = 20 + choose + 8 + label + 8 + 60 + 20;
  const int groupRow = 20 + box + 12 + 150 + 4 + byNames + 20;
  const int rangeRow = 20 + range + 8 + import + 20;
  setMinimumWidth(std::max({kMinimumSize.width(), top, groupRow, rangeRow}));
  // A raised minimum width may push the window past the screen's edge, so it is fitted again.
  ABWindowPlacement::FitIntoScreen(*this);
  // The mapping list's width may have changed with the window's, so its columns are shared out
  // again.
  FitMappingColumns();
}

void ABImportWindow::Activate() {
  // Another window may have imported or undone, or the preferences chosen another store.
  RefreshLastImport();
  // The application-wide flag makes the launch work below run only for the first window to become
  // active.
  if (App().Activated()) {
    return;
  }
  App().Activated(true);
  // Once per run, and only when the preferences ask for it.
  ABUpdateChecker::CheckAtLaunch();
}

void ABImportWindow::EnableMenuItems(ABMenuBar& menuBar) {
  // Each menu item follows the window's state: save when modified, import when the Import button
  // is enabled, undo import while a last import is known.
  menuBar.Enable(QStringLiteral("FileSaveMapping"), Modified());
  menuBar.Enable(QStringLiteral("FileImport"), mImportButton->isEnabled());
  menuBar.Enable(QStringLiteral("FileMapByColumnNames"), mImportFile != nullptr);
  menuBar.Enable(QStringLiteral("FileShowRecords"), mImportFile != nullptr);
  menuBar.Enable(QStringLiteral("EditUndo"), mUndoStack->canUndo());
  menuBar.Enable(QStringLiteral("EditRedo"), mUndoStack->canRedo());
  menuBar.Enable(QStringLiteral("EditUndoImport"), mLastImport.has_value());
  if (mLastImport) {
    // The undo-import item names the file and date of the last import; without one it goes back to
    // its plain title.
    menuBar.Retitle(QStringLiteral("EditUndoImport"), QStringLiteral("MenuUndoImportOf"),
                    {mLastImport->file, ImportDateText(mLastImport->date).toStdString()});
  } else {
    menuBar.Retitle(QStringLiteral("EditUndoImport"), {});
  }
}

// Asks only when there are unsaved changes; the dialog's buttons are save, don't save and cancel.
bool ABImportWindow::CanClose() {
  if (!Modified()) {
    return true;
  }
  const LumoLanguage& language = *App().Language();
  const int answer = ABDialogs::Message(
      this, ABDialogs::Icon::Caution,
      Text(language, "ImportSaveChangesMessage", {DocumentName().toStdString()}),
      Text(language, "ImportSaveChangesExplanation"),
      {Text(language, "ImportSaveChangesSaveButton"),
       Text(language, "ImportSaveChangesDontSaveButton"), Text(language, "CancelButton")},
      2);
  switch (answer) {
    case 0:
      // Save closes only when saving succeeds; don't save closes; any other answer keeps the
      // window open.
      return SaveMapping();
    case 1:
      return true;
    default:
      return false;
  }
}

// Two sources: mOtherChanges for changes not on the undo stack, such as columns followed in a new
// file, and an undo stack away from its clean index.
bool ABImportWindow::Modified() const {
  return mOtherChanges || !mUndoStack->isClean();
}

void ABImportWindow::Modified(bool modified) {
  mOtherChanges = modified;
  if (!modified) {
    // Marking the stack clean here makes an undo past this point count as a change again.
    mUndoStack->setClean();
  }
  ShowModified();
}

void ABImportWindow::ShowModified() {
  // Updates the title's marker and the menu items such as Save together.
  setWindowModified(Modified());
  ABMenuBar::Instance().UpdateEnabling();
}

void ABImportWindow::MouseMove(int x, int y) {
  if (mMovedField == -1) {
    return;
  }
  // Centres the floater on the pointer in content coordinates, e.g. a 141×20 floater at (300, 200)
  // goes to 229.5 and 190, cut to (229, 190).
  const double left = x - mFloater->width() / 2.0;
  const double top = y - mFloater->height() / 2.0;
  mFloater->move(static_cast<int>(left), static_cast<int>(top));
}

// Escape while carrying puts the column back; the return value is always false, so the key still
// goes on to other handlers.
bool ABImportWindow::KeyDown(int key) {
  if (key == Qt::Key_Escape && mMovedField != -1) {
    DropField();
  }
  return false;
}

void ABImportWindow::changeEvent(QEvent* event) {
  // Each time the window becomes active, not when it loses activation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    Activate();
  }
  QMainWindow::changeEvent(event);
}

void ABImportWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Bounds are saved only for a close that went through: width, height and the splitter's
  // position, read back by Open.
  if (event->isAccepted()) {
    App().Preferences().Setting(
        ABPreferences::kImportWindowBounds,
        std::vector<std::int32_t>{width(), height(), mSplitter->position()});
  }
}

void ABImportWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);

  if (mRememberedSplitter >= 0) {
    // Once the window has its size, so that the splitter's limits are the window's.
    mSplitter->setPosition(mRememberedSplitter);
    // -1 marks that no remembered position is waiting, so later shows keep the user's splitter.
    mRememberedSplitter = -1;
  }
}

void ABImportWindow::keyPressEvent(QKeyEvent* event) {
  // Escape is handled first, then Return and Enter click Import; other keys go on to the main
  // window.
  KeyDown(event->key());
  // Return and Enter that no control used press the default button, as in a dialog.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      mImportButton->isEnabled()) {
    mImportButton->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// Works out entering and leaving each list from content coordinates; the floater hides when the
// pointer leaves the mapping list and shows again when it enters.
void ABImportWindow::PointerMoved(const QPoint& position) {
  mPointer = position;
  const bool inField = mFieldList->geometry().contains(position);
  const bool inMapping = mMappingList->geometry().contains(position);
  if (mInFieldList && !inField) {
    mInFieldList = false;
    FieldList_MouseExit();
  }
  if (mInMappingList && !inMapping) {
    mInMappingList = false;
    MappingList_MouseExit();
  }
  if (!mInMappingList && inMapping) {
    mInMappingList = true;
    MappingList_MouseEnter();
  }
  // The field list has no enter handler; its flag is simply updated after the exit check.
  mInFieldList = inField;
  MouseMove(position.x(), position.y());
  UpdateDropRow();
}

void ABImportWindow::UpdateDropRow() {
  // -1 means no drop row: nothing is carried or the pointer is outside the mapping list's
  // viewport.
  int row = -1;
  if (mMovedField != -1) {
    const QPoint inList = mMappingList->viewport()->mapFrom(mContent, mPointer);
    if (mMappingList->viewport()->rect().contains(inList)) {
      row = mMappingList->indexAt(inList).row();
    }
  }
  // The list is repainted only when the drop row changes, not on every move.
  if (row != mDropRow) {
    mDropRow = row;
    mMappingList->viewport()->update();
  }
}

// Installed on the whole application: moves, key presses and leaves of any widget are used only
// when that widget belongs to this window.
bool ABImportWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove || type == QEvent::KeyPress || type == QEvent::Leave) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      if (type == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Through global coordinates: the receiver may be the window itself or its menu bar.
        PointerMoved(mContent->mapFromGlobal(widget->mapToGlobal(mouse->position().toPoint())));
      } else if (type == QEvent::Leave && widget == this) {
        // The pointer left the window: both lists are left behind.
        PointerMoved(mContent->mapFromGlobal(QCursor::pos()));
      } else if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
          // Escape is seen here even when a list or field would use it first.
          KeyDown(Qt::Key_Escape);
        }
      }
    }
  }
  // Return in the group field ends the name; it must not reach the window and start an import.
  if (watched == mGroupField && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      return true;
    }
  }
  if (watched == mFieldList->viewport() || watched == mMappingList->viewport()) {
    // A resized viewport means a new width to share among the columns.
    if (watched == mMappingList->viewport() && type == QEvent::Resize) {
      FitMappingColumns();
    }
    if (type == QEvent::ToolTip) {
      // Tips are always handled here; ShowTileTip decides whether any shows.
      return ShowTileTip(watched, event);
    }
    // Clicks and held-button moves never reach the views, so they neither select nor start their
    // own drag.
    if (ListClick(watched, event)) {
      return true;
    }
  } else if (watched == mFieldList || watched == mMappingList) {
    if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Mapping-list keys come first; the arrow keys work from either list.
      if (watched == mMappingList && MappingList_KeyDown(key)) {
        return true;
      }
      if (DoListKeyDown(key)) {
        return true;
      }
    }
  } else if (watched == mMappingPromptButton) {
    // The heading never behaves as a button.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
      // Presses, releases and double clicks are swallowed; hover still reaches the heading.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Returns true for every press, release and double click, and for moves with any button held;
// other events pass on to the view.
bool ABImportWindow::ListClick(QObject* viewport, QEvent* event) {
  const QEvent::Type type = event->type();
  auto* widget = static_cast<QWidget*>(viewport);
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick) {
    if (type != QEvent::MouseMove) {
      return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Moving the press point by at least the platform's drag distance, measured as a Manhattan
    // length, turns the click into a drag, so the release drops the column.
    if ((mouse->buttons() & Qt::LeftButton) != 0 && mMovedField != -1 &&
        (widget->mapToGlobal(mouse->position().toPoint()) - mPressGlobal).manhattanLength() >=
            QApplication::startDragDistance()) {
      mDragged = true;
    }
    // A drag with the button held must not select rows either.
    return mouse->buttons() != 0;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Only a left release can drop; every release is consumed either way.
  if (type == QEvent::MouseButtonRelease) {
    if (mouse->button() == Qt::LeftButton) {
      ListRelease(widget->mapToGlobal(mouse->position().toPoint()));
    }
    return true;
  }
  if (type != QEvent::MouseButtonPress) {
    return true;
  }
  if (mouse->button() != Qt::LeftButton) {
    return true;
  }
  // Saved in content coordinates for GrabField's placement and in global ones for the
  // drag-distance test.
  mPointer = widget->mapTo(mContent, mouse->position().toPoint());
  mPressGlobal = widget->mapToGlobal(mouse->position().toPoint());
  mDragged = false;
  QAbstractItemView* list = viewport == mFieldList->viewport()
                                ? static_cast<QAbstractItemView*>(mFieldList)
                                : static_cast<QAbstractItemView*>(mMappingList);
  // The press is consumed, so the view would not take focus by itself.
  list->setFocus(Qt::MouseFocusReason);
  const QModelIndex index = list->indexAt(mouse->position().toPoint());
  // A press below the last row only focuses the list.
  if (!index.isValid()) {
    return true;
  }
  if (list == mFieldList) {
    FieldList_CellClick(index.row(), index.column());
  } else {
    MappingList_CellClick(index.row(), index.column());
  }
  return true;
}

// Field-list cells and mapping tiles show the whole value when the tile shortened it; field name
// and label cells show their text when it is wider than the cell less a margin. No tip hides any
// that shows.
bool ABImportWindow::ShowTileTip(QObject* viewport, QEvent* event) {
  const auto* help = static_cast<QHelpEvent*>(event);
  const bool fields = viewport == mFieldList->viewport();
  QAbstractItemView* list = fields ? static_cast<QAbstractItemView*>(mFieldList)
                                   : static_cast<QAbstractItemView*>(mMappingList);
  const QModelIndex index = list->indexAt(help->pos());
  QString tip;
  if (index.isValid() && (fields || index.column() == 4)) {
    tip =
        ShortenedValueTip(index.data(ABTagRole).toInt(), list->visualRect(index).width(), !fields);
  } else if (index.isValid() && index.column() >= 2) {
    // Field names and labels that do not fit their cell.
    const QString text = index.column() == 3 && !LabelColumnTitle(index.row()).isEmpty()
                             ? LabelColumnTitle(index.row())
                             : index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(ABColumnTile::ValueFont());
    if (metrics.horizontalAdvance(text) > list->visualRect(index).width() - 24) {
      tip = text;
    }
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, list->viewport(), list->visualRect(index));
  }
  return true;
}

// Lays the tile out as it is painted and returns the whole value only when the layout shortened
// it; with no file, a negative column or no previewed record the tip is empty.
QString ABImportWindow::ShortenedValueTip(int column, int width, bool removable) const {
  if (!mImportFile || column < 0 || mPreviewedRecord < 0 ||
      static_cast<std::size_t>(mPreviewedRecord) >= mImportFile->RecordCount()) {
    return {};
  }
  const std::string_view value = mImportFile->Record(static_cast<std::size_t>(mPreviewedRecord))
                                     .Field(static_cast<std::size_t>(column));
  const ABColumnTile::Layout layout =
      ABColumnTile::Arrange(QSize(width, kRowHeight), column, removable, value);
  const QString whole = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  return layout.Value == whole ? QString() : whole;
}

void ABImportWindow::ListRelease(const QPoint& globalPosition) {
  // A click without a drag keeps carrying: the next click drops.
  if (!mDragged || mMovedField == -1) {
    mDragged = false;
    return;
  }
  mDragged = false;
  const QPoint inList = mMappingList->viewport()->mapFromGlobal(globalPosition);
  // Outside the viewport no row takes the column; it is dropped without mapping.
  const QModelIndex index = mMappingList->viewport()->rect().contains(inList)
                                ? mMappingList->indexAt(inList)
                                : QModelIndex();
  if (index.isValid()) {
    // Dropped anywhere on a row: the row takes the column.
    MapField(mMovedField, index.row());
  }
  DropField();
}

// No value at all, when there is no file or the column is negative, is told apart from an empty
// value, when the previewed record is out of range; the tile can draw each its own way.
void ABImportWindow::PaintField(int column, QPainter& graphics, const QRect& rect,
                                bool removable) const {
  std::optional<std::string_view> value;
  if (mImportFile && column >= 0) {
    value = std::string_view();
    if (mPreviewedRecord >= 0 &&
        static_cast<std::size_t>(mPreviewedRecord) < mImportFile->RecordCount()) {
      value = mImportFile->Record(static_cast<std::size_t>(mPreviewedRecord))
                  .Field(static_cast<std::size_t>(column));
    }
  }
  ABColumnTile::Paint(graphics, rect, column, removable, value);
}

void ABImportWindow::FieldList_CellClick(int row, int /*column*/) {
  // The column number comes from the item's tag, not from the row.
  GrabField(mFieldModel->index(row, 0).data(ABTagRole).toInt());
}

// While a column is carried, clicks on icons, name or label put it down, and a click on the tile
// maps it; when none is carried they remove, add, open labels or pick up the mapped column.
void ABImportWindow::MappingList_CellClick(int row, int column) {
  const ABMappingRow& cells = mMappingModel->Row(row);
  const bool carrying = mMovedField != -1;
  switch (column) {
    case 0:
      if (carrying) {
        DropField();
      } else if (cells.Count > 1) {
        // A field's last row cannot be removed: only a count above 1 allows it.
        RemoveMappingRow(row);
      }
      break;
    case 1:
      if (carrying) {
        DropField();
      } else if (cells.Multiple) {
        AddMappingRow(row);
      }
      break;
    case 2:
      if (carrying) {
        DropField();
      }
      break;
    case 3:
      if (carrying) {
        DropField();
      } else {
        OpenLabelPopup(row);
      }
      break;
    default:
      if (carrying) {
        MapField(mMovedField, row);
        DropField();
      } else if (cells.Column != -1) {
        // The mapped column is picked up before it is unmapped, so it can be dropped on another
        // row; only the unmapping is an undo step.
        GrabField(cells.Column);
        UnmapField(row);
      }
      break;
  }
}

void ABImportWindow::FieldList_MouseExit() {
  if (mMovedField == -1 || !mFloater->isVisible()) {
    return;
  }
  const QRect list = mFieldList->geometry();
  // Leaving by the left, top or bottom edge hides the floater; leaving by the right edge, toward
  // the mapping list, keeps it.
  if (mPointer.x() < list.left() || mPointer.y() < list.top() ||
      mPointer.y() >= list.top() + list.height()) {
    mFloater->hide();
  }
}

void ABImportWindow::MappingList_MouseEnter() {
  if (mMovedField != -1 && !mFloater->isVisible()) {
    mFloater->show();
  }
}

void ABImportWindow::MappingList_MouseExit() {
  if (mMovedField != -1 && mFloater->isVisible()) {
    mFloater->hide();
  }
}

bool ABImportWindow::DoListKeyDown(int key) {
  // Left unmaps the selected mapping row, Right maps the selected field onto it; both consume the
  // key even when nothing is selected.
  if (key == Qt::Key_Left) {
    const QModelIndexList selected = mMappingList->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
      UnmapField(selected.first().row());
    }
    return true;
  }
  if (key == Qt::Key_Right) {
    const QModelIndexList fields = mFieldList->selectionModel()->selectedRows();
    const QModelIndexList rows = mMappingList->selectionModel()->selectedRows();
    if (!fields.isEmpty() && !rows.isEmpty()) {
      MapField(fields.first().data(ABTagRole).toInt(), rows.first().row());
    }
    return true;
  }
  return false;
}

// Acts on the selected row's group start, so + and - work on a whole group; with no row selected
// the key is left to others.
bool ABImportWindow::MappingList_KeyDown(int key) {
  const QModelIndexList selected = mMappingList->selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    return false;
  }
  const int row = selected.first().row();
  const int start = GroupStart(row);
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if (mMappingModel->Row(start).Multiple) {
        AddMappingRow(start);
      }
      return true;
    case Qt::Key_Minus:
      if (mMappingModel->Row(start).Count > 1) {
        RemoveMappingRow(start);
        // The selection stays near the removed rows, clamped to the last row, e.g. start 10 with
        // 10 rows left selects row 9.
        const int next = std::min(start, mMappingModel->RowCount() - 1);
        mMappingList->selectRow(next);
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Opens the label pop-up under the label cell, as a click there would.
    case Qt::Key_Space: {
      const QRect cell = mMappingList->visualRect(mMappingModel->index(row, 3));
      OpenLabelPopupAt(row, mMappingList->viewport()->mapToGlobal(cell.bottomLeft()));
      return true;
    }
    default:
      return false;
  }
}

ABAddressBookField::Pointer ABImportWindow::AddressBookFieldAt(int row) const {
  // The field is stored in the name cell's tag role, as a field pointer.
  return mMappingModel->index(row, 2).data(ABTagRole).value<ABAddressBookField::Pointer>();
}

// Sets the count on the first row of each run of rows with the same label owner whose ID matches
// case-insensitively; the following rows of that run are skipped.
void ABImportWindow::UpdateFieldCounts(const ABAddressBookField& field, int count) {
  const ABAddressBookField* previous = nullptr;
  for (int row = 0; row < mMappingModel->RowCount(); ++row) {
    const ABAddressBookField::Pointer owner =
        ABMappingListModel::LabelOwner(mMappingModel->Row(row).Field);
    if (owner.get() == previous) {
      continue;
    }
    previous = owner.get();
    if (caseinsensitive::Equal(owner->ID(), field.ID())) {
      mMappingModel->SetCount(row, count);
    }
  }
}

// Walks up while the previous row has the same group field, e.g. rows 4, 5 and 6 sharing one give
// 4 for row 6.
int ABImportWindow::GroupStart(int row) const {
  while (row > 0 && mMappingModel->Row(row - 1).GroupField == mMappingModel->Row(row).GroupField) {
    --row;
  }
  return row;
}

void ABImportWindow::GrabField(int column) {
  mMovedField = column;
  // Already shown, the floater is only repainted for the new column, keeping its place.
  if (mFloater->isVisible()) {
    mFloater->update();
    return;
  }
  // Sized from the field list's width, as a field row looks, and centred on the pointer.
  const int width = mFieldList->width() - 19;
  const int height = kRowHeight;
  mFloater->resize(width, height);
  mFloater->move(static_cast<int>(mPointer.x() - width / 2.0),
                 static_cast<int>(mPointer.y() - height / 2.0));
  mFloater->raise();
  mFloater->show();
  mFloater->update();
  UpdateDropRow();
}

void ABImportWindow::DropField() {
  mFloater->hide();
  mMovedField = -1;
  UpdateDropRow();
}

// Maps the column and clears its name; a Groups field also gets the separator found in that
// column's data, and the whole change is one undo step.
void ABImportWindow::MapField(int column, int row) {
  ABMappingState before = MappingState();
  mMappingModel->SetColumn(row, column);
  // A column carried by hand has no name until the mapping is saved with its file.
  mMappingModel->SetColumnName(row, {});
  if (caseinsensitive::Equal(mMappingModel->Row(row).Field->ID(), "Groups")) {
    mMappingModel->SetSplit(row, GroupSeparatorFor(column));
  }
  EnableImportButton();
  RecordEdit(std::move(before));
}

void ABImportWindow::UnmapField(int row) {
  ABMappingState before = MappingState();
  mMappingModel->SetColumn(row, -1);
  EnableImportButton();
  RecordEdit(std::move(before));
}

bool ABImportWindow::ColumnMapped(int column) const {
  // A column counts as used when it is a row's value column or a row's label column.
  for (const ABMappingRow& row : mMappingModel->Rows()) {
    if (row.Column == column || row.LabelColumn == column) {
      return true;
    }
  }
  return false;
}

ABRecordsWindow* ABImportWindow::ShowRecordsTable() {
  if (!mImportFile) {
    return nullptr;
  }
  // Made once and kept; the same records window is reused on later calls.
  if (!mRecordsWindow) {
    mRecordsWindow = new ABRecordsWindow(this);
    connect(mRecordsWindow, &ABRecordsWindow::RecordChosen, this,
            [this](int record) { RecordPopup_Action(record); });
    // Beside the window when the screen has room, so that both show; else over it.
    const QRect frame = frameGeometry();
    const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect();
    // Placed right of this window's frame if it fits with 8 pixels to spare on the screen;
    // otherwise centred on the window.
    if (frame.right() + 1 + mRecordsWindow->width() + 8 <= area.right()) {
      mRecordsWindow->move(frame.right() + 1, frame.top());
    } else {
      ABWindowPlacement::CentreOn(*mRecordsWindow, *this);
    }
  }
  mRecordsWindow->setWindowTitle(QString::fromStdString(mImportFile->Name()));
  UpdateRecordsTable();
  mRecordsWindow->show();
  mRecordsWindow->raise();
  mRecordsWindow->activateWindow();
  return mRecordsWindow;
}

void ABImportWindow::UpdateRecordsTable() {
  if (!mRecordsWindow || !mImportFile) {
    return;
  }
  // Every value and label column in use, for the records window to mark.
  std::set<int> mapped;
  for (const ABMappingRow& row : mMappingModel->Rows()) {
    if (row.Column != -1) {
      mapped.insert(row.Column);
    }
    if (row.LabelColumn != -1) {
      mapped.insert(row.LabelColumn);
    }
  }
  const ABRecord* header = HeaderRecord();
  // The header's position from its address relative to record 0; -1 when there is no header.
  const int headerIndex =
      header == nullptr ? -1 : static_cast<int>(header - &mImportFile->Record(0));
  mRecordsWindow->Model().Show(mImportFile, headerIndex, std::move(mapped));
  mRecordsWindow->setWindowTitle(QString::fromStdString(mImportFile->Name()));
  mRecordsWindow->SelectRecord(mPreviewedRecord);
}

ABMappingState ABImportWindow::MappingState() const {
  // The undoable state: rows, range and the information bar's count, summary and tip; the notice
  // and group are not part of it.
  return {mMappingModel->Rows(), mRangeStart,    mRangeEnd,
          mNoticeKnownColumns,   mNoticeSummary, mNoticeSummaryTip};
}

void ABImportWindow::RecordEdit(ABMappingState before) {
  // The callback is handed the state to go to and the state being left, so RestoreMappingState can
  // tell what changed.
  mUndoStack->push(
      new ABMappingEdit(std::move(before), MappingState(),
                        [this](const ABMappingState& state, const ABMappingState& left) {
                          RestoreMappingState(state, left);
                        }));
}

void ABImportWindow::RestoreMappingState(const ABMappingState& state, const ABMappingState& left) {
  // Rows are always replaced; the bar and range change only when they differ.
  mMappingModel->SetRows(state.rows);
  // The information bar goes back with the edit that changed what it says; a bar the user closed
  // stays closed through edits that did not.
  if (state.knownColumns != left.knownColumns || state.summary != left.summary) {
    mNoticeKnownColumns = state.knownColumns;
    mNoticeSummary = state.summary;
    mNoticeSummaryTip = state.summaryTip;
    ShowInfo();
  }
  if (state.rangeStart != mRangeStart || state.rangeEnd != mRangeEnd) {
    mRangeStart = state.rangeStart;
    mRangeEnd = state.rangeEnd;
    mAdjustingRange = true;
    mRangePopup->setItemText(
        2, mRangeEnd == -1
               ? CurrentText("ImportSelectedRecordsChoice")
               : Text(*App().Language(), "ImportRecordsFromXToYChoice",
                      {std::to_string(mRangeStart + 1), std::to_string(mRangeEnd + 1)}));
    // The range maps back to its pop-up item as in Open: 0 and -1 is all, 1 and -1 is all but
    // first, else selected.
    mRangePopup->setCurrentIndex(mRangeStart == 0 && mRangeEnd == -1   ? 0
                                 : mRangeStart == 1 && mRangeEnd == -1 ? 1
                                                                       : 2);
    mAdjustingRange = false;
  }
  EnableImportButton();
}

// Expects the group's first row: new rows go right after the group, e.g. an address with 5
// sub-fields at row 8 inserts at row 13; existing rows get the raised count before the new ones
// are added.
void ABImportWindow::AddMappingRow(int row) {
  ABMappingState before = MappingState();
  const ABAddressBookField::Pointer field =
      ABMappingListModel::LabelOwner(mMappingModel->Row(row).Field);
  const int count = mMappingModel->Row(row).Count;
  UpdateFieldCounts(*field, count + 1);
  const int position =
      row + (field->SubFieldCount() > 0 ? static_cast<int>(field->SubFieldCount()) : 1);
  // A date shown in parts adds a plain date: the catalogue's field, not the parts.
  ABAddressBookField::Pointer added = field->Clone();
  const ABAddressBook& book = *mMap->AddressBook;
  for (std::size_t i = 0; i < book.FieldCount(); ++i) {
    if (caseinsensitive::Equal(book.Field(i)->ID(), field->ID()) &&
        book.Field(i)->SubFieldCount() != field->SubFieldCount()) {
      added = book.Field(i)->Clone();
      break;
    }
  }
  AddMappingField(added, nullptr, count + 1, position);
  RecordEdit(std::move(before));
}

// Expects the group's first row: a group is removed from its last sub-field row up, so the earlier
// indices stay right while rows go.
void ABImportWindow::RemoveMappingRow(int row) {
  ABMappingState before = MappingState();
  const ABAddressBookField::Pointer field = mMappingModel->Row(row).Field;
  const int count = mMappingModel->Row(row).Count;
  // The rows keep the group's parent alive; hold it while they go.
  const ABAddressBookField::Pointer parent = field->Parent();
  if (parent) {
    const int rows = static_cast<int>(parent->SubFieldCount());
    for (int i = rows - 1; i >= 0; --i) {
      mMappingModel->RemoveRow(row + i);
    }
  } else {
    mMappingModel->RemoveRow(row);
  }
  UpdateFieldCounts(parent ? *parent : *field, count - 1);
  RecordEdit(std::move(before));
}

// Adds display texts to a map row: the localized field name and a label from its catalogue key, or
// its own label when the key is empty.
ABMappingRow ABImportWindow::ShownRow(ABMapRow row) const {
  ABMappingRow shown;
  static_cast<ABMapRow&>(shown) = std::move(row);
  shown.FieldName = RowFieldName(*shown.Field);
  shown.LabelText =
      shown.LabelKey.empty()
          ? QString::fromStdString(shown.OwnLabel)
          : QString::fromStdString(mMap->AddressBook->LocalizedLabelText(shown.LabelKey));
  return shown;
}

// Each inserted row goes right after the one before; at -1 every row is appended.
void ABImportWindow::AddMappingField(const ABAddressBookField::Pointer& field,
                                     const ABMapLink::Pointer& link, int count, int position) {
  for (ABMapRow& row : ABMapRows::FieldRows(field, link, count, *mMap->AddressBook)) {
    const int inserted = mMappingModel->InsertRow(position, ShownRow(std::move(row)));
    if (position != -1) {
      position = inserted + 1;
    }
  }
}

// mAppliedColumns records which row each link came from, for NameColumnsFromFile; an unticked box
// gives an empty group.
void ABImportWindow::ApplyChanges() {
  const std::vector<ABMappingRow>& shown = mMappingModel->Rows();
  mAppliedColumns = ABMapRows::ToMap(std::vector<ABMapRow>(shown.begin(), shown.end()), *mMap);
  mMap->Group = mImportIntoGroupBox->isChecked() ? mGroupField->text().toStdString() : "";
  mMap->RangeStart = mRangeStart;
  mMap->RangeEnd = mRangeEnd;
}

void ABImportWindow::OpenLabelPopup(int row) {
  // Opens at the pointer, as after a click on the label cell.
  OpenLabelPopupAt(row, QCursor::pos());
}

// Rebuilds the pop-up for the row's label owner; fields that offer no label choice open nothing.
// mPoppedRow tells the triggered handler which row it was for.
void ABImportWindow::OpenLabelPopupAt(int row, const QPoint& globalPosition) {
  const ABAddressBookField::Pointer field =
      ABMappingListModel::LabelOwner(mMappingModel->Row(row).Field);
  if (!field || !ABMappingListModel::OffersLabelChoice(*field)) {
    return;
  }
  const ABAddressBook& book = *mMap->AddressBook;
  mPoppedRow = row;
  mPopupCustomItem = QString::fromStdString(book.LocalizedLabelText(field->CustomLabel()));
  mPopupLabelItems.clear();
  mLabelPopup->clear();
  for (const std::string& label : field->Labels()) {
    const QString text = QString::fromStdString(book.LocalizedLabelText(label));
    // Shown text back to catalogue key; LabelPopup_Action looks the chosen text up here.
    mPopupLabelItems[text] = label;
    QString shown = text;
    // An ampersand is doubled in the item's text so the menu shows it instead of making a
    // mnemonic; the data keeps the plain text.
    QAction* action = mLabelPopup->addAction(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
    action->setData(text);
  }
  if (!field->CustomLabel().empty()) {
    // A separator only when there are labels above the custom item.
    if (field->LabelCount() > 0) {
      mLabelPopup->addSeparator();
    }
    QString shown = mPopupCustomItem;
    QAction* action = mLabelPopup->addAction(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
    action->setData(mPopupCustomItem);
  }
  // With a file loaded, the label may come from one of its columns, record by record.
  if (mImportFile && mImportFile->FieldCount() > 0) {
    // The group's current label column is ticked among the file's columns.
    const int current = mMappingModel->Row(GroupStart(row)).LabelColumn;
    mLabelPopup->addSeparator();
    QMenu* columns = mLabelPopup->addMenu(CurrentText("LabelFromColumnMenu"));
    columns->setObjectName(QStringLiteral("LabelColumnMenu"));
    for (std::size_t i = 0; i < mImportFile->FieldCount(); ++i) {
      const int column = static_cast<int>(i);
      QString shown = ColumnTitle(column);
      QAction* action = columns->addAction(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
      action->setProperty("LabelColumn", column);
      action->setCheckable(true);
      action->setChecked(column == current);
    }
  }
  mLabelPopup->popup(globalPosition);
}

void ABImportWindow::LabelPopup_Action(const QString& text) {
  const int row = mPoppedRow;
  if (row < 0 || row >= mMappingModel->RowCount()) {
    return;
  }
  // The custom item, matched case-insensitively, opens a sheet for a label of the user's own
  // instead of applying text.
  if (!mPopupCustomItem.isEmpty() &&
      caseinsensitive::Equal(text.toStdString(), mPopupCustomItem.toStdString())) {
    auto* sheet = new ABCustomLabelWindow(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet belongs to this mapping: it bears its name.
    sheet->setWindowTitle(DocumentName());
    // open() returns at once; the label is applied when the sheet finishes, and only if the row
    // still exists then.
    connect(sheet, &QDialog::finished, this, [this, sheet, row] {
      if (!sheet->Canceled() && row < mMappingModel->RowCount()) {
        ApplyLabel(row, {}, sheet->Label());
      }
    });
    sheet->open();
    return;
  }
  const auto found = mPopupLabelItems.find(text);
  // Text not found in the map gives an empty key with the text as the label.
  ApplyLabel(row, found != mPopupLabelItems.end() ? found->second : std::string(), text);
}

void ABImportWindow::ApplyLabel(int row, std::string key, const QString& text) {
  ABMappingState before = MappingState();
  // The label of an address belongs to its group: it is shown and kept on the group's first row.
  const int target = mMappingModel->Row(row).Field->Parent() ? GroupStart(row) : row;
  mMappingModel->SetLabel(target, std::move(key), text);
  // A fixed label replaces one taken from a column.
  mMappingModel->SetLabelColumn(target, -1, {});
  RecordEdit(std::move(before));
}

void ABImportWindow::LabelColumn_Action(int column) {
  const int row = mPoppedRow;
  if (row < 0 || row >= mMappingModel->RowCount() || column < 0) {
    return;
  }
  // Labels of a grouped field go on the group's first row, as in ApplyLabel.
  const int target = mMappingModel->Row(row).Field->Parent() ? GroupStart(row) : row;
  std::string name;
  // The column's trimmed header name is kept with it; without a header the name is empty.
  if (const ABRecord* header = HeaderRecord()) {
    name = QString::fromStdString(std::string(header->Field(static_cast<std::size_t>(column))))
               .trimmed()
               .toStdString();
  }
  ABMappingState before = MappingState();
  // The fixed label stays as the fallback for records whose cell is empty.
  mMappingModel->SetLabelColumn(target, column, std::move(name));
  RecordEdit(std::move(before));
}

// The trimmed header name, or for an empty one the language's numbered text with "~1" replaced by
// the 1-based number, e.g. column 3 gives "4".
QString ABImportWindow::ColumnTitle(int column) const {
  if (const ABRecord* header = HeaderRecord()) {
    const QString name =
        QString::fromStdString(std::string(header->Field(static_cast<std::size_t>(column))))
            .trimmed();
    if (!name.isEmpty()) {
      return name;
    }
  }
  return CurrentText("LabelColumnNumber")
      .replace(QStringLiteral("~1"), QString::number(column + 1));
}

QString ABImportWindow::LabelColumnTitle(int row) const {
  const ABMappingRow& cells = mMappingModel->Row(row);
  if (cells.LabelColumn == -1) {
    return {};
  }
  // A stored name wins; without one, the title is read from the current header.
  const std::string name = cells.LabelColumnName.empty()
                               ? ColumnTitle(cells.LabelColumn).toStdString()
                               : cells.LabelColumnName;
  return Text(*App().Language(), "LabelFromColumnText", {name});
}

// e.g. a range starting at 5 gives record 4, a start of 0 or 1 gives record 0, and a start past
// the record count also gives record 0.
const ABRecord* ABImportWindow::HeaderRecord() const {
  if (!mImportFile || mImportFile->RecordCount() == 0) {
    return nullptr;
  }
  // The record before the range's first; a range past the file's end has no header in it, and the
  // first record is the likeliest one.
  const std::size_t count = mImportFile->RecordCount();
  const std::size_t index = mRangeStart <= 0 || static_cast<std::size_t>(mRangeStart) > count
                                ? 0
                                : static_cast<std::size_t>(mRangeStart - 1);
  return &mImportFile->Record(index);
}

// Scans every record's cell in the column; any cell holding the spaced triple-colon separator
// decides it, else the semicolon is used.
std::string ABImportWindow::GroupSeparatorFor(int column) const {
  static constexpr std::string_view kGoogle = " ::: ";
  if (mImportFile && column >= 0) {
    for (std::size_t i = 0; i < mImportFile->RecordCount(); ++i) {
      if (mImportFile->Record(i).Field(static_cast<std::size_t>(column)).find(kGoogle) !=
          std::string_view::npos) {
        return std::string(kGoogle);
      }
    }
  }
  // Outlook's Categories, and a name per cell when there is none.
  return ";";
}

QString ABImportWindow::RowFieldName(const ABAddressBookField& field) const {
  const std::string name = mMap->AddressBook->LocalizedFieldName(field);
  // The address book gives back the ID for fields it does not name, so the language is asked for a
  // "Field" key before the ID is shown.
  if (name == field.ID()) {
    // Not a catalogue field: a date's Year, Month or Day has a key of its own.
    const std::string part = App().Language()->Text("Field" + field.ID());
    if (!part.empty()) {
      return QString::fromStdString(part);
    }
  }
  return QString::fromStdString(name);
}

// Runs only when some row names its column or label column and a header exists; it applies the
// rows to the map, lets the map follow the names into the header's columns, and builds the columns
// notice from what moved or went missing.
void ABImportWindow::FollowNamedColumns() {
  mNoticeColumns.clear();
  mNoticeColumnsTip.clear();
  bool named = false;
  for (int row = 0; row < mMappingModel->RowCount() && !named; ++row) {
    const ABMappingRow& cells = mMappingModel->Row(row);
    named = (cells.Column != -1 && !cells.ColumnName.empty()) ||
            (cells.LabelColumn != -1 && !cells.LabelColumnName.empty());
  }
  const ABRecord* header = HeaderRecord();
  if (!named || header == nullptr) {
    return;
  }
  ApplyChanges();
  const ABMap::ColumnChanges changes = mMap->FollowColumns(*header);
  if (!changes.moved.empty()) {
    BuildMappingRows();
    EnableImportButton();
    // Following columns is not an undo step, so it is kept as another change, with the title's
    // marker.
    Modified(true);
  }
  // The bar holds one line: the missing columns first, since the mapping cannot read them, and
  // a few names; the tip holds every name of both.
  const auto list = [](const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
      text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > shown) {
      text += " (+" + std::to_string(names.size() - shown) + ")";
    }
    return text;
  };
  constexpr std::size_t kShown = 2;
  std::vector<std::string> moved;
  for (const ABMap::ColumnMove& move : changes.moved) {
    // One name can move for several links; each is listed once.
    if (std::find(moved.begin(), moved.end(), move.name) == moved.end()) {
      moved.push_back(move.name);
    }
  }
  const LumoLanguage& language = *App().Language();
  QStringList tip;
  // Missing columns take the bar first; moved ones take it only when none are missing, and the tip
  // lists both in full.
  if (!changes.missing.empty()) {
    mNoticeColumns = Text(language, "ImportColumnsMissingNotice", {list(changes.missing, kShown)});
    tip << Text(language, "ImportColumnsMissingNotice",
                {list(changes.missing, changes.missing.size())});
  }
  if (!moved.empty()) {
    if (mNoticeColumns.isEmpty()) {
      mNoticeColumns = Text(language, "ImportColumnsMovedNotice", {list(moved, kShown)});
    }
    tip << Text(language, "ImportColumnsMovedNotice", {list(moved, moved.size())});
  }
  mNoticeColumnsTip = tip.join(QLatin1Char('\n'));
}

// Names the map's columns from the header and copies the names to the rows through
// mAppliedColumns, so ApplyChanges must have run first and the rows must not have changed since.
void ABImportWindow::NameColumnsFromFile() {
  const ABRecord* header = HeaderRecord();
  if (header == nullptr) {
    return;
  }
  mMap->NameColumns(*header);
  // The rows keep the names too, so that the next file loaded can be followed.
  for (const ABMapRows::AppliedColumn& applied : mAppliedColumns) {
    const int row = static_cast<int>(applied.row);
    if (applied.label) {
      mMappingModel->SetLabelColumn(row, applied.link->LabelColumn(),
                                    applied.link->LabelColumnName());
    } else {
      mMappingModel->SetColumnName(row, applied.link->ImportFieldName());
    }
  }
}
