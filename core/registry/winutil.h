#pragma once
// Root names and registry-path helpers. Stateless.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/registry/store.h"

namespace tidra {

class WindowsDirectory;

// The root key value of a registry path ("HKEY_LOCAL_MACHINE\Software" gives 0x80000002). The
// root name ends at the first "\" (double-byte aware) or at the end of the path, and must match a
// member name byte for byte; anything else gives HKEY_CURRENT_USER.
KeyHandle RootKeyFromPath(std::string_view path);

// Writes data as a REG_SZ value named name at the registry path, creating the key and any missing
// key above it. The key path is the text after the first "\" (none: the root key itself).
// Throws ERegistryException "'%s' の設定に失敗しました" when the value cannot be written, and
// whatever the store's Commit() throws.
void WriteRegString(RegistryStore& store, std::string_view path, std::string_view name,
                    std::string_view data);

// dir with a "\" appended unless its last character already is one. The test is double-byte
// aware: a name ending in 表 (0x95 0x5C) does not end in a backslash and gets one.
std::string AddTrailingBackslash(std::string_view dir);

// The Windows directory with a backslash at the end, whatever its length. Throws tidra::Exception
// when the system reports none.
std::string GetWindowsDir(WindowsDirectory& windows);

}  // namespace tidra
