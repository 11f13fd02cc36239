#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/app/LumoWindow.h"

class LumoLanguage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The preferences: the user-interface language, whether the update check runs at launch, and
// where the window's imports go (a vCard folder, a vCard file, a CardDAV server or an address book
// of GNOME Contacts).
// Changes take effect at once; there is no OK or Cancel. There is at most one such window.
class ABPreferencesWindow final : public QWidget, public LumoWindow {
  Q_OBJECT

 public:
  // Shows the one window, bringing an open one to the front, or makes and shows a new one.
  static ABPreferencesWindow* ShowWindow();
  // The open window, or null.
  static ABPreferencesWindow* Instance();

  ~ABPreferencesWindow() override;
  ABPreferencesWindow(const ABPreferencesWindow&) = delete;
  ABPreferencesWindow& operator=(const ABPreferencesWindow&) = delete;

  // Makes the language of the selected row the application's language (which relocalises the
  // menus and every open window, this one included).
  void SetLanguage();
  // Stores the check box's state in "CheckForUpdateAtLaunch".
  void SetCheckForUpdates();

  void PopupMenu1_Change();
  void Checkbox1_Action();
  // Stores the chosen kind in "ImportInto" and shows that kind's fields.
  void ImportIntoPopup_Change();
  // Each field stores its text in its setting as it is typed.
  void PlaceField_TextChange();
  void UserNameField_TextChange();
  // Asks for the folder or the file and puts it in the field.
  void ChooseButton_Action();
  // Stores the chosen GNOME address book in "ImportIntoAddressBook".
  void AddressBookPopup_Change();

  bool Adjusting() const { return mAdjusting; }

 protected:
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;

 private:
  // Writes the preferences file after a change; says so, and why, when it cannot.
  void SaveNow();
  ABPreferencesWindow();
  // Selects the row of the current language without writing it back.
  void SelectCurrentLanguage();
  // Shows the controls of the chosen kind, with its value, and labels them.
  void ShowImportInto();
  // Fills the address-book pop-up from EDS; without EDS the GNOME choice is turned off.
  void ListAddressBooks();

  QLabel* mStaticText1 = nullptr;
  QComboBox* mPopupMenu1 = nullptr;
  QCheckBox* mCheckbox1 = nullptr;
  QLabel* mImportIntoLabel = nullptr;
  QComboBox* mImportIntoPopup = nullptr;
  QLabel* mPlaceLabel = nullptr;
  // The folder, the file or the server's address, after the kind chosen.
  QLineEdit* mPlaceField = nullptr;
  QPushButton* mChooseButton = nullptr;
  QLabel* mUserNameLabel = nullptr;
  QLineEdit* mUserNameField = nullptr;
  QLabel* mPasswordNote = nullptr;
  // GNOME Contacts' address books, and why they cannot be had (empty when they can).
  QComboBox* mAddressBookPopup = nullptr;
  QLabel* mGnomeNote = nullptr;
  QString mGnomeReason;
  // True while the controls are filled from the current state, so that their change events do not
  // write those values back.
  bool mAdjusting = false;
};
