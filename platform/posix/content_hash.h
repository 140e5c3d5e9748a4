#pragma once
// A keyed digest of bytes, to tell whether what is read again is what was read before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/source_file.h"

namespace tidra::posix {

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

}  // namespace tidra::posix
