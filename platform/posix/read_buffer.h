#pragma once
// Room for the bytes of a file being read.

#include <cstddef>
#include <string_view>

namespace tidra::posix {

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

}  // namespace tidra::posix
