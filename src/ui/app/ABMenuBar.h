#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ABApp.h"

class LumoLanguage;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The application's one menu bar: File, Edit and Help with their items, each a QAction whose
// object name is the item's name (FileSaveMapping, FileChooseImportFileUTF8, ...; menus and the
// submenu are named FileMenu, FileChooseImportFileAs, ...). Items are found by name ignoring case;
// their texts are the current language's texts of their keys, set again at every language switch.
// The same actions serve every window's QMenuBar, so a text or enabled state changes everywhere.
//
// A triggered item goes to the frontmost LumoWindow's handler, then to the application's handler.
// Cut, Copy, Paste, Clear and Select All act on the focused text field.
class ABMenuBar final : public QObject {
  Q_OBJECT

 public:
  // The one menu bar, built on first use (needs the QApplication).
  static ABMenuBar& Instance();
  ~ABMenuBar() override;

  // The item (or the menu's item, for FileMenu, EditMenu, HelpMenu, FileChooseImportFileAs) of
  // that name in any case, or null.
  QAction* Item(const QString& name) const;
  // The menu or submenu of that name, or null.
  QMenu* Menu(const QString& name) const;
  // Every named item and menu item, in building order.
  const QList<QAction*>& Items() const { return mItems; }
  // The key whose text an item shows ("MenuSaveMapping"), or empty.
  QString Key(const QString& name) const;

  // Sets every item's text to the language's text of its key, or of the key it was retitled with.
  void Localize(const LumoLanguage& language);
  // Gives an item the current language's text of another key with arguments, now and at every
  // language switch (Edit > Undo Import names the import); an empty key returns to its own.
  void Retitle(const QString& itemName, const QString& key,
               const std::vector<std::string>& arguments = {});
  // Gives a main window a QMenuBar showing these menus.
  QMenuBar* AttachTo(QMainWindow& window);

  // The application's handlers, used when the frontmost window does not handle an item.
  void AddApplicationHandler(const QString& itemName, std::function<bool()> handler);
  // Runs the command: the frontmost window's handler, then the application's, then the text-field
  // editing of the Edit items. True when someone handled it.
  bool Dispatch(const QString& itemName);

  // The menu-enabling step for the frontmost window: items that the window or the application
  // handle (and the editing and quit items) are enabled, others disabled, and then the window may
  // disable more. Runs before a menu opens and whenever the active window changes; windows call
  // it after a change that alters their enabling (Modified, a file loaded).
  void UpdateEnabling();
  // For a window's EnableMenuItems.
  void Enable(const QString& itemName, bool enabled);

 private:
  ABMenuBar();
  void Build();
  QAction* AddItem(QMenu& menu, const QString& name, const QString& defaultText, const QString& key,
                   const QString& shortcut = {});
  bool EditCommand(const QString& itemName);

  // Guarded: the menus are top-level widgets, which whoever closes everything may delete first.
  QList<QPointer<QMenu>> mMenus;
  QList<QAction*> mItems;
  // Lower-case name to key.
  std::map<QString, QString> mKeys;
  // Lower-case name to the key and arguments it was retitled with.
  std::map<QString, std::pair<QString, std::vector<std::string>>> mTitles;
  std::map<QString, std::function<bool()>> mApplicationHandlers;
  ABApp::Subscription mLanguageSubscription;
};
