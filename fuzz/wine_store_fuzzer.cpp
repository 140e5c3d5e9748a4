// Arbitrary bytes as a prefix's system.reg: the store either refuses them with an exception or
// loads them; what it writes back loads again and is written back the same. Then the clean-ups
// delete trees of it, links anywhere in them (to themselves, above them, into user.reg): they
// end, deleting all of HKEY_LOCAL_MACHINE touches no other file, no handle is left open, and
// what is left is written back loadable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/wine/wine_prefix_store.h"
#include "core/registry/cleanup.h"
#include "core/registry/forwarding_store.h"
#include "core/text/exception.h"
#include "testing/scratch_folder.h"

namespace {

using tidra::wine::PrefixStoreOptions;
using tidra::wine::WinePrefixStore;

struct Prefix {
  Prefix() {
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/tmp");
    // A key of the user's for links in system.reg to point at.
    Write("user.reg",
          "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
          "\n[Software\\\\Kept] 1\n\"v\"=dword:1\n");
    Write("userdef.reg", "WINE REGISTRY Version 2\n");
    options.server_tmp_root = root + "/tmp";
  }
  void Write(const char* name, std::string_view data) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  const tidra::testing::ScratchFolder folder{"tidra-store-fuzz"};
  const std::string root = folder.Path().string();
  const std::string dir = folder / "prefix";
  PrefixStoreOptions options;
};

// The key's names and values and those of every key below it.
std::u16string Contents(const tidra::RegNode& key) {
  std::u16string text = key.name + u"{";
  for (const tidra::RegValue& v : key.Values()) {
    text += v.name();
    text += u'=';
    for (char byte : v.data()) text += static_cast<char16_t>(static_cast<unsigned char>(byte));
    text += u';';
  }
  for (std::size_t i = 0; i < key.ChildCount(); ++i) text += Contents(key.ChildAt(i));
  return text + u"}";
}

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

  // The clean-ups over what was written; nothing is committed, so the files stay as they are.
  class NoCommit : public tidra::ForwardingStore {
   public:
    using ForwardingStore::ForwardingStore;
    void Commit() override {}
  };
  std::string cleaned;
  {
    const auto store = WinePrefixStore::Open(prefix.dir, prefix.options);
    NoCommit view(*store);
    tidra::PruneEmptySubkeys(view, "HKEY_LOCAL_MACHINE\\Software");
    tidra::PruneTimeZones(view, "GMT");
    try {
      tidra::PruneCountries(view, 81);
    } catch (const tidra::Exception&) {
      // A country that is no number stops that clean-up.
    }
    const std::u16string users_before = Contents(*store->Find(u"\\REGISTRY\\User"));
    tidra::DeleteAllSubkeys(view, "HKEY_LOCAL_MACHINE\\");
    if (Contents(*store->Find(u"\\REGISTRY\\User")) != users_before) {
      std::abort();  // deleting below HKEY_LOCAL_MACHINE reached out of it
    }
    if (store->OpenHandleCount() != 0) std::abort();
    cleaned = store->Serialize(WinePrefixStore::kSystem);
  }
  prefix.Write("system.reg", cleaned);
  try {
    if (WinePrefixStore::Open(prefix.dir, prefix.options)->Serialize(WinePrefixStore::kSystem) !=
        cleaned) {
      std::abort();
    }
  } catch (const tidra::Exception&) {
    std::abort();  // what the clean-ups left must load
  }
  return 0;
}
