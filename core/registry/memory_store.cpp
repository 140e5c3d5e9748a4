/*
 * Creates its hives up front and lets single keys be marked as refusing writes.
 */
#include "core/registry/memory_store.h"

#include "core/text/cp932.h"

namespace tidra {

MemoryStore::MemoryStore(std::u16string user_sid) : TreeStore(std::move(user_sid)) {
  for (RegKey root : {RegKey::HKEY_CURRENT_USER, RegKey::HKEY_LOCAL_MACHINE, RegKey::HKEY_USERS}) {
    RootNode(RootKeyValue(root), true);
  }
}

void MemoryStore::DenyFullAccess(KeyHandle root, std::string_view key_path) {
  // A handle that RootNode has no node for changes nothing and reports nothing.
  RegNode* base = RootNode(root, true);
  if (base == nullptr) return;
  Ensure(base->Path() + u'\\' + Cp932ToUtf16(key_path)).deny_write = true;
}

}  // namespace tidra
