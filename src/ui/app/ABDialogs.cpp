/*
 * Puts up the application's message boxes and file dialogs, each routed through one process-wide
 * Hooks record. A queued answer or path is taken first. On the offscreen platform the dialog
 * cancels with a warning. Only otherwise is a real dialog run in RunModal's nested event loop.
 * Message records every request before any of these paths, so TakeAsked also sees messages
 * answered unseen. OpenFile and AskForFile write LastFileDialog before reading the hooks, and each
 * path they return updates the folder that StartFolder offers next.
 */
#include "ui/app/ABDialogs.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <deque>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "import/FileType.h"
#include "ui/app/ABApplication.h"
#include "ui/app/LumoWindow.h"

namespace {

// Shared by every call in the process. answers and fileNames are queues consumed front first, one
// entry per dialog, and ChooseFolder takes from the same fileNames queue as the file dialogs.
struct Hooks {
  std::deque<int> answers;
  std::deque<QString> fileNames;
  std::vector<ABDialogs::Asked> asked;
  ABDialogs::FileDialog lastFileDialog;
};

// The folder of the last file chosen in a dialog, for the next one to start in.
QString& LastFolder() {
  // A function-local static, so it lives for the whole run and Reset never clears it.
  static QString folder;
  return folder;
}

void RememberFolder(const QString& path) {
  // An empty path is a cancel, so the last real folder is kept.
  if (!path.isEmpty()) {
    LastFolder() = QFileInfo(path).absolutePath();
  }
}

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

bool Offscreen() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

QString TypeFilter(const FileType& type) {
  QStringList patterns;
  for (const std::string& extension : type.ExtensionList()) {
    patterns << "*" + QString::fromStdString(extension);
  }
  return QString::fromStdString(type.DisplayName()) + " (" + patterns.join(' ') + ")";
}

QMessageBox::Icon BoxIcon(ABDialogs::Icon icon) {
  switch (icon) {
    case ABDialogs::Icon::Note:
      return QMessageBox::Information;
    case ABDialogs::Icon::Caution:
      return QMessageBox::Warning;
    case ABDialogs::Icon::Stop:
      return QMessageBox::Critical;
    case ABDialogs::Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// Runs a dialog window-modal on its parent (or application-modal) in a nested event loop, so
// other windows stay live, and returns its result.
int RunModal(QDialog& dialog) {
  // Window-modal blocks only the parent's window; with no parent there is nothing narrower, so the
  // whole application is blocked.
  dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  QEventLoop loop;
  int result = QDialog::Rejected;
  // The lambda captures result and loop by reference; both outlive exec(), which returns only
  // after finished has fired and quit the loop.
  QObject::connect(&dialog, &QDialog::finished, &loop, [&](int code) {
    result = code;
    loop.quit();
  });
  // open() rather than exec() keeps the modality set above, and the local loop supplies the
  // blocking instead.
  dialog.open();
  loop.exec();
  return result;
}

}  // namespace

int ABDialogs::Message(QWidget* parent, Icon icon, const QString& message,
                       const QString& informative, const QStringList& buttons, int cancelButton,
                       int defaultButton) {
  // The buttons are normalised first so the record and every answer path see the same list: none
  // becomes one OK button, and more than three are cut to the first three.
  QStringList texts = buttons;
  if (texts.isEmpty()) {
    texts << QString::fromStdString(App().Language()->Text("OKButton"));
  }
  while (texts.size() > 3) {
    texts.removeLast();
  }
  // An out-of-range cancel index means the last button: with three buttons and the default -1,
  // cancelButton becomes 2.
  if (cancelButton < 0 || cancelButton >= texts.size()) {
    cancelButton = static_cast<int>(texts.size()) - 1;
  }
  if (defaultButton < 0 || defaultButton >= texts.size()) {
    defaultButton = 0;
  }
  Hooks& hooks = TheHooks();
  // Recorded before any answer is chosen, so a queued answer, a closing window and the offscreen
  // fallback all leave a trace for TakeAsked.
  hooks.asked.push_back(Asked{icon, message, informative, texts, defaultButton});
  if (!hooks.answers.empty()) {
    // A queued answer is returned as queued, without comparing it to the button count.
    const int answer = hooks.answers.front();
    hooks.answers.pop_front();
    return answer;
  }
  const LumoWindow* window = LumoWindow::Of(parent);
  const ABApplication* application = ABApplication::Instance();
  // A window on its way out, or a pending quit, gets the cancel answer without a box, so closing
  // never waits on a question.
  if ((window && window->Closing()) || (application && application->QuitPending())) {
    return cancelButton;
  }
  if (Offscreen()) {
    qWarning("ABDialogs: no answer queued for \"%s\"; answering button %d", qUtf8Printable(message),
             cancelButton);
    return cancelButton;
  }

  // Parented to the top-level window so the sheet attaches there even when parent is a child
  // widget.
  QMessageBox box(parent ? parent->window() : nullptr);
  box.setObjectName("MessageBox");
  box.setIcon(BoxIcon(icon));
  box.setText(message);
  box.setInformativeText(informative);
  QList<QPushButton*> pushButtons;
  for (int i = 0; i < texts.size(); ++i) {
    // Roles only place the buttons; the index is what we answer.
    const QMessageBox::ButtonRole role = i == 0              ? QMessageBox::AcceptRole
                                         : i == cancelButton ? QMessageBox::RejectRole
                                                             : QMessageBox::DestructiveRole;
    pushButtons << box.addButton(texts[i], role);
  }
  // Both indices are in range after the clamping above, so these lookups stay inside pushButtons.
  box.setDefaultButton(pushButtons[defaultButton]);
  box.setEscapeButton(pushButtons[cancelButton]);
  RunModal(box);
  // clickedButton is null when the box closes without a button; indexOf then gives -1, which is
  // mapped to cancelButton below.
  const int pressed =
      static_cast<int>(pushButtons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
  return pressed < 0 ? cancelButton : pressed;
}

QString ABDialogs::OpenFile(QWidget* parent, const QString& title,
                            const std::vector<const FileType*>& types) {
  // Each type adds its own filter and feeds its patterns into a combined list. Types A (.a) and B
  // (.b) give "*.a *.b", "A (*.a)", "B (*.b)", then all files. With a single type the combined
  // filter is left out.
  QStringList filters;
  QStringList allPatterns;
  for (const FileType* type : types) {
    filters << TypeFilter(*type);
    for (const std::string& extension : type->ExtensionList()) {
      allPatterns << "*" + QString::fromStdString(extension);
    }
  }
  if (types.size() > 1) {
    filters.prepend(allPatterns.join(' '));
  }
  // An export named otherwise (.dat, no extension at all) can still be chosen.
  const std::shared_ptr<LumoLanguage> language = App().Language();
  // Without a language the all-files filter is just " (*)".
  filters << (language ? QString::fromStdString(language->Text("DialogAllFiles")) : QString()) +
                 " (*)";
  Hooks& hooks = TheHooks();
  // Written before the hooks are read, with no suggested name, so a test answering by hook can
  // still check the filters and start folder.
  hooks.lastFileDialog = {filters, StartFolder(), {}};
  if (!hooks.fileNames.empty()) {
    const QString path = hooks.fileNames.front();
    hooks.fileNames.pop_front();
    // A queued path moves the start folder just as a chosen one would. An empty queued path is
    // returned as empty, which callers read as Cancel.
    RememberFolder(path);
    return path;
  }
  if (Offscreen()) {
    qWarning("ABDialogs: no file name queued for \"%s\"; cancelling", qUtf8Printable(title));
    return {};
  }
  QFileDialog dialog(parent ? parent->window() : nullptr, title);
  dialog.setObjectName("OpenFileDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(filters);
  dialog.setDirectory(hooks.lastFileDialog.folder);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  RememberFolder(dialog.selectedFiles().front());
  return dialog.selectedFiles().front();
}

QString ABDialogs::SaveFile(QWidget* parent, const QString& title, const QString& suggestedName,
                            const FileType& type) {
  // confirmReplace true: the dialog asks before an existing file is replaced.
  return AskForFile(parent, title, suggestedName, type, true);
}

QString ABDialogs::ChooseFile(QWidget* parent, const QString& title, const QString& suggestedName,
                              const FileType& type) {
  // confirmReplace false: an existing file is taken without a question.
  return AskForFile(parent, title, suggestedName, type, false);
}

QString ABDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  Hooks& hooks = TheHooks();
  // Takes from the same queue as the file dialogs but writes neither LastFileDialog nor the
  // remembered folder; the dialog starts at start, not at StartFolder.
  if (!hooks.fileNames.empty()) {
    const QString path = hooks.fileNames.front();
    hooks.fileNames.pop_front();
    return path;
  }
  if (Offscreen()) {
    qWarning("ABDialogs: no folder queued for \"%s\"; cancelling", qUtf8Printable(title));
    return {};
  }
  QFileDialog dialog(parent ? parent->window() : nullptr, title, start);
  dialog.setObjectName("ChooseFolderDialog");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return dialog.selectedFiles().front();
}

QString ABDialogs::AskForFile(QWidget* parent, const QString& title, const QString& suggestedName,
                              const FileType& type, bool confirmReplace) {
  Hooks& hooks = TheHooks();
  // Holds just the type's own filter. The suggested name is recorded even when a hook answers.
  hooks.lastFileDialog = {{TypeFilter(type)}, StartFolder(), suggestedName};
  QString path;
  if (!hooks.fileNames.empty()) {
    path = hooks.fileNames.front();
    hooks.fileNames.pop_front();
  } else if (Offscreen()) {
    qWarning("ABDialogs: no file name queued for \"%s\"; cancelling", qUtf8Printable(title));
    return {};
  } else {
    QFileDialog dialog(parent ? parent->window() : nullptr, title);
    dialog.setObjectName("SaveFileDialog");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(TypeFilter(type));
    dialog.setDirectory(hooks.lastFileDialog.folder);
    dialog.selectFile(suggestedName);
    // DontConfirmOverwrite is the inverse of confirmReplace: SaveFile asks before replacing,
    // ChooseFile does not.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmReplace);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return {};
    }
    path = dialog.selectedFiles().front();
  }
  // Only an empty queued name reaches here empty; it counts as Cancel.
  if (path.isEmpty()) {
    return {};
  }
  RememberFolder(path);
  // A path with none of the type's extensions gets the first one: "contacts" with extensions .csv
  // and .txt becomes "contacts.csv". A type with no extensions leaves the path as chosen.
  if (!type.Matches(path.toStdString()) && !type.ExtensionList().empty()) {
    path += QString::fromStdString(type.ExtensionList().front());
  }
  return path;
}

void ABDialogs::SetNextAnswer(int button) {
  TheHooks().answers.push_back(button);
}

void ABDialogs::SetNextFileName(const QString& path) {
  TheHooks().fileNames.push_back(path);
}

std::vector<ABDialogs::Asked> ABDialogs::TakeAsked() {
  std::vector<Asked> asked;
  // Swapping hands back the record and leaves an empty one, so each message is returned once.
  asked.swap(TheHooks().asked);
  return asked;
}

ABDialogs::FileDialog ABDialogs::LastFileDialog() {
  return TheHooks().lastFileDialog;
}

QString ABDialogs::StartFolder() {
  // The remembered folder is used only while it still exists as a folder; otherwise Documents if
  // it exists, else home.
  if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir()) {
    return LastFolder();
  }
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ABDialogs::Reset() {
  // LastFolder and lastFileDialog are left as they are.
  Hooks& hooks = TheHooks();
  hooks.answers.clear();
  hooks.fileNames.clear();
  hooks.asked.clear();
}
