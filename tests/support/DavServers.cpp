/*
 * Runs CardDAV servers for the tests on a free loopback port, keeping their files in a temporary
 * folder owned by the object. The constructor writes the configuration each kind needs and
 * prepares its data, then Launch spawns the command. WaitUntilListening reports success only once
 * a TCP connect succeeds. A failure is left in mProblem, not thrown. The accessors give the URLs
 * and credentials that match what the constructor set up. Kill, Restart and the destructor end the
 * server process and reap it. Start and Run are plain process helpers built on the same
 * fork-and-exec code.
 */
#include "support/DavServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace carddavtest {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kSabreExamples = "/usr/share/doc/php-sabre-dav/examples";

// Binding to port 0 lets the kernel choose a free port, which is read back before the socket is
// closed. If the socket, bind or getsockname fails, the result is 0.
int FreePort() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(socketFd);
  return port;
}

// argv and the directory text are built before fork, so the child only makes system calls. In the
// child, stdin and stderr go to /dev/null and stdout goes to outputFd, or to /dev/null when it is
// negative. The child exits with 126 when the chdir fails and 127 when the exec fails. execvp
// searches PATH.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            int outputFd) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const std::string directory = folder.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

// The process is returned without waiting. The caller must end and reap it.
pid_t Start(const std::vector<std::string>& arguments) {
  return Spawn(arguments, {}, -1);
}

// Returns the exit status, or -1 when the process ended by a signal or the pipe could not be made.
// Without an output, pipeFds[1] stays -1, so the child's stdout goes to /dev/null.
int Run(const std::vector<std::string>& arguments, std::string* output) {
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && ::pipe(pipeFds) != 0) {
    return -1;
  }
  const pid_t pid = Spawn(arguments, {}, pipeFds[1]);
  if (output != nullptr) {
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
      output->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DavServer::DavServer(Kind kind) : mKind(kind) {
  const std::filesystem::path folder = mFolder.Path();
  mPort = FreePort();
  const std::string port = std::to_string(mPort);
  switch (kind) {
    case Kind::Radicale:
    case Kind::RadicaleHttps: {
      // The plain htpasswd entry here gives the credentials that User and Password return for the
      // Radicale kinds.
      mFolder.Write("users", "user:secret\n");
      std::string server = "[server]\nhosts = 127.0.0.1:" + port + "\n";
      if (kind == Kind::RadicaleHttps) {
        const int made =
            Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                 (folder / "key.pem").string(), "-out", Certificate().string(), "-days", "2",
                 "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made != 0) {
          mProblem = "openssl could not make a certificate";
          return;
        }
        server += "ssl = True\ncertificate = " + Certificate().string() +
                  "\nkey = " + (folder / "key.pem").string() + "\n";
      }
      const std::string config =
          server + "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (folder / "users").string() +
          "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " +
          (folder / "collections").string() + "\n[rights]\ntype = owner_only\n";
      mFolder.Write("config", config);
      mCommand = {kPython, "-m", "radicale", "--config", (folder / "config").string()};
      break;
    }
    case Kind::Xandikos:
      // This server runs without authentication, which is why User and Password are empty for it.
      mCommand = {"xandikos",  "-d",         (folder / "data").string(), "-p",    port, "-l",
                  "127.0.0.1", "--defaults", "--current-user-principal", "/user/"};
      break;
    case Kind::Sabre: {
      std::filesystem::create_directories(folder / "data");
      // The example turns every notice into an exception; PHP 8.2 deprecates what this SabreDAV
      // does, so deprecations are left as notices.
      std::string example =
          testsupport::ReadFile(std::filesystem::path(kSabreExamples) / "addressbookserver.php");
      const std::string handler = "set_error_handler(\"exception_error_handler\")";
      if (const std::size_t at = example.find(handler); at != std::string::npos) {
        example.replace(at, handler.size(),
                        "set_error_handler(\"exception_error_handler\", E_ALL & ~E_DEPRECATED)");
      }
      mFolder.Write("server.php", example);
      std::string script = "$pdo = new PDO('sqlite:data/db.sqlite');";
      for (const char* table : {"users", "principals", "addressbooks"}) {
        script += "$pdo->exec(file_get_contents('" + std::string(kSabreExamples) + "/sql/sqlite." +
                  table + ".sql'));";
      }
      // The database path in the script is relative. Setting mWorkingFolder before both this Spawn
      // and Launch makes the setup and the server resolve data/db.sqlite in the same folder.
      mWorkingFolder = folder;
      const pid_t made = Spawn({"php", "-r", script}, folder, -1);
      int status = 0;
      ::waitpid(made, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        mProblem = "php could not make the SQLite database";
        return;
      }
      // PHP's built-in web server serves server.php from the working folder set above.
      mCommand = {"php", "-S", "127.0.0.1:" + port, "server.php"};
      break;
    }
  }
  if (!Launch()) {
    mProblem = "the server did not start: " + mCommand.front();
  }
}

DavServer::~DavServer() {
  // mPid is -1 when the server never started, was killed, or already exited, so no stray process
  // is signalled.
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
}

bool DavServer::Launch() {
  mPid = Spawn(mCommand, mWorkingFolder, -1);
  return mPid > 0 && WaitUntilListening();
}

bool DavServer::WaitUntilListening() {
  // 200 attempts 50 ms apart wait about ten seconds for the port to accept connections.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(mPort));
    const bool connected =
        ::connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socketFd);
    if (connected) {
      return true;
    }
    int status = 0;
    // A server that exits early is reaped at once and reported as a failure, without waiting out
    // the remaining attempts.
    if (::waitpid(mPid, &status, WNOHANG) == mPid) {
      mPid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// SIGKILL gives the server no chance to shut down, unlike the SIGTERM in the destructor.
void DavServer::Kill() {
  if (mPid > 0) {
    ::kill(mPid, SIGKILL);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = -1;
  }
}

// The restarted server uses the same command, port and files, so data written before the kill is
// still there.
bool DavServer::Restart() {
  Kill();
  return Launch();
}

// Only RadicaleHttps is given a certificate, so it alone is addressed over https.
std::string DavServer::Root() const {
  return std::string(mKind == Kind::RadicaleHttps ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(mPort) + "/";
}

std::string DavServer::User() const {
  switch (mKind) {
    case Kind::Xandikos:
      return {};
    case Kind::Sabre:
      return "admin";
    default:
      return "user";
  }
}

std::string DavServer::Password() const {
  switch (mKind) {
    case Kind::Xandikos:
      return {};
    case Kind::Sabre:
      return "admin";
    default:
      return "secret";
  }
}

std::string DavServer::Principal() const {
  switch (mKind) {
    case Kind::Xandikos:
      return Root() + "user/";
    case Kind::Sabre:
      return Root() + "principals/admin/";
    default:
      return Root() + "user/";
  }
}

// The address-book home each kind uses. For Radicale it is the same as the principal.
std::string DavServer::Home() const {
  switch (mKind) {
    case Kind::Xandikos:
      return Root() + "user/contacts/";
    case Kind::Sabre:
      return Root() + "addressbooks/admin/";
    default:
      return Root() + "user/";
  }
}

}  // namespace carddavtest
