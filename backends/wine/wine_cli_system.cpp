#include "backends/wine/wine_cli_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "backends/wine/posix_file_system.h"
#include "backends/wine/wine_prefix.h"
#include "backends/wine/wine_server.h"
#include "core/text/cp932.h"

namespace tidra::wine {

CliSystem::Registry WineCliSystem::OpenRegistry(const std::optional<std::string>& prefix,
                                                bool only_reading) {
  Registry registry;
  registry.name = prefix ? *prefix : DefaultPrefixDir();
  PrefixStoreOptions options;
  options.ops = ops_;
  options.only_reading = only_reading;
  std::unique_ptr<WinePrefixStore> store;
  try {
    store = WinePrefixStore::Open(registry.name, options);
  } catch (const Exception& e) {
    if (!only_reading || !IsPrefixServed(e)) throw;
    registry.warning = "a Wine server is running for " + registry.name +
                       "; its registry files may be older than what the server holds";
    options.load_while_served = true;
    store = WinePrefixStore::Open(registry.name, options);
  }
  opened_ = std::move(store);
  registry.store = opened_;
  return registry;
}

std::optional<std::string> WineCliSystem::RegistryFileAt(const std::string& path) {
  struct stat target {};
  if (opened_ == nullptr || ::stat(path.c_str(), &target) != 0) return std::nullopt;
  for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
    const auto id = static_cast<WinePrefixStore::FileId>(f);
    struct stat registry {};
    if (::stat(opened_->FilePath(id).c_str(), &registry) == 0 && registry.st_dev == target.st_dev &&
        registry.st_ino == target.st_ino) {
      return std::string("the prefix's registry file ") + WinePrefixStore::FileName(id);
    }
  }
  return std::nullopt;
}

void WineCliSystem::CreateNewFile(const std::string& path, std::string_view bytes) {
  if (CreateNewFileAtomically(path, bytes)) return;
  const std::string why = errno == EEXIST ? path + " already exists"
                                           : "cannot write " + path + ": " + std::strerror(errno);
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(why));
}

std::optional<std::string> WineCliSystem::ReadOnlyFileFor(RegistryHive hive) {
  const WinePrefixStore::FileId file =
      hive == RegistryHive::kUser ? WinePrefixStore::kUser : WinePrefixStore::kSystem;
  if (opened_ == nullptr || !opened_->IsReadOnly(file)) return std::nullopt;
  return opened_->FilePath(file);
}

bool WineCliSystem::SavedDespiteFailure(const std::u16string& path) {
  if (opened_ == nullptr) return false;
  const std::optional<WinePrefixStore::FileId> file = opened_->FileHolding(path);
  return file && !opened_->IsChanged(*file);
}

}  // namespace tidra::wine
