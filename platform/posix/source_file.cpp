/*
 * Opens a regular file, takes its identity from the descriptor rather than the path, and reads
 * through that descriptor. Open comes first; Read then moves the file offset forward, and
 * EndsAsOpened relies on that offset standing at the size Open recorded. ReadAt passes its own
 * offset and leaves that position alone, so it can come at any point while the file is open.
 */
#include "platform/posix/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/file_mode.h"

namespace tidra::posix {

namespace {

std::int64_t Nanoseconds(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Fill(const struct stat& st, FileIdentity* id) {
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  id->size = st.st_size;
  id->mtime_ns = Nanoseconds(st.st_mtim);
  id->ctime_ns = Nanoseconds(st.st_ctim);
  id->uid = st.st_uid;
  id->gid = st.st_gid;
  id->mode = st.st_mode;
  id->nlink = st.st_nlink;
}

}  // namespace

// A chmod or chown moves ctime, so it counts as a change here although mode, uid and gid are not
// compared.
bool FileIdentity::SameContentAs(const FileIdentity& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns &&
         ctime_ns == o.ctime_ns;
}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::Open(const std::string& path, FileIdentity* identity) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  // The error comes in as a value because close may overwrite errno; fd_ goes back to -1 so that
  // is_open() is false and the destructor does not close it again.
  auto fail = [this](int err) {
    ::close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  };
  struct stat st{};
  if (fstat(fd_, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  // O_NONBLOCK served only the open; the other status flags stay as they are.
  if (fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
  Fill(st, identity);
  return true;
}

bool SourceFile::Read(FileOps& ops, char* into, std::size_t size, std::size_t* got) const {
  *got = 0;
  while (*got < size) {
    const ssize_t n = ops.Read(fd_, into + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

bool SourceFile::EndsAsOpened(FileOps& ops, const FileIdentity& opened, FileIdentity* now) const {
  char probe;
  std::size_t extra = 0;
  // One byte past the recorded size shows growth; Stat comes after this read so that a change made
  // up to then is seen too.
  if (!Read(ops, &probe, 1, &extra)) return false;
  if (!Stat(now)) return false;
  if (extra != 0 || !opened.SameContentAs(*now)) {
    errno = ESTALE;
    return false;
  }
  return true;
}

bool SourceFile::Stat(FileIdentity* now) const {
  struct stat st{};
  if (fstat(fd_, &st) != 0) return false;
  Fill(st, now);
  return true;
}

bool SourceFile::ReadAt(FileOps& ops, char* into, std::size_t size, std::uint64_t offset) const {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ops.Pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ESTALE;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool StatFile(const std::string& path, FileIdentity* identity) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, identity);
  return true;
}

bool ModeAllowsWriting(const FileIdentity& id) { return ModeLetsCurrentUserWrite(id.uid, id.gid, id.mode); }

}  // namespace tidra::posix
