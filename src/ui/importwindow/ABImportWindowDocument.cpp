// The import window's document side: the import file and its records, the record preview, the
// range, running the import, saving the mapping and files dropped on the window.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ABAppleAddressBook.h"
#include "addressbook/ABHeaderMapper.h"
#include "addressbook/store/ABImportHistory.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABStoreFactory.h"
#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "execution/ABImportThread.h"
#include "execution/ABLoadThread.h"
#include "execution/ABUndoThread.h"
#include "import/ABImportFile.h"
#include "import/FileTypes.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABMap.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABStoreChoice.h"
#include "ui/execution/ABProgressWindow.h"
#include "ui/importwindow/ABElidedText.h"
#include "ui/importwindow/ABFieldListModel.h"
#include "ui/importwindow/ABImportPlanWindow.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"
#include "ui/importwindow/ABRangeSelectionWindow.h"
#include "ui/importwindow/ABRecordsWindow.h"
#include "ui/importwindow/AnchorLayout.h"

namespace {

// Only so many records can be picked for the preview; the caption still counts them all.
constexpr std::size_t kPreviewableRecords = 50;
// The proposal's last record when no file tells how many there are (shown as 9999).
constexpr int kRangeEndWithoutFile = 9998;

QString Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

QString PathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

// A menu text without its mnemonic and ellipsis, as a dialog title.
QString TitleFromMenuText(QString text) {
  text.remove('&');
  if (text.endsWith(QStringLiteral("..."))) {
    text.chop(3);
  } else if (text.endsWith(QChar(0x2026))) {
    text.chop(1);
  }
  return text;
}

// The three outcomes of a load that the window reports are fixed English texts.
QString LoadFailureMessage(const std::string& name, const char* ending) {
  return QStringLiteral("The import file \"") + QString::fromStdString(name) + "\"" +
         QLatin1String(ending);
}

bool IsImportFile(const std::filesystem::path& file) {
  return FileTypes::CSVFile().Matches(file) || FileTypes::TabDelimitedFile().Matches(file) ||
         FileTypes::WorkbookFile().Matches(file);
}

}  // namespace

void ABImportWindow::ShowSheets() {
  const bool show = mImportFile && mImportFile->SheetNames().size() > 1;
  mSheetPopup->clear();
  if (show) {
    for (const std::string& name : mImportFile->SheetNames()) {
      mSheetPopup->addItem(QString::fromStdString(name));
    }
    mSheetPopup->setCurrentText(QString::fromStdString(mImportFile->SheetName()));
  }
  // The file's name gives the pop-up and its label room.
  if (show != mSheetsShown) {
    QRect path = mFilePathField->geometry();
    const int room = mSheetPopup->geometry().right() - mSheetLabel->geometry().left() + 1 + 8;
    path.setWidth(path.width() + (show ? -room : room));
    mFilePathField->setGeometry(path);
    mAnchors->Rebase(mFilePathField, path);
    mSheetsShown = show;
  }
  mSheetLabel->setVisible(show);
  mSheetPopup->setVisible(show);
}

void ABImportWindow::SheetPopup_Change() {
  if (!mImportFile || mSheetPopup->currentText().toStdString() == mImportFile->SheetName()) {
    return;
  }
  const std::shared_ptr<ABImportFile> loaded = mImportFile;
  if (!LoadImportFile(loaded->File(), loaded->Encoding(), loaded->Separator(),
                      mSheetPopup->currentText().toStdString())) {
    mSheetPopup->setCurrentText(QString::fromStdString(loaded->SheetName()));
  }
}

void ABImportWindow::ChooseFileButton_Action() {
  ChooseImportFile(TextEncoding::System);
}

void ABImportWindow::ChooseImportFile(TextEncoding encoding) {
  if (ABProgressWindow::RunningOn(this)) {
    return;
  }
  // Tab-separated exports often end in .tsv.
  static const FileType tsvFile("Tab-separated file", ".tsv", "TEXT", "????");
  const QString file = ABDialogs::OpenFile(this, TitleFromMenuText(Text("MenuChooseImportFile")),
                                           {&FileTypes::TabDelimitedFile(), &tsvFile,
                                            &FileTypes::CSVFile(), &FileTypes::WorkbookFile()});
  if (file.isEmpty()) {
    return;
  }
  LoadImportFile(PathOf(file), encoding);
}

bool ABImportWindow::OfferImportFile() {
  const std::filesystem::path& file = mMap->ImportFile;
  std::error_code error;
  if (mImportFile || file.empty() || !std::filesystem::is_regular_file(file, error)) {
    return false;
  }
  const int answer = ABDialogs::Message(
      this, ABDialogs::Icon::Note,
      Text("ImportRememberedFileMessage", {PathText(file.filename()).toStdString()}),
      Text("ImportRememberedFileExplanation", {PathText(file.parent_path()).toStdString()}),
      {Text("ImportRememberedFileLoadButton"), Text("ImportRememberedFileDontLoadButton")});
  return answer == 0 && LoadImportFile(file, TextEncoding::System);
}

bool ABImportWindow::LoadImportFile(const std::filesystem::path& file, TextEncoding encoding,
                                    char separator, const std::string& sheet) {
  // One worker per window: a drop or a menu command while one runs waits for nothing.
  if (ABProgressWindow::RunningOn(this)) {
    return false;
  }
  auto importFile = std::make_shared<ABImportFile>(file, encoding);
  importFile->Separator(separator);
  importFile->Sheet(sheet);
  const std::string name = importFile->Name();
  bool successful = false;
  bool canceled = false;
  {
    ABProgressWindow sheet(this);
    sheet.Message(App().Language()->Text("LoadLoadingOperationMessage", {name}));
    sheet.Status(App().Language()->Text("LoadCountingRecordsStatus"));
    ABLoadThread thread(*importFile, sheet);
    successful = sheet.Run(thread);
    canceled = sheet.Canceled();
    sheet.close();
  }
  if (canceled) {
    return false;
  }
  if (!successful) {
    ABDialogs::Message(
        this, ABDialogs::Icon::Caution, LoadFailureMessage(name, " could not be loaded."),
        QString::fromStdString(LoadErrorText(importFile->LastError(), *App().Language())));
    return false;
  }
  if (importFile->RecordCount() == 0) {
    ABDialogs::Message(this, ABDialogs::Icon::Caution,
                       LoadFailureMessage(name, " doesn't have any records."));
    return false;
  }

  mImportFile = std::move(importFile);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  mFilePathField->setText(PathText(error ? file : absolute));
  mFilePathField->setToolTip(mFilePathField->text());
  ShowSheets();

  // The record menu: the first records, one checked item each, the first one previewed.
  mRecordMenu->clear();
  auto* records = new QActionGroup(mRecordMenu);
  records->setExclusive(true);
  const std::size_t items = std::min(mImportFile->RecordCount(), kPreviewableRecords);
  for (std::size_t i = 0; i < items; ++i) {
    QAction* item = mRecordMenu->addAction(QString::number(i + 1));
    item->setObjectName(QStringLiteral("RecordItem%1").arg(i + 1));
    item->setCheckable(true);
    records->addAction(item);
  }
  RecordPopup_Action(0);

  mFieldModel->SetColumnCount(static_cast<int>(mImportFile->FieldCount()));
  mMappingModel->RefreshColumnCells();
  mMapByNamesButton->setEnabled(true);
  FollowNamedColumns();
  // One notice at a time: the encoding first, since the separator is judged on the text, and the
  // columns last, since their names are read with both.
  mNoticeEncoding = mImportFile->SuggestedEncoding();
  // Both at once when both apply: one notice, one reload.
  mNoticeSeparator = mImportFile->SuggestedSeparator().value_or(0);
  mNoticeQuotesFields = mImportFile->QuotesFields();
  // A known export's header, with nothing mapped yet: the window offers to map it by its names.
  mNoticeSummary.clear();
  mNoticeKnownColumns = 0;
  if (!MapsAnyColumn() && mImportFile->RecordCount() > 1) {
    const ABHeaderProposal known =
        ABHeaderMapper::Propose(mImportFile->Record(0), *mMap->AddressBook);
    mNoticeKnownColumns = known.mapped.size() >= 2 ? known.mapped.size() : 0;
  }
  ShowNotice();
  ShowInfo();
  ABMenuBar::Instance().UpdateEnabling();
  // The columns are what the user works with next.
  mFieldList->setFocus(Qt::OtherFocusReason);
  if (mFieldList->currentIndex().row() < 0 && mFieldModel->rowCount() > 0) {
    mFieldList->setCurrentIndex(mFieldModel->index(0, 0));
  }
  return true;
}

void ABImportWindow::NoticeButton_Action() {
  if (!mImportFile) {
    return;
  }
  if (!mNoticeEncoding && mNoticeSeparator == 0) {
    // The columns notice, or a known export's: a mapping made for this file's own column names.
    HideNotice();
    MapByColumnNames();
    return;
  }
  // The same file again, changing only what the notice named.
  const std::filesystem::path file = mImportFile->File();
  const TextEncoding encoding = mNoticeEncoding.value_or(mImportFile->Encoding());
  const char separator = mNoticeSeparator != 0 ? mNoticeSeparator : mImportFile->Separator();
  LoadImportFile(file, encoding, separator);
}

void ABImportWindow::RecordPopup_Action(int item) {
  if (!mImportFile || item < 0 || static_cast<std::size_t>(item) >= mImportFile->RecordCount()) {
    return;
  }
  mPreviewedRecord = item;
  const QList<QAction*> actions = mRecordMenu->actions();
  if (item < actions.size()) {
    actions[item]->setChecked(true);
  }
  mRecordPopup->setText(
      Text("ImportRecordXOfYTitle",
           {std::to_string(item + 1), std::to_string(mImportFile->RecordCount())}));
  mFieldList->viewport()->update();
  mMappingModel->RefreshColumnCells();
  UpdateRecordsTable();
}

void ABImportWindow::RangePopup_Change() {
  if (mAdjustingRange) {
    return;
  }
  const int item = mRangePopup->currentIndex();
  if (item == 0 || item == 1) {
    mRangeStart = item;
    mRangeEnd = -1;
    mRangePopup->setItemText(2, Text("ImportSelectedRecordsChoice"));
    Modified(true);
    return;
  }
  if (item != 2) {
    return;
  }

  int proposedEnd = mRangeEnd;
  if (proposedEnd == -1) {
    proposedEnd =
        mImportFile ? static_cast<int>(mImportFile->RecordCount()) - 1 : kRangeEndWithoutFile;
  }
  ABRangeSelectionWindow sheet(mRangeStart, proposedEnd, this);
  sheet.exec();
  if (sheet.Canceled()) {
    mAdjustingRange = true;
    mRangePopup->setCurrentIndex(mRangeStart == 0 && mRangeEnd == -1   ? 0
                                 : mRangeStart == 1 && mRangeEnd == -1 ? 1
                                                                       : 2);
    mAdjustingRange = false;
    return;
  }
  mRangeStart = sheet.RangeStart();
  mRangeEnd = sheet.RangeEnd();
  mAdjustingRange = true;
  mRangePopup->setItemText(2, Text("ImportRecordsFromXToYChoice", {std::to_string(mRangeStart + 1),
                                                                   std::to_string(mRangeEnd + 1)}));
  mRangePopup->setCurrentIndex(2);
  mAdjustingRange = false;
  FitControls();
  Modified(true);
}

void ABImportWindow::ImportIntoGroupBox_Action() {
  const bool checked = mImportIntoGroupBox->isChecked();
  mGroupField->setEnabled(checked);
  if (checked) {
    mGroupField->setFocus();
  }
  Modified(true);
}

void ABImportWindow::GroupField_TextChange() {
  Modified(true);
}

void ABImportWindow::ImportButton_Action() {
  ImportRecords();
}

void ABImportWindow::EnableImportButton() {
  bool mapped = false;
  for (int row = 0; row < mMappingModel->RowCount() && !mapped; ++row) {
    mapped = mMappingModel->Row(row).Column != -1;
  }
  if (mImportButton->isEnabled() != mapped) {
    mImportButton->setEnabled(mapped);
    ABMenuBar::Instance().UpdateEnabling();
  }
  // Every change of the mapping passes here: the table and the field list mark the columns anew.
  UpdateRecordsTable();
  mFieldList->viewport()->update();
}

void ABImportWindow::ImportRecords() {
  if (!mImportButton->isEnabled() || ABProgressWindow::RunningOn(this)) {
    return;
  }
  // Mapped rows but no records yet: ask for the file and stop, so that the user sees its columns
  // before anything is imported.
  if (!mImportFile) {
    ChooseImportFile(TextEncoding::System);
    return;
  }
  ApplyChanges();
  // Each import goes where the preferences say now.
  const std::optional<ABStoreTarget> target = ABStoreChoice::Target(this);
  const std::shared_ptr<ABStore> store = target ? ABStoreChoice::Open(this, *target) : nullptr;
  if (!store) {
    return;
  }

  // Held here too: the window's own references may be replaced only after the run.
  const std::shared_ptr<ABImportFile> importFile = mImportFile;
  const std::shared_ptr<ABAddressBook> addressBook = mMap->AddressBook;
  auto* book = dynamic_cast<ABAppleAddressBook*>(addressBook.get());
  ABAppleAddressBook::DuplicateOptions options;
  options.importFile = importFile->Name();
  options.journalFolder = ABStoreChoice::JournalFolder();
  if (book) {
    book->SetStore(store);
  }
  const auto run = [&](ABImportThread::Purpose purpose, const char* messageKey,
                       const char* statusKey) {
    ABProgressWindow sheet(this);
    sheet.Message(App().Language()->Text(messageKey, {importFile->Name()}));
    sheet.Status(App().Language()->Text(statusKey));
    ABImportThread thread(importFile->Records(), *mMap, *addressBook, sheet, purpose);
    sheet.Run(thread);
    sheet.close();
    return thread.Result();
  };

  // What the store settled of an earlier, killed import goes with whatever became of this one.
  const LumoLanguage& language = *App().Language();
  QString storeNotes;
  const auto takeNotes = [&] {
    for (const ABStoreNote& note : store->TakeNotes()) {
      storeNotes += "\n\n" + QString::fromStdString(StoreNoteText(note, language));
    }
  };
  // A run that makes no contact is not a success: say why nothing comes in.
  const auto nothingImported = [&](const char* explanation) {
    ABDialogs::Message(this, ABDialogs::Icon::Caution, Text("ImportNothingImportedMessage"),
                       Text(explanation, {std::to_string(importFile->RecordCount())}) + storeNotes);
  };

  // First the plan: every record checked against the address book, nothing written; then the
  // import itself, once the user has seen the plan and confirmed it.
  ABImportResult result;
  if (book) {
    options.check = true;
    options.dryRun = true;
    book->SetDuplicateOptions(options);
    result = run(ABImportThread::Purpose::Check, "ImportCheckingOperationMessage",
                 "ImportReadingContactsStatus");
    book->SetDuplicateOptions({});
    if (result.outcome == ABImportResult::Outcome::Imported) {
      ABImportPlan plan = std::move(result.plan);
      if (result.inRange == 0 || plan.Count(ABPlanAction::Empty) == plan.rows.size()) {
        takeNotes();
        nothingImported(result.inRange == 0 ? "ImportNothingInRangeExplanation"
                                            : "ImportNothingButEmptyExplanation");
        return;
      }
      const std::optional<ABDuplicateMode> mode = AskAboutDuplicates(plan);
      if (mode) {
        plan.ApplyMode(*mode);
      }
      // Date columns that read either way are asked about before anything is written: the
      // guessed order, or the one the user chose last, comes first.
      ABImportPlanWindow::DateChoice dates;
      for (const ABImportResult::GuessedDateOrder& guess : result.dateOrderGuesses) {
        dates.columns.push_back(guess.column);
      }
      if (!result.dateOrderGuesses.empty()) {
        dates.order = mDateOrder.value_or(result.dateOrderGuesses.front().order == "dmy"
                                              ? DateParser::Order::DayFirst
                                              : DateParser::Order::MonthFirst);
      }
      if (!ABImportPlanWindow::Confirm(this, plan, importFile->Name(), &dates)) {
        return;
      }
      if (!dates.columns.empty()) {
        mDateOrder = dates.order;
        book->DateOrderOverride(dates.order);
      }
      options.dryRun = false;
      options.mode = mode.value_or(mMap->Duplicates.value_or(ABDuplicateMode::Add));
      book->SetDuplicateOptions(options);
      result = run(ABImportThread::Purpose::Import, "ImportImportingOperationMessage",
                   "ImportPreparingImportStatus");
      book->SetDuplicateOptions({});
      // The next check guesses again, so that it can ask again.
      book->DateOrderOverride(std::nullopt);
      RefreshLastImport();
    }
  } else {
    result = run(ABImportThread::Purpose::Import, "ImportImportingOperationMessage",
                 "ImportPreparingImportStatus");
  }

  takeNotes();
  if (result.NothingImported() && result.merged == 0) {
    nothingImported(result.inRange == 0 ? "ImportNothingInRangeExplanation"
                    : result.plan.Count(ABPlanAction::Skip) > 0
                        ? "ImportNothingButDuplicatesExplanation"
                        : "ImportNothingButEmptyExplanation");
    return;
  }
  switch (result.outcome) {
    case ABImportResult::Outcome::Imported: {
      QString explanation = Text("ImportSuccessExplanation") + "\n\n" +
                            ABStoreChoice::WhereText(*target) + "\n" +
                            QString::fromStdString(ImportResultText(result, language)) + storeNotes;
      // Dates read in a guessed order may be wrong: the user should know which columns.
      const std::vector<std::string> notes = DateOrderGuessTexts(result, language);
      for (std::size_t i = 0; i < notes.size(); ++i) {
        explanation += (i == 0 ? "\n\n" : "\n") + QString::fromStdString(notes[i]);
      }
      const int pressed = ABDialogs::Message(
          this, ABDialogs::Icon::Note, Text("ImportSuccessMessage"), explanation,
          {Text("ImportSuccessViewButton"), Text("ImportSuccessDontViewButton")}, 1);
      if (pressed == 0) {
        ShowAddressBook(*addressBook);
      }
      break;
    }
    case ABImportResult::Outcome::Failed:
      // A password the user did not give cancelled the import: it saved nothing either.
      if (result.storeReason.key != kNoPasswordReason) {
        ABDialogs::Message(this, ABDialogs::Icon::Caution, QStringLiteral("An error occurred."),
                           QString::fromStdString(ImportResultText(result, language)) + storeNotes);
        break;
      }
      [[fallthrough]];
    case ABImportResult::Outcome::Cancelled:
      // A cancelled import saved nothing, so there is nothing to view.
      ABDialogs::Message(this, ABDialogs::Icon::Note, Text("ImportCancelledMessage"),
                         Text("ImportCancelledExplanation") + storeNotes);
      break;
  }
}

std::optional<ABDuplicateMode> ABImportWindow::AskAboutDuplicates(const ABImportPlan& plan) {
  const std::size_t duplicates = plan.DuplicateCount();
  if (duplicates == 0) {
    return std::nullopt;
  }
  // The buttons in the order of the question; the map's choice is the default, else Skip, which
  // neither doubles nor changes a contact.
  static constexpr ABDuplicateMode kModes[] = {ABDuplicateMode::Skip, ABDuplicateMode::Merge,
                                               ABDuplicateMode::Add};
  const ABDuplicateMode remembered = mMap->Duplicates.value_or(ABDuplicateMode::Skip);
  const int preselected = static_cast<int>(
      std::find(std::begin(kModes), std::end(kModes), remembered) - std::begin(kModes));
  const std::size_t contacts = plan.rows.size() - plan.Count(ABPlanAction::Empty);
  // Escape answers Import anyway, as an import did before it asked: the plan still follows.
  const int answer = ABDialogs::Message(
      this, ABDialogs::Icon::Note,
      Text("ImportDuplicatesMessage", {std::to_string(duplicates), std::to_string(contacts)}),
      Text("ImportDuplicatesExplanation"),
      {Text("ImportDuplicatesSkipButton"), Text("ImportDuplicatesMergeButton"),
       Text("ImportDuplicatesAddButton")},
      2, preselected);
  const ABDuplicateMode mode = kModes[answer >= 0 && answer < 3 ? answer : 2];
  if (mMap->Duplicates != mode) {
    mMap->Duplicates = mode;
    Modified(true);
  }
  return mode;
}

void ABImportWindow::RefreshLastImport() {
  mLastImport.reset();
  const std::optional<ABStoreTarget> target = App().Preferences().ImportTarget();
  if (target) {
    // Listing reads only the journals, never the address book: no server is asked.
    ABStoreOptions options;
    options.journalFolder = ABStoreChoice::JournalFolder();
    KeyedText error;
    const std::unique_ptr<ABStoreBackEnd> backEnd =
        ABStoreFactory::OpenBackEnd(*target, options, error);
    if (backEnd) {
      std::vector<ABImportHistory::Entry> entries =
          ABImportHistory(*backEnd, options.journalFolder).List();
      if (!entries.empty()) {
        mLastImport = std::move(entries.back());
      }
    }
  }
  ABMenuBar::Instance().UpdateEnabling();
}

QString ABImportWindow::ImportDateText(const std::string& date) {
  QDateTime time = QDateTime::fromString(QString::fromStdString(date), Qt::ISODate);
  if (!time.isValid()) {
    return QString::fromStdString(date);
  }
  const QLocale locale(QString::fromStdString(App().Language()->Identifier()));
  return locale.toString(time.toLocalTime(), QLocale::ShortFormat);
}

void ABImportWindow::UndoImport() {
  if (ABProgressWindow::RunningOn(this)) {
    return;
  }
  RefreshLastImport();
  const std::optional<ABStoreTarget> target = ABStoreChoice::Target(this);
  if (!target || !mLastImport) {
    return;
  }
  const ABImportHistory::Entry entry = *mLastImport;
  const QString date = ImportDateText(entry.date);
  const int answer =
      ABDialogs::Message(this, ABDialogs::Icon::Caution,
                         Text("UndoImportConfirmMessage", {entry.file, date.toStdString()}),
                         Text("UndoImportConfirmExplanation",
                              {std::to_string(entry.created), std::to_string(entry.merged)}),
                         {Text("UndoImportButton"), Text("CancelButton")}, 1, 1);
  if (answer != 0) {
    return;
  }
  const std::shared_ptr<ABStore> store = ABStoreChoice::Open(this, *target);
  if (!store) {
    return;
  }
  ABImportHistory::UndoResult result;
  std::vector<std::string> keptNames;
  {
    ABProgressWindow sheet(this);
    sheet.Message(App().Language()->Text("UndoImportOperationMessage", {entry.file}));
    ABUndoThread thread(store->BackEnd(), ABStoreChoice::JournalFolder(), entry.id, sheet);
    sheet.Run(thread);
    sheet.close();
    result = thread.Result();
    keptNames = thread.KeptNames();
  }
  RefreshLastImport();
  if (!result.done) {
    ABDialogs::Message(this, ABDialogs::Icon::Caution,
                       Text("UndoImportFailedMessage", {entry.file}),
                       QString::fromStdString(ReasonText(result.error, *App().Language())));
    return;
  }
  QString explanation = Text("UndoImportDoneExplanation",
                             {std::to_string(result.removed), std::to_string(result.restored)});
  if (!keptNames.empty()) {
    QStringList kept;
    for (const std::string& card : keptNames) {
      kept << QString::fromStdString(card);
    }
    explanation += "\n\n" + Text("UndoImportKeptExplanation", {kept.join(", ").toStdString()});
  }
  if (result.missing > 0) {
    explanation += "\n\n" + Text("UndoImportMissingExplanation", {std::to_string(result.missing)});
  }
  ABDialogs::Message(this, result.kept.empty() ? ABDialogs::Icon::Note : ABDialogs::Icon::Caution,
                     Text("UndoImportDoneMessage", {entry.file}), explanation);
}

QString ABImportWindow::SuggestedMapFileName() const {
  // A new mapping made for a file is named after it: contacts.csv suggests contacts.map.
  if (!mMap->File() && mImportFile) {
    return PathText(mImportFile->File().stem()) + ".map";
  }
  const QString title = DocumentName();
  if (title.right(4).compare(QStringLiteral(".map"), Qt::CaseInsensitive) == 0) {
    return title;
  }
  return title + ".map";
}

std::optional<std::filesystem::path> ABImportWindow::AskForMapFile() {
  const QString file = ABDialogs::SaveFile(this, TitleFromMenuText(Text("MenuSaveMappingAs")),
                                           SuggestedMapFileName(), FileTypes::MapFile());
  if (file.isEmpty()) {
    return std::nullopt;
  }
  return PathOf(file);
}

bool ABImportWindow::SaveMapping() {
  std::optional<std::filesystem::path> file;
  if (!mMap->File()) {
    file = AskForMapFile();
    if (!file) {
      return false;
    }
  }
  ApplyChanges();
  NameColumnsFromFile();
  RememberImportFile();
  return MappingSaved(file ? mMap->SaveAs(*file) : mMap->Save());
}

bool ABImportWindow::SaveMappingAs() {
  const std::optional<std::filesystem::path> file = AskForMapFile();
  if (!file) {
    return false;
  }
  ApplyChanges();
  NameColumnsFromFile();
  RememberImportFile();
  return MappingSaved(mMap->SaveAs(*file));
}

void ABImportWindow::RememberImportFile() {
  // Without a file loaded the map keeps the one it remembered.
  if (mImportFile) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(mImportFile->File(), error);
    mMap->ImportFile = error ? mImportFile->File() : absolute;
  }
}

bool ABImportWindow::MappingSaved(bool saved) {
  if (!saved) {
    ABDialogs::Message(
        this, ABDialogs::Icon::Caution, QStringLiteral("An error occurred."),
        QString::fromStdString(mMap->LastErrorText().empty()
                                   ? mMap->LastError()
                                   : ReasonText(mMap->LastErrorText(), *App().Language())));
    return false;
  }
  setWindowTitle(PathText(mMap->File()->filename()) + QStringLiteral("[*]"));
  Modified(false);
  setWindowFilePath(PathText(std::filesystem::absolute(*mMap->File())));
  return true;
}

void ABImportWindow::DropObject(const std::filesystem::path& file) {
  if (IsImportFile(file)) {
    LoadImportFile(file, TextEncoding::System);
  }
}

void ABImportWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only a single import file is taken: one window holds one file.
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile() &&
      IsImportFile(PathOf(urls.front().toLocalFile())) && !ABProgressWindow::RunningOn(this)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ABImportWindow::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void ABImportWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const std::filesystem::path file = PathOf(urls.front().toLocalFile());
  // After the drop has finished: the load waits in its own event loop.
  QMetaObject::invokeMethod(
      this, [this, file] { DropObject(file); }, Qt::QueuedConnection);
}
