#include "backends/wine/wine_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/wine/file_mode.h"
#include "core/text/cp932.h"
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
ssize_t FileOps::Write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int FileOps::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

FileOps& FileOps::Default() {
  static FileOps ops;
  return ops;
}

bool FileIdentity::SameContentAs(const FileIdentity& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns &&
         ctime_ns == o.ctime_ns;
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
  other.data_ = nullptr;
  other.size_ = other.mapped_ = 0;
}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = other.mapped_ = 0;
  }
  return *this;
}

FileBuffer::~FileBuffer() { Unmap(); }

void FileBuffer::Unmap() {
  if (data_ != nullptr) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = mapped_ = 0;
}

namespace {

// read() until `size` bytes are in or the file ends: the count, or -1 with errno set.
ssize_t ReadUpTo(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Opens the file without waiting (a FIFO in its place would otherwise hold the open until a
// writer came) and refuses anything but a regular file (EINVAL); hands it and its size to
// read_all, which reads it and gives the count it read (-1 with errno set on failure); then
// checks that the file stayed what it was meanwhile (ESTALE otherwise) and tells what it is.
template <typename ReadAll>
bool ReadWhole(const std::string& path, FileIdentity* identity, ReadAll read_all) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [fd](int err) {
    ::close(fd);
    errno = err;
    return false;
  };
  struct stat before{};
  if (fstat(fd, &before) != 0) return fail(errno);
  if (!S_ISREG(before.st_mode)) return fail(EINVAL);
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
  const auto size = static_cast<std::size_t>(before.st_size);
  const ssize_t got = read_all(fd, size);
  if (got < 0) return fail(errno);
  char probe;
  const ssize_t extra = ReadUpTo(fd, &probe, 1);
  struct stat after{};
  fstat(fd, &after);
  ::close(fd);
  Fill(after, identity);
  FileIdentity first;
  Fill(before, &first);
  if (static_cast<std::size_t>(got) != size || extra != 0 || !first.SameContentAs(*identity)) {
    errno = ESTALE;
    return false;
  }
  return true;
}

}  // namespace

bool FileBuffer::Read(const std::string& path, FileIdentity* identity) {
  Unmap();
  const bool read = ReadWhole(path, identity, [this](int fd, std::size_t size) -> ssize_t {
    if (size == 0) return 0;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page;
    void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) {
      mapped_ = 0;
      errno = ENOMEM;
      return -1;
    }
    data_ = static_cast<char*>(p);
    const ssize_t got = ReadUpTo(fd, data_, size);
    size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got;
  });
  if (!read) {
    const int err = errno;
    Unmap();
    errno = err;
  }
  return read;
}

namespace {

// ReadWhole through a window of at most 64 KiB, handing each piece read to on_piece. A window
// that small stays in the processor's cache and in memory the heap has already: a larger one
// costs more in fresh pages than it saves in reads.
template <typename OnPiece>
bool ReadInWindows(const std::string& path, FileIdentity* identity, OnPiece on_piece) {
  return ReadWhole(path, identity, [&on_piece](int fd, std::size_t size) -> ssize_t {
    std::string window(std::min<std::size_t>(size, 64 << 10), '\0');
    std::size_t total = 0;
    while (total < size) {
      const ssize_t got = ReadUpTo(fd, window.data(), std::min(window.size(), size - total));
      if (got <= 0) return got < 0 ? -1 : static_cast<ssize_t>(total);
      on_piece(std::string_view(window).substr(0, static_cast<std::size_t>(got)), total);
      total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
  });
}

}  // namespace

bool HashFile(const std::string& path, std::uint64_t* hash, FileIdentity* identity) {
  ContentHash digest;
  const bool read =
      ReadInWindows(path, identity, [&digest](std::string_view piece, std::size_t) { digest.Add(piece); });
  *hash = digest.Value();
  return read;
}

bool CompareFile(const std::string& path, std::string_view expected, bool* same,
                 FileIdentity* identity) {
  *same = true;
  const bool read = ReadInWindows(path, identity, [&](std::string_view piece, std::size_t at) {
    if (*same && expected.substr(std::min(at, expected.size()), piece.size()) != piece) *same = false;
  });
  if (static_cast<std::size_t>(identity->size) != expected.size()) *same = false;
  return read;
}

namespace {

// A bijection of the state for a given word, and of the word for a given state: two streams
// that differ in one word never meet again.
std::uint64_t Step(std::uint64_t state, std::uint64_t word) {
  state ^= word;
  state *= 0x9E3779B97F4A7C15ull;
  return state ^ (state >> 29);
}

}  // namespace

void ContentHash::MixBlocks(const char* blocks, std::size_t count) {
  // Words are loaded as they lie: the same value as byte by byte on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  // The lanes in locals: kept in registers, not reloaded after each load of the bytes.
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; count > 0; --count, blocks += kBlock) {
    std::uint64_t w[4];
    std::memcpy(w, blocks, kBlock);
    a = Step(a, w[0]);
    b = Step(b, w[1]);
    c = Step(c, w[2]);
    d = Step(d, w[3]);
  }
  lanes_ = {a, b, c, d};
}

void ContentHash::Add(std::string_view bytes) {
  if (bytes.empty()) return;  // its data may be null, which memcpy must not be given
  const std::size_t used = length_ % kBlock;
  length_ += bytes.size();
  if (used != 0) {
    const std::size_t take = std::min(kBlock - used, bytes.size());
    std::memcpy(pending_.data() + used, bytes.data(), take);
    bytes.remove_prefix(take);
    if (used + take < kBlock) return;
    MixBlocks(pending_.data(), 1);
  }
  const std::size_t whole = bytes.size() / kBlock;
  MixBlocks(bytes.data(), whole);
  bytes.remove_prefix(whole * kBlock);
  if (!bytes.empty()) std::memcpy(pending_.data(), bytes.data(), bytes.size());
}

std::uint64_t ContentHash::Value() const {
  ContentHash end = *this;
  const std::size_t used = length_ % kBlock;
  if (used != 0) {
    std::fill(end.pending_.begin() + static_cast<std::ptrdiff_t>(used), end.pending_.end(), 0);
    end.MixBlocks(end.pending_.data(), 1);
  }
  std::uint64_t value = length_;
  for (std::uint64_t lane : end.lanes_) value = Step(value, lane);
  return value;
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

void RemoveDeadTemporaries(FileOps& ops, const std::string& path) {
  const std::string dir = Directory(path);
  const std::string prefix = "." + BaseName(path) + ".tidra-";
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    // PID-N between the two.
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dash = middle.find('-');
    auto digits = [](std::string_view s) {
      return !s.empty() && s.size() <= 9 &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) ||
        !digits(middle.substr(dash + 1))) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) dead.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : dead) ops.Unlink(dir + "/" + name);
}

Replacement::Replacement(FileOps& ops, const std::string& target, const FileIdentity& old)
    : ops_(ops), target_(target), mode_(old.mode & 07777), uid_(old.uid), gid_(old.gid) {
  // A link is followed to the file it names: that file is replaced beside itself, atomically,
  // and the link keeps pointing at it.
  char* real = ::realpath(target.c_str(), nullptr);
  if (real == nullptr) Fail("Cannot find");
  real_path_ = real;
  std::free(real);

  static std::atomic<unsigned> counter{0};
  const std::string dir = Directory(real_path_);
  for (int attempt = 0;; ++attempt) {
    temp_path_ = dir + "/." + BaseName(real_path_) + ".tidra-" + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + ".tmp";
    fd_ = ops_.Open(temp_path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) break;
    if (errno != EEXIST || attempt > 100) {
      temp_path_.clear();
      Fail("Cannot create a temporary file beside");
    }
  }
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

void Replacement::Fail(const std::string& what) {
  const std::string reason = std::strerror(errno);
  Abandon();
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(what + " " + target_ + ": " + reason + "."));
}

void Replacement::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ops_.Write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write the new");
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Replacement::Finish() {
  // The old file's permissions and owner (a chown that is not allowed leaves the file ours,
  // which it then was anyway).
  if (::fchmod(fd_, mode_) != 0) Fail("Cannot set the permissions of the new");
  if (::fchown(fd_, uid_, gid_) != 0 && errno != EPERM) Fail("Cannot set the owner of the new");
  if (ops_.Fsync(fd_) != 0) Fail("Cannot flush the new");
  const int fd = fd_;
  fd_ = -1;
  if (ops_.Close(fd) != 0) Fail("Cannot complete the new");
}

void Replacement::Install() {
  if (ops_.Rename(temp_path_, real_path_) != 0) Fail("Cannot replace");
  installed_ = true;
  // Make the rename itself durable.
  const int dir = ::open(Directory(real_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace tidra::wine
