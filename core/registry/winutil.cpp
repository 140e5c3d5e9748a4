/*
 * Splits registry paths into a root key and a key path, writes one string through TRegistry, and
 * completes directory names with a backslash. RootKeyFromPath and WriteRegString cut the path at
 * the same separator, so root and remainder fit together.
 */
#include "core/registry/winutil.h"

#include "core/platform/windows_directory.h"
#include "core/registry/registry.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {

KeyHandle RootKeyFromPath(std::string_view path) {
  const std::size_t separator = FindByte(path, '\\');
  const std::string_view root_name =
      separator == std::string_view::npos ? path : path.substr(0, separator);
  // Set before the scan, so an empty or unknown root name simply leaves this ordinal standing.
  std::uint32_t ordinal = static_cast<std::uint32_t>(RegKey::HKEY_CURRENT_USER);
  for (std::uint32_t i = 0; i < kRegKeyCount; ++i) {
    if (root_name == kRegKeyNames[i]) ordinal = i;
  }
  return RootKeyValue(static_cast<RegKey>(ordinal));
}

void WriteRegString(RegistryStore& store, std::string_view path, std::string_view name,
                    std::string_view data) {
  const std::size_t separator = FindByte(path, '\\');
  // "HKEY_CURRENT_USER\Software\X" leaves "Software\X"; the separator itself is dropped.
  const std::string_view key_path =
      separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath(path));
  registry.OpenPath(key_path, true);
  registry.PutString(name, data);
  // The accessor closes the key and commits on the way out, also when PutString throws.
}

std::string AddTrailingBackslash(std::string_view dir) {
  std::string result(dir);
  if (!EndsWithCharacter(dir, '\\')) result.push_back('\\');
  return result;
}

std::string GetWindowsDir(WindowsDirectory& windows) {
  const std::string dir = windows.Path();
  if (dir.empty()) {
    // Checked before the backslash is added; otherwise an empty path would come back as "\", which
    // looks like a root directory.
    throw Exception(Utf8ToCp932("Windows ディレクトリが見つかりません"));
  }
  return AddTrailingBackslash(dir);
}

}  // namespace tidra
