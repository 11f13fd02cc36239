#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/app/LumoWindow.h"

class LumoLanguage;
class QLabel;
class QTextEdit;

// The About box: the application icon, the product name, the running version and the credits of
// the current language, with its paragraphs 2, 4, 6 and 8 in bold. There is at most one. It also
// carries the two other commands about the product: the help page and the support e-mail.
class ABAboutWindow final : public QWidget, public LumoWindow {
  Q_OBJECT

 public:
  // Shows the one About box, bringing an open one to the front, or makes and shows a new one.
  static ABAboutWindow* ShowWindow();
  // The open About box, or null.
  static ABAboutWindow* Instance();

  // Opens the help page in the user's web browser.
  static void OpenHelpPage();
  // Opens a new message to support in the user's mail program, its subject the application's
  // name and version.
  static void SendSupportEmail();

  ~ABAboutWindow() override;
  ABAboutWindow(const ABAboutWindow&) = delete;
  ABAboutWindow& operator=(const ABAboutWindow&) = delete;

  // Sets paragraphs 2, 4, 6 and 8 of the field's text in bold, the headings of every credits
  // text. A paragraph is a run of lines that are not blank, numbered from 0; a shorter text has
  // fewer headings.
  static void BoldParagraphs(QTextEdit& field);

 protected:
  void SetLanguage(const LumoLanguage& language) override;

 private:
  ABAboutWindow();

  QWidget* mCanvas1 = nullptr;
  QLabel* mStaticText1 = nullptr;
  QLabel* mStaticText2 = nullptr;
  QTextEdit* mEditField1 = nullptr;
};
