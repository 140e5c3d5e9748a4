// The Wine prefix store in the store contract table.

#include "backends/wine/wine_prefix_store.h"
#include "testing/wine_empty_prefix.h"
#include "tests/core/registry/store_factory.h"

namespace tidra {

std::vector<StoreFactory> SystemStoreFactories() {
  return {
      {"WinePrefix", [] { return wine::testing::OpenEmptyWinePrefix(); },
       [](RegistryStore& s, KeyHandle root, std::string_view path) {
         // The cast is unchecked, so the opener above must keep returning a TreeStore.
         auto& tree = static_cast<TreeStore&>(s);
         // The path arrives in code page 932 and is converted before joining the root's UTF-16
         // path; the flag goes on that key's own node.
         tree.Ensure(tree.RootNode(root, true)->Path() + u"\\" + Cp932ToUtf16(path)).deny_write = true;
       },
       MakeTreeLink, MakeTreeWideKey},
  };
}

}  // namespace tidra
