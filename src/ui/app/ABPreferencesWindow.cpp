/*
 * Builds the single preferences window with its controls at fixed positions. Open fills the
 * controls from the application's preferences, and each user change is written straight back to
 * the preferences and to disk through SaveNow. The "Import into" pop-up picks a kind from
 * kImportIntoChoices. ShowImportInto then shows only that kind's controls and loads the place
 * field from the setting that PlaceSetting names for it, so each kind keeps its own text.
 * mAdjusting is raised whenever code, not the user, changes a control, and the change handlers do
 * nothing while it is set. The GNOME row depends on ListAddressBooks getting address books from
 * EDS.
 */
#include "ui/app/ABPreferencesWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <iterator>

#include "app/ABApp.h"
#include "app/ABMessages.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "eds/ABEdsBackEnd.h"
#include "import/FileType.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABWindowPlacement.h"

namespace {

// Held as a QPointer because the window deletes itself on close (WA_DeleteOnClose), which nulls
// this pointer. ShowWindow then builds a fresh window, and until then Instance returns null.
QPointer<ABPreferencesWindow> gInstance;

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// The rows of the "Import into" pop-up: the value each stores in "ImportInto" and its text key.
struct ImportIntoChoice {
  ABStoreTarget::Kind kind;
  const char* value;
  const char* key;
};
// The array order is the pop-up's row order. The pop-up is filled from this array, and ChosenKind,
// Open, SetLanguage and ImportIntoPopup_Change all index it by row.
constexpr ImportIntoChoice kImportIntoChoices[] = {
    {ABStoreTarget::Kind::Folder, "Folder", "PreferencesImportIntoFolderChoice"},
    {ABStoreTarget::Kind::File, "File", "PreferencesImportIntoFileChoice"},
    {ABStoreTarget::Kind::CardDav, "CardDAV", "PreferencesImportIntoServerChoice"},
    {ABStoreTarget::Kind::Gnome, "GNOME", "PreferencesImportIntoGnomeChoice"},
};
// Index of the GNOME entry in kImportIntoChoices. ListAddressBooks enables or disables that row by
// this number, so it must follow the array if the rows move.
constexpr int kGnomeRow = 3;

// Falls back to Folder when no row is selected or the row lies past the table. For example, row 2
// gives CardDav and row -1 gives Folder.
ABStoreTarget::Kind ChosenKind(const QComboBox& popup) {
  const int row = popup.currentIndex();
  return row >= 0 && row < static_cast<int>(std::size(kImportIntoChoices))
             ? kImportIntoChoices[row].kind
             : ABStoreTarget::Kind::Folder;
}

// The setting that holds the place field's text for a kind.
const char* PlaceSetting(ABStoreTarget::Kind kind) {
  // Folder and GNOME both fall through to the folder setting. The place field is hidden for GNOME,
  // so there it only holds the folder setting's text.
  switch (kind) {
    case ABStoreTarget::Kind::File:
      return ABPreferences::kImportIntoFile;
    case ABStoreTarget::Kind::CardDav:
      return ABPreferences::kImportIntoAddress;
    case ABStoreTarget::Kind::Folder:
    case ABStoreTarget::Kind::Gnome:
      break;
  }
  return ABPreferences::kImportIntoFolder;
}

const FileType& VCardFileType() {
  // Built once, on the first call, and passed to every file chooser opened by the Choose button.
  static const FileType type{"vCard file", ".vcf", "vCrd", "????"};
  return type;
}

}  // namespace

// The window is made only when none exists. It is shown, raised and activated on every call, so a
// second call brings the existing window to the front.
ABPreferencesWindow* ABPreferencesWindow::ShowWindow() {
  if (!gInstance) {
    gInstance = new ABPreferencesWindow();
    // First shown over the window the user works in.
    if (const QWidget* active = QApplication::activeWindow()) {
      // Centring happens only when the window is created, so a window the user has moved keeps its
      // place when shown again.
      ABWindowPlacement::CentreOn(*gInstance, *active);
    }
  }
  gInstance->show();
  gInstance->raise();
  gInstance->activateWindow();
  return gInstance;
}

ABPreferencesWindow* ABPreferencesWindow::Instance() {
  return gInstance;
}

ABPreferencesWindow::ABPreferencesWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      LumoWindow(static_cast<QWidget&>(*this)) {
  setObjectName("PreferencesWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  // Every control is placed at absolute coordinates inside this fixed area. The place field and
  // the address-book pop-up share a spot, as do the password note and the GNOME note, and
  // ShowImportInto shows only the ones for the chosen kind.
  setFixedSize(440, 226);

  mStaticText1 = new QLabel("Language:", this);
  mStaticText1->setObjectName("StaticText1");
  mStaticText1->setGeometry(20, 15, 80, 20);
  mPopupMenu1 = new QComboBox(this);
  mPopupMenu1->setObjectName("PopupMenu1");
  mPopupMenu1->setGeometry(112, 14, 140, 20);
  mStaticText1->setBuddy(mPopupMenu1);
  mCheckbox1 = new QCheckBox("Check for updates at launch", this);
  mCheckbox1->setObjectName("Checkbox1");
  mCheckbox1->setGeometry(20, 47, 285, 20);

  auto* line = new QFrame(this);
  line->setObjectName("ImportIntoLine");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(20, 78, 400, 2);
  mImportIntoLabel = new QLabel("Import into:", this);
  mImportIntoLabel->setObjectName("ImportIntoLabel");
  mImportIntoLabel->setGeometry(20, 92, 108, 20);
  mImportIntoPopup = new QComboBox(this);
  mImportIntoPopup->setObjectName("ImportIntoPopup");
  mImportIntoPopup->setGeometry(132, 91, 180, 20);
  for (const ImportIntoChoice& choice : kImportIntoChoices) {
    // Items start with empty text, which SetLanguage fills in. Each row's data is the value stored
    // in the setting, for example "CardDAV".
    mImportIntoPopup->addItem(QString(), QString::fromLatin1(choice.value));
  }
  mImportIntoLabel->setBuddy(mImportIntoPopup);
  mPlaceLabel = new QLabel(this);
  mPlaceLabel->setObjectName("PlaceLabel");
  mPlaceLabel->setGeometry(20, 124, 108, 20);
  mPlaceField = new QLineEdit(this);
  mPlaceField->setObjectName("PlaceField");
  // The place field gets no geometry here. ShowImportInto sets it, making it wider for a server
  // address because no Choose button sits beside it.
  mPlaceLabel->setBuddy(mPlaceField);
  mChooseButton = new QPushButton(this);
  mChooseButton->setObjectName("ChooseButton");
  mChooseButton->setGeometry(330, 121, 90, 26);
  mUserNameLabel = new QLabel(this);
  mUserNameLabel->setObjectName("UserNameLabel");
  mUserNameLabel->setGeometry(20, 156, 108, 20);
  mUserNameField = new QLineEdit(this);
  mUserNameField->setObjectName("UserNameField");
  mUserNameField->setGeometry(132, 154, 288, 22);
  mUserNameLabel->setBuddy(mUserNameField);
  mPasswordNote = new QLabel(this);
  mPasswordNote->setObjectName("PasswordNote");
  mPasswordNote->setGeometry(132, 182, 288, 34);
  mPasswordNote->setWordWrap(true);
  mPasswordNote->setEnabled(false);
  mAddressBookPopup = new QComboBox(this);
  mAddressBookPopup->setObjectName("AddressBookPopup");
  mAddressBookPopup->setGeometry(132, 122, 288, 22);
  mGnomeNote = new QLabel(this);
  mGnomeNote->setObjectName("GnomeNote");
  mGnomeNote->setGeometry(132, 182, 288, 34);
  mGnomeNote->setWordWrap(true);
  mGnomeNote->setEnabled(false);

  // These handlers write to the preferences. Open and ShowImportInto raise mAdjusting while they
  // fill the controls, so loaded values are not written back through these connections.
  connect(mPopupMenu1, &QComboBox::currentIndexChanged, this,
          &ABPreferencesWindow::PopupMenu1_Change);
  connect(mCheckbox1, &QCheckBox::toggled, this, &ABPreferencesWindow::Checkbox1_Action);
  connect(mImportIntoPopup, &QComboBox::currentIndexChanged, this,
          &ABPreferencesWindow::ImportIntoPopup_Change);
  connect(mPlaceField, &QLineEdit::textChanged, this, &ABPreferencesWindow::PlaceField_TextChange);
  connect(mUserNameField, &QLineEdit::textChanged, this,
          &ABPreferencesWindow::UserNameField_TextChange);
  connect(mChooseButton, &QPushButton::clicked, this, &ABPreferencesWindow::ChooseButton_Action);
  connect(mAddressBookPopup, &QComboBox::currentIndexChanged, this,
          &ABPreferencesWindow::AddressBookPopup_Change);

  // Closing also deletes the window, because of WA_DeleteOnClose.
  AddMenuHandler("FileClose", [this] {
    close();
    return true;
  });
  // This window has no menu bar of its own: the items' shortcuts (Ctrl+W, Ctrl+Q, ...) work
  // while it is the only window shown.
  for (QAction* item : ABMenuBar::Instance().Items()) {
    // Actions that open a submenu are skipped, and only leaf actions are added.
    if (!item->menu()) {
      addAction(item);
    }
  }
  OpenWindow();
}

ABPreferencesWindow::~ABPreferencesWindow() = default;

void ABPreferencesWindow::Open() {
  // The flag stays raised through the whole fill. setCurrentIndex, setChecked and setText below
  // emit change signals, and the handlers must return without storing anything.
  mAdjusting = true;
  const std::shared_ptr<LumoLanguage> current = App().Language();
  for (const std::shared_ptr<LumoLanguage>& language : App().Languages()) {
    // The row's tag is the language's identifier, by which the application finds it again.
    mPopupMenu1->addItem(ToQString(language->Name()), ToQString(language->Identifier()));
    // Compared by shared pointer, so the selected row holds the very same language object. If none
    // matches, the first row that addItem selected stays current.
    if (language == current) {
      mPopupMenu1->setCurrentIndex(mPopupMenu1->count() - 1);
    }
  }
  mCheckbox1->setChecked(
      App().Preferences().BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch));
  const ABStoreTarget::Kind kind = App().Preferences().ImportIntoKind();
  // Selects the row whose kind matches the stored one. If none matches, row 0 (Folder), which was
  // selected when the items were added, remains.
  for (int row = 0; row < static_cast<int>(std::size(kImportIntoChoices)); ++row) {
    if (kImportIntoChoices[row].kind == kind) {
      mImportIntoPopup->setCurrentIndex(row);
    }
  }
  mUserNameField->setText(
      ToQString(App().Preferences().StringSetting(ABPreferences::kImportIntoUserName)));
  // Address books are listed before ShowImportInto because ShowImportInto reads mGnomeReason,
  // which ListAddressBooks sets.
  ListAddressBooks();
  ShowImportInto();
  mAdjusting = false;
}

void ABPreferencesWindow::ShowImportInto() {
  // Saves and restores the caller's flag instead of clearing it, because Open and SetLanguage call
  // this while they are already adjusting. Raising it stops the setText below from storing the
  // loaded place back through PlaceField_TextChange.
  const bool adjusting = mAdjusting;
  mAdjusting = true;
  const ABStoreTarget::Kind kind = ChosenKind(*mImportIntoPopup);
  const bool server = kind == ABStoreTarget::Kind::CardDav;
  const bool gnome = kind == ABStoreTarget::Kind::Gnome;
  // Each kind reads its own setting, so switching from File to CardDAV replaces the file path with
  // the stored server address instead of carrying the text over.
  std::string place = App().Preferences().StringSetting(PlaceSetting(kind));
  // An empty folder means the default one: show where that is.
  mPlaceField->setPlaceholderText(kind == ABStoreTarget::Kind::Folder
                                      ? ToQString(ABStoreTarget::DefaultFolder().path.string())
                                      : (server ? QStringLiteral("https://") : QString()));
  mPlaceField->setText(ToQString(place));
  // The field is 288 wide for a server address, which has no Choose button. Otherwise it is 190
  // wide and ends at 322, which leaves room for the button at x 330.
  mPlaceField->setGeometry(132, 122, server ? 288 : 190, 22);
  mPlaceField->setVisible(!gnome);
  mChooseButton->setVisible(!server && !gnome);
  mAddressBookPopup->setVisible(gnome);
  mPlaceLabel->setBuddy(gnome ? static_cast<QWidget*>(mAddressBookPopup) : mPlaceField);
  // The GNOME note shows whenever EDS gave a reason, unless the kind is CardDAV. In that case the
  // password note takes the same spot.
  mGnomeNote->setVisible(!mGnomeReason.isEmpty() && !server);
  mUserNameLabel->setVisible(server);
  mUserNameField->setVisible(server);
  mPasswordNote->setVisible(server);
  // Without a current language the label keeps its previous text.
  if (const std::shared_ptr<LumoLanguage> language = App().Language()) {
    mPlaceLabel->setText(
        ToQString(language->Text(kind == ABStoreTarget::Kind::File ? "PreferencesFileLabel"
                                 : server                          ? "PreferencesAddressLabel"
                                 : gnome                           ? "PreferencesAddressBookLabel"
                                                                   : "PreferencesFolderLabel")));
  }
  mAdjusting = adjusting;
}

void ABPreferencesWindow::SetLanguage(const LumoLanguage& language) {
  setWindowTitle(ToQString(language.Text("PreferencesTitle")));
  mStaticText1->setText(ToQString(language.Text("PreferencesLanguageLabel")));
  mCheckbox1->setText(ToQString(language.Text("PreferencesCheckForUpdatesAtLaunchBox")));
  mImportIntoLabel->setText(ToQString(language.Text("PreferencesImportIntoLabel")));
  for (int row = 0; row < static_cast<int>(std::size(kImportIntoChoices)); ++row) {
    mImportIntoPopup->setItemText(row, ToQString(language.Text(kImportIntoChoices[row].key)));
  }
  mChooseButton->setText(ToQString(language.Text("PreferencesChooseButton")));
  mUserNameLabel->setText(ToQString(language.Text("PreferencesUserNameLabel")));
  mPasswordNote->setText(ToQString(language.Text("PreferencesPasswordNote")));
  mGnomeNote->setText(ToQString(language.Text("PreferencesGnomeUnavailableNote")));
  // Runs after the new texts are set, so the place label is also relabelled in the new language.
  ShowImportInto();
  // A switch made elsewhere shows here too.
  SelectCurrentLanguage();
}

void ABPreferencesWindow::SelectCurrentLanguage() {
  const std::shared_ptr<LumoLanguage> current = App().Language();
  if (!current) {
    return;
  }
  // The row is found by the identifier stored as item data in Open, not by the displayed name.
  const int row = mPopupMenu1->findData(ToQString(current->Identifier()));
  // The flag is raised around the change so that PopupMenu1_Change does not call SetLanguage
  // again. Without it, setting the language would relocalise this window and re-enter here.
  if (row >= 0 && row != mPopupMenu1->currentIndex()) {
    const bool adjusting = mAdjusting;
    mAdjusting = true;
    mPopupMenu1->setCurrentIndex(row);
    mAdjusting = adjusting;
  }
}

void ABPreferencesWindow::PopupMenu1_Change() {
  if (!mAdjusting) {
    SetLanguage();
  }
}

void ABPreferencesWindow::Checkbox1_Action() {
  if (!mAdjusting) {
    SetCheckForUpdates();
  }
}

void ABPreferencesWindow::SetLanguage() {
  const QString identifier = mPopupMenu1->currentData().toString();
  // An identifier that the application does not know leaves both the language and the preferences
  // unchanged.
  if (const std::shared_ptr<LumoLanguage> language =
          App().LanguageByIdentifier(identifier.toStdString())) {
    App().Language(language);
    SaveNow();
  }
}

void ABPreferencesWindow::SetCheckForUpdates() {
  App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, mCheckbox1->isChecked());
  SaveNow();
}

void ABPreferencesWindow::SaveNow() {
  // A change is kept at once, not only at quit: a crash or a killed session loses nothing.
  if (KeyedText reason; !App().SavePreferences(&reason) && !reason.empty()) {
    const LumoLanguage& language = *App().Language();
    const KeyedText explanation{"PreferencesNotSavedExplanation", {}, {reason}};
    ABDialogs::Message(this, ABDialogs::Icon::Caution,
                       ToQString(language.Text("PreferencesNotSavedMessage")),
                       ToQString(ReasonText(explanation, language)));
  }
}

void ABPreferencesWindow::ImportIntoPopup_Change() {
  if (mAdjusting) {
    return;
  }
  // Stores the row's fixed value string, for example "File" for row 1, not the translated item
  // text.
  App().Preferences().Setting(ABPreferences::kImportInto,
                              kImportIntoChoices[mImportIntoPopup->currentIndex()].value);
  // ShowImportInto reloads the place field from the new kind's setting under its own guard, so
  // that loaded text is not saved as the new kind's value.
  ShowImportInto();
  SaveNow();
}

void ABPreferencesWindow::ListAddressBooks() {
  KeyedText error;
  const std::optional<std::vector<std::string>> books = ABEdsBackEnd::AddressBooks(error);
  const std::string chosen =
      App().Preferences().StringSetting(ABPreferences::kImportIntoAddressBook);
  // Only Open calls this, with mAdjusting raised, so the items removed and added here do not
  // overwrite the stored choice. The index check in AddressBookPopup_Change also covers the moment
  // when clear leaves no row.
  mAddressBookPopup->clear();
  // An empty stored name means the built-in book and counts as found. So when EDS returns no books
  // and nothing is stored, no blank row is appended.
  bool found = chosen.empty();
  // When EDS could not be asked, books is empty and the loop adds no rows.
  for (std::size_t row = 0; books && row < books->size(); ++row) {
    // The first is the built-in address book, stored as no name, as "eds:" names it.
    const std::string value = row == 0 ? std::string() : (*books)[row];
    mAddressBookPopup->addItem(ToQString((*books)[row]), ToQString(value));
    if (value == chosen) {
      mAddressBookPopup->setCurrentIndex(mAddressBookPopup->count() - 1);
      found = true;
    }
  }
  // For example, if "Work" is stored but EDS lists only "Personal", a "Work" row is appended and
  // selected, so the stored choice is shown and not replaced.
  if (!found) {
    // A name chosen before that EDS does not hold now still shows.
    mAddressBookPopup->addItem(ToQString(chosen), ToQString(chosen));
    mAddressBookPopup->setCurrentIndex(mAddressBookPopup->count() - 1);
  }
  // The reason is empty exactly when EDS answered. ShowImportInto and the tool tips below read it.
  mGnomeReason = books ? QString() : ToQString(ReasonText(error, *App().Language()));
  // Without EDS the choice is off, with the reason beside it.
  if (auto* model = qobject_cast<QStandardItemModel*>(mImportIntoPopup->model())) {
    if (QStandardItem* item = model->item(kGnomeRow)) {
      item->setEnabled(books.has_value());
      item->setToolTip(mGnomeReason);
    }
  }
  mGnomeNote->setToolTip(mGnomeReason);
}

void ABPreferencesWindow::AddressBookPopup_Change() {
  if (!mAdjusting && mAddressBookPopup->currentIndex() >= 0) {
    App().Preferences().Setting(ABPreferences::kImportIntoAddressBook,
                                mAddressBookPopup->currentData().toString().toStdString());
  }
}

void ABPreferencesWindow::PlaceField_TextChange() {
  if (!mAdjusting) {
    // The text is trimmed before it is stored, but the field keeps what was typed. Each change of
    // the text writes the preferences file through SaveNow.
    App().Preferences().Setting(PlaceSetting(ChosenKind(*mImportIntoPopup)),
                                mPlaceField->text().trimmed().toStdString());
    SaveNow();
  }
}

void ABPreferencesWindow::UserNameField_TextChange() {
  if (!mAdjusting) {
    App().Preferences().Setting(ABPreferences::kImportIntoUserName,
                                mUserNameField->text().trimmed().toStdString());
    SaveNow();
  }
}

void ABPreferencesWindow::ChooseButton_Action() {
  // Only File and Folder reach this method, because ShowImportInto hides the button for CardDAV
  // and GNOME. An empty field starts the chooser at "contacts.vcf" or at the default folder.
  const LumoLanguage& language = *App().Language();
  const ABStoreTarget::Kind kind = ChosenKind(*mImportIntoPopup);
  QString chosen;
  if (kind == ABStoreTarget::Kind::File) {
    const QString current = mPlaceField->text().trimmed();
    chosen = ABDialogs::ChooseFile(this, ToQString(language.Text("PreferencesChooseFileTitle")),
                                   current.isEmpty() ? QStringLiteral("contacts.vcf") : current,
                                   VCardFileType());
  } else {
    const QString current = mPlaceField->text().trimmed();
    chosen = ABDialogs::ChooseFolder(
        this, ToQString(language.Text("PreferencesChooseFolderTitle")),
        current.isEmpty() ? ToQString(ABStoreTarget::DefaultFolder().path.string()) : current);
  }
  // An empty result leaves both the field and the setting as they were.
  if (!chosen.isEmpty()) {
    // The field's change stores it.
    mPlaceField->setText(chosen);
  }
}
