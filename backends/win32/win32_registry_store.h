#pragma once
// The registry store over the running system's registry, through the Win32 API's wide functions
// (and ntdll's NtQueryKey and NtDeleteKey, which the API has no other name for). Names cross the
// store's interface in code page 932 as in every store; the registry holds them in UTF-16.
//
// Where it departs from the contract (store.h), because the system decides:
// - Subkeys enumerate in the system's own order. Wine's server keeps them, and values, sorted as
//   the contract says; Windows sorts subkeys by their upper-case form and keeps values in the order
//   they were written.
// - Every change is made at once, as the registry makes it; Commit() has nothing left to do.
// - The system's own access checks hold; a key refuses full access when its security says so.
// The refusals the contract adds to the system's own are made here: the hives' roots, the keys the
// predefined roots stand for, HKEY_USERS\.Default and the user's own key are never deleted.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/registry/store.h"

namespace tidra::win32 {

// The predefined roots by value: <windows.h> makes their names (HKEY_LOCAL_MACHINE...) macros, so
// files that include it name the roots through these, and include it after the core's headers.
constexpr KeyHandle kClassesRoot = RootKeyValue(RegKey::HKEY_CLASSES_ROOT);
constexpr KeyHandle kCurrentUser = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kLocalMachine = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kUsers = RootKeyValue(RegKey::HKEY_USERS);

class Win32RegistryStore : public RegistryStore {
 public:
  Win32RegistryStore();
  ~Win32RegistryStore() override;
  Win32RegistryStore(const Win32RegistryStore&) = delete;
  Win32RegistryStore& operator=(const Win32RegistryStore&) = delete;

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
  void Commit() override {}

  // The system's own handle (an HKEY) behind a handle of the store or a predefined root; null for
  // one the store does not know. For tests and tools that need a call the store does not make.
  void* SystemHandle(KeyHandle key) const;

 private:
  struct Open;
  RegStatus Find(KeyHandle key, void** hkey) const;
  RegStatus OpenWide(KeyHandle base, std::u16string_view subkey, bool follow_last,
                     std::uint32_t access, KeyHandle* result);
  RegStatus Adopt(void* hkey, std::uint32_t access, bool is_link, KeyHandle* result);
  // Whether the key at that full name is one that is never deleted.
  bool IsFixed(const std::u16string& path);

  std::unordered_map<KeyHandle, std::unique_ptr<Open>> open_;
  KeyHandle next_ = 1;
  std::vector<std::u16string> fixed_;  // folded full names, made on first need
};

}  // namespace tidra::win32
