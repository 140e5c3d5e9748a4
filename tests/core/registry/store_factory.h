#pragma once
// How the store contract table (store_contract_test.cpp) makes each store it runs against. The
// stores of the core are made there; each system's backend adds its own through
// SystemStoreFactories(), defined beside that backend's tests.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/store.h"
#include "core/registry/tree_store.h"
#include "core/text/cp932.h"
#include "testing/registry_tree.h"

namespace tidra {

struct StoreFactory {
  std::string name;
  // An empty store.
  std::function<std::unique_ptr<RegistryStore>()> make;
  // Makes the key at key_path below root refuse full access; empty when the store has no way to.
  std::function<void(RegistryStore&, KeyHandle root, std::string_view key_path)> deny_full_access;
  // Makes a symbolic link at HKEY_LOCAL_MACHINE\link pointing to HKEY_LOCAL_MACHINE\target;
  // empty when the store has no way to.
  std::function<void(RegistryStore&, std::string_view link, std::string_view target)> make_link;
  // Makes the key HKEY_LOCAL_MACHINE\Wide\<name>, whatever characters the name holds, with a
  // REG_BINARY value of that name; empty when the store has no way to.
  std::function<void(RegistryStore&, std::u16string_view name)> make_wide_key;
};

inline void PrintTo(const StoreFactory& factory, std::ostream* os) { *os << factory.name; }

// The stores of the system the tests are built for.
std::vector<StoreFactory> SystemStoreFactories();

// In a store that is a tree, a link is made the way Wine's files hold one.
inline void MakeTreeLink(RegistryStore& s, std::string_view link, std::string_view target) {
  const std::string machine = "HKEY_LOCAL_MACHINE\\";
  testing::MakeLink(static_cast<TreeStore&>(s), machine + std::string(link), machine + std::string(target));
}

inline void MakeTreeWideKey(RegistryStore& s, std::u16string_view name) {
  auto& tree = static_cast<TreeStore&>(s);
  tree.Ensure(u"\\REGISTRY\\Machine\\Wide\\" + std::u16string(name)).SetValue(name, reg::kRegBinary, "\x01");
}

}  // namespace tidra
