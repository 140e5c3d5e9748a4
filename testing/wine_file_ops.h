#pragma once
// Doubles of the prefix store's file operations: one that fails a chosen system call, the disk
// left as that real failure would leave it, and two that report what only another user or root
// could make real (another owner, an inode flag).

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "platform/posix/file_ops.h"

namespace tidra::wine::testing {

// Fails one chosen system call (EIO), the nth of its kind. Safe to share with the thread that
// flushes the server lock's file.
class FaultyOps : public posix::FileOps {
 public:
  enum class Call {
    kOpen, kWrite, kFsync, kClose, kRename, kListAttributes, kGetAttribute, kSetAttribute, kChmod,
    kMkdir, kLink, kTemporaryFolder, kLock, kFstat, kLstat
  };
  FaultyOps(Call call, int nth) : call_(call), nth_(nth) {}

  int Open(const std::string& p, int flags, mode_t mode) override {
    return Hit(Call::kOpen) ? Fail() : posix::FileOps::Open(p, flags, mode);
  }
  ssize_t Write(int fd, const char* d, std::size_t n) override {
    // Half of the data reaches the file before the failure, as with a full disk.
    if (Hit(Call::kWrite)) {
      (void)!posix::FileOps::Write(fd, d, n / 2);
      return Fail();
    }
    return posix::FileOps::Write(fd, d, n);
  }
  int Fsync(int fd) override { return Hit(Call::kFsync) ? Fail() : posix::FileOps::Fsync(fd); }
  int Close(int fd) override {
    if (Hit(Call::kClose)) {
      posix::FileOps::Close(fd);
      return Fail();
    }
    return posix::FileOps::Close(fd);
  }
  int Rename(const std::string& a, const std::string& b) override {
    return Hit(Call::kRename) ? Fail() : posix::FileOps::Rename(a, b);
  }
  ssize_t Flistxattr(int fd, char* list, std::size_t size) override {
    return Hit(Call::kListAttributes) ? Fail() : posix::FileOps::Flistxattr(fd, list, size);
  }
  ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
    return Hit(Call::kGetAttribute) ? Fail() : posix::FileOps::Fgetxattr(fd, name, value, size);
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override {
    return Hit(Call::kSetAttribute) ? Fail() : posix::FileOps::Fsetxattr(fd, name, value, size, flags);
  }
  int Fchmod(int fd, mode_t mode) override { return Hit(Call::kChmod) ? Fail() : posix::FileOps::Fchmod(fd, mode); }
  int Mkdir(const std::string& path, mode_t mode) override {
    return Hit(Call::kMkdir) ? Fail() : posix::FileOps::Mkdir(path, mode);
  }
  int Link(const std::string& from, const std::string& to) override {
    return Hit(Call::kLink) ? Fail() : posix::FileOps::Link(from, to);
  }
  bool MakeTemporaryFolder(std::string& path_template) override {
    if (Hit(Call::kTemporaryFolder)) return Fail() == 0;
    return posix::FileOps::MakeTemporaryFolder(path_template);
  }
  int Lock(int fd, int command, struct flock* lock) override {
    return Hit(Call::kLock) ? Fail() : posix::FileOps::Lock(fd, command, lock);
  }
  int Fstat(int fd, struct stat* st) override { return Hit(Call::kFstat) ? Fail() : posix::FileOps::Fstat(fd, st); }
  int Lstat(const std::string& path, struct stat* st) override {
    return Hit(Call::kLstat) ? Fail() : posix::FileOps::Lstat(path, st);
  }
  void Disarm() { nth_ = -1; }

 private:
  bool Hit(Call c) {
    if (c != call_) return false;
    int n = nth_.load();
    while (n > 0 && !nth_.compare_exchange_weak(n, n - 1)) {
    }
    return n == 1;
  }
  static int Fail() {
    errno = EIO;
    return -1;
  }
  Call call_;
  std::atomic<int> nth_;
};

// Reports chosen inode flags for chosen real paths, the system's for the others.
class FlagOps : public posix::FileOps {
 public:
  int GetFlags(const std::string& path, int* flags) override {
    const auto it = flags_.find(path);
    if (it == flags_.end()) return posix::FileOps::GetFlags(path, flags);
    *flags = it->second;
    return 0;
  }
  std::map<std::string, int> flags_;
};

// Reports another owner, and a mode, for one path, as though another user had made it.
class OwnerOps : public posix::FileOps {
 public:
  OwnerOps(std::string path, uid_t owner, mode_t mode = 0)
      : path_(std::move(path)), owner_(owner), mode_(mode) {}
  int Stat(const std::string& path, struct stat* st) override {
    const int result = posix::FileOps::Stat(path, st);
    if (result == 0 && path == path_) {
      st->st_uid = owner_;
      if (mode_ != 0) st->st_mode = (st->st_mode & S_IFMT) | mode_;
    }
    return result;
  }

 private:
  std::string path_;
  uid_t owner_;
  mode_t mode_;
};

}  // namespace tidra::wine::testing
