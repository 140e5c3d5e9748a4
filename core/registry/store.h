#pragma once
// The registry store: a hierarchical key-and-value store shaped like the Windows registry API, its
// "A" functions and a few "W" ones, each mapping 1:1 onto a function of that API. TRegistry is
// written against this, so every store behaves alike; the contract tests in
// tests/core/registry/store_contract_test.cpp run one table of cases against each store.
//
// Contract:
// - Handles. The seven root key values (RootKeyValue below) are always valid
//   bases; Open/CreateKey return new handles that stay valid until CloseKey, even when the key
//   is deleted meanwhile (then every operation but CloseKey fails with kKeyDeleted).
// - Names cross in code page 932. Key and value names compare without letter case; subkeys and
//   values enumerate sorted as Wine keeps them (UTF-16 units folded to lower case, a shorter
//   prefix first). A subkey path is names joined by "\" (double-byte aware); "" names base.
// - A key can refuse full access: OpenKey/CreateKey asking for access it does not grant fail
//   with kAccessDenied.
// - DeleteKey removes a key that has no subkeys (kAccessDenied when it has some), with its values.
//   The keys that the predefined roots stand for and the roots of the hives (HKEY_LOCAL_MACHINE,
//   HKEY_USERS\.Default, the user's own key under HKEY_USERS) are never deleted: kAccessDenied.
// - Symbolic links are followed when a path passes through or ends at one, for opening and for
//   deleting alike. Only OpenKeyNoFollow opens a link as itself (RegOpenKeyExW with
//   REG_OPTION_OPEN_LINK): QueryIsLink then tells it is one, and DeleteOpenKey deletes the link and
//   leaves its target alone (NtDeleteKey on that handle). A link can be opened as itself also when
//   its target is missing.
// - The W operations see names and string data as the registry holds them, in UTF-16, so that
//   names cp932 cannot hold are read (and backed up) exactly. QueryKeyPathW names a key where it
//   really is in the registry's namespace, whatever links led to it: "\REGISTRY\Machine\...",
//   "\REGISTRY\User\<sid>\..." (the namespace's own levels in the store's letter case).
// - Changes are visible at once through every handle. Commit() makes them durable (a store with
//   files writes them); it throws tidra::Exception when it cannot, leaving the files as they were.
// - The store over a running system's registry (backends/win32) holds the registry's own answers
//   where they differ: subkeys and values enumerate in the system's order (Wine's server keeps the
//   order above; Windows sorts subkeys by their upper-case form, so "[" comes after "A", and lists
//   values in the order they were written); every change is made at once, so Commit() has nothing
//   to do.
// - The wide writes (CreateKeyW, SetValueW, DeleteValueW) behave as their A counterparts, with
//   names and string data in UTF-16.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tidra {

using KeyHandle = std::uint32_t;
using RegStatus = std::int32_t;  // Windows error codes

// The predefined roots in the Windows order; each root's key value is 0x80000000 + ordinal.
enum class RegKey : std::uint32_t {
  HKEY_CLASSES_ROOT,
  HKEY_CURRENT_USER,
  HKEY_LOCAL_MACHINE,
  HKEY_USERS,
  HKEY_PERFORMANCE_DATA,
  HKEY_CURRENT_CONFIG,
  HKEY_DYN_DATA,
};

constexpr std::size_t kRegKeyCount = 7;

// The member names, by ordinal: the texts RootKeyFromPath compares against.
constexpr std::array<std::string_view, kRegKeyCount> kRegKeyNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

constexpr KeyHandle RootKeyValue(RegKey key) {
  return 0x80000000u + static_cast<std::uint32_t>(key);
}

constexpr std::string_view RegKeyName(RegKey key) {
  return kRegKeyNames[static_cast<std::size_t>(key)];
}

constexpr bool IsRootKey(KeyHandle key) {
  return key >= RootKeyValue(RegKey::HKEY_CLASSES_ROOT) && key <= RootKeyValue(RegKey::HKEY_DYN_DATA);
}

namespace reg {
constexpr RegStatus kSuccess = 0;
constexpr RegStatus kFileNotFound = 2;
constexpr RegStatus kAccessDenied = 5;
constexpr RegStatus kInvalidHandle = 6;
constexpr RegStatus kInvalidParameter = 87;
constexpr RegStatus kNoMoreItems = 259;
constexpr RegStatus kKeyDeleted = 1018;

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyRead = 0x00020019;
constexpr std::uint32_t kDelete = 0x00010000;
constexpr std::uint32_t kKeyAllAccess = 0x000F003F;

constexpr std::uint32_t kOptionOpenLink = 0x0008;  // REG_OPTION_OPEN_LINK

constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegLink = 6;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;

// The REG_LINK value in which a symbolic link keeps its target.
constexpr std::u16string_view kLinkValueName = u"SymbolicLinkValue";
}  // namespace reg

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  virtual RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) = 0;
  // Opens subkey, creating it and every missing key above it.
  virtual RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                              KeyHandle* result) = 0;
  virtual RegStatus CloseKey(KeyHandle key) = 0;
  virtual RegStatus QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) = 0;
  // kNoMoreItems past the end.
  virtual RegStatus EnumKey(KeyHandle key, std::uint32_t index, std::string* name) = 0;
  // The unnamed value enumerates as "".
  virtual RegStatus EnumValue(KeyHandle key, std::uint32_t index, std::string* name) = 0;
  virtual RegStatus DeleteKey(KeyHandle base, std::string_view subkey) = 0;

  // Links, as themselves. OpenKeyNoFollow opens subkey as OpenKey does, but when its last element
  // is a link the link key itself is opened, not its target; links before that are followed.
  virtual RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                                    KeyHandle* result) = 0;
  // Whether the open key is a symbolic link; only a handle from OpenKeyNoFollow can be one.
  virtual RegStatus QueryIsLink(KeyHandle key, bool* is_link) = 0;
  // Deletes the key the handle holds open, on the terms of DeleteKey (no subkeys, no root) and
  // only when the handle was opened with DELETE access. Afterwards the handle is one to a deleted
  // key.
  virtual RegStatus DeleteOpenKey(KeyHandle key) = 0;

  virtual RegStatus DeleteValue(KeyHandle key, std::string_view name) = 0;
  // String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) carry cp932 bytes with their terminating
  // zero, as RegSetValueExA takes them; other types are raw bytes.
  virtual RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                             std::string_view data) = 0;
  // Strings come back as cp932 with their terminating zero, as RegQueryValueExA gives them.
  virtual RegStatus QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                               std::string* data) = 0;

  // Wide operations (RegEnumKeyExW, RegEnumValueW, RegOpenKeyExW, NtQueryKey KeyNameInformation).
  // The subkey name at index, as EnumKey orders them.
  virtual RegStatus EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) = 0;
  // The value at index, as EnumValue orders them: its name, its type and its data as stored
  // (strings as UTF-16LE bytes, normally with their terminating zero).
  virtual RegStatus EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                               std::uint32_t* type, std::string* data) = 0;
  // OpenKey with a UTF-16 subkey; with kOptionOpenLink in options, OpenKeyNoFollow.
  virtual RegStatus OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                             std::uint32_t access, KeyHandle* result) = 0;
  // Where the open key really is: its full name in the registry's namespace.
  virtual RegStatus QueryKeyPathW(KeyHandle key, std::u16string* path) = 0;

  // Wide writes (RegCreateKeyExW, RegSetValueExW, RegDeleteValueW), so that a restore puts back
  // names and strings that cp932 cannot hold. String data is as EnumValueW gives it (UTF-16LE
  // bytes). The defaults go through the A functions and refuse (kInvalidParameter) a name or a
  // string that cp932 cannot hold, rather than write another one; a store that holds Unicode
  // overrides them.
  virtual RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                               KeyHandle* result);
  virtual RegStatus SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                              std::string_view data);
  virtual RegStatus DeleteValueW(KeyHandle key, std::u16string_view name);

  // Makes the key at subkey below base a symbolic link to target, a full name in the registry's
  // namespace such as u"\\REGISTRY\\Machine\\Software\\Wine" (RegCreateKeyExW with
  // REG_OPTION_CREATE_LINK, then its REG_LINK value SymbolicLinkValue): made with the keys above it
  // when missing; a link that is there already takes the target; a key there that is not a link
  // stays as it is and refuses (kAccessDenied). The default refuses too: a store that can hold
  // links overrides it.
  virtual RegStatus CreateLinkW(KeyHandle base, std::u16string_view subkey,
                                std::u16string_view target);

  // Makes the changes so far durable; see the contract above.
  virtual void Commit() {}
};

}  // namespace tidra
