#include "ui/app/ABPreferencesWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/LumoLanguage.h"
#include "ui/app/ABMenuBar.h"

namespace {

QPointer<ABPreferencesWindow> gInstance;

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

ABPreferencesWindow* ABPreferencesWindow::ShowWindow() {
  if (!gInstance) {
    gInstance = new ABPreferencesWindow();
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
  setFixedSize(325, 87);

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

  connect(mPopupMenu1, &QComboBox::currentIndexChanged, this,
          &ABPreferencesWindow::PopupMenu1_Change);
  connect(mCheckbox1, &QCheckBox::toggled, this, &ABPreferencesWindow::Checkbox1_Action);

  AddMenuHandler("FileClose", [this] {
    close();
    return true;
  });
  // This window has no menu bar of its own: the items' shortcuts (Ctrl+W, Ctrl+Q, ...) work
  // while it is the only window shown.
  for (QAction* item : ABMenuBar::Instance().Items()) {
    if (!item->menu()) {
      addAction(item);
    }
  }
  OpenWindow();
}

ABPreferencesWindow::~ABPreferencesWindow() = default;

void ABPreferencesWindow::Open() {
  mAdjusting = true;
  const std::shared_ptr<LumoLanguage> current = App().Language();
  for (const std::shared_ptr<LumoLanguage>& language : App().Languages()) {
    // The row's tag is the language's identifier, by which the application finds it again.
    mPopupMenu1->addItem(ToQString(language->Name()), ToQString(language->Identifier()));
    if (language == current) {
      mPopupMenu1->setCurrentIndex(mPopupMenu1->count() - 1);
    }
  }
  mCheckbox1->setChecked(
      App().Preferences().BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch));
  mAdjusting = false;
}

void ABPreferencesWindow::SetLanguage(const LumoLanguage& language) {
  setWindowTitle(ToQString(language.Text("PreferencesTitle")));
  mStaticText1->setText(ToQString(language.Text("PreferencesLanguageLabel")));
  mCheckbox1->setText(ToQString(language.Text("PreferencesCheckForUpdatesAtLaunchBox")));
  // A switch made elsewhere shows here too.
  SelectCurrentLanguage();
}

void ABPreferencesWindow::SelectCurrentLanguage() {
  const std::shared_ptr<LumoLanguage> current = App().Language();
  if (!current) {
    return;
  }
  const int row = mPopupMenu1->findData(ToQString(current->Identifier()));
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
  if (const std::shared_ptr<LumoLanguage> language =
          App().LanguageByIdentifier(identifier.toStdString())) {
    App().Language(language);
  }
}

void ABPreferencesWindow::SetCheckForUpdates() {
  App().Preferences().Setting(ABPreferences::kCheckForUpdateAtLaunch, mCheckbox1->isChecked());
}
