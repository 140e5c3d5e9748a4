/*
 * Reads, replaces and appends to a user's files with POSIX calls, and turns each failure into an
 * Exception that carries the path and the system's reason. The two writing methods first make the
 * folder above the file; reading leaves the disk as it is. Replace hands the whole new content to
 * the core's atomic write, while AppendLine holds a lock on the file from before it looks at the
 * size until its descriptor closes.
 */
#include "backends/wine/posix_user_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "backends/wine/user_folders.h"
#include "core/platform/file_system.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra::wine {
namespace {

// The error number comes in as an argument, so calls made while building the text cannot change
// it. The text is built in UTF-8, then turned into CP932 for the Exception.
[[noreturn]] void CannotRead(const std::string& path, int error) {
  throw Exception(ErrorKind::kFileOpen,
                  Utf8ToCp932(Fill(Tr("cannot read %s: %s"), {path, std::strerror(error)})));
}

[[noreturn]] void CannotWrite(const std::string& path, int error) {
  throw Exception(ErrorKind::kFileCreate,
                  Utf8ToCp932(Fill(Tr("cannot write %s: %s"), {path, std::strerror(error)})));
}

// The folder above path, made when missing.
void MakeFolderFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A bare name, or a file directly under "/", has no folder to make.
  if (slash == std::string::npos || slash == 0) return;
  if (!MakeFolders(path.substr(0, slash))) CannotWrite(path, errno == 0 ? ENOTDIR : errno);
}

// Closes the descriptor on every way out, the throwing ones included. Copying is barred, or two
// objects would close the same number. A negative number, from a failed open, is kept but not
// closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// write may take fewer bytes than asked: if it takes 6 of 10, the next turn offers the other 4. A
// result of 0 counts as failure, so the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string PosixUserFiles::KeepListPath() { return UserSettingsFolder() + "keep.txt"; }
std::string PosixUserFiles::HistoryPath() { return UserStateFolder() + "history.jsonl"; }

std::optional<std::string> PosixUserFiles::ReadIfThere(const std::string& path) {
  // Only a regular file is opened: a FIFO would wait for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // Only a missing file gives nullopt; an empty one gives an empty string, and any other error
    // throws.
    if (errno == ENOENT) return std::nullopt;
    CannotRead(path, errno);
  }
  if (!S_ISREG(st.st_mode)) CannotRead(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) CannotRead(path, errno);
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(path, errno);
    if (n == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
  }
}

void PosixUserFiles::Replace(const std::string& path, std::string_view bytes) {
  MakeFolderFor(path);
  // Cleared so that an old error is not reported; EACCES stands in when the failed write sets
  // none.
  errno = 0;
  if (!FileSystem::Default().WriteFileAtomically(path, bytes)) CannotWrite(path, errno == 0 ? EACCES : errno);
}

void PosixUserFiles::AppendLine(const std::string& path, std::string_view line) {
  MakeFolderFor(path);
  // O_RDWR because the last byte is read back below.
  const Descriptor fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (fd.get() < 0) CannotWrite(path, errno);
  while (flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) CannotWrite(path, errno);
  }
  struct stat st {};
  // The size is taken under the lock, so it counts a line another run has just added.
  if (fstat(fd.get(), &st) != 0) CannotWrite(path, errno);
  std::string record;
  if (st.st_size > 0) {
    char last = '\n';
    if (pread(fd.get(), &last, 1, st.st_size - 1) != 1) CannotRead(path, errno);
    // After a last line cut short, such as {"a":1 with no newline, the record starts with one, so
    // the new line does not join the broken one.
    if (last != '\n') record.push_back('\n');
  }
  record.append(line);
  record.push_back('\n');
  // One write, so that a reader sees the line whole or, after a crash, cut at its end.
  if (!WriteAll(fd.get(), record) || fsync(fd.get()) != 0) CannotWrite(path, errno);
}

}  // namespace tidra::wine
