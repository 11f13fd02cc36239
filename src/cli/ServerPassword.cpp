/*
 * Builds the password callback. With a command, the first request runs it through sh -c and takes
 * the first line of its output. Without a command, each request prompts on the controlling
 * terminal. A command that fails prints a notice and gives no password.
 */
#include "cli/ServerPassword.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "base/Subprocess.h"

namespace {

std::string Text(const char* key, const std::vector<std::string>& arguments = {}) {
  return App().Language()->Text(key, arguments);
}

std::optional<std::string> FromCommand(const std::string& command) {
  const std::optional<std::string> output = Subprocess::Capture({"sh", "-c", command});
  if (!output) {
    std::fprintf(stderr, "%s\n", Text("CliPasswordCommandFailed", {command}).c_str());
    return std::nullopt;
  }
  // Without a newline the whole output is taken, and a trailing carriage return is dropped.
  std::string line = output->substr(0, output->find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// Asks on the controlling terminal with echo off; none without a terminal.
std::optional<std::string> FromTerminal(const ABPasswordRequest& request) {
  // Opening /dev/tty reaches the terminal even when standard input is redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) {
    return std::nullopt;
  }
  std::string prompt = request.again ? Text("CliPasswordRefused") + " " : "";
  prompt += request.user.empty() ? Text("CliPasswordPrompt", {request.address})
                                 : Text("CliPasswordPromptUser", {request.user, request.address});
  prompt += " ";
  (void)!::write(tty, prompt.data(), prompt.size());
  termios saved{};
  const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still echoes the newline, so later output starts on a fresh line; TCSAFLUSH discards
    // input typed ahead.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string password;
  char c = 0;
  bool ended = false;
  while (::read(tty, &c, 1) == 1) {
    if (c == '\n') {
      ended = true;
      break;
    }
    password += c;
  }
  if (isTerminal) {
    ::tcsetattr(tty, TCSAFLUSH, &saved);
  }
  ::close(tty);
  // End of input before any character gives no password, while characters cut short by end of
  // input are still returned.
  if (!ended && password.empty()) {
    return std::nullopt;
  }
  return password;
}

}  // namespace

ABPasswordCallback ServerPassword::Callback(std::optional<std::string> command) {
  if (command) {
    return [command = *command](const ABPasswordRequest& request) -> std::optional<std::string> {
      // When the command's password was refused, the callback gives none rather than running the
      // command again.
      if (request.again) {
        return std::nullopt;
      }
      return FromCommand(command);
    };
  }
  return [](const ABPasswordRequest& request) { return FromTerminal(request); };
}
