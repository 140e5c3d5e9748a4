#pragma once
// tidra-cli's system on Windows: the running system's registry, through its own functions. Under
// Wine that is the registry of the prefix Wine runs in, changed through Wine's server, so a prefix
// can be cleaned while its programs run.

#include "core/app/cli.h"

namespace tidra::win32 {

class Win32CliSystem : public CliSystem {
 public:
  // There is no prefix to name: --prefix is a usage error. Every run works on the live registry,
  // whose deletions are immediate; the dry run and the backup go through the recording layer.
  Registry OpenRegistry(const std::optional<std::string>& prefix, bool only_reading) override;
  // The live registry's hives are files the system holds open and lets no one replace; nothing is
  // ever one of them here.
  std::optional<std::string> RegistryFileAt(const std::string& path) override;
  void CreateNewFile(const std::string& path, std::string_view bytes) override;
  // A live registry has no file to be read-only: a key the run may not change is refused by the
  // system, key by key.
  std::optional<std::string> ReadOnlyFileFor(CleanupStep step) override;
};

}  // namespace tidra::win32
