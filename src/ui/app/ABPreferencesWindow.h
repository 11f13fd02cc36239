#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/app/LumoWindow.h"

class LumoLanguage;
class QCheckBox;
class QComboBox;
class QLabel;

// The preferences: the user-interface language and whether the update check runs at launch.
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

  bool Adjusting() const { return mAdjusting; }

 protected:
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;

 private:
  ABPreferencesWindow();
  // Selects the row of the current language without writing it back.
  void SelectCurrentLanguage();

  QLabel* mStaticText1 = nullptr;
  QComboBox* mPopupMenu1 = nullptr;
  QCheckBox* mCheckbox1 = nullptr;
  // True while the controls are filled from the current state, so that their change events do not
  // write those values back.
  bool mAdjusting = false;
};
