#pragma once
// A registry file read as it was when it was opened, and what a file is (its identity), so that a
// write refuses a file that changed since it was read.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/posix/file_ops.h"

namespace tidra::posix {

// What a file was when it was read: a write refuses when it is no longer so.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t nlink = 0;

  bool SameContentAs(const FileIdentity& other) const;
};

// A registry file open for reading, as it was when it was opened: the store reads its sections
// from it again when they are needed, and keeps it open so that they are there whatever replaces
// the file's name meanwhile. Its reads go through FileOps.
class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(SourceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SourceFile& operator=(SourceFile&& other) noexcept;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  // Opens the file without waiting (a FIFO in its place would otherwise hold the open until a
  // writer came) and tells what it is. False with errno set on failure; EINVAL when it is not a
  // regular file.
  bool Open(const std::string& path, FileIdentity* identity);
  // Reads on from where the last read ended until size bytes are in or the file ends (*got tells
  // how many came); false with errno set on failure.
  bool Read(FileOps& ops, char* into, std::size_t size, std::size_t* got) const;
  // After the file has been read to the size it had when opened: whether it ends there and is
  // still what it was when opened (ESTALE otherwise), and what it is now. False with errno set.
  bool EndsAsOpened(FileOps& ops, const FileIdentity& opened, FileIdentity* now) const;
  // What the file is now; false with errno set on failure.
  bool Stat(FileIdentity* now) const;
  // Exactly size bytes at offset; false with errno set on failure, ESTALE when the file ends
  // before them.
  bool ReadAt(FileOps& ops, char* into, std::size_t size, std::uint64_t offset) const;
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// stat() of the path (links followed); false with errno set on failure.
bool StatFile(const std::string& path, FileIdentity* identity);

// Whether the mode bits let the current user write the file (root: whether it has any write bit).
bool ModeAllowsWriting(const FileIdentity& identity);

}  // namespace tidra::posix
