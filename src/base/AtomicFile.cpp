#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "base/FileIO.h"

namespace {

// Tries for a free temporary name before giving up (mkstemp tries far fewer than this).
constexpr int kNameAttempts = 100;

bool Fail(KeyedText* error, const char* key, const std::filesystem::path& path) {
  if (error != nullptr) {
    *error = {key, {path.string(), std::strerror(errno)}, {}};
  }
  return false;
}

// Eight characters that differ from call to call and from process to process.
std::string RandomPart() {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter++ * 0x9E3779B97F4A7C15ULL);
  }
  std::string part(8, '\0');
  for (char& c : part) {
    c = kAlphabet[bits % kAlphabet.size()];
    bits /= kAlphabet.size();
  }
  return part;
}

// Creates a new temporary file beside the target. Created with mode 0666, so the kernel applies
// the process's umask (or the folder's default ACL) by itself: the file gets exactly the
// permissions any new file gets, without reading or changing the umask, which is shared by every
// thread of the process.
}  // namespace

int AtomicFile::CreateTemporary(const std::filesystem::path& folder,
                                const std::filesystem::path& target, std::string& temp,
                                std::string_view tag) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temp = (folder /
            ("." + target.filename().string() + "." + std::string(tag) + RandomPart() + ".tmp"))
               .string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

namespace {

// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// The path the links at `path` lead to, which may not exist yet; empty on a loop or a read error.
}  // namespace

std::filesystem::path AtomicFile::FollowLinks(std::filesystem::path path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return path;
    }
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) {
      errno = error.value();
      return {};
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  errno = ELOOP;
  return {};
}

bool AtomicFile::Write(const std::filesystem::path& path, std::string_view content,
                       KeyedText* error) {
  // Replacing a link would cut it off from the file it names, so the file it names is replaced.
  const std::filesystem::path target = FollowLinks(path);
  if (target.empty()) {
    return Fail(error, "FileErrorFollowLink", path);
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (error != nullptr) {
      *error = {"FileErrorNotRegular", {path.string()}, {}};
    }
    return false;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  std::string temp;
  const int fd = CreateTemporary(folder, target, temp);
  if (fd < 0) {
    return Fail(error, "FileErrorCreate", folder);
  }
  const bool written = FileIO::WriteAll(fd, content) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    errno = written ? errno : savedErrno;
    ::unlink(temp.c_str());
    return Fail(error, "FileErrorWrite", target);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temp.c_str());
    errno = renameErrno;
    return Fail(error, "FileErrorReplace", target);
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}
