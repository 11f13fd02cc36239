#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace carddavtest {

// A CardDAV server started on 127.0.0.1 on a free port with a throw-away folder, stopped (and
// its folder removed) on destruction.
class DavServer final {
 public:
  enum class Kind { Radicale, RadicaleHttps, Xandikos, Sabre };

  explicit DavServer(Kind kind);
  ~DavServer();
  DavServer(const DavServer&) = delete;
  DavServer& operator=(const DavServer&) = delete;

  // Empty when the server started; else why not.
  const std::string& Problem() const { return mProblem; }
  // "http://127.0.0.1:PORT/" (https for RadicaleHttps).
  std::string Root() const;
  // The principal, the address-book home and, once made, the address book of the user.
  std::string Principal() const;
  std::string Home() const;
  std::string User() const;
  std::string Password() const;
  // The certificate of the https server.
  std::filesystem::path Certificate() const { return mFolder.Path() / "cert.pem"; }
  // Kills the server at once (SIGKILL).
  void Kill();
  // Starts it again on the same port with the same data.
  bool Restart();

 private:
  bool Launch();
  bool WaitUntilListening();

  Kind mKind;
  testsupport::TempDir mFolder;
  std::vector<std::string> mCommand;
  std::filesystem::path mWorkingFolder;
  pid_t mPid = -1;
  int mPort = 0;
  std::string mProblem;
};

// Starts a program with its output thrown away; returns its process id.
pid_t Start(const std::vector<std::string>& arguments);

// Runs a program and returns its exit status; its output goes to `output` when given.
int Run(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace carddavtest
