#pragma once
// MemoryStore: the registry's rules with nothing behind them but memory. Tests and benchmarks run
// the accessor and the clean-ups on it; a prefix's files are never involved.

#include <string_view>

#include "core/registry/tree_store.h"

namespace tidra {

class MemoryStore : public TreeStore {
 public:
  // The hives exist from the start, as in a real registry. HKEY_CLASSES_ROOT and
  // HKEY_CURRENT_CONFIG live inside HKEY_LOCAL_MACHINE and appear with their first key.
  explicit MemoryStore(std::u16string user_sid = std::u16string(kDefaultUserSid));

  // Makes the key at key_path (cp932, below the predefined root, "\"-separated) refuse every
  // access beyond reading, creating it when missing. Opens with full access then fail.
  void DenyFullAccess(KeyHandle root, std::string_view key_path);
};

}  // namespace tidra
