// Arbitrary bytes as a regedit file: the reader either takes them or refuses them with a
// format error; what it takes applies to a store without harm, and the keys it wrote, exported
// again, read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/registry/memory_store.h"
#include "core/registry/reg_export.h"
#include "core/registry/reg_import.h"
#include "core/text/exception.h"

namespace {

using namespace tidra;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<RegFileEntry> entries;
  try {
    entries = ParseRegFile(bytes, "fuzz.reg");
  } catch (const Exception& e) {
    Check(e.kind() == ErrorKind::kFileFormat);
    return 0;
  }
  MemoryStore store;
  try {
    ApplyRegFile(store, entries, true, [](const RegFileEntry&) {});
  } catch (const Exception& e) {
    Check(e.kind() == ErrorKind::kRegistryWrite);  // a key the store keeps for itself
    return 0;
  }
  for (RegKey root : {RegKey::HKEY_LOCAL_MACHINE, RegKey::HKEY_USERS}) {
    KeyHandle key = 0;
    if (store.OpenKeyW(RootKeyValue(root), u"", 0, reg::kKeyRead, &key) != reg::kSuccess) continue;
    const std::vector<ExportKey> keys = CollectTree(store, key);
    store.CloseKey(key);
    const std::vector<RegFileEntry> again = ParseRegFile(RegeditFileBytes(RegeditText(keys)), "again");
    Check(again.size() >= keys.size());
  }
  return 0;
}
