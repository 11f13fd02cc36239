#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

// Python's http.server serving a folder on 127.0.0.1, on a port the system chose; started by the
// constructor (which waits until it listens) and stopped by the destructor.
class HttpServer final {
 public:
  explicit HttpServer(const std::filesystem::path& folder);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool Running() const { return mPort != 0; }
  // "http://127.0.0.1:PORT/".
  std::string BaseAddress() const;

 private:
  pid_t mPid = -1;
  int mPort = 0;
};

// A socket on 127.0.0.1 that listens but never accepts: connections are made by the system and
// then nothing is ever answered.
class SilentServer final {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string BaseAddress() const;

 private:
  int mSocket = -1;
  int mPort = 0;
};

// The base address of a port on 127.0.0.1 where nothing listens (connections are refused).
std::string RefusingAddress();

}  // namespace testsupport
