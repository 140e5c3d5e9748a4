#pragma once
// tidra-cli's system on Windows: the running system's registry, through its own functions. Under
// Wine that is the registry of the prefix Wine runs in, changed through Wine's server, so a prefix
// can be cleaned while its programs run.

#include <string>

#include "backends/win32/win32_user_files.h"
#include "core/app/cli.h"

namespace tidra::win32 {

class Win32CliSystem : public CliSystem {
 public:
  // The keys below which the clean-ups delete, in HKEY_LOCAL_MACHINE and in HKEY_CURRENT_USER;
  // tests name others.
  explicit Win32CliSystem(std::string machine_key = "HKEY_LOCAL_MACHINE\\Software",
                          std::string user_key = "HKEY_CURRENT_USER\\Software");

  // There is no prefix to name: --prefix is a usage error. Every run works on the live registry,
  // whose deletions are immediate; the dry run and the backup go through the recording layer.
  Registry OpenRegistry(const std::optional<std::string>& prefix, bool only_reading) override;
  // The live registry's hives are files the system holds open and lets no one replace; nothing is
  // ever one of them here.
  std::optional<std::string> RegistryFileAt(const std::string& path) override;
  void CreateNewFile(const std::string& path, std::string_view bytes) override;
  // A live registry has no files; what the system refuses is a key. The key below which the step
  // deletes (HKEY_CURRENT_USER\Software for the clean-ups of HKEY_CURRENT_USER, the machine's for
  // the others) when the user may not delete there: without an administrator's rights, most often.
  std::optional<std::string> ReadOnlyFileFor(RegistryHive hive) override;
  bool TakesPrefix() const override { return false; }
  UserFiles& Files() override { return files_; }

 private:
  Win32UserFiles files_;
  std::string machine_key_;
  std::string user_key_;
};

}  // namespace tidra::win32
