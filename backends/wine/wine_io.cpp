#include "backends/wine/wine_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "backends/wine/file_mode.h"
#include "core/text/cp932.h"
#include "core/text/translate.h"
#include "core/text/exception.h"

namespace tidra::wine {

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

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::ioctl(fd, FS_IOC_GETFLAGS, flags);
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
bool FileOps::MakeTemporaryFolder(std::string& path_template) { return ::mkdtemp(path_template.data()) != nullptr; }
int FileOps::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

FileOps& FileOps::Default() {
  static FileOps ops;
  return ops;
}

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
  auto fail = [this](int err) {
    ::close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  };
  struct stat st{};
  if (fstat(fd_, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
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

ReadBuffer::~ReadBuffer() {
  if (data_ != nullptr) ::munmap(data_, mapped_);
}

void ReadBuffer::Resize(std::size_t size) {
  if (size <= mapped_ && data_ != nullptr) {
    size_ = size;
    return;
  }
  // Never empty, so that data() is a place even for no bytes.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (std::max({size, mapped_ * 2, std::size_t{1}}) + page - 1) / page * page;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                   -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (data_ != nullptr) {
    std::memcpy(p, data_, size_);
    ::munmap(data_, mapped_);
  }
  data_ = static_cast<char*>(p);
  mapped_ = mapped;
  size_ = size;
}

namespace {

constexpr std::size_t kLargePage = 2 << 20;

std::size_t InLargePages(std::size_t size) { return (size + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* LargePageMemory::Allocate(std::size_t size) {
  // A chunk aligned to a large page, which the system can only give a region so aligned: the
  // mapping is a large page longer, and what lies beside the aligned part is given back.
  const std::size_t length = InLargePages(size);
  void* p = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) ::munmap(p, aligned - start);
  if (const std::uintptr_t after = start + kLargePage - aligned; after > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + length), after);
  }
  // Only a hint: without large pages the chunk is ordinary memory.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void LargePageMemory::Free(void* chunk, std::size_t size) { ::munmap(chunk, InLargePages(size)); }

LargePageMemory& LargePageMemory::Instance() {
  static LargePageMemory memory;
  return memory;
}

bool HashFile(const std::string& path, std::uint64_t* hash, FileIdentity* identity) {
  SourceFile file;
  FileIdentity opened;
  if (!file.Open(path, &opened)) return false;
  ContentHash digest;
  // A window small enough to stay in the processor's cache and in memory the heap already has.
  std::string window(std::min<std::size_t>(static_cast<std::size_t>(opened.size), 64 << 10), '\0');
  for (std::size_t total = 0; total < static_cast<std::size_t>(opened.size);) {
    std::size_t got = 0;
    const std::size_t want = std::min(window.size(), static_cast<std::size_t>(opened.size) - total);
    if (!file.Read(FileOps::Default(), window.data(), want, &got)) return false;
    if (got == 0) {
      errno = ESTALE;
      return false;
    }
    digest.Add(std::string_view(window).substr(0, got));
    total += got;
  }
  *hash = digest.Value();
  return file.EndsAsOpened(FileOps::Default(), opened, identity);
}

namespace {

// Arithmetic modulo the prime 2^61-1, on values kept below 2^62 and reduced in full at the end.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;
__extension__ using Wide = unsigned __int128;

// a * b, for a below 2^63 and b below 2^61: below 2^61 + 8.
std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
  const Wide t = static_cast<Wide>(a) * b;
  const std::uint64_t s = (static_cast<std::uint64_t>(t) & kPrime) + static_cast<std::uint64_t>(t >> 61);
  return (s & kPrime) + (s >> 61);
}

std::uint64_t Reduce(std::uint64_t a) {
  a = (a & kPrime) + (a >> 61);
  return a >= kPrime ? a - kPrime : a;
}

constexpr std::size_t kChunkWords = 64;  // 32-bit words in a piece of 256 bytes
constexpr std::size_t kShift = 4;        // key words the second sum is moved on by

// The key of this process's digests: the point, and the words added to a piece's words.
struct DigestKey {
  std::uint64_t r = 0;
  std::array<std::uint32_t, kChunkWords + kShift> words{};
};

void FillRandom(void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Exception(ErrorKind::kFileOpen, Utf8ToCp932(Tr("Cannot read random numbers from the system.")));
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

const DigestKey& TheKey() {
  static const DigestKey key = [] {
    DigestKey k;
    FillRandom(k.words.data(), sizeof k.words);
    while (k.r == 0) {
      FillRandom(&k.r, sizeof k.r);
      k.r = Reduce(k.r & kPrime);
    }
    return k;
  }();
  return key;
}

std::uint32_t Word(const char* at) {
  std::uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

}  // namespace

void ContentHash::MixChunks(const char* chunks, std::size_t count) {
  // Words are loaded as they lie: the same value as byte by byte on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  const DigestKey& key = TheKey();
  const std::uint64_t r = key.r;
  std::uint64_t sum = sum_;
  for (; count > 0; --count, chunks += kChunk) {
    // Sums of products modulo 2^64, the words and key words added modulo 2^32.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    for (std::size_t i = 0; i < kChunkWords; i += 2) {
      const std::uint32_t a = Word(chunks + 4 * i);
      const std::uint32_t b = Word(chunks + 4 * i + 4);
      first += std::uint64_t{a + key.words[i]} * (b + key.words[i + 1]);
      second += std::uint64_t{a + key.words[i + kShift]} * (b + key.words[i + kShift + 1]);
    }
    sum = MulMod(sum, r) + (first >> 32);
    sum = MulMod(sum, r) + (first & 0xffffffff);
    sum = MulMod(sum, r) + (second >> 32);
    sum = MulMod(sum, r) + (second & 0xffffffff);
  }
  sum_ = sum;
}

void ContentHash::Add(std::string_view bytes) {
  if (bytes.empty()) return;  // its data may be null, which memcpy must not be given
  const std::size_t used = length_ % kChunk;
  length_ += bytes.size();
  if (used != 0) {
    const std::size_t take = std::min(kChunk - used, bytes.size());
    std::memcpy(pending_.data() + used, bytes.data(), take);
    bytes.remove_prefix(take);
    if (used + take < kChunk) return;
    MixChunks(pending_.data(), 1);
  }
  const std::size_t whole = bytes.size() / kChunk;
  MixChunks(bytes.data(), whole);
  bytes.remove_prefix(whole * kChunk);
  if (!bytes.empty()) std::memcpy(pending_.data(), bytes.data(), bytes.size());
}

std::uint64_t ContentHash::Value() const {
  ContentHash end = *this;
  const std::size_t used = length_ % kChunk;
  if (used != 0) {
    std::fill(end.pending_.begin() + static_cast<std::ptrdiff_t>(used), end.pending_.end(), 0);
    end.MixChunks(end.pending_.data(), 1);
  }
  // Then the length: texts of two lengths differ in the last coefficient, whatever zeros the
  // last piece was filled up with.
  return Reduce(MulMod(end.sum_, TheKey().r) + Reduce(length_));
}

std::uint64_t HashOf(std::string_view bytes) {
  ContentHash hash;
  hash.Add(bytes);
  return hash.Value();
}

bool StatFile(const std::string& path, FileIdentity* identity) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, identity);
  return true;
}

bool ModeAllowsWriting(const FileIdentity& id) { return ModeLetsCurrentUserWrite(id.uid, id.gid, id.mode); }

namespace {

// A temporary file's name for the file named name: ".NAME.tidra-PID-N.tmp".
std::string TemporaryName(const std::string& name, unsigned n) {
  return "." + name + ".tidra-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

// The process that made the temporary file of that name, for the file named `of` (any when
// empty); 0 when the name is no temporary file's.
pid_t TemporaryMaker(std::string_view name, std::string_view of) {
  constexpr std::string_view kMark = ".tidra-";
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return 0;
  name.remove_suffix(kEnd.size());
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  if (!of.empty() && name.substr(1, mark - 1) != of) return 0;
  // PID-N after the mark.
  const std::string_view middle = name.substr(mark + kMark.size());
  const std::size_t dash = middle.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos) return 0;
  if (!digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

void RemoveDeadTemporaries(FileOps& ops, const std::string& dir, std::string_view of) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t pid = TemporaryMaker(entry->d_name, of);
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) dead.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : dead) ops.Unlink(dir + "/" + name);
}

}  // namespace

void RemoveDeadTemporaries(FileOps& ops, const std::string& path) {
  RemoveDeadTemporaries(ops, Directory(path), BaseName(path));
}

void RemoveDeadTemporariesIn(FileOps& ops, const std::string& dir) { RemoveDeadTemporaries(ops, dir, {}); }

int CreateTemporaryBeside(FileOps& ops, const std::string& path, mode_t mode, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = Directory(path) + "/";
  const std::string name = BaseName(path);
  for (int attempt = 0;; ++attempt) {
    *temp = dir + TemporaryName(name, counter++);
    const int fd = ops.Open(*temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    // One left by an earlier process of the same number, which a later number passes.
    if (errno != EEXIST || attempt > 100) {
      temp->clear();
      return -1;
    }
  }
}

namespace {

bool HasFlag(FileOps& ops, const std::string& path, int which) {
  int flags = 0;
  return ops.GetFlags(path, &flags) == 0 && (flags & which) != 0;
}

}  // namespace

bool MayReplace(FileOps& ops, const std::string& path, const FileIdentity& identity) {
  constexpr int kFixed = FS_IMMUTABLE_FL | FS_APPEND_FL;
  if (!ModeAllowsWriting(identity)) return false;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string file = real;
  std::free(real);
  if (HasFlag(ops, file, kFixed)) return false;
  const std::string dir = Directory(file);
  struct stat folder{};
  if (ops.Stat(dir, &folder) != 0 || HasFlag(ops, dir, kFixed)) return false;
  const uid_t user = ::geteuid();
  if (user == 0) {
    if ((folder.st_mode & 0222) == 0) return false;
  } else if ((ModeBitsForCurrentUser(folder.st_uid, folder.st_gid, folder.st_mode) & 3u) != 3u) {
    return false;
  }
  // In a sticky folder only the file's owner, the folder's or root may rename over a file.
  return (folder.st_mode & S_ISVTX) == 0 || user == 0 || user == identity.uid || user == folder.st_uid;
}

namespace {

// The extended attributes of the open file, name and value. False with errno set; a file system
// without them gives none.
bool ReadAttributes(FileOps& ops, int fd, std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  std::string names;
  for (;;) {
    const ssize_t size = ops.Flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ops.Flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value;
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = ops.Fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = size == 0 ? 0 : ops.Fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;  // ERANGE: it grew meanwhile
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    value.resize(static_cast<std::size_t>(got));
    out->emplace_back(name, std::move(value));
  }
  return true;
}

}  // namespace

const char* CarryOverAttributes(FileOps& ops, const std::string& old_path, const FileIdentity& old, int fd) {
  // The old file's attributes, read through the file itself. A file the user may write but not
  // read is opened for writing, which changes nothing.
  constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int from = ops.Open(old_path, O_RDONLY | kFlags, 0);
  if (from < 0 && errno == EACCES) from = ops.Open(old_path, O_WRONLY | kFlags, 0);
  if (from < 0) return TrLater("Cannot read the attributes of %s");
  std::vector<std::pair<std::string, std::string>> wanted;
  const bool read = ReadAttributes(ops, from, &wanted);
  const int error = errno;
  ::close(from);  // only read: nothing to lose
  errno = error;
  if (!read) return TrLater("Cannot read the attributes of %s");
  std::vector<std::pair<std::string, std::string>> had;
  if (!ReadAttributes(ops, fd, &had)) return TrLater("Cannot read the attributes of the new %s");

  // The owner first: a change of owner may clear the set-user-ID and set-group-ID bits. A chown
  // that is not allowed leaves the file ours, which it then was anyway.
  struct stat now{};
  if (::fstat(fd, &now) != 0) return TrLater("Cannot examine the new %s");
  if ((now.st_uid != old.uid || now.st_gid != old.gid) && ops.Fchown(fd, old.uid, old.gid) != 0 &&
      errno != EPERM) {
    return TrLater("Cannot set the owner of the new %s");
  }
  // Then the attributes but the access list, while the new file can still be written (a user.*
  // attribute needs write permission), then the mode, then the access list: the mode's group bits
  // would otherwise become the list's mask, and widen it.
  constexpr std::string_view kAccessList = "system.posix_acl_access";
  auto find = [](const std::vector<std::pair<std::string, std::string>>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&name](const auto& a) { return a.first == name; });
  };
  for (const auto& [name, value] : had) {
    if (find(wanted, name) == wanted.end() && ops.Fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return TrLater("Cannot remove the attributes that the old file lacks from the new %s");
    }
  }
  auto set = [&ops, fd](const std::pair<std::string, std::string>& attribute) {
    const auto& [name, value] = attribute;
    return ops.Fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
  };
  for (const auto& attribute : wanted) {
    if (attribute.first == kAccessList) continue;
    const auto there = find(had, attribute.first);
    if ((there == had.end() || there->second != attribute.second) && !set(attribute)) {
      return TrLater("Cannot copy the extended attributes to the new %s");
    }
  }
  if (ops.Fchmod(fd, old.mode & 07777) != 0) return TrLater("Cannot set the permissions of the new %s");
  const auto list = find(wanted, std::string(kAccessList));
  if (list != wanted.end() && !set(*list)) return TrLater("Cannot copy the access list to the new %s");
  return nullptr;
}

Replacement::Replacement(FileOps& ops, const std::string& target, const FileIdentity& old)
    : ops_(ops), target_(target), old_(old) {
  // A link is followed to the file it names: that file is replaced beside itself, atomically,
  // and the link keeps pointing at it.
  char* real = ::realpath(target.c_str(), nullptr);
  if (real == nullptr) Fail(TrLater("Cannot find %s"));
  real_path_ = real;
  std::free(real);
  fd_ = CreateTemporaryBeside(ops_, real_path_, 0600, &temp_path_);
  if (fd_ < 0) Fail(TrLater("Cannot create a temporary file beside %s"));
}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (fd_ >= 0) {
    ops_.Close(fd_);
    fd_ = -1;
  }
  if (!installed_ && !temp_path_.empty()) {
    ops_.Unlink(temp_path_);
    temp_path_.clear();
  }
}

void Replacement::Fail(const char* what) {
  const std::string reason = std::strerror(errno);
  Abandon();
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(tidra::Fill(Tr(what), {target_}) + ": " + reason + "."));
}

void Replacement::Write(std::string_view data) {
  const off_t from = written_;
  while (!data.empty()) {
    const ssize_t n = ops_.Write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(TrLater("Cannot write the new %s"));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += n;
  }
  // The disk starts on these bytes while the rest is made: the flush at the end then waits for
  // the last of them only. A hint; the flush reports what failed.
  ::sync_file_range(fd_, from, written_ - from, SYNC_FILE_RANGE_WRITE);
}

void Replacement::Finish() {
  if (const char* failed = CarryOverAttributes(ops_, real_path_, old_, fd_)) {
    Fail(failed);
  }
  if (ops_.Fsync(fd_) != 0) Fail(TrLater("Cannot flush the new %s"));
  const int fd = fd_;
  fd_ = -1;
  if (ops_.Close(fd) != 0) Fail(TrLater("Cannot complete the new %s"));
}

void Replacement::Install() {
  if (ops_.Rename(temp_path_, real_path_) != 0) Fail(TrLater("Cannot replace %s"));
  installed_ = true;
  // Make the rename itself durable.
  const int dir = ::open(Directory(real_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace tidra::wine
