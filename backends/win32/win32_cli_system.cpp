/*
 * Runs tidra-cli against the live registry: OpenRegistry hands out a new Win32RegistryStore on
 * each call, and new files are written through CreateNewFileAtomically. Failures leave as
 * Exceptions, with the system's error text turned into code page 932 first. The two key paths
 * given to the constructor serve only ReadOnlyFileFor, which finds out whether the user may write
 * there by opening the key and closing it again.
 */
#include "backends/win32/win32_cli_system.h"

#include "backends/win32/win32_registry_store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"
#include "platform/win32/win32_file_system.h"

#include <windows.h>

namespace tidra::win32 {

Win32CliSystem::Win32CliSystem(std::string machine_key, std::string user_key)
    : machine_key_(std::move(machine_key)), user_key_(std::move(user_key)) {}

CliSystem::Registry Win32CliSystem::OpenRegistry(const std::optional<std::string>& prefix, bool) {
  if (prefix) {
    throw Exception(ErrorKind::kUsage,
                    "--prefix names a Wine prefix; on Windows tidra-cli works on the running "
                    "system's registry");
  }
  Registry registry;
  registry.store = std::make_unique<Win32RegistryStore>();
  registry.name = std::string(kSystemRegistry);
  return registry;
}

std::optional<std::string> Win32CliSystem::RegistryFileAt(const std::string&) { return std::nullopt; }

void Win32CliSystem::CreateNewFile(const std::string& path, std::string_view bytes) {
  const unsigned long error = CreateNewFileAtomically(path, bytes);
  if (error == ERROR_SUCCESS) return;
  // The first code comes from the check made before writing, the second from the final move when
  // something appeared at path meanwhile.
  const std::string why = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                              ? path + " already exists"
                              : "cannot write " + path + ": " + SystemMessage(error);
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(why));
}

std::optional<std::string> Win32CliSystem::ReadOnlyFileFor(RegistryHive hive) {
  const std::string& key_path = hive == RegistryHive::kUser ? user_key_ : machine_key_;
  // HKEY_CURRENT_USER\Software splits into the root HKEY_CURRENT_USER and Software below it; a
  // path without a backslash leaves below empty, which opens the root itself.
  const std::size_t slash = key_path.find('\\');
  const std::string root_name = key_path.substr(0, slash);
  const std::string below = slash == std::string::npos ? std::string() : key_path.substr(slash + 1);
  HKEY root = root_name == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::u16string wide = Utf8ToUtf16(below);
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(root, reinterpret_cast<const wchar_t*>(wide.c_str()), 0,
                                    KEY_WRITE, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  // Only a refusal is reported: a key that is missing or fails to open for another reason gives
  // nullopt, just as a writable one does.
  if (status != ERROR_ACCESS_DENIED) return std::nullopt;
  return key_path;
}

}  // namespace tidra::win32
