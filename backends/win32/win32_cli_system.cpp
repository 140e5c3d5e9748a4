#include "backends/win32/win32_cli_system.h"

#include "backends/win32/win32_file_system.h"
#include "backends/win32/win32_registry_store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

#include <windows.h>

namespace tidra::win32 {

CliSystem::Registry Win32CliSystem::OpenRegistry(const std::optional<std::string>& prefix, bool) {
  if (prefix) {
    throw Exception(ErrorKind::kUsage,
                    "--prefix names a Wine prefix; on Windows tidra-cli works on the running "
                    "system's registry");
  }
  Registry registry;
  registry.store = std::make_unique<Win32RegistryStore>();
  registry.name = "the system's registry";
  return registry;
}

std::optional<std::string> Win32CliSystem::RegistryFileAt(const std::string&) { return std::nullopt; }

void Win32CliSystem::CreateNewFile(const std::string& path, std::string_view bytes) {
  const unsigned long error = CreateNewFileAtomically(path, bytes);
  if (error == ERROR_SUCCESS) return;
  const std::string why = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                              ? path + " already exists"
                              : "cannot write " + path + ": " + SystemMessage(error);
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(why));
}

std::optional<std::string> Win32CliSystem::ReadOnlyFileFor(CleanupStep) { return std::nullopt; }

}  // namespace tidra::win32
