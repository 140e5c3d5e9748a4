#include "platform/posix/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tidra::posix {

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

}  // namespace tidra::posix
