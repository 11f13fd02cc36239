/*
 * Asks for a CardDAV server's password in a small fixed-layout dialog. Callback wraps that
 * question: it first tries the desktop keyring and stores a new password there when asked to. Ask
 * follows the same order as the application's other dialogs: record the request, take a queued
 * answer, cancel on the offscreen platform, else run the dialog window-modal in a nested event
 * loop. When Callback runs on a worker thread, it posts Ask to the application thread and blocks
 * until the answer arrives.
 */
#include "ui/app/ABPasswordWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "ui/app/ABKeyring.h"

namespace {

struct Hooks {
  // A queued nullopt answers Cancel; a queued Answer is returned as if it had been typed.
  std::deque<std::optional<ABPasswordWindow::Answer>> answers;
  std::vector<ABPasswordRequest> asked;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

QString Text(const char* key, const std::vector<std::string>& arguments = {}) {
  // The current language's text of a key, as a QString.
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

}  // namespace

ABPasswordWindow::ABPasswordWindow(QWidget* parent, const ABPasswordRequest& request)
    : QDialog(parent ? parent->window() : nullptr) {
  setObjectName("PasswordWindow");
  setFixedSize(400, 184);
  setWindowTitle(Text("PasswordTitle"));

  mMessage = new QLabel(Text("PasswordMessage", {request.address, request.user}), this);
  mMessage->setObjectName("MessageText");
  mMessage->setWordWrap(true);
  mMessage->setGeometry(20, 12, 360, 40);
  mPasswordLabel = new QLabel(Text("PasswordLabel"), this);
  mPasswordLabel->setObjectName("PasswordLabel");
  mPasswordLabel->setGeometry(20, 62, 90, 20);
  mPasswordField = new QLineEdit(this);
  mPasswordField->setObjectName("PasswordField");
  mPasswordField->setEchoMode(QLineEdit::Password);
  mPasswordField->setGeometry(112, 60, 268, 22);
  mPasswordLabel->setBuddy(mPasswordField);
  mRememberBox = new QCheckBox(Text("PasswordRememberBox"), this);
  mRememberBox->setObjectName("RememberBox");
  mRememberBox->setGeometry(112, 88, 268, 20);
  mAgainNote = new QLabel(Text("PasswordAgainNote"), this);
  mAgainNote->setObjectName("AgainNote");
  mAgainNote->setGeometry(112, 112, 268, 20);
  mAgainNote->setWordWrap(true);
  // The note shows only for a request marked again.
  mAgainNote->setVisible(request.again);

  auto* cancel = new QPushButton(Text("CancelButton"), this);
  cancel->setObjectName("CancelButton");
  cancel->setGeometry(196, 142, 88, 28);
  auto* ok = new QPushButton(Text("OKButton"), this);
  ok->setObjectName("OKButton");
  ok->setGeometry(292, 142, 88, 28);
  ok->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  mPasswordField->setFocus();
}

ABPasswordWindow::~ABPasswordWindow() {
  // The typed password should not linger in the field's buffer longer than needed.
  mPasswordField->clear();
}

std::optional<ABPasswordWindow::Answer> ABPasswordWindow::Ask(QWidget* parent,
                                                              const ABPasswordRequest& request) {
  Hooks& hooks = TheHooks();
  // Recorded before any answer, so TakeAsked also sees requests answered by hook or cancelled
  // offscreen.
  hooks.asked.push_back(request);
  if (!hooks.answers.empty()) {
    std::optional<Answer> answer = hooks.answers.front();
    hooks.answers.pop_front();
    return answer;
  }
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    qWarning("ABPasswordWindow: no answer queued for %s; cancelling",
             qUtf8Printable(QString::fromStdString(request.address)));
    return std::nullopt;
  }
  ABPasswordWindow dialog(parent, request);
  dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  QEventLoop loop;
  int result = QDialog::Rejected;
  // result and loop are captured by reference; both outlive exec(), which returns only after
  // finished has fired.
  QObject::connect(&dialog, &QDialog::finished, &loop, [&](int code) {
    result = code;
    loop.quit();
  });
  dialog.open();
  loop.exec();
  // Cancel, Escape and closing the dialog all give nullopt; only an accepted dialog is read.
  if (result != QDialog::Accepted) {
    return std::nullopt;
  }
  // Read while the dialog still exists; its destructor clears the field on return.
  return dialog.Given();
}

ABPasswordWindow::Answer ABPasswordWindow::Given() const {
  return Answer{mPasswordField->text().toStdString(), mRememberBox->isChecked()};
}

ABPasswordCallback ABPasswordWindow::Callback(QWidget* window, const ABStoreTarget& target) {
  // A guarded pointer: if the window is deleted before the callback runs, the dialog gets no
  // parent and becomes application-modal.
  QPointer<QWidget> parent = window;
  // Kept under the address as chosen, which stays the same wherever discovery leads.
  const std::string address = target.address;
  return [parent, address](const ABPasswordRequest& request) -> std::optional<std::string> {
    const std::string user = request.user;
    // A repeated request skips the keyring, so a kept password that was just refused is not
    // offered again and the user is asked instead.
    if (!request.again) {
      if (std::optional<std::string> kept = ABKeyring::Lookup(address, user)) {
        return kept;
      }
    }
    std::optional<Answer> answer;
    if (QThread::currentThread() == qApp->thread()) {
      answer = Ask(parent.data(), request);
    } else {
      // The window waits for the import in an event loop, so the dialog can run meanwhile. The
      // answer comes back under a lock of ours: ThreadSanitizer cannot see Qt's blocking call.
      std::mutex mutex;
      std::condition_variable answered;
      bool done = false;
      // Queued on qApp, so Ask runs on the application thread. The lambda's references to these
      // locals stay valid because this thread waits below until done.
      QMetaObject::invokeMethod(
          qApp,
          [&] {
            std::optional<Answer> given = Ask(parent.data(), request);
            const std::lock_guard lock(mutex);
            answer = std::move(given);
            done = true;
            answered.notify_one();
          },
          Qt::QueuedConnection);
      std::unique_lock lock(mutex);
      // The predicate covers spurious wakeups and a notify that lands before the wait begins.
      answered.wait(lock, [&] { return done; });
    }
    if (!answer) {
      return std::nullopt;
    }
    if (answer->remember) {
      // A failed store is ignored; the typed password is still returned for this connection.
      ABKeyring::Store(address, user, answer->password);
    }
    return answer->password;
  };
}

void ABPasswordWindow::SetNextAnswer(std::optional<Answer> answer) {
  TheHooks().answers.push_back(std::move(answer));
}

std::vector<ABPasswordRequest> ABPasswordWindow::TakeAsked() {
  std::vector<ABPasswordRequest> asked;
  // Swapped out, so each request is returned once.
  asked.swap(TheHooks().asked);
  return asked;
}

void ABPasswordWindow::Reset() {
  TheHooks().answers.clear();
  TheHooks().asked.clear();
}
