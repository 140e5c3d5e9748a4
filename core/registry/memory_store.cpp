#include "core/registry/memory_store.h"

#include "core/text/cp932.h"

namespace tidra {

MemoryStore::MemoryStore(std::u16string user_sid) : TreeStore(std::move(user_sid)) {
  for (KeyHandle root : {0x80000001u, 0x80000002u, 0x80000003u}) RootNode(root, true);
}

void MemoryStore::DenyFullAccess(KeyHandle root, std::string_view key_path) {
  RegNode* base = RootNode(root, true);
  if (base == nullptr) return;
  Ensure(base->Path() + u'\\' + Cp932ToUtf16(key_path)).deny_write = true;
}

}  // namespace tidra
