#include "backends/wine/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/text/cp932.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace {

// what: a text for Tr, its %s the path.
[[noreturn]] void Fail(const char* what, const std::string& path) {
  const std::string reason = std::strerror(errno);
  throw Exception(Utf8ToCp932(Fill(Tr(what), {path}) + ": " + reason));
}

std::string ServerDirName(const struct stat& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return buf;
}

// <prefix>/wineserver of Debian's Wine: the name of its folder in /tmp, written when Wine first
// starts for the prefix. Wine takes the name as it stands and keeps the file only while its mode
// is exactly 0400; otherwise it writes a new one, with a new folder, when it next starts.
struct DebianFile {
  bool present = false;
  bool kept = false;  // mode 0400: the next Wine to start uses this name
  std::string name;   // empty when it is not a single plain path component (named nowhere Tidra
                      // would look)
};

// Something other than a regular file there (a FIFO would block the open) is refused at once.
DebianFile ReadDebianFile(const std::string& prefix, posix::FileOps& ops) {
  const std::string path = prefix + "/wineserver";
  DebianFile file;
  const int fd = ops.Open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) return file;
    Fail(TrLater("Cannot read %s"), path);
  }
  struct stat st{};
  if (ops.Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ops.Close(fd);
    throw Exception(Utf8ToCp932(Fill(Tr("%s is not a regular file, so where a Wine server of the prefix "
                                        "would run cannot be told. Tidra leaves the prefix as it is."),
                                     {path})));
  }
  file.present = true;
  file.kept = (st.st_mode & 07777) == 0400;
  char buf[256];
  const ssize_t n = ops.Read(fd, buf, sizeof buf);
  ops.Close(fd);
  if (n <= 0 || n == sizeof buf) return file;
  std::string name(buf, static_cast<std::size_t>(n));
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return file;
  }
  file.name = std::move(name);
  return file;
}

// The pid of another process's write lock on byte `at` of the open lock file; 0 when unlocked,
// -1 when the holder's pid cannot be told (another pid namespace).
long LockHolder(posix::FileOps& ops, int fd, off_t at = 0) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (ops.Lock(fd, F_GETLK, &fl) != 0) return 0;
  if (fl.l_type == F_UNLCK) return 0;
  return fl.l_pid > 0 ? static_cast<long>(fl.l_pid) : -1;
}

// Wine's server locks byte 0 of the lock file for its whole life. Tidra locks bytes 0 and 1 at
// once while it writes, so that the holder of byte 0 can be told: Wine never locks byte 1.
constexpr off_t kTidraByte = 1;

// Throws when another process holds the lock of the open lock file: TidraRunning when it is a
// Tidra, else ServerRunning.
void ThrowIfHeld(posix::FileOps& ops, int fd, const std::string& prefix) {
  const long pid = LockHolder(ops, fd);
  if (pid == 0) return;
  if (LockHolder(ops, fd, kTidraByte) != 0) throw TidraRunning(prefix, pid);
  throw ServerRunning(prefix, pid);
}

// Makes a directory as Wine's server does (mode 0700), or checks that the one there is a real
// directory of ours: /tmp is shared, so a planted link or a foreign directory is refused.
void EnsurePrivateDir(posix::FileOps& ops, const std::string& path) {
  if (ops.Mkdir(path, 0700) != 0 && errno != EEXIST) Fail(TrLater("Cannot create %s"), path);
  struct stat st{};
  if (ops.Lstat(path, &st) != 0) Fail(TrLater("Cannot examine %s"), path);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    throw Exception(Utf8ToCp932(Fill(Tr("%s is not a directory owned by you; refusing to use it"), {path})));
  }
}

}  // namespace

// <prefix>/wineserver as Debian's Wine writes it when it finds none it keeps: a new folder
// <tmp>/wine-XXXXXX, and its name in the file, mode 0400, without a line end. The file is written
// under a temporary name and flushed to disk on a thread of its own meanwhile, which then makes
// the server's directory in the new folder and its lock file (each a new file system entry, slow
// to make); Finish() puts the file in place, whole, or not at all when a Wine starting at the same
// moment wrote one first, whose name stays. Dropped before that, the draft takes its file and
// folder away again.
struct ServerLock::Pending::Draft {
  Draft(posix::FileOps& ops, const std::string& prefix, const std::string& tmp_root, bool replace)
      : ops(ops),
        dir(tmp_root + "/wine-XXXXXX"),
        path(prefix + "/wineserver"),
        temp(prefix + "/.wineserver.tidra-" + std::to_string(getpid()) + "-0.tmp"),
        replace(replace) {
    struct stat st{};
    if (ops.Stat(prefix, &st) != 0) Fail(TrLater("Cannot examine the Wine prefix %s"), prefix);
    if (!ops.MakeTemporaryFolder(dir)) Fail(TrLater("Cannot create a folder in %s"), tmp_root);
    server = dir + "/" + ServerDirName(st);
    const std::string name = dir.substr(dir.rfind('/') + 1);
    ops.Unlink(temp);  // left by an earlier run of this process id
    fd = ops.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    if (fd < 0) Abandon(TrLater("Cannot create %s"));
    if (ops.Write(fd, name.data(), name.size()) != static_cast<ssize_t>(name.size())) Abandon(TrLater("Cannot write %s"));
    try {
      flush = std::thread([this] { Flush(); });
    } catch (const std::system_error&) {
      Flush();  // no thread to be had: now
    }
  }
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;
  ~Draft() {
    if (!finished) Discard();
  }

  void Finish() {
    Join();
    const int file = std::exchange(fd, -1);
    if (flushed != 0) {
      ops.Close(file);
      errno = flushed;
      Abandon(TrLater("Cannot write %s"));
    }
    if (ops.Close(file) != 0) Abandon(TrLater("Cannot write %s"));
    if (replace) {
      if (ops.Rename(temp, path) != 0) Abandon(TrLater("Cannot replace %s"));
    } else if (ops.Link(temp, path) != 0) {
      if (errno != EEXIST) Abandon(TrLater("Cannot create %s"));
      RemoveFolder();
    }
    ops.Unlink(temp);
    finished = true;
  }

 private:
  // What the thread does. Making the server's directory is only a head start: taking the lock
  // makes it, or checks it, again.
  void Flush() {
    flushed = ops.Fsync(fd) == 0 ? 0 : errno;
    if (ops.Mkdir(server, 0700) == 0) {
      const int lock = ops.Open(server + "/lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lock >= 0) ops.Close(lock);
    }
  }
  void Join() {
    if (flush.joinable()) flush.join();
  }
  void RemoveFolder() const {
    ops.Unlink(server + "/lock");
    ops.Rmdir(server);
    ops.Rmdir(dir);
  }
  // Takes the file and folder away.
  void Discard() {
    Join();
    if (fd >= 0) ops.Close(std::exchange(fd, -1));
    ops.Unlink(temp);
    RemoveFolder();
    finished = true;
  }
  // Discards the draft and throws, errno telling why.
  [[noreturn]] void Abandon(const char* what) {
    const int err = errno;
    Discard();
    errno = err;
    Fail(what, path);
  }

  posix::FileOps& ops;
  std::string dir;
  std::string server;  // the server's directory in dir
  const std::string path;
  const std::string temp;
  const bool replace;
  int fd = -1;
  std::thread flush;
  int flushed = 0;  // errno of the flush, 0 when it succeeded
  bool finished = false;
};

ServerRunning::ServerRunning(const std::string& prefix, long pid)
    : ServerRunning(ErrorKind::kServerRunning,
                    Fill(pid > 0 ? Tr("A Wine server is running for the prefix %1$s (process %2$s). Nothing was "
                                      "written. Stop it with \"WINEPREFIX=%1$s wineserver -k\", wait for it to "
                                      "end with \"WINEPREFIX=%1$s wineserver -w\", then try again.")
                                 : Tr("A Wine server is running for the prefix %1$s. Nothing was written. Stop "
                                      "it with \"WINEPREFIX=%1$s wineserver -k\", wait for it to end with "
                                      "\"WINEPREFIX=%1$s wineserver -w\", then try again."),
                         {prefix, std::to_string(pid)})) {}

ServerRunning::ServerRunning(ErrorKind kind, const std::string& utf8_message)
    : Exception(kind, Utf8ToCp932(utf8_message)) {}

TidraRunning::TidraRunning(const std::string& prefix, long pid)
    : ServerRunning(ErrorKind::kBusy,
                    Fill(pid > 0 ? Tr("Another Tidra (process %2$s) is writing the registry of the prefix %1$s. "
                                      "Nothing was written. Try again once it has finished.")
                                 : Tr("Another Tidra is writing the registry of the prefix %1$s. Nothing was "
                                      "written. Try again once it has finished."),
                         {prefix, std::to_string(pid)})) {}

std::vector<std::string> ServerDirectories(const std::string& prefix, const std::string& tmp_root,
                                           posix::FileOps& ops) {
  struct stat st{};
  if (ops.Stat(prefix, &st) != 0) Fail(TrLater("Cannot examine the Wine prefix %s"), prefix);
  const std::string leaf = ServerDirName(st);
  std::vector<std::string> dirs;
  const DebianFile debian = ReadDebianFile(prefix, ops);
  if (!debian.name.empty()) dirs.push_back(tmp_root + "/" + debian.name + "/" + leaf);
  dirs.push_back(tmp_root + "/.wine-" + std::to_string(getuid()) + "/" + leaf);
  return dirs;
}

void CheckOwnedByYou(const std::string& prefix, posix::FileOps& ops) {
  struct stat st{};
  if (ops.Stat(prefix, &st) != 0) Fail(TrLater("Cannot examine the Wine prefix %s"), prefix);
  if (st.st_uid == geteuid()) return;
  throw Exception(Utf8ToCp932(Fill(Tr("'%s' is not owned by you. Wine runs in a prefix only for its owner, "
                                      "and Tidra changes nothing in it either: run Tidra as the user who owns it."),
                                   {prefix})));
}

// A server is judged by its lock alone: one killed outright leaves its socket behind, and the
// next Wine to start takes the lock and removes that socket itself.
void CheckNoServer(const std::string& prefix, const std::string& tmp_root, posix::FileOps& ops) {
  for (const std::string& dir : ServerDirectories(prefix, tmp_root, ops)) {
    const int fd = ops.Open(dir + "/lock", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    try {
      ThrowIfHeld(ops, fd, prefix);
    } catch (...) {
      ops.Close(fd);
      throw;
    }
    ops.Close(fd);
  }
}

ServerLock::Pending::Pending(std::string prefix, std::string tmp_root, posix::FileOps& ops)
    : prefix_(std::move(prefix)), tmp_root_(std::move(tmp_root)), ops_(&ops) {}
ServerLock::Pending::Pending(Pending&&) noexcept = default;
ServerLock::Pending& ServerLock::Pending::operator=(Pending&&) noexcept = default;
ServerLock::Pending::~Pending() = default;

ServerLock::Pending ServerLock::Prepare(const std::string& prefix, const std::string& tmp_root,
                                        posix::FileOps& ops) {
  // A server still running under a name about to be replaced must not be missed.
  CheckNoServer(prefix, tmp_root, ops);
  Pending pending(prefix, tmp_root, ops);
  // Without a wineserver file that Debian's Wine keeps, the next Wine to start would write a new
  // one and run in a new folder, past any lock taken now: the file is written first, as that
  // Wine would write it, and its folder is locked with the upstream one.
  const DebianFile debian = ReadDebianFile(prefix, ops);
  if (!debian.kept) pending.draft_ = std::make_unique<Pending::Draft>(ops, prefix, tmp_root, debian.present);
  return pending;
}

ServerLock ServerLock::Pending::Acquire() {
  if (draft_) draft_->Finish();
  posix::FileOps& ops = *ops_;
  if (ReadDebianFile(prefix_, ops).name.empty()) {
    throw Exception(Utf8ToCp932(Fill(Tr("%s/wineserver does not name a folder in %s, so a Wine server of the "
                                        "prefix could start unseen. Nothing was written."),
                                     {prefix_, tmp_root_})));
  }
  ServerLock lock(ops);
  for (const std::string& dir : ServerDirectories(prefix_, tmp_root_, ops)) {
    EnsurePrivateDir(ops, dir.substr(0, dir.rfind('/')));
    EnsurePrivateDir(ops, dir);
    const std::string path = dir + "/lock";
    const int fd = ops.Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) Fail(TrLater("Cannot open the Wine server lock %s"), path);
    lock.fds_.push_back(fd);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = kTidraByte + 1;
    if (ops.Lock(fd, F_SETLK, &fl) != 0) {
      if (errno == EACCES || errno == EAGAIN) ThrowIfHeld(ops, fd, prefix_);
      Fail(TrLater("Cannot lock %s"), path);
    }
  }
  return lock;
}

ServerLock ServerLock::Acquire(const std::string& prefix, const std::string& tmp_root, posix::FileOps& ops) {
  return Prepare(prefix, tmp_root, ops).Acquire();
}

ServerLock::ServerLock(ServerLock&& other) noexcept : ops_(other.ops_), fds_(std::move(other.fds_)) {
  other.fds_.clear();
}

ServerLock& ServerLock::operator=(ServerLock&& other) noexcept {
  if (this != &other) {
    Release();
    ops_ = other.ops_;
    fds_ = std::move(other.fds_);
    other.fds_.clear();
  }
  return *this;
}

ServerLock::~ServerLock() { Release(); }

void ServerLock::Release() {
  // Closing drops the fcntl lock.
  for (int fd : fds_) ops_->Close(fd);
  fds_.clear();
}

}  // namespace tidra::wine
