#pragma once
// The system calls of the prefix store and the server lock, each a virtual function, so that tests
// can make any of them fail: as root the kernel lets every write through.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tidra::posix {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // As the POSIX calls: -1 with errno set on failure.
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, char* into, std::size_t size);
  virtual ssize_t Pread(int fd, char* into, std::size_t size, off_t offset);
  virtual ssize_t Write(int fd, const char* data, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
  virtual int Stat(const std::string& path, struct stat* st);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t uid, gid_t gid);
  virtual ssize_t Flistxattr(int fd, char* list, std::size_t size);
  virtual ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size);
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
  virtual int Fremovexattr(int fd, const char* name);
  // The inode flags (FS_IOC_GETFLAGS: FS_IMMUTABLE_FL, FS_APPEND_FL, ...) of the file or folder
  // at path; -1 with errno set on failure (ENOTTY or EOPNOTSUPP where the file system has none).
  virtual int GetFlags(const std::string& path, int* flags);
  // What the server lock needs besides.
  virtual int Fstat(int fd, struct stat* st);
  virtual int Lstat(const std::string& path, struct stat* st);
  virtual int Mkdir(const std::string& path, mode_t mode);
  virtual int Rmdir(const std::string& path);
  virtual int Link(const std::string& from, const std::string& to);
  // mkdtemp: template ends in "XXXXXX", which the new folder's name replaces; false on failure.
  virtual bool MakeTemporaryFolder(std::string& path_template);
  // fcntl with F_GETLK or F_SETLK.
  virtual int Lock(int fd, int command, struct flock* lock);

  static FileOps& Default();
};

}  // namespace tidra::posix
