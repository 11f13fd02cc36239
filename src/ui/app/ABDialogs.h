#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class FileType;
class QWidget;

// The application's message boxes and file dialogs. Each has a next-answer hook so that tests
// never block: a queued answer is taken instead of showing the dialog. What was asked is kept.
// On the offscreen platform with nothing queued, no dialog is shown: a message answers its cancel
// button and a file dialog Cancel, with a warning, so a test that forgot an answer fails rather
// than hangs.
class ABDialogs final {
 public:
  enum class Icon { None, Note, Caution, Stop };

  // One message as it was asked.
  struct Asked {
    Icon icon = Icon::None;
    QString message;
    QString informative;
    QStringList buttons;
    int defaultButton = 0;
  };

  // One file dialog as it was asked: its filters, the folder it starts in, the name it suggests.
  struct FileDialog {
    QStringList filters;
    QString folder;
    QString suggestedName;
  };

  ABDialogs() = delete;

  // Shows a message box: a window-modal sheet on `parent`'s window (application-modal without a
  // parent), with the icon, the message in bold, the informative text beneath, and up to three
  // buttons, `defaultButton` (by default the first) being the one Return presses (empty: one
  // button with the text of "OKButton"). Returns the index of the pressed button; Escape and the
  // close box give `cancelButton` (by default the last button). On a window that is closing it
  // answers cancelButton unseen.
  static int Message(QWidget* parent, Icon icon, const QString& message,
                     const QString& informative = {}, const QStringList& buttons = {},
                     int cancelButton = -1, int defaultButton = 0);

  // An open-file dialog filtered to the types (all of them together first, then each, then all
  // files); returns the chosen path, or empty when cancelled.
  static QString OpenFile(QWidget* parent, const QString& title,
                          const std::vector<const FileType*>& types);
  // A save-file dialog for the type with a suggested name; returns the chosen path (with the
  // type's first extension added when it has none of them), or empty when cancelled.
  static QString SaveFile(QWidget* parent, const QString& title, const QString& suggestedName,
                          const FileType& type);
  // The same for a file that is added to rather than replaced: choosing one that exists asks
  // nothing.
  static QString ChooseFile(QWidget* parent, const QString& title, const QString& suggestedName,
                            const FileType& type);
  // A folder dialog starting at `start`; returns the chosen folder, or empty when cancelled. Its
  // answer comes from the same hook as the file dialogs'.
  static QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

  // Test hooks. Answers are used in order, one per dialog.
  static void SetNextAnswer(int button);
  // A path for the next file dialog; an empty path answers Cancel.
  static void SetNextFileName(const QString& path);
  // The messages asked since the last call, oldest first; clears the record.
  static std::vector<Asked> TakeAsked();
  // Forgets queued answers, file names and the record.
  static void Reset();
  // The last file dialog asked (or answered by the hook).
  static FileDialog LastFileDialog();
  // Where a file dialog starts: the folder of the last file chosen in this run, else Documents,
  // else the home folder.
  static QString StartFolder();

 private:
  static QString AskForFile(QWidget* parent, const QString& title, const QString& suggestedName,
                            const FileType& type, bool confirmReplace);
};
