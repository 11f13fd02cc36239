/*
 * Runs the import binary as a child process inside a private home folder and collects its exit
 * code, standard output and standard error into a CliResult. Start spawns the child with fresh
 * pipes or a pseudo-terminal and a rebuilt environment. Pump reads whatever is ready into mResult.
 * WaitForErr and Wait call Pump until a text appears or both streams close, and Wait then reaps
 * the child. mPid, mOut and mErr hold -1 whenever no child or stream is open. Start must come
 * before the other calls; Run does Start then Wait.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace clitest {

namespace {

// Turns a failed system call into an exception naming it, so a broken pipe or terminal setup fails
// the test instead of hanging it.
void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// Matches by whole prefix including the equals sign, so "HOMEPAGE=x" is kept while "HOME=x" is
// dropped; each dropped name is either set anew by Start or withheld from the child.
bool Replaced(std::string_view entry) {
  // The desktop's session bus stays out of reach, so that no test imports into the user's GNOME
  // address book.
  for (std::string_view name :
       {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "LC_ALL=", "DBUS_SESSION_BUS_ADDRESS=",
        "DISPLAY=", "XDG_RUNTIME_DIR=", "LANG=", "LANGUAGE="}) {
    if (entry.starts_with(name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Both XDG folders exist before any run; mConfig and mData are built from mHome, which the
// declaration order initialises first.
CliProcess::CliProcess(std::filesystem::path home)
    : mHome(std::move(home)), mConfig(mHome / ".config"), mData(mHome / ".local/share") {
  std::filesystem::create_directories(mConfig);
  std::filesystem::create_directories(mData);
}

// A child still running is killed and then reaped by Wait, which also drains and closes any open
// stream.
CliProcess::~CliProcess() {
  if (mPid > 0) {
    kill(mPid, SIGKILL);
    Wait();
  }
}

void CliProcess::Start(const std::vector<std::string>& arguments, bool stderrOnTerminal) {
  mResult = CliResult();
  int outPipe[2];
  Check(pipe2(outPipe, O_CLOEXEC) == 0, "pipe");
  int errRead = -1;
  int errWrite = -1;
  if (stderrOnTerminal) {
    // The parent keeps the master side and the child writes to the slave side opened by name, so
    // the child's standard error is a terminal.
    errRead = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(errRead >= 0 && grantpt(errRead) == 0 && unlockpt(errRead) == 0, "pseudo-terminal");
    errWrite = open(ptsname(errRead), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(errWrite >= 0, "open terminal");
    struct winsize size {};
    // A fixed 120 by 40 size gives the same answer to a child that asks for the terminal width,
    // whatever terminal the tests run in.
    size.ws_col = 120;
    size.ws_row = 40;
    ioctl(errWrite, TIOCSWINSZ, &size);
  } else {
    int errPipe[2];
    Check(pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
    errRead = errPipe[0];
    errWrite = errPipe[1];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads from /dev/null so the child never waits on the test runner's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  // The mask is stored while still empty, so the child starts with no signals blocked; SIGINT and
  // SIGTERM are added only afterwards, for the default-action set, so Signal reaches the child
  // even if the runner blocks or ignores them.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Forced entries come first, the caller's entries next, then every inherited entry that Replaced
  // does not match.
  std::vector<std::string> environment = {"HOME=" + mHome.string(),
                                          "XDG_CONFIG_HOME=" + mConfig.string(),
                                          "XDG_DATA_HOME=" + mData.string(), "LC_ALL=C.UTF-8"};
  environment.insert(environment.end(), mEnvironment.begin(), mEnvironment.end());
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Replaced(*entry)) {
      environment.emplace_back(*entry);
    }
  }
  const std::string program = QB_BINARY_DIR "/quillbrook-import";
  // argv and envp point into program, arguments and environment, which stay alive until
  // posix_spawn returns; both lists end with the null pointer posix_spawn requires.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  const int spawned =
      posix_spawn(&mPid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must close its copies of the write ends, or a read would never see the end of the
  // stream after the child exits and Wait would loop forever.
  close(outPipe[1]);
  close(errWrite);
  mOut = outPipe[0];
  mErr = errRead;
  // A failed spawn leaves no child and no open stream, so a later Wait or the destructor has
  // nothing to do.
  if (spawned != 0) {
    mPid = -1;
    close(mOut);
    close(mErr);
    mOut = mErr = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

bool CliProcess::Pump(int timeoutMilliseconds) {
  // poll skips entries with a negative descriptor and reports no events for them, so a stream
  // already closed is harmless here.
  pollfd fds[2] = {{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
  if (mOut < 0 && mErr < 0) {
    return false;
  }
  // An interrupted poll counts as a round with nothing read, so callers go on; any other poll
  // failure ends their loops.
  if (poll(fds, 2, timeoutMilliseconds) < 0) {
    return errno == EINTR;
  }
  char buffer[65536];
  int* descriptors[2] = {&mOut, &mErr};
  std::string* sinks[2] = {&mResult.Out, &mResult.Err};
  for (int i = 0; i < 2; ++i) {
    if (*descriptors[i] < 0 || fds[i].revents == 0) {
      continue;
    }
    // At most 64 KiB per stream per round; the rest stays in the pipe for the next call.
    const ssize_t got = read(*descriptors[i], buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // A pseudo-terminal reports EIO, not end of file, once the child has gone.
      close(*descriptors[i]);
      *descriptors[i] = -1;
    }
  }
  // A poll timeout reads nothing yet returns true while a stream is open, so callers' loops end
  // only when both streams are closed.
  return mOut >= 0 || mErr >= 0;
}

bool CliProcess::WaitForErr(std::string_view text) {
  // Each round waits up to a second. The search covers all of standard error so far, so a text
  // split over two reads is still found. The child is not reaped here.
  while (mResult.Err.find(text) == std::string::npos) {
    if (!Pump(1000)) {
      return false;
    }
  }
  return true;
}

void CliProcess::Signal(int signal) {
  if (mPid > 0) {
    kill(mPid, signal);
  }
}

CliResult CliProcess::Wait() {
  // Both streams are drained before waitpid, so a child blocked on a full pipe can finish writing
  // and exit.
  while (Pump(1000)) {
  }
  if (mPid > 0) {
    int status = 0;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL, number
    // 9, gives 137.
    mResult.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    mPid = -1;
  }
  return mResult;
}

CliResult CliProcess::Run(const std::vector<std::string>& arguments, bool stderrOnTerminal) {
  Start(arguments, stderrOnTerminal);
  return Wait();
}

}  // namespace clitest
