#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/DateParser.h"
#include "addressbook/store/ABImportHistory.h"
#include "import/TextEncoding.h"
#include "mapping/ABAddressBookField.h"
#include "mapping/ABDuplicateMode.h"
#include "mapping/ABMapLink.h"
#include "mapping/ABMapRows.h"
#include "ui/app/LumoWindow.h"

class ABAddressBook;
class AnchorLayout;
class ABElidedComboBox;
class ABElidedLabel;
class ABElidedToolButton;
class ABFieldListModel;
class ABFloater;
class ABImportFile;
struct ABImportPlan;
class ABRecord;
class ABMap;
class ABMappingListModel;
class ABRecordsWindow;
struct ABMappingRow;
struct ABMappingState;
class QUndoStack;
class ABMenuBar;
class LumoLanguage;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPainter;
class QPushButton;
class QRect;
class QTableView;
class QToolButton;
class SmartSplitter;

// The document window: one mapping, its address book and at most one loaded import file. The
// user carries import columns onto address-book fields, chooses labels, previews records,
// chooses range and group, imports and saves the mapping.
//
// The methods of the import file, record preview and range, of running the import and of the
// mapping documents (ChooseImportFile, LoadImportFile, the RecordPopup, RangePopup,
// ImportIntoGroupBox, GroupField and ImportButton handlers, EnableImportButton, ImportRecords,
// SaveMapping, SaveMappingAs, DropObject) live in ABImportWindowDocument.cpp.
class ABImportWindow final : public QMainWindow, public LumoWindow {
  Q_OBJECT

 public:
  // A window for a new mapping on a new address book, importing into the default group.
  ABImportWindow();
  // A window on a mapping, which it owns from now on.
  explicit ABImportWindow(std::unique_ptr<ABMap> map);
  ~ABImportWindow() override;
  ABImportWindow(const ABImportWindow&) = delete;
  ABImportWindow& operator=(const ABImportWindow&) = delete;

  // Window events.
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;
  void Activate();
  void EnableMenuItems(ABMenuBar& menuBar) override;
  // A modified mapping asks whether to save it first; false keeps the window open.
  bool CanClose() override;
  // The pointer at (x, y) in the content's coordinates.
  void MouseMove(int x, int y);
  bool KeyDown(int key);

  // The import file and its records.
  void ChooseImportFile(TextEncoding encoding);
  // A map that remembers its import file offers to load it when the file is there; true when
  // it was loaded. The application asks it once the window of an opened map shows.
  bool OfferImportFile();
  // Shows the sheet pop-up for a workbook of several sheets, and hides it for anything else.
  void ShowSheets();
  // Loads the sheet chosen in the pop-up instead of the one loaded.
  void SheetPopup_Change();
  // A .csv file's fields are separated by `separator`; other files are tab-delimited. A
  // workbook gives the rows of `sheet` (a name), of its first sheet when empty.
  bool LoadImportFile(const std::filesystem::path& file, TextEncoding encoding,
                      char separator = ',', const std::string& sheet = {});

  // The two lists.
  // Draws one column tile filling `rect`; column −1 draws an empty slot.
  void PaintField(int column, QPainter& graphics, const QRect& rect, bool removable) const;
  // The arrow keys of both lists (Qt key codes); true when the key was used.
  bool DoListKeyDown(int key);
  ABAddressBookField::Pointer AddressBookFieldAt(int row) const;
  void UpdateFieldCounts(const ABAddressBookField& field, int count);

  // Mapping editing.
  void GrabField(int column);
  void DropField();
  void MapField(int column, int row);
  void UnmapField(int row);
  void AddMappingRow(int row);
  void RemoveMappingRow(int row);
  // Inserts the rows of one row group of the field at `position` (-1: at the end).
  void AddMappingField(const ABAddressBookField::Pointer& field, const ABMapLink::Pointer& link,
                       int count, int position);
  // The map's links, group and range from the rows and controls.
  void ApplyChanges();
  // Replaces the mapping rows with the links proposed from the column names in the loaded file's
  // first record, and imports all records but that first one.
  void MapByColumnNames();

  // Labels.
  void OpenLabelPopup(int row);
  void LabelPopup_Action(const QString& text);
  // The pop-up's "from column" choice: the popped row's label comes from that column.
  void LabelColumn_Action(int column);
  // What the label cell of a row whose label comes from a column shows; empty for other rows.
  QString LabelColumnTitle(int row) const;
  // A column's name in the loaded file's header, or its number when the header has none.
  QString ColumnTitle(int column) const;

  // True when a mapping row reads the column (as its value or its label).
  bool ColumnMapped(int column) const;
  // The records as a table in a window of their own, made on first use; brought forward.
  ABRecordsWindow* ShowRecordsTable();

  // Running the import: checked first, the plan shown, and written only once the user confirms.
  void EnableImportButton();
  // Launches the address book's program, or tells the user why nothing can be shown.
  void ShowAddressBook(ABAddressBook& book);
  void ImportRecords();

  // Edit > Undo Import: takes back the most recent import into the store the preferences choose,
  // after asking, and names the contacts kept because they changed since.
  void UndoImport();
  // The most recent import into the chosen store that can be undone, as last looked up (at
  // opening, activation, and after each import and undo); none when there is none.
  const std::optional<ABImportHistory::Entry>& LastImport() const { return mLastImport; }
  void RefreshLastImport();
  // An import's date (UTC, as its journal keeps it) as the menu item and the question show it: on
  // the local clock, in the language's short form.
  static QString ImportDateText(const std::string& date);

  // Mapping documents: true when the mapping was written.
  bool SaveMapping();
  bool SaveMappingAs();
  // The map file's name, or "Untitled" in the current language.
  QString DocumentName() const;
  // The name the save dialog proposes: the title, with ".map" added unless it ends so.
  QString SuggestedMapFileName() const;

  // Properties.
  const std::shared_ptr<ABImportFile>& ImportFile() const { return mImportFile; }
  int RangeStart() const { return mRangeStart; }
  int RangeEnd() const { return mRangeEnd; }
  int MovedField() const { return mMovedField; }
  int PoppedRow() const { return mPoppedRow; }
  ABMap& Map() const { return *mMap; }
  // True when the mapping differs from its file: an edit since the save that was not undone, or
  // a change that Undo does not take back (group, range, duplicates).
  bool Modified() const;
  void Modified(bool modified);
  const QString& PopupCustomItem() const { return mPopupCustomItem; }
  // The record the tiles show: the selected item of the record pop-up's menu.
  int PreviewedRecord() const { return mPreviewedRecord; }
  // The mapping row the carried column would drop on; -1 when none.
  int DropRow() const { return mDropRow; }
  // The whole value of a column in the previewed record when its tile shows it shortened at
  // `width` pixels; empty when it shows whole.
  QString ShortenedValueTip(int column, int width, bool removable) const;

  ABMappingListModel& MappingModel() const { return *mMappingModel; }
  // The mapping's edits, for Edit ▸ Undo and Redo.
  QUndoStack& UndoStack() const { return *mUndoStack; }
  // The mapping's edits, for Edit ▸ Undo and Redo.
  ABFieldListModel& FieldModel() const { return *mFieldModel; }

 protected:
  void changeEvent(QEvent* event) override;
  // A window that closes leaves its size and the splitter's place to the next one.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Files dropped on the window: a CSV or tab-delimited file is loaded.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Builds the window's controls area by area, bottom of the stack first.
  void CreateControls();
  // The row at the top: the button that chooses the import file, its path and the sheet pop-up.
  void CreateFileRow();
  // The controls beneath the lists: group, Map by Column Names, range and Import.
  void CreateImportControls();
  // The list of the file's columns on the left, beneath the pop-up of the record it previews.
  void CreateFieldList();
  // The list of the address book's fields on the right, beneath its heading, and its label menu.
  void CreateMappingList();
  // The mapping's edits, whose clean state the title's marker follows.
  void CreateUndoStack();
  // The bar between the lists, and the carried column that floats over every control.
  void CreateSplitter();
  // The window's menu items, in the order of the menu handlers.
  void AddMenuHandlers();
  // Widens the controls whose text needs more than the layout's pixels in this language.
  void FitControls();
  // The mapping list's field and label columns as wide as the language's longest texts.
  void FitMappingColumns();
  // The notice above the lists: after a load, the encoding or separator the file reads better in.
  void CreateNoticeBar();
  void ShowNotice();
  // The title's marker and the Save item follow Modified.
  void ShowModified();
  // The information bar: a known export's offer, or what Map by Column Names did.
  void ShowInfo();
  void HideNotice();
  void NoticeButton_Action();
  // After a load: links that know their columns' names follow them to where this file has them,
  // and the notice names what moved or is missing.
  void FollowNamedColumns();
  // True when some mapping row reads a column.
  bool MapsAnyColumn() const;
  // The record that names the columns for the current range; none without a file.
  const ABRecord* HeaderRecord() const;
  // Before a save with a file loaded: the map and the rows learn the columns' header names.
  void NameColumnsFromFile();
  // The separator a column of groups is cut at: " ::: " when a cell has it, else ";".
  std::string GroupSeparatorFor(int column) const;
  // The field name a row shows; the parts of a date have names of their own.
  QString RowFieldName(const ABAddressBookField& field) const;
  // One row group per link of the mapping, fields without links one empty group each.
  void BuildMappingRows();
  // A row with the texts it shows in the current language.
  ABMappingRow ShownRow(ABMapRow row) const;
  void FieldList_CellClick(int row, int column);
  void MappingList_CellClick(int row, int column);
  void FieldList_MouseExit();
  void MappingList_MouseEnter();
  void MappingList_MouseExit();
  // Handlers of the controls of the import file, range, group and import (the document part).
  void ChooseFileButton_Action();
  void RecordPopup_Action(int item);
  void RangePopup_Change();
  void ImportIntoGroupBox_Action();
  void GroupField_TextChange();
  void ImportButton_Action();
  // What to do with the plan's duplicates: asked when there are any, the answer remembered in the
  // map; none when the plan has none.
  std::optional<ABDuplicateMode> AskAboutDuplicates(const ABImportPlan& plan);
  void DropObject(const std::filesystem::path& file);
  // The save dialog; none when cancelled.
  std::optional<std::filesystem::path> AskForMapFile();
  // Before a save: the map remembers the loaded file.
  void RememberImportFile();
  // Ends a save: clears Modified and retitles, or tells the user it failed.
  bool MappingSaved(bool saved);
  // The first row of the row group that holds the row.
  int GroupStart(int row) const;
  // The extra keys of the mapping list: plus and minus, and Return or Space for the label.
  bool MappingList_KeyDown(int key);
  void OpenLabelPopupAt(int row, const QPoint& globalPosition);
  void ApplyLabel(int row, std::string key, const QString& text);
  // Follows the pointer over the window: list enter and exit, and the floater.
  void PointerMoved(const QPoint& position);
  bool ListClick(QObject* viewport, QEvent* event);
  // A release after the carried column was dragged maps it onto the row beneath the pointer.
  void ListRelease(const QPoint& globalPosition);
  // Marks the mapping row beneath the pointer while a column is carried.
  void UpdateDropRow();
  // The tip of a shortened tile beneath the pointer.
  bool ShowTileTip(QObject* viewport, QEvent* event);
  // Pointer inside each list, as last seen.
  bool mInFieldList = false;
  bool mInMappingList = false;

  std::unique_ptr<ABMap> mMap;
  std::shared_ptr<ABImportFile> mImportFile;
  int mRangeStart = 0;
  int mRangeEnd = -1;
  bool mAdjustingRange = false;
  int mMovedField = -1;
  int mPoppedRow = 0;
  // A change since the save that is not on the undo stack.
  bool mOtherChanges = false;
  // The links ApplyChanges made from the rows: which row's column (or label column) each reads.
  std::vector<ABMapRows::AppliedColumn> mAppliedColumns;
  QString mPopupCustomItem;
  std::map<QString, std::string> mPopupLabelItems;
  int mPreviewedRecord = 0;
  std::optional<ABImportHistory::Entry> mLastImport;
  // The order the user chose for dates that read either way, offered first the next time.
  std::optional<DateParser::Order> mDateOrder;
  // Where the pointer was last seen, in window coordinates.
  QPoint mPointer;
  // Where the button went down, and whether the pointer moved far from there with it held.
  QPoint mPressGlobal;
  bool mDragged = false;
  int mDropRow = -1;

  // The controls, named as their object names say, on one content widget that spans the window.
  QWidget* mContent = nullptr;
  QPushButton* mChooseFileButton = nullptr;
  QLabel* mFilePathLabel = nullptr;
  ABElidedLabel* mFilePathField = nullptr;
  // Beside the file's name when it is a workbook of several sheets: which sheet is loaded.
  QLabel* mSheetLabel = nullptr;
  QComboBox* mSheetPopup = nullptr;
  bool mSheetsShown = false;
  QPushButton* mImportButton = nullptr;
  QCheckBox* mImportIntoGroupBox = nullptr;
  QLineEdit* mGroupField = nullptr;
  QMenu* mLabelPopup = nullptr;
  ABElidedComboBox* mRangePopup = nullptr;
  QListView* mFieldList = nullptr;
  ABElidedToolButton* mRecordPopup = nullptr;
  QMenu* mRecordMenu = nullptr;
  QTableView* mMappingList = nullptr;
  ABElidedToolButton* mMappingPromptButton = nullptr;
  ABFloater* mFloater = nullptr;
  SmartSplitter* mSplitter = nullptr;
  QPushButton* mMapByNamesButton = nullptr;
  QFrame* mNoticeBar = nullptr;
  ABElidedLabel* mNoticeText = nullptr;
  QPushButton* mNoticeButton = nullptr;
  QToolButton* mNoticeCloseButton = nullptr;
  QFrame* mInfoBar = nullptr;
  ABElidedLabel* mInfoText = nullptr;
  QPushButton* mInfoButton = nullptr;
  QToolButton* mInfoCloseButton = nullptr;
  // What the notice's button reloads the file with.
  std::optional<TextEncoding> mNoticeEncoding;
  char mNoticeSeparator = 0;
  // The columns a loaded file has elsewhere or lacks; empty when the map fits the file.
  QString mNoticeColumns;
  // Every column that moved or is missing, for the notice's tip.
  QString mNoticeColumnsTip;
  // A tab-delimited file read with the CSV rules: told, with nothing to reload.
  bool mNoticeQuotesFields = false;
  // Columns whose names a known export uses, offered to Map by Column Names; 0 when none.
  std::size_t mNoticeKnownColumns = 0;
  // What Map by Column Names did, and column by column in its tip.
  QString mNoticeSummary;
  QString mNoticeSummaryTip;

  // The rows and range now, before an edit; the edit recorded once made.
  ABMappingState MappingState() const;
  void RecordEdit(ABMappingState before);
  void RestoreMappingState(const ABMappingState& state, const ABMappingState& left);
  QUndoStack* mUndoStack = nullptr;
  // The splitter's place the last window left, set once this one is first shown; -1 when none.
  int mRememberedSplitter = -1;
  // The records table: its file, header and marks follow the window's.
  void UpdateRecordsTable();
  QPointer<ABRecordsWindow> mRecordsWindow;

  ABFieldListModel* mFieldModel = nullptr;
  ABMappingListModel* mMappingModel = nullptr;
  AnchorLayout* mAnchors = nullptr;
};
