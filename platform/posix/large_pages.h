#pragma once
// Memory for the registry's tree, in large pages where the system gives them.

#include <cstddef>

#include "core/registry/chunk_memory.h"

namespace tidra::posix {

// Memory for the registry's tree in large pages where the system gives them (transparent huge
// pages, asked for chunk by chunk), else in ordinary pages. Holds nothing of its own.
class LargePageMemory : public ChunkMemory {
 public:
  void* Allocate(std::size_t size) override;
  void Free(void* chunk, std::size_t size) override;
  static LargePageMemory& Instance();
};

}  // namespace tidra::posix
