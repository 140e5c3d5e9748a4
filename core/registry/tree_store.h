#pragma once
// TreeStore: the registry's rules over one in-memory Unicode tree, the namespace that Wine's
// server keeps (\REGISTRY\Machine, \REGISTRY\User\<sid>, \REGISTRY\User\.Default). MemoryStore is
// this tree alone; the Wine prefix store loads its files into it and writes them back.
//
// Names and string data are UTF-16 inside and cp932 at the RegistryStore interface, as Windows'
// "A" functions convert them: a name cp932 cannot hold enumerates with '?' in its place, so an
// open by that text finds nothing and the key is passed over, never merged or renamed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/registry/chunk_memory.h"
#include "core/registry/reg_name_order.h"
#include "core/registry/reg_node.h"
#include "core/registry/store.h"

namespace tidra {

class TreeStore : public RegistryStore {
 public:
  static constexpr std::u16string_view kDefaultUserSid = u"S-1-5-21-0-0-0-1000";

  // memory, when given, is where the keys take their memory; it outlives the store.
  explicit TreeStore(std::u16string user_sid = std::u16string(kDefaultUserSid),
                     ChunkMemory* memory = nullptr);
  ~TreeStore() override;

  RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                    KeyHandle* result) override;
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override;
  RegStatus CloseKey(KeyHandle key) override;
  RegStatus QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) override;
  RegStatus EnumKey(KeyHandle key, std::uint32_t index, std::string* name) override;
  RegStatus EnumValue(KeyHandle key, std::uint32_t index, std::string* name) override;
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override;
  RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) override;
  RegStatus QueryIsLink(KeyHandle key, bool* is_link) override;
  RegStatus DeleteOpenKey(KeyHandle key) override;
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override;
  RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                     std::string_view data) override;
  RegStatus QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                       std::string* data) override;
  RegStatus EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) override;
  RegStatus EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                       std::uint32_t* type, std::string* data) override;
  RegStatus OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                     std::uint32_t access, KeyHandle* result) override;
  RegStatus QueryKeyPathW(KeyHandle key, std::u16string* path) override;
  RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                       KeyHandle* result) override;
  RegStatus SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                      std::string_view data) override;
  RegStatus DeleteValueW(KeyHandle key, std::u16string_view name) override;
  RegStatus CreateLinkW(KeyHandle base, std::u16string_view subkey,
                        std::u16string_view target) override;

  // Direct access for loaders and tests: no access checks, no change notifications, links not
  // followed. Paths run from the namespace root: u"\\REGISTRY\\Machine\\Software".
  RegNode& Root() { return *root_; }
  RegNode* Find(std::u16string_view path) const;
  RegNode& Ensure(std::u16string_view path);
  // The node a predefined root key stands for; null when it has none (HKEY_PERFORMANCE_DATA,
  // HKEY_DYN_DATA) or, without create, when the key does not exist yet.
  RegNode* RootNode(KeyHandle root, bool create);
  // The key at subkey below a predefined root or an open handle, links followed; null when absent.
  RegNode* FindKey(KeyHandle base, std::u16string_view subkey);

  std::size_t OpenHandleCount() const { return handles_.size(); }
  // The SID of the user whose hive HKEY_CURRENT_USER is.
  const std::u16string& UserSid() const { return user_sid_; }

 protected:
  // Called after a key's values or its set of subkeys changed, and for a key just created.
  virtual void OnKeyChanged(RegNode& key);
  // Whether the key grants the access asked for. The base refuses anything beyond reading on a
  // key marked deny_write.
  virtual bool GrantsAccess(const RegNode& key, std::uint32_t access) const;

 private:
  struct Handle {
    RegNode* node;  // never freed while the tree lives, deleted or not
    std::uint32_t access;
  };

  // follow_last false: a link that is the path's last element is the result itself.
  RegStatus Resolve(KeyHandle base, std::u16string_view subkey, bool create, RegNode** result,
                    bool* created, bool follow_last = true);
  RegStatus ResolveFrom(RegNode* start, std::u16string_view path, bool create, int depth,
                        RegNode** result, bool* created, bool follow_last = true);
  RegStatus Open(KeyHandle base, std::u16string_view subkey, bool create, bool follow_last,
                 std::uint32_t access, KeyHandle* result);
  // Whether the key is one that never goes: the namespace's own branches, the hives' roots and
  // the keys the predefined roots stand for.
  bool IsFixed(const RegNode& key);
  RegStatus Remove(RegNode& key);
  RegNode* FollowLink(const RegNode& link, int depth);
  // RootNode without the remembered nodes.
  RegNode* FindRootNode(KeyHandle root, bool create);
  RegStatus Lookup(KeyHandle key, std::uint32_t needed, RegNode** node) const;
  KeyHandle NewHandle(RegNode& node, std::uint32_t access);

  std::u16string user_sid_;
  std::unique_ptr<RegNode> root_;
  // The node each predefined root stood for when last asked (null: none yet).
  std::array<RegNode*, kRegKeyCount> root_nodes_{};
  std::unordered_map<KeyHandle, Handle> handles_;
  KeyHandle next_handle_ = 0x100;
};

}  // namespace tidra
