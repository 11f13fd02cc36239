#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system chooses; returns the port.
int BindLoopback(int socketFd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return 0;
  }
  socklen_t length = sizeof address;
  if (::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

std::string Loopback(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace

HttpServer::HttpServer(const std::filesystem::path& folder) {
  // Made before the fork: the child only calls what is safe there.
  const std::string directory = folder.string();
  int output[2];
  if (::pipe(output) != 0) {
    return;
  }
  mPid = ::fork();
  if (mPid == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    // Port 0: the system picks a free one, which the server prints on its first line.
    ::execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
             "--directory", directory.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  if (mPid < 0) {
    ::close(output[0]);
    return;
  }
  // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
  std::string line;
  char c = 0;
  while (::read(output[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  ::close(output[0]);
  const std::size_t at = line.find(" port ");
  if (at != std::string::npos) {
    mPort = std::atoi(line.c_str() + at + 6);
  }
}

HttpServer::~HttpServer() {
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
}

std::string HttpServer::BaseAddress() const {
  return Loopback(mPort);
}

SilentServer::SilentServer() {
  mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (mSocket >= 0) {
    mPort = BindLoopback(mSocket);
    ::listen(mSocket, 8);
  }
}

SilentServer::~SilentServer() {
  if (mSocket >= 0) {
    ::close(mSocket);
  }
}

std::string SilentServer::BaseAddress() const {
  return Loopback(mPort);
}

std::string RefusingAddress() {
  // A port that was free a moment ago: bound, then closed without listening.
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int port = BindLoopback(socketFd);
  ::close(socketFd);
  return Loopback(port);
}

}  // namespace testsupport
