#include "platform/posix/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"
#include "platform/posix/file_mode.h"

namespace tidra::posix {

namespace {

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// A temporary file's name for the file named name: ".NAME.tidra-PID-N.tmp".
std::string TemporaryName(const std::string& name, unsigned n) {
  return "." + name + ".tidra-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

// The process that made the temporary file of that name, for the file named `of` (any when
// empty); 0 when the name is no temporary file's.
pid_t TemporaryMaker(std::string_view name, std::string_view of) {
  constexpr std::string_view kMark = ".tidra-";
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return 0;
  name.remove_suffix(kEnd.size());
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  if (!of.empty() && name.substr(1, mark - 1) != of) return 0;
  // PID-N after the mark.
  const std::string_view middle = name.substr(mark + kMark.size());
  const std::size_t dash = middle.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos) return 0;
  if (!digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

void RemoveDeadTemporaries(FileOps& ops, const std::string& dir, std::string_view of) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t pid = TemporaryMaker(entry->d_name, of);
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) dead.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : dead) ops.Unlink(dir + "/" + name);
}

}  // namespace

void RemoveDeadTemporaries(FileOps& ops, const std::string& path) {
  RemoveDeadTemporaries(ops, Directory(path), BaseName(path));
}

void RemoveDeadTemporariesIn(FileOps& ops, const std::string& dir) { RemoveDeadTemporaries(ops, dir, {}); }

int CreateTemporaryBeside(FileOps& ops, const std::string& path, mode_t mode, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = Directory(path) + "/";
  const std::string name = BaseName(path);
  for (int attempt = 0;; ++attempt) {
    *temp = dir + TemporaryName(name, counter++);
    const int fd = ops.Open(*temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    // One left by an earlier process of the same number, which a later number passes.
    if (errno != EEXIST || attempt > 100) {
      temp->clear();
      return -1;
    }
  }
}

namespace {

bool HasFlag(FileOps& ops, const std::string& path, int which) {
  int flags = 0;
  return ops.GetFlags(path, &flags) == 0 && (flags & which) != 0;
}

}  // namespace

bool MayReplace(FileOps& ops, const std::string& path, const FileIdentity& identity) {
  constexpr int kFixed = FS_IMMUTABLE_FL | FS_APPEND_FL;
  if (!ModeAllowsWriting(identity)) return false;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string file = real;
  std::free(real);
  if (HasFlag(ops, file, kFixed)) return false;
  const std::string dir = Directory(file);
  struct stat folder{};
  if (ops.Stat(dir, &folder) != 0 || HasFlag(ops, dir, kFixed)) return false;
  const uid_t user = ::geteuid();
  if (user == 0) {
    if ((folder.st_mode & 0222) == 0) return false;
  } else if ((ModeBitsForCurrentUser(folder.st_uid, folder.st_gid, folder.st_mode) & 3u) != 3u) {
    return false;
  }
  // In a sticky folder only the file's owner, the folder's or root may rename over a file.
  return (folder.st_mode & S_ISVTX) == 0 || user == 0 || user == identity.uid || user == folder.st_uid;
}

namespace {

// The extended attributes of the open file, name and value. False with errno set; a file system
// without them gives none.
bool ReadAttributes(FileOps& ops, int fd, std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  std::string names;
  for (;;) {
    const ssize_t size = ops.Flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ops.Flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value;
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = ops.Fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = size == 0 ? 0 : ops.Fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;  // ERANGE: it grew meanwhile
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    value.resize(static_cast<std::size_t>(got));
    out->emplace_back(name, std::move(value));
  }
  return true;
}

}  // namespace

const char* CarryOverAttributes(FileOps& ops, const std::string& old_path, const FileIdentity& old, int fd) {
  // The old file's attributes, read through the file itself. A file the user may write but not
  // read is opened for writing, which changes nothing.
  constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int from = ops.Open(old_path, O_RDONLY | kFlags, 0);
  if (from < 0 && errno == EACCES) from = ops.Open(old_path, O_WRONLY | kFlags, 0);
  if (from < 0) return TrLater("Cannot read the attributes of %s");
  std::vector<std::pair<std::string, std::string>> wanted;
  const bool read = ReadAttributes(ops, from, &wanted);
  const int error = errno;
  ::close(from);  // only read: nothing to lose
  errno = error;
  if (!read) return TrLater("Cannot read the attributes of %s");
  std::vector<std::pair<std::string, std::string>> had;
  if (!ReadAttributes(ops, fd, &had)) return TrLater("Cannot read the attributes of the new %s");

  // The owner first: a change of owner may clear the set-user-ID and set-group-ID bits. A chown
  // that is not allowed leaves the file ours, which it then was anyway.
  struct stat now{};
  if (::fstat(fd, &now) != 0) return TrLater("Cannot examine the new %s");
  if ((now.st_uid != old.uid || now.st_gid != old.gid) && ops.Fchown(fd, old.uid, old.gid) != 0 &&
      errno != EPERM) {
    return TrLater("Cannot set the owner of the new %s");
  }
  // Then the attributes but the access list, while the new file can still be written (a user.*
  // attribute needs write permission), then the mode, then the access list: the mode's group bits
  // would otherwise become the list's mask, and widen it.
  constexpr std::string_view kAccessList = "system.posix_acl_access";
  auto find = [](const std::vector<std::pair<std::string, std::string>>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&name](const auto& a) { return a.first == name; });
  };
  for (const auto& [name, value] : had) {
    if (find(wanted, name) == wanted.end() && ops.Fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return TrLater("Cannot remove the attributes that the old file lacks from the new %s");
    }
  }
  auto set = [&ops, fd](const std::pair<std::string, std::string>& attribute) {
    const auto& [name, value] = attribute;
    return ops.Fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
  };
  for (const auto& attribute : wanted) {
    if (attribute.first == kAccessList) continue;
    const auto there = find(had, attribute.first);
    if ((there == had.end() || there->second != attribute.second) && !set(attribute)) {
      return TrLater("Cannot copy the extended attributes to the new %s");
    }
  }
  if (ops.Fchmod(fd, old.mode & 07777) != 0) return TrLater("Cannot set the permissions of the new %s");
  const auto list = find(wanted, std::string(kAccessList));
  if (list != wanted.end() && !set(*list)) return TrLater("Cannot copy the access list to the new %s");
  return nullptr;
}

Replacement::Replacement(FileOps& ops, const std::string& target, const FileIdentity& old)
    : ops_(ops), target_(target), old_(old) {
  // A link is followed to the file it names: that file is replaced beside itself, atomically,
  // and the link keeps pointing at it.
  char* real = ::realpath(target.c_str(), nullptr);
  if (real == nullptr) Fail(TrLater("Cannot find %s"));
  real_path_ = real;
  std::free(real);
  fd_ = CreateTemporaryBeside(ops_, real_path_, 0600, &temp_path_);
  if (fd_ < 0) Fail(TrLater("Cannot create a temporary file beside %s"));
}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (fd_ >= 0) {
    ops_.Close(fd_);
    fd_ = -1;
  }
  if (!installed_ && !temp_path_.empty()) {
    ops_.Unlink(temp_path_);
    temp_path_.clear();
  }
}

void Replacement::Fail(const char* what) {
  const std::string reason = std::strerror(errno);
  Abandon();
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(tidra::Fill(Tr(what), {target_}) + ": " + reason + "."));
}

void Replacement::Write(std::string_view data) {
  const off_t from = written_;
  while (!data.empty()) {
    const ssize_t n = ops_.Write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(TrLater("Cannot write the new %s"));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += n;
  }
  // The disk starts on these bytes while the rest is made: the flush at the end then waits for
  // the last of them only. A hint; the flush reports what failed.
  ::sync_file_range(fd_, from, written_ - from, SYNC_FILE_RANGE_WRITE);
}

void Replacement::Finish() {
  if (const char* failed = CarryOverAttributes(ops_, real_path_, old_, fd_)) {
    Fail(failed);
  }
  if (ops_.Fsync(fd_) != 0) Fail(TrLater("Cannot flush the new %s"));
  const int fd = fd_;
  fd_ = -1;
  if (ops_.Close(fd) != 0) Fail(TrLater("Cannot complete the new %s"));
}

void Replacement::Install() {
  if (ops_.Rename(temp_path_, real_path_) != 0) Fail(TrLater("Cannot replace %s"));
  installed_ = true;
  // Make the rename itself durable.
  const int dir = ::open(Directory(real_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace tidra::posix
