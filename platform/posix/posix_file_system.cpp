#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/posix/file_replacement.h"

namespace tidra {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~UniqueFd() { Close(); }
  int get() const { return fd_; }
  // Closes now and reports whether close succeeded (it can report a deferred write error).
  bool Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A file whose write bits are off is not replaced, even by root: as on Windows, a read-only file
// cannot be emptied, and a rename would otherwise bypass the file's own permission.
bool MayReplace(const std::string& path, mode_t mode) {
  if (::geteuid() == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::access(path.c_str(), W_OK) == 0;
}

// A new file beside path, open for writing, with its name in *temp: named as the prefix store
// names its own, so that one a killed run left there is known and goes with the next write in
// that folder.
UniqueFd NewTemporaryBeside(const std::string& path, std::string* temp) {
  posix::FileOps& ops = posix::FileOps::Default();
  posix::RemoveDeadTemporariesIn(ops, DirectoryOf(path));
  return UniqueFd(posix::CreateTemporaryBeside(ops, path, 0666, temp));
}

// Makes the last renames or links in the directory of path durable.
void SyncDirectoryOf(const std::string& path) {
  UniqueFd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

class PosixFileSystem : public FileSystem {
 public:
  bool FileExists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool ReadFile(const std::string& path, std::string* data) override {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::string bytes;
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    *data = std::move(bytes);
    return true;
  }

  bool WriteFileAtomically(const std::string& requested, std::string_view data) override {
    // Through a symbolic link the file it names is replaced, as writing the path would do.
    std::string path = requested;
    struct stat lst;
    if (::lstat(requested.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      if (char* resolved = ::realpath(requested.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
      }
    }

    posix::FileIdentity old;
    const bool exists = posix::StatFile(path, &old);
    if (exists && (!S_ISREG(old.mode) || !MayReplace(path, old.mode))) return false;

    std::string temp;
    UniqueFd fd = NewTemporaryBeside(path, &temp);
    if (fd.get() < 0) return false;

    // The new file grants what the old one did, and no more: its owner where we may (root editing
    // a user's prefix), permissions, access list and other attributes.
    bool ok = !exists || posix::CarryOverAttributes(posix::FileOps::Default(), path, old, fd.get()) == nullptr;
    ok = ok && WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(temp.c_str());
      return false;
    }
    // Make the rename itself durable; the new file is in place whatever this says.
    SyncDirectoryOf(path);
    return true;
  }

  bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

FileSystem& FileSystem::Default() {
  static PosixFileSystem instance;
  return instance;
}

namespace posix {

bool CreateNewFileAtomically(const std::string& path, std::string_view data) {
  std::string temp;
  UniqueFd fd = NewTemporaryBeside(path, &temp);
  if (fd.get() < 0) return false;
  bool ok = WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  bool renamed = false;
  if (ok) {
    renamed = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    // A file system without the flag takes a hard link, which fails as well when path is taken.
    ok = renamed ||
         ((errno == EINVAL || errno == ENOSYS) && ::link(temp.c_str(), path.c_str()) == 0);
  }
  const int error = errno;
  if (!renamed) ::unlink(temp.c_str());
  if (!ok) {
    errno = error;
    return false;
  }
  SyncDirectoryOf(path);
  return true;
}

}  // namespace posix
}  // namespace tidra
