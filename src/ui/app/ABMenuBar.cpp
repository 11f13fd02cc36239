/*
 * Builds one process-wide set of menus and actions that every main window's QMenuBar shares, and
 * keeps their texts, enabled states and commands in step with the frontmost LumoWindow. Build and
 * AddItem add each action to mItems and its key to mKeys under the lower-cased object name.
 * Localize sets texts from those keys, or from mTitles for retitled items, and runs again at each
 * language change. A triggered item goes through Dispatch. UpdateEnabling runs before a menu shows
 * and when focus moves, asking the same window and application handlers whether they take each
 * item.
 */
#include "ui/app/ABMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "ui/app/LumoWindow.h"

namespace {

// Items that always work: text-field editing and quitting.
bool AlwaysEnabled(const QString& lowerName) {
  // The names arrive lower-cased, as UpdateEnabling passes them.
  return lowerName == "editcut" || lowerName == "editcopy" || lowerName == "editpaste" ||
         lowerName == "editclear" || lowerName == "editselectall" || lowerName == "filequit";
}

}  // namespace

ABMenuBar& ABMenuBar::Instance() {
  // Parented to the application, so it goes before the application does.
  static ABMenuBar* instance = [] {
    auto* menuBar = new ABMenuBar();
    menuBar->setParent(QCoreApplication::instance());
    return menuBar;
  }();
  return *instance;
}

ABMenuBar::ABMenuBar() {
  Build();
  // Texts are set from the current language right away, so they are correct before the first
  // language switch.
  Localize(*App().Language());
  mLanguageSubscription =
      App().OnLanguageChanged([this](const LumoLanguage& language) { Localize(language); });
  // A focus change can change the frontmost window and the focused text field, and both decide
  // enabling.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEnabling(); });
}

ABMenuBar::~ABMenuBar() {
  // The menus have no parent, so that every window's menu bar can show them.
  for (const QPointer<QMenu>& menu : mMenus) {
    // A menu already deleted elsewhere reads as null here; one that gained a parent is left to
    // that parent.
    if (menu && !menu->parent()) {
      delete menu.data();
    }
  }
}

void ABMenuBar::Build() {
  // A menu's own action is registered like an item, so Item, Key and Localize find menus by name
  // too. Opening the menu also refreshes enabling.
  auto addMenu = [this](const QString& name, const QString& defaultText, const QString& key) {
    auto* menu = new QMenu(defaultText);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    mKeys[name.toLower()] = key;
    mItems.append(menu->menuAction());
    connect(menu, &QMenu::aboutToShow, this, &ABMenuBar::UpdateEnabling);
    return menu;
  };

  // The order of mMenus matters: File 0, the Choose Import File As submenu 1, Edit 2, Help 3.
  // AttachTo picks menus by these indices.
  QMenu* file = addMenu("FileMenu", "&File", "MenuFile");
  mMenus.append(file);
  AddItem(*file, "FileNewMapping", "New Mapping...", "MenuNewMapping", "Ctrl+N");
  AddItem(*file, "FileOpenMapping", "Open Mapping...", "MenuOpenMapping", "Ctrl+O");
  AddItem(*file, "FileSaveMapping", "Save Mapping", "MenuSaveMapping", "Ctrl+S");
  AddItem(*file, "FileSaveMappingAs", "Save Mapping As...", "MenuSaveMappingAs", "Ctrl+Shift+S");
  file->addSeparator();
  AddItem(*file, "FileChooseImportFile", "Choose Import File...", "MenuChooseImportFile", "Ctrl+F");
  QMenu* as = addMenu("FileChooseImportFileAs", "Choose Import File As", "MenuChooseImportFileAs");
  file->addMenu(as);
  mMenus.append(as);
  AddItem(*as, "FileChooseImportFileMacRoman", "Western (Mac OS Roman)...",
          "MenuChooseImportFileMacRoman");
  AddItem(*as, "FileChooseImportFileCp1252", "Western (Windows Latin 1)...",
          "MenuChooseImportFileCp1252");
  AddItem(*as, "FileChooseImportFileISO88591", "Western (ISO Latin 1)...",
          "MenuChooseImportFileISO88591");
  AddItem(*as, "FileChooseImportFileUTF8", "Unicode (UTF-8)...", "MenuChooseImportFileUTF8");
  AddItem(*as, "FileChooseImportFileUTF16", "Unicode (UTF-16)...", "MenuChooseImportFileUTF16");
  AddItem(*file, "FileMapByColumnNames", "Map by Column Names", "MenuMapByColumnNames");
  AddItem(*file, "FileShowRecords", "Show Records as Table", "MenuShowRecords", "Ctrl+T");
  file->addSeparator();
  AddItem(*file, "FileImport", "Import", "MenuImport", "Ctrl+I");
  AddItem(*file, "FileLaunchAddressBook", "Launch Address Book", "MenuLaunchAddressBook", "Ctrl+L");
  file->addSeparator();
  AddItem(*file, "FileClose", "Close", "MenuClose", "Ctrl+W");
  file->addSeparator();
  // Roles are set after AddItem, which first resets every item to NoRole.
  QAction* quit = AddItem(*file, "FileQuit", "Quit", "MenuQuit", "Ctrl+Q");
  quit->setMenuRole(QAction::QuitRole);

  QMenu* edit = addMenu("EditMenu", "&Edit", "MenuEdit");
  mMenus.append(edit);
  // Undo and Redo take back and redo the mapping's edits.
  AddItem(*edit, "EditUndo", "&Undo", "MenuUndo", "Ctrl+Z");
  AddItem(*edit, "EditRedo", "&Redo", "MenuRedo", "Ctrl+Shift+Z");
  // No shortcut: Ctrl+Z stays the text fields' own undo, and this one deletes contacts.
  AddItem(*edit, "EditUndoImport", "Undo Import", "MenuUndoImport");
  edit->addSeparator();
  AddItem(*edit, "EditCut", "Cu&t", "MenuCut", "Ctrl+X");
  AddItem(*edit, "EditCopy", "&Copy", "MenuCopy", "Ctrl+C");
  AddItem(*edit, "EditPaste", "&Paste", "MenuPaste", "Ctrl+V");
  AddItem(*edit, "EditClear", "Clear", "MenuClear");
  AddItem(*edit, "EditSelectAll", "Select &All", "MenuSelectAll", "Ctrl+A");
  edit->addSeparator();
  QAction* preferences =
      AddItem(*edit, "EditPreferences", "Preferences...", "MenuPreferences", "Ctrl+,");
  preferences->setMenuRole(QAction::PreferencesRole);

  QMenu* help = addMenu("HelpMenu", "Help", "MenuHelp");
  mMenus.append(help);
  QAction* helpItem =
      AddItem(*help, "HelpQuillbrookHelp", "Quillbrook Help", "MenuQuillbrookHelp", "Ctrl+?");
  // F1 is where Linux desktops look for help.
  helpItem->setShortcuts({helpItem->shortcut(), QKeySequence(Qt::Key_F1)});
  help->addSeparator();
  AddItem(*help, "HelpCheckforUpdate", "Check for Update...", "MenuCheckForUpdate");
  AddItem(*help, "HelpSendEmail", "Send Email...", "MenuSendEmail");
  QAction* about = AddItem(*help, "HelpAboutQuillbrook", "About Quillbrook", "MenuAbout");
  about->setMenuRole(QAction::AboutRole);
  help->addSeparator()->setMenuRole(QAction::ApplicationSpecificRole);
}

QAction* ABMenuBar::AddItem(QMenu& menu, const QString& name, const QString& defaultText,
                            const QString& key, const QString& shortcut) {
  QAction* action = menu.addAction(defaultText);
  action->setObjectName(name);
  // NoRole keeps Qt from moving an item into the application menu by its text; Build sets the few
  // roles it wants afterwards.
  action->setMenuRole(QAction::NoRole);
  if (!shortcut.isEmpty()) {
    action->setShortcut(QKeySequence(shortcut));
    // The shortcuts work in every window, sheets included; the command then goes to the
    // frontmost window, which may not handle it.
    action->setShortcutContext(Qt::ApplicationShortcut);
  }
  mKeys[name.toLower()] = key;
  mItems.append(action);
  // The name is captured in its original case and passed to Dispatch as given.
  connect(action, &QAction::triggered, this, [this, name] { Dispatch(name); });
  return action;
}

QAction* ABMenuBar::Item(const QString& name) const {
  // A linear search over every item and menu action, comparing object names without regard to
  // case.
  for (QAction* action : mItems) {
    if (action->objectName().compare(name, Qt::CaseInsensitive) == 0) {
      return action;
    }
  }
  return nullptr;
}

QMenu* ABMenuBar::Menu(const QString& name) const {
  for (QMenu* menu : mMenus) {
    if (menu && menu->objectName().compare(name, Qt::CaseInsensitive) == 0) {
      return menu;
    }
  }
  return nullptr;
}

QString ABMenuBar::Key(const QString& name) const {
  // Looked up lower-cased, so "FileSaveMapping" and "filesavemapping" find the same key.
  const auto found = mKeys.find(name.toLower());
  return found == mKeys.end() ? QString() : found->second;
}

void ABMenuBar::Localize(const LumoLanguage& language) {
  for (QAction* action : mItems) {
    // A retitled item shows its retitle key with arguments instead of its own key; an item with
    // neither keeps its text.
    const auto retitled = mTitles.find(action->objectName().toLower());
    if (retitled != mTitles.end()) {
      action->setText(QString::fromStdString(
          language.Text(retitled->second.first.toStdString(), retitled->second.second)));
      continue;
    }
    const QString key = Key(action->objectName());
    if (!key.isEmpty()) {
      action->setText(QString::fromStdString(language.Text(key.toStdString())));
    }
  }
}

void ABMenuBar::Retitle(const QString& itemName, const QString& key,
                        const std::vector<std::string>& arguments) {
  QAction* action = Item(itemName);
  if (!action) {
    return;
  }
  // Stored under the lower-cased object name, whatever case itemName used.
  const QString name = action->objectName().toLower();
  if (key.isEmpty()) {
    mTitles.erase(name);
  } else {
    mTitles[name] = {key, arguments};
  }
  // An empty key shows the item's own key text without arguments; an item with no key of its own
  // keeps its current text.
  const QString shown = key.isEmpty() ? Key(name) : key;
  if (!shown.isEmpty()) {
    action->setText(QString::fromStdString(App().Language()->Text(
        shown.toStdString(), key.isEmpty() ? std::vector<std::string>() : arguments)));
  }
}

QMenuBar* ABMenuBar::AttachTo(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  bar->setObjectName("MenuBar");
  // Indices 0, 2 and 3 are File, Edit and Help; index 1 is the submenu, which is already inside
  // File.
  for (const int index : {0, 2, 3}) {
    bar->addMenu(mMenus[index]);
  }
  return bar;
}

void ABMenuBar::AddApplicationHandler(const QString& itemName, std::function<bool()> handler) {
  // A later handler for the same name replaces the earlier one.
  mApplicationHandlers[itemName.toLower()] = std::move(handler);
}

bool ABMenuBar::Dispatch(const QString& itemName) {
  // The frontmost window is asked first, so a window's handling of an item wins over the
  // application's.
  if (LumoWindow* window = LumoWindow::Frontmost()) {
    if (window->HandleMenuCommand(itemName)) {
      return true;
    }
  }
  const auto found = mApplicationHandlers.find(itemName.toLower());
  if (found != mApplicationHandlers.end() && found->second) {
    // Copied before the call, so a handler that replaces its own map entry does not destroy the
    // function while it runs.
    const std::function<bool()> handler = found->second;
    if (handler()) {
      return true;
    }
  }
  // An Edit item that no one handled falls to the focused text field.
  return EditCommand(itemName);
}

bool ABMenuBar::EditCommand(const QString& itemName) {
  const QString name = itemName.toLower();
  QWidget* focus = QApplication::focusWidget();
  // A line edit takes all five editing items; Clear deletes the selection, or the character after
  // the cursor when nothing is selected.
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    if (name == "editcut") {
      line->cut();
    } else if (name == "editcopy") {
      line->copy();
    } else if (name == "editpaste") {
      line->paste();
    } else if (name == "editclear") {
      line->del();
    } else if (name == "editselectall") {
      line->selectAll();
    } else {
      return false;
    }
    return true;
  }
  // A read-only text edit still copies and selects all, but Cut, Paste and Clear are refused and
  // reported as unhandled.
  if (auto* text = qobject_cast<QTextEdit*>(focus)) {
    if (name == "editcopy") {
      text->copy();
    } else if (name == "editselectall") {
      text->selectAll();
    } else if (name == "editcut" && !text->isReadOnly()) {
      text->cut();
    } else if (name == "editpaste" && !text->isReadOnly()) {
      text->paste();
    } else if (name == "editclear" && !text->isReadOnly()) {
      text->textCursor().removeSelectedText();
    } else {
      return false;
    }
    return true;
  }
  // Any other focused widget, or none, leaves the command unhandled.
  return false;
}

void ABMenuBar::UpdateEnabling() {
  LumoWindow* window = LumoWindow::Frontmost();
  for (QAction* action : mItems) {
    const QString name = action->objectName().toLower();
    // A menu's own action is skipped, so menus never grey out.
    if (action->menu()) {
      continue;
    }
    // With no frontmost window, Save Mapping is enabled only if the application has a handler for
    // "filesavemapping"; Copy and Quit stay enabled regardless.
    const bool handled = AlwaysEnabled(name) || mApplicationHandlers.count(name) != 0 ||
                         (window && window->HandlesMenuItem(name));
    action->setEnabled(handled);
    // What a window named in an item's text is not for the windows that do not handle it.
    if (!handled && mTitles.count(name) != 0) {
      Retitle(name, {});
    }
  }
  if (window) {
    // Runs last, so the window's own Enable calls override what the loop set.
    window->EnableMenuItems(*this);
  }
}

void ABMenuBar::Enable(const QString& itemName, bool enabled) {
  // An unknown name is ignored.
  if (QAction* action = Item(itemName)) {
    action->setEnabled(enabled);
  }
}
