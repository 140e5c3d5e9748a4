#pragma once
// The file operations of the Wine prefix store: reading a registry file with the identity it had,
// and replacing one atomically (a temporary file beside it, written, flushed, renamed over it).
// The system calls go through FileOps so that tests can make any of them fail: as root the
// kernel lets every write through.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/registry/chunk_memory.h"

namespace tidra::wine {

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

// Room for bytes read from a file: memory mapped with its pages in place at once, as reading will
// fill them anyway. Faulting a page in on its first touch costs more here than the read of its
// bytes, and a std::string would also fill it with zeros first. The contents are undefined until
// written; Resize keeps what was there.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer();

  // Throws std::bad_alloc when the memory cannot be had.
  void Resize(std::size_t size);
  void clear() { size_ = 0; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

// Memory for the registry's tree in large pages where the system gives them (transparent huge
// pages, asked for chunk by chunk), else in ordinary pages. Holds nothing of its own.
class LargePageMemory : public ChunkMemory {
 public:
  void* Allocate(std::size_t size) override;
  void Free(void* chunk, std::size_t size) override;
  static LargePageMemory& Instance();
};

// A 64-bit digest of a stream of bytes fed in pieces of any size (the same bytes give the same
// value however they are cut). It tells whether bytes read again are the bytes read before. Each
// piece of 256 bytes is first compressed to two 64-bit sums of products of its 32-bit words plus
// words of a random key (the second with the key moved on by four words), which go into a
// polynomial over the field of the prime 2^61-1 as four 32-bit coefficients, evaluated at a
// random point; the length ends it. Key and point are drawn when the process first needs them.
// Two different texts of n bytes give the same value with a chance of at most 2^-64 + (n/64+2) /
// 2^61 over the keys, so that nobody who does not know the key can prepare texts that collide.
// The values mean nothing outside the process.
class ContentHash {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const;

 private:
  static constexpr std::size_t kChunk = 256;
  void MixChunks(const char* chunks, std::size_t count);
  std::uint64_t sum_ = 0;  // the polynomial so far
  std::uint64_t length_ = 0;
  std::array<char, kChunk> pending_{};  // the bytes of an unfinished piece
};

std::uint64_t HashOf(std::string_view bytes);

// The digest of a file's bytes, read through a small window, and what the file is; false with
// errno set on failure (ESTALE when it changed while it was read).
bool HashFile(const std::string& path, std::uint64_t* hash, FileIdentity* identity);

// stat() of the path (links followed); false with errno set on failure.
bool StatFile(const std::string& path, FileIdentity* identity);

// Whether the mode bits let the current user write the file (root: whether it has any write bit).
bool ModeAllowsWriting(const FileIdentity& identity);

// Whether a rename beside the file at path (links followed) can replace it, judged before
// anything is written, so that a save of several files never stops after the first: the mode
// bits let the current user write it (ModeAllowsWriting); it carries neither the immutable nor
// the append-only flag; and its folder lets the user make and rename entries: the folder's mode
// bits (write and search; root, whom the kernel lets through, any write bit, as for a file),
// neither flag on it, and where it is sticky (as /tmp is), the user owns the file or the folder
// or is root. Flags a file system cannot tell count as none.
bool MayReplace(FileOps& ops, const std::string& path, const FileIdentity& identity);

// The temporary files of Tidra beside a file: ".NAME.tidra-PID-N.tmp", PID the process that made
// it. A new one for the file at path (that may not exist yet), open for writing, created with
// mode (umask applied), its name in *temp; -1 with errno set on failure.
int CreateTemporaryBeside(FileOps& ops, const std::string& path, mode_t mode, std::string* temp);

// Removes the temporary files that writes of the file at `path` left beside it when their process
// ended before it could (killed, or the machine stopped): ".NAME.tidra-PID-N.tmp" of a PID that
// no process has now. A file of a running process stays, whatever that process is.
void RemoveDeadTemporaries(FileOps& ops, const std::string& path);
// The same for every file in the folder dir: a new file's name changes from run to run (a
// backup's carries the time), so its leftovers are known by the folder alone.
void RemoveDeadTemporariesIn(FileOps& ops, const std::string& dir);

// Gives the new file open at fd what the old one at old_path carries besides its bytes: its owner
// and group where the user may give them, its permission bits, its access list and its other
// extended attributes, and none that the new file got when it was made (a folder's default
// access list): it grants nothing the old one did not. Gives nullptr, or what failed with errno
// set, as a text for Tr whose %s is the file ("Cannot set the permissions of the new %s").
const char* CarryOverAttributes(FileOps& ops, const std::string& old_path, const FileIdentity& old, int fd);

// A replacement of one file in the making. Write() appends; Finish() completes the temporary
// file (owner, permissions, access list and extended attributes of the old file, as
// CarryOverAttributes gives them; flushed to disk); Install() renames it over the file. Until
// Install() succeeds the old file is untouched; a replacement dropped before that removes its
// temporary file. Errors throw tidra::Exception naming the file.
class Replacement {
 public:
  // target may be a symbolic link: the file it points at is replaced, the link stays.
  Replacement(FileOps& ops, const std::string& target, const FileIdentity& old);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  void Write(std::string_view data);
  void Finish();
  void Install();

  const std::string& real_path() const { return real_path_; }

 private:
  // what: a text for Tr, its %s the target.
  [[noreturn]] void Fail(const char* what);
  void Abandon();

  FileOps& ops_;
  std::string target_;
  std::string real_path_;
  std::string temp_path_;
  int fd_ = -1;
  off_t written_ = 0;
  bool installed_ = false;
  FileIdentity old_;
};

}  // namespace tidra::wine
