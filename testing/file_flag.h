#pragma once
// An inode flag (chattr's +i, +a) set on a file for the object's life, and taken off again with
// it, so that the file can be removed. Setting one needs root and a file system that has them.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace tidra::testsupport {

class FileFlag {
 public:
  FileFlag(std::string path, int flag) : path_(std::move(path)), flag_(flag) { set_ = Change(true); }
  ~FileFlag() {
    if (set_) Change(false);
  }
  FileFlag(const FileFlag&) = delete;
  FileFlag& operator=(const FileFlag&) = delete;

  // Whether the flag could be set; errno says why not.
  bool set() const { return set_; }

 private:
  bool Change(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag_ : flags & ~flag_;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
  }

  std::string path_;
  int flag_;
  bool set_ = false;
};

}  // namespace tidra::testsupport
