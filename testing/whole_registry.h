#pragma once
// A prefix's whole registry as its files hold it, for tests that compare a registry before and
// after a run: every key below the roots, with its values and their data (timestamps are no part
// of it).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "backends/wine/wine_prefix_store.h"
#include "core/registry/reg_export.h"
#include "core/text/utf.h"

namespace tidra::testing {

inline std::vector<ExportKey> WholeRegistry(const std::filesystem::path& prefix) {
  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.string());
  std::vector<ExportKey> keys;
  for (RegKey root : {RegKey::HKEY_LOCAL_MACHINE, RegKey::HKEY_USERS}) {
    KeyHandle key = 0;
    if (store->OpenKeyW(RootKeyValue(root), u"", 0, reg::kKeyRead, &key) != reg::kSuccess) continue;
    for (ExportKey& k : CollectTree(*store, key)) keys.push_back(std::move(k));
    store->CloseKey(key);
  }
  return keys;
}

inline void ExpectSameRegistry(const std::vector<ExportKey>& after, const std::vector<ExportKey>& before) {
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i].path, before[i].path);
    EXPECT_EQ(after[i].values, before[i].values) << Utf16ToUtf8(before[i].path);
  }
}

}  // namespace tidra::testing
