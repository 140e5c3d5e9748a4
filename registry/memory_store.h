#pragma once
// MemoryStore: the registry's rules with nothing behind them but memory. Tests and benchmarks run
// the accessor and the clean-ups on it; a prefix's files are never involved.

#include <string_view>

#include "registry/tree_store.h"

namespace tidra {

class MemoryStore : public TreeStore {
 public:
  using TreeStore::TreeStore;

  // Makes the key at key_path (cp932, below the predefined root, "\"-separated) refuse every
  // access beyond reading, creating it when missing. Opens with full access then fail.
  void DenyFullAccess(KeyHandle root, std::string_view key_path);
};

}  // namespace tidra
