#pragma once
// Whole-file operations on host paths (UTF-8). One interface so that tests can swap in doubles
// that fail on demand: as root the kernel lets every write through, so failure paths are tested
// with FaultyFileSystem (testing/), never by hoping the system refuses.

#include <string>
#include <string_view>

namespace tidra {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when a regular file (not a directory) exists at path.
  virtual bool FileExists(const std::string& path) = 0;
  // Reads the whole file into *data. False when it cannot be opened or read.
  virtual bool ReadFile(const std::string& path, std::string* data) = 0;
  // Replaces the file atomically: a temporary file beside it is written, flushed and renamed over
  // it, keeping an existing file's permissions (and owner, where allowed). Through a symbolic link
  // the file it names is replaced. A file whose write bits are all off is refused, also for root,
  // as Windows refuses to empty a read-only file. False on failure; the old file is then whole and
  // no temporary file is left behind.
  virtual bool WriteFileAtomically(const std::string& path, std::string_view data) = 0;
  // Deletes a file. False on failure.
  virtual bool RemoveFile(const std::string& path) = 0;

  // The system's own file system: declared here, defined by the system's platform.
  static FileSystem& Default();
};

}  // namespace tidra
