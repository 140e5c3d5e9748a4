/*
 * Passes each file operation to the system call behind it, so that code handed a FileOps does its
 * file work through one object. Results and errno come back as the system gives them: nothing here
 * retries after EINTR or completes a short read or write, which is left to the caller. Default
 * gives the one shared instance, built at its first use.
 */
#include "platform/posix/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace tidra::posix {

int FileOps::Open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}
ssize_t FileOps::Read(int fd, char* into, std::size_t size) { return ::read(fd, into, size); }
ssize_t FileOps::Pread(int fd, char* into, std::size_t size, off_t offset) {
  return ::pread(fd, into, size, offset);
}
ssize_t FileOps::Write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int FileOps::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
int FileOps::Stat(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
ssize_t FileOps::Flistxattr(int fd, char* list, std::size_t size) { return ::flistxattr(fd, list, size); }
ssize_t FileOps::Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int FileOps::Fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}
int FileOps::Fremovexattr(int fd, const char* name) { return ::fremovexattr(fd, name); }
int FileOps::GetFlags(const std::string& path, int* flags) {
  // The flags are asked of an open descriptor, so the path must be readable by the caller.
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::ioctl(fd, FS_IOC_GETFLAGS, flags);
  // close may overwrite errno, so the value left by ioctl is kept and put back for the caller.
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

int FileOps::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileOps::Lstat(const std::string& path, struct stat* st) { return ::lstat(path.c_str(), st); }
int FileOps::Mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }
int FileOps::Rmdir(const std::string& path) { return ::rmdir(path.c_str()); }
int FileOps::Link(const std::string& from, const std::string& to) { return ::link(from.c_str(), to.c_str()); }
// mkdtemp writes the chosen name over the XXXXXX that must end the string, so on success
// path_template holds the new folder's path.
bool FileOps::MakeTemporaryFolder(std::string& path_template) { return ::mkdtemp(path_template.data()) != nullptr; }
int FileOps::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

FileOps& FileOps::Default() {
  static FileOps ops;
  return ops;
}

}  // namespace tidra::posix
