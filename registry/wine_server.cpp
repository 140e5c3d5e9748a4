#include "registry/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "text/cp932.h"

namespace tidra::wine {

namespace {

std::string ServerDirName(const struct stat& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return buf;
}

// The name Debian's Wine keeps in <prefix>/wineserver; empty when there is none or it is not a
// single plain path component (then it names no directory Tidra would look into).
// Something other than a regular file there (a FIFO would block the open) is refused at once.
std::string DebianTmpName(const std::string& prefix) {
  const std::string path = prefix + "/wineserver";
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw Exception(Utf8ToCp932(path + " is not a regular file, so where a Wine server of the prefix "
                                       "would run cannot be told. Tidra leaves the prefix as it is."));
  }
  char buf[256];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0 || n == sizeof buf) return {};
  std::string name(buf, static_cast<std::size_t>(n));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {};
  }
  return name;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The pid of another process's write lock on byte 0 of the open lock file; 0 when unlocked.
long LockHolder(int fd) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  if (fcntl(fd, F_GETLK, &fl) != 0) return 0;
  if (fl.l_type == F_UNLCK) return 0;
  return fl.l_pid > 0 ? static_cast<long>(fl.l_pid) : -1;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw Exception(Utf8ToCp932(what + " " + path + ": " + std::strerror(errno)));
}

// Makes a directory as Wine's server does (mode 0700), or checks that the one there is a real
// directory of ours: /tmp is shared, so a planted link or a foreign directory is refused.
void EnsurePrivateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot create", path);
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) Fail("Cannot examine", path);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    throw Exception(Utf8ToCp932(path + " is not a directory owned by you; refusing to use it"));
  }
}

}  // namespace

ServerRunning::ServerRunning(const std::string& prefix, long pid)
    : Exception(Utf8ToCp932(
          "A Wine server is running for the prefix " + prefix +
          (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
          ". Nothing was written. Stop it with \"WINEPREFIX=" + prefix +
          " wineserver -k\", wait for it to end with \"WINEPREFIX=" + prefix +
          " wineserver -w\", then try again.")) {}

std::vector<std::string> ServerDirectories(const std::string& prefix, const std::string& tmp_root) {
  struct stat st{};
  if (stat(prefix.c_str(), &st) != 0) Fail("Cannot examine the Wine prefix", prefix);
  const std::string leaf = ServerDirName(st);
  std::vector<std::string> dirs;
  const std::string debian = DebianTmpName(prefix);
  if (!debian.empty()) dirs.push_back(tmp_root + "/" + debian + "/" + leaf);
  dirs.push_back(tmp_root + "/.wine-" + std::to_string(getuid()) + "/" + leaf);
  return dirs;
}

void CheckNoServer(const std::string& prefix, const std::string& tmp_root) {
  for (const std::string& dir : ServerDirectories(prefix, tmp_root)) {
    const int fd = open((dir + "/lock").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const long pid = LockHolder(fd);
      close(fd);
      if (pid) throw ServerRunning(prefix, pid);
    }
    // A socket without a locked lock: a server starting up, or one that died; either way the
    // files are not Tidra's to write until it is gone.
    if (Exists(dir + "/socket")) throw ServerRunning(prefix);
  }
}

ServerLock ServerLock::Acquire(const std::string& prefix, const std::string& tmp_root) {
  const std::vector<std::string> dirs = ServerDirectories(prefix, tmp_root);
  ServerLock lock;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const std::string& dir = dirs[i];
    const bool primary = i == 0;
    if (primary) {
      const std::size_t slash = dir.rfind('/');
      EnsurePrivateDir(dir.substr(0, slash));
      EnsurePrivateDir(dir);
    } else if (!Exists(dir + "/lock")) {
      continue;
    }
    const std::string path = dir + "/lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) Fail("Cannot open the Wine server lock", path);
    lock.fds_.push_back(fd);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fcntl(fd, F_SETLK, &fl) != 0) {
      if (errno == EACCES || errno == EAGAIN) throw ServerRunning(prefix, LockHolder(fd));
      Fail("Cannot lock", path);
    }
    if (Exists(dir + "/socket")) throw ServerRunning(prefix);
  }
  return lock;
}

ServerLock::ServerLock(ServerLock&& other) noexcept : fds_(std::move(other.fds_)) {
  other.fds_.clear();
}

ServerLock& ServerLock::operator=(ServerLock&& other) noexcept {
  if (this != &other) {
    Release();
    fds_ = std::move(other.fds_);
    other.fds_.clear();
  }
  return *this;
}

ServerLock::~ServerLock() { Release(); }

void ServerLock::Release() {
  // Closing drops the fcntl lock.
  for (int fd : fds_) close(fd);
  fds_.clear();
}

}  // namespace tidra::wine
