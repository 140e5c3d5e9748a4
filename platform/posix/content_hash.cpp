#include "platform/posix/content_hash.h"

#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra::posix {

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

}  // namespace tidra::posix
