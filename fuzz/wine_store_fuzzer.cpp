// Arbitrary bytes as a prefix's system.reg: the store either refuses them with an exception or
// loads them; what it writes back loads again and is written back the same.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "registry/wine_prefix_store.h"
#include "text/exception.h"

namespace {

using tidra::wine::PrefixStoreOptions;
using tidra::wine::WinePrefixStore;

struct Prefix {
  Prefix() {
    char tmpl[] = "/tmp/tidra-store-fuzz-XXXXXX";
    root = mkdtemp(tmpl);
    dir = root + "/prefix";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/tmp");
    Write("user.reg", "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n");
    Write("userdef.reg", "WINE REGISTRY Version 2\n");
    options.server_tmp_root = root + "/tmp";
  }
  ~Prefix() { std::filesystem::remove_all(root); }
  void Write(const char* name, std::string_view data) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  std::string root, dir;
  PrefixStoreOptions options;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Prefix prefix;
  prefix.Write("system.reg", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string first;
  try {
    first = WinePrefixStore::Open(prefix.dir, prefix.options)->Serialize(WinePrefixStore::kSystem);
  } catch (const tidra::Exception&) {
    return 0;
  }
  prefix.Write("system.reg", first);
  std::string second;
  try {
    second = WinePrefixStore::Open(prefix.dir, prefix.options)->Serialize(WinePrefixStore::kSystem);
  } catch (const tidra::Exception&) {
    std::abort();  // what the store wrote must load
  }
  if (second != first) std::abort();
  return 0;
}
