#pragma once

#include <cstddef>

namespace tidra {

// Where the keys of a tree take their memory, a chunk at a time, each kept until the tree goes:
// a system may give it in large pages, whose first touch costs a fraction of what as many small
// ones do, which counts for a tree of many keys. Without one, chunks come from the heap.
class ChunkMemory {
 public:
  // A chunk of at least `size` bytes, aligned for any object; throws std::bad_alloc.
  virtual void* Allocate(std::size_t size) = 0;
  // Gives back a chunk that Allocate(size) gave.
  virtual void Free(void* chunk, std::size_t size) = 0;

 protected:
  ~ChunkMemory() = default;
};

}  // namespace tidra
