#include "ui/app/ABUpdateChecker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "app/ABApp.h"
#include "app/ABPreferences.h"
#include "app/ABSite.h"
#include "app/ABUpdateCheck.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/LumoWindow.h"

namespace {

// The running check's mode, while one waits: an explicit request raises it.
bool* gRunningExplicit = nullptr;

QString Text(std::string_view key, const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(App().Language()->Text(key, arguments));
}

// The dialogs are sheets on the window in front when the answer arrives (it may not be the one
// that was in front when the check began), application-modal without one.
QWidget* DialogParent() {
  LumoWindow* window = LumoWindow::Frontmost();
  return window ? &window->Window() : nullptr;
}

void ShowOutcome(const ABUpdateCheck::Decision& decision) {
  const std::string running = App().Version().Text();
  switch (decision.Result) {
    case ABUpdateCheck::Outcome::Nothing:
      return;
    case ABUpdateCheck::Outcome::ServerUnreachable:
      ABDialogs::Message(DialogParent(), ABDialogs::Icon::Caution,
                         Text("CheckForUpdateServerUnreachableMessage"),
                         Text("CheckForUpdateServerUnreachableExplanation"), {Text("OKButton")});
      return;
    case ABUpdateCheck::Outcome::UpToDate:
      ABDialogs::Message(
          DialogParent(), ABDialogs::Icon::None, Text("CheckForUpdateCopyUpToDateMessage"),
          Text("CheckForUpdateCopyUpToDateExplanation", {running}), {Text("OKButton")});
      return;
    case ABUpdateCheck::Outcome::NewerAvailable:
      break;
  }
  // Action, cancel, alternate.
  const int answer = ABDialogs::Message(
      DialogParent(), ABDialogs::Icon::None, Text("CheckForUpdateNewerAvailableMessage"),
      Text("CheckForUpdateNewerAvailableExplanation", {running, decision.Published.Text()}),
      {Text("CheckForUpdateDownload"), Text("CheckForUpdateUpdateLater"),
       Text("CheckForUpdateIgnore")},
      1);
  const ABUpdateCheck::Choice choice = answer == 0   ? ABUpdateCheck::Choice::Download
                                       : answer == 2 ? ABUpdateCheck::Choice::Ignore
                                                     : ABUpdateCheck::Choice::UpdateLater;
  ABUpdateCheck::Choose(choice, decision.Published, App().Preferences());
  if (choice == ABUpdateCheck::Choice::Download) {
    // The download page is the site's base address; started without a shell.
    ABSite::Open(ABSite::BaseAddress());
  }
}

}  // namespace

ABHttpFetch::Reply ABUpdateChecker::FetchWhileLive(ABHttpFetch& fetch) {
  QEventLoop loop;
  std::atomic<bool> ended{false};
  ABHttpFetch::Reply reply;
  std::thread worker([&] {
    reply = fetch.Run();
    ended.store(true, std::memory_order_release);
    // Queued: the loop lives on this thread, and it may not have started yet.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!ended.load(std::memory_order_acquire)) {
    loop.exec();
  }
  if (!ended.load(std::memory_order_acquire)) {
    // The application is leaving its event loops: do not keep it waiting for the server.
    fetch.Cancel();
  }
  worker.join();
  return reply;
}

bool ABUpdateChecker::Running() {
  return gRunningExplicit != nullptr;
}

void ABUpdateChecker::CheckForUpdate(bool explicitMode) {
  if (gRunningExplicit) {
    *gRunningExplicit = *gRunningExplicit || explicitMode;
    return;
  }
  bool isExplicit = explicitMode;
  gRunningExplicit = &isExplicit;
  const std::unique_ptr<ABHttpFetch> fetch = ABUpdateCheck::MakeFetch();
  const ABHttpFetch::Reply reply = FetchWhileLive(*fetch);
  gRunningExplicit = nullptr;
  ShowOutcome(ABUpdateCheck::Decide(
      reply, App().Version(),
      App().Preferences().StringSetting(ABPreferences::kIgnoredUpdateVersion), isExplicit));
}

void ABUpdateChecker::CheckAtLaunch() {
  if (!App().Preferences().BooleanSetting(ABPreferences::kCheckForUpdateAtLaunch)) {
    return;
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [] { CheckForUpdate(false); });
}
