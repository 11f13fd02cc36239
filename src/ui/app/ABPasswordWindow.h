#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/store/ABStoreFactory.h"
#include "addressbook/store/ABStoreTarget.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for a server's password when the server wants one, with a "Remember" box that keeps it in
// the desktop's secret service. A sheet on the import window; a test hook answers instead.
class ABPasswordWindow final : public QDialog {
  Q_OBJECT

 public:
  // What the user gave.
  struct Answer {
    std::string password;
    bool remember = false;
  };

  // Shows the dialog for the request and waits; none when cancelled.
  static std::optional<Answer> Ask(QWidget* parent, const ABPasswordRequest& request);

  // The password callback of an import into `target` from `window`, called on the import's
  // thread: a password remembered for the target's address and user first (unless it was just
  // refused), else the dialog on the GUI thread; a password given with "Remember" ticked is kept.
  static ABPasswordCallback Callback(QWidget* window, const ABStoreTarget& target);

  // Test hooks: the next answers, used in order (none answers Cancel), and what was asked.
  static void SetNextAnswer(std::optional<Answer> answer);
  static std::vector<ABPasswordRequest> TakeAsked();
  static void Reset();

  // The dialog for the request, not shown yet.
  ABPasswordWindow(QWidget* parent, const ABPasswordRequest& request);
  ~ABPasswordWindow() override;
  ABPasswordWindow(const ABPasswordWindow&) = delete;
  ABPasswordWindow& operator=(const ABPasswordWindow&) = delete;

  // What the fields hold now.
  Answer Given() const;

 private:
  QLabel* mMessage = nullptr;
  QLabel* mAgainNote = nullptr;
  QLabel* mPasswordLabel = nullptr;
  QLineEdit* mPasswordField = nullptr;
  QCheckBox* mRememberBox = nullptr;
};
