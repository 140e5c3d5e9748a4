/*
 * Flags one node of the in-memory tree as refusing writes.
 */
#include "registry/memory_store.h"

#include "text/cp932.h"

namespace tidra {

void MemoryStore::DenyFullAccess(KeyHandle root, std::string_view key_path) {
  RegNode* base = RootNode(root, true);
  if (base == nullptr) return;
  // The joining backslash is added here, so key_path comes without a leading one.
  Ensure(base->Path() + u'\\' + Cp932ToUtf16(key_path)).deny_write = true;
}

}  // namespace tidra
