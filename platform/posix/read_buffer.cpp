/*
 * Grows the buffer by mapping a larger region, copying the size_ bytes in use and unmapping the
 * old one, so pointers from data() and view() die when Resize outgrows the mapping.
 */
#include "platform/posix/read_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tidra::posix {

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
  // With 4096-byte pages, a first Resize(5000) maps 8192; Resize(9000) then takes the doubled
  // 16384, so repeated growth copies seldom.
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

}  // namespace tidra::posix
