/*
 * Maps the store's numeric handles to the system's HKEYs and forwards each operation to the wide
 * registry functions. OpenWide and CreateKeyW obtain a key, Adopt records it in open_ under a new
 * number, Find turns that number back into an HKEY, and CloseKey drops the record, which closes
 * the key. The functions taking code page 932 text convert it and share the wide path, save
 * QueryValue, which asks the system itself. Deletions of keys all end in DeleteOpenKey, which
 * checks the key's full kernel name against the list kept by IsFixed.
 */
#include "backends/win32/win32_registry_store.h"

#include <algorithm>
#include <cstring>

#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"

// Last: it makes the roots' names macros (win32_registry_store.h).
#include <windows.h>
#include <winternl.h>

// ntdll's own names for what the Win32 API cannot do: the name of an open key, deleting the key a
// handle holds (a link itself, opened with REG_OPTION_OPEN_LINK), opening a key by its full name.
extern "C" {
NTSTATUS NTAPI NtQueryKey(HANDLE key, int info_class, void* info, ULONG length, ULONG* result_length);
NTSTATUS NTAPI NtDeleteKey(HANDLE key);
NTSTATUS NTAPI NtOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
NTSTATUS NTAPI RtlFormatCurrentUserKeyPath(UNICODE_STRING* path);
VOID NTAPI RtlFreeUnicodeString(UNICODE_STRING* text);
}

namespace tidra::win32 {
namespace {

constexpr int kKeyNameInformation = 3;
constexpr wchar_t kLinkValueName[] = L"SymbolicLinkValue";

// wchar_t has 16 bits on Windows, so the units can be passed as they are. The pointer lives only
// as long as text: a temporary passed here lasts to the end of the full call expression and no
// further.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Needs a handle for which IsRootKey holds, since the index is not checked. The table is ordered
// by distance from kClassesRoot: distance 2 gives HKEY_LOCAL_MACHINE.
HKEY PredefinedKey(KeyHandle root) {
  static const HKEY kRoots[kRegKeyCount] = {HKEY_CLASSES_ROOT,     HKEY_CURRENT_USER,
                                            HKEY_LOCAL_MACHINE,    HKEY_USERS,
                                            HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG,
                                            HKEY_DYN_DATA};
  return kRoots[root - kClassesRoot];
}

// The full name of the key a predefined root stands for; empty for the roots that stand for none.
std::wstring RootKeyName(KeyHandle root) {
  // The distances are those of the table in PredefinedKey; 4 and 6, the performance and dynamic
  // data, have no key in this namespace and fall to the default.
  switch (root - kClassesRoot) {
    case 0: return L"\\REGISTRY\\Machine\\Software\\Classes";
    case 1: {
      UNICODE_STRING user{};
      if (RtlFormatCurrentUserKeyPath(&user) < 0) return {};
      // Length counts bytes, not characters, and leaves out any final zero. The text is copied
      // before the system's buffer is freed.
      std::wstring name(user.Buffer, user.Length / sizeof(wchar_t));
      RtlFreeUnicodeString(&user);
      return name;
    }
    case 2: return L"\\REGISTRY\\Machine";
    case 3: return L"\\REGISTRY\\User";
    case 5: return L"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current";
    default: return {};
  }
}

// Warnings are negative as well as errors, so a status such as 0x80000005 counts as a failure. An
// access-denied status, 0xC0000022, becomes the Win32 code 5.
RegStatus FromNtStatus(NTSTATUS status) {
  return status >= 0 ? reg::kSuccess : static_cast<RegStatus>(RtlNtStatusToDosError(status));
}

// The full name of an open key in the registry's namespace.
RegStatus KeyPath(HKEY key, std::u16string* path) {
  std::string buffer(512, '\0');
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status = NtQueryKey(key, kKeyNameInformation, buffer.data(),
                                   static_cast<ULONG>(buffer.size()), &needed);
    if (status >= 0) {
      // The result is a 32-bit length in bytes with the name right behind it, not ended by a zero.
      // For \REGISTRY\Machine, 17 characters, the length is 34 and the name starts at byte 4.
      ULONG bytes = 0;
      std::memcpy(&bytes, buffer.data(), sizeof bytes);
      path->assign(reinterpret_cast<const char16_t*>(buffer.data() + sizeof bytes), bytes / 2);
      return reg::kSuccess;
    }
    // STATUS_BUFFER_OVERFLOW, STATUS_BUFFER_TOO_SMALL
    if ((status == static_cast<LONG>(0x80000005) || status == static_cast<LONG>(0xC0000023)) &&
        needed > buffer.size()) {
      // The buffer strictly grows on each retry, as the condition demands, so the loop cannot
      // repeat with the same size.
      buffer.resize(needed);
      continue;
    }
    return FromNtStatus(status);
  }
}

// UTF-16LE bytes as units; an odd last byte is dropped.
std::u16string UnitsOf(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

// Data of these types is text, which the code page 932 functions convert on the way in and out;
// data of other types passes through them byte for byte.
bool IsStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

// A handle of the kernel's own to the key a predefined root stands for: an empty subkey opened on
// the root gives back the root's value, which NtQueryKey and NtDeleteKey do not take.
RegStatus OpenRootKey(KeyHandle root, std::uint32_t access, HKEY* result) {
  // Kept in a variable of its own because the UNICODE_STRING points into it and it must outlive
  // the NtOpenKey call. Both lengths below are in bytes.
  std::wstring name = RootKeyName(root);
  if (name.empty()) return reg::kFileNotFound;
  UNICODE_STRING text{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE handle = nullptr;
  const RegStatus status = FromNtStatus(NtOpenKey(&handle, access, &attributes));
  // *result is set on success only, and the caller then owns the handle: it either closes it with
  // RegCloseKey or gives it to Adopt.
  if (status == reg::kSuccess) *result = static_cast<HKEY>(handle);
  return status;
}

}  // namespace

// What the store knows of one open key. It owns the HKEY, so erasing the entry from open_ closes
// it. access is what was asked for at opening and is checked again before a deletion; is_link is
// settled at opening and not looked up later.
struct Win32RegistryStore::Open {
  HKEY hkey = nullptr;
  std::uint32_t access = 0;
  bool is_link = false;
  ~Open() {
    if (hkey != nullptr) RegCloseKey(hkey);
  }
};

Win32RegistryStore::Win32RegistryStore() = default;
Win32RegistryStore::~Win32RegistryStore() = default;

// The handle is lent, not given: it still belongs to the store, and CloseKey ends its life.
void* Win32RegistryStore::SystemHandle(KeyHandle key) const {
  void* hkey = nullptr;
  return Find(key, &hkey) == reg::kSuccess ? hkey : nullptr;
}

// Roots are answered from the table and have no entry in open_; other handles must be there. The
// HKEY stays the store's, so callers must not close it.
RegStatus Win32RegistryStore::Find(KeyHandle key, void** hkey) const {
  if (IsRootKey(key)) {
    *hkey = PredefinedKey(key);
    return reg::kSuccess;
  }
  const auto it = open_.find(key);
  if (it == open_.end()) return reg::kInvalidHandle;
  *hkey = it->second->hkey;
  return reg::kSuccess;
}

// Takes over hkey and gives it a number. The search passes over 0, the roots' values and numbers
// still in use, which matters once next_ has wrapped round. A closed number is not handed out
// again at once: after 1 and 2, closing 1 still makes the next key 3.
RegStatus Win32RegistryStore::Adopt(void* hkey, std::uint32_t access, bool is_link,
                                    KeyHandle* result) {
  auto open = std::make_unique<Open>();
  open->hkey = static_cast<HKEY>(hkey);
  open->access = access;
  open->is_link = is_link;
  while (open_.count(next_) != 0 || next_ == 0 || IsRootKey(next_)) ++next_;
  *result = next_++;
  open_.emplace(*result, std::move(open));
  return reg::kSuccess;
}

// Common path of all the opening functions. follow_last concerns only the last part of subkey:
// when it is false and that part is a link, the link itself is opened instead of its target.
RegStatus Win32RegistryStore::OpenWide(KeyHandle base, std::u16string_view subkey, bool follow_last,
                                       std::uint32_t access, KeyHandle* result) {
  void* parent = nullptr;
  RegStatus status = Find(base, &parent);
  if (status != reg::kSuccess) return status;
  // A view need not end in a zero, which the system call requires, so the name is copied.
  const std::u16string name(subkey);
  HKEY hkey = nullptr;
  // Opening an empty subkey on a root must still yield a kernel handle, because KeyPath and
  // NtDeleteKey are later used on it.
  if (IsRootKey(base) && name.empty()) {
    status = OpenRootKey(base, access, &hkey);
    if (status != reg::kSuccess) return status;
    return Adopt(hkey, access, false, result);
  }
  status = RegOpenKeyExW(static_cast<HKEY>(parent), Wide(name), follow_last ? 0 : REG_OPTION_OPEN_LINK,
                         access, &hkey);
  if (status != reg::kSuccess) return status;
  bool is_link = false;
  if (!follow_last) {
    // A link is a key holding its target as the REG_LINK value SymbolicLinkValue; read through a
    // handle of its own, as the one asked for may not grant reading.
    HKEY reader = nullptr;
    if (RegOpenKeyExW(hkey, L"", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &reader) == ERROR_SUCCESS) {
      DWORD type = REG_NONE;
      // With no buffer passed, the call only tells whether the value exists and of what type; both
      // are needed, as an ordinary key may hold a value of that name.
      is_link = RegQueryValueExW(reader, kLinkValueName, nullptr, &type, nullptr, nullptr) ==
                    ERROR_SUCCESS &&
                type == REG_LINK;
      RegCloseKey(reader);
    }
  }
  return Adopt(hkey, access, is_link, result);
}

RegStatus Win32RegistryStore::OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                                      KeyHandle* result) {
  return OpenWide(base, Cp932ToUtf16(subkey), true, access, result);
}

RegStatus Win32RegistryStore::OpenKeyNoFollow(KeyHandle base, std::string_view subkey,
                                              std::uint32_t access, KeyHandle* result) {
  return OpenWide(base, Cp932ToUtf16(subkey), false, access, result);
}

// Of options only the open-link bit is looked at.
RegStatus Win32RegistryStore::OpenKeyW(KeyHandle base, std::u16string_view subkey,
                                       std::uint32_t options, std::uint32_t access,
                                       KeyHandle* result) {
  return OpenWide(base, subkey, (options & reg::kOptionOpenLink) == 0, access, result);
}

RegStatus Win32RegistryStore::CreateKey(KeyHandle base, std::string_view subkey,
                                        std::uint32_t access, KeyHandle* result) {
  return CreateKeyW(base, Cp932ToUtf16(subkey), access, result);
}

RegStatus Win32RegistryStore::CreateKeyW(KeyHandle base, std::u16string_view subkey,
                                         std::uint32_t access, KeyHandle* result) {
  void* parent = nullptr;
  RegStatus status = Find(base, &parent);
  if (status != reg::kSuccess) return status;
  // A root always stands for a key that exists already, so there is nothing to create and the call
  // becomes an opening.
  if (IsRootKey(base) && subkey.empty()) return OpenWide(base, u"", true, access, result);
  const std::u16string name(subkey);
  HKEY hkey = nullptr;
  // Opens the key when it exists and creates it otherwise, along with missing keys on the way; the
  // caller is not told which happened.
  status = RegCreateKeyExW(static_cast<HKEY>(parent), Wide(name), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access, nullptr, &hkey, nullptr);
  if (status != reg::kSuccess) return status;
  return Adopt(hkey, access, false, result);
}

// Closing a root succeeds without effect. For the others, erasing the entry runs its destructor,
// which closes the HKEY; a second close of the same handle gives kInvalidHandle.
RegStatus Win32RegistryStore::CloseKey(KeyHandle key) {
  if (IsRootKey(key)) return reg::kSuccess;
  return open_.erase(key) == 1 ? reg::kSuccess : reg::kInvalidHandle;
}

RegStatus Win32RegistryStore::QueryInfoKey(KeyHandle key, std::uint32_t* subkeys,
                                           std::uint32_t* values) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  // Counts go through DWORD variables because DWORD and std::uint32_t are different types here,
  // and so that either pointer may be null and neither target changes on failure.
  DWORD subkey_count = 0, value_count = 0;
  status = RegQueryInfoKeyW(static_cast<HKEY>(hkey), nullptr, nullptr, nullptr, &subkey_count,
                            nullptr, nullptr, &value_count, nullptr, nullptr, nullptr, nullptr);
  if (status != reg::kSuccess) return status;
  if (subkeys != nullptr) *subkeys = subkey_count;
  if (values != nullptr) *values = value_count;
  return reg::kSuccess;
}

RegStatus Win32RegistryStore::EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  // Key names have at most 255 characters, so 256 with the zero is normally enough.
  std::wstring buffer(256, L'\0');
  for (;;) {
    // Set anew on each round: the call takes the room in characters, its zero included, and gives
    // back the name's length without it.
    DWORD length = static_cast<DWORD>(buffer.size());
    status = RegEnumKeyExW(static_cast<HKEY>(hkey), index, buffer.data(), &length, nullptr, nullptr,
                           nullptr, nullptr);
    // The size test allows one enlargement only; if the larger buffer is refused too, the status
    // goes back to the caller.
    if (status == ERROR_MORE_DATA && buffer.size() < 32768) {
      buffer.resize(32768);
      continue;
    }
    if (status == reg::kSuccess) name->assign(reinterpret_cast<const char16_t*>(buffer.data()), length);
    return status;
  }
}

RegStatus Win32RegistryStore::EnumKey(KeyHandle key, std::uint32_t index, std::string* name) {
  std::u16string wide;
  const RegStatus status = EnumKeyW(key, index, &wide);
  if (status == reg::kSuccess) *name = Utf16ToCp932(wide);
  return status;
}

// Any of name, type and data may be null. Data comes back as the registry holds it, so strings are
// UTF-16 bytes, unlike in QueryValue.
RegStatus Win32RegistryStore::EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                                         std::uint32_t* type, std::string* data) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  std::wstring buffer(16384, L'\0');  // the longest value name the registry takes, and its zero
  std::string bytes;
  for (;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    DWORD value_type = REG_NONE;
    // bytes starts empty, so the first round mostly learns the size: a value of 12 bytes answers
    // ERROR_MORE_DATA with size 12, and the second round fetches it. An empty value succeeds at
    // once.
    DWORD size = static_cast<DWORD>(bytes.size());
    status = RegEnumValueW(static_cast<HKEY>(hkey), index, buffer.data(), &length, nullptr,
                           &value_type, data != nullptr ? reinterpret_cast<BYTE*>(bytes.data()) : nullptr,
                           data != nullptr ? &size : nullptr);
    // Retrying only when size has grown keeps the loop from spinning if the error has another
    // cause; a value that grew between two rounds simply gets one more.
    if (status == ERROR_MORE_DATA && data != nullptr && size > bytes.size()) {
      bytes.resize(size);
      continue;
    }
    if (status != reg::kSuccess) return status;
    if (name != nullptr) name->assign(reinterpret_cast<const char16_t*>(buffer.data()), length);
    if (type != nullptr) *type = value_type;
    if (data != nullptr) {
      // The value may have shrunk since the buffer was sized, so the length of the last answer
      // counts.
      bytes.resize(size);
      *data = std::move(bytes);
    }
    return reg::kSuccess;
  }
}

RegStatus Win32RegistryStore::EnumValue(KeyHandle key, std::uint32_t index, std::string* name) {
  std::u16string wide;
  const RegStatus status = EnumValueW(key, index, &wide, nullptr, nullptr);
  if (status == reg::kSuccess) *name = Utf16ToCp932(wide);
  return status;
}

// Compares folded names, so case makes no difference, and whole names, so keys below a fixed one
// are not held back. The list is built on the first call and kept as long as the store.
bool Win32RegistryStore::IsFixed(const std::u16string& path) {
  if (fixed_.empty()) {
    fixed_ = {FoldRegName(u"\\REGISTRY"), FoldRegName(u"\\REGISTRY\\Machine"),
              FoldRegName(u"\\REGISTRY\\User"), FoldRegName(u"\\REGISTRY\\User\\.Default")};
    for (KeyHandle root = kClassesRoot; IsRootKey(root); ++root) {
      HKEY hkey = nullptr;
      // Roots with no key behind them, or whose key does not open, add nothing to the list.
      if (OpenRootKey(root, KEY_QUERY_VALUE, &hkey) != reg::kSuccess) continue;
      std::u16string root_path;
      // The name is asked of the open key instead of taken from RootKeyName, because
      // CurrentControlSet is a link: an open key reports the name the link leads to, and that is
      // what path will hold.
      if (KeyPath(hkey, &root_path) == reg::kSuccess) fixed_.push_back(FoldRegName(root_path));
      RegCloseKey(hkey);
    }
  }
  return std::find(fixed_.begin(), fixed_.end(), FoldRegName(path)) != fixed_.end();
}

// Deletes the key a handle stands for, be it a link opened without following. The handle stays in
// open_ even after success, so the caller must still call CloseKey.
RegStatus Win32RegistryStore::DeleteOpenKey(KeyHandle key) {
  if (IsRootKey(key)) return reg::kAccessDenied;
  const auto it = open_.find(key);
  if (it == open_.end()) return reg::kInvalidHandle;
  std::u16string path;
  // Asking for the name also finds out that the key has been deleted already; the error then ends
  // the call here.
  const RegStatus status = KeyPath(it->second->hkey, &path);
  if (status != reg::kSuccess) return status;
  // The root test above sees only the predefined values. A handle made by opening an empty subkey
  // on HKEY_CURRENT_USER has an ordinary number, and it is its full name that gets it refused
  // here.
  if (IsFixed(path) || (it->second->access & reg::kDelete) == 0) return reg::kAccessDenied;
  // The system refuses a key that still has subkeys.
  return FromNtStatus(NtDeleteKey(it->second->hkey));
}

// Opens with the right to delete only and follows links, so if subkey names a link, the key it
// leads to is the one deleted. To delete a link itself, use OpenKeyNoFollow and then
// DeleteOpenKey.
RegStatus Win32RegistryStore::DeleteKey(KeyHandle base, std::string_view subkey) {
  KeyHandle key = 0;
  RegStatus status = OpenKey(base, subkey, reg::kDelete, &key);
  if (status != reg::kSuccess) return status;
  status = DeleteOpenKey(key);
  // Closed whatever the outcome, and without touching status, which still holds the result of the
  // deletion. The system drops a deleted key only when its last handle is closed.
  CloseKey(key);
  return status;
}

RegStatus Win32RegistryStore::DeleteValue(KeyHandle key, std::string_view name) {
  return DeleteValueW(key, Cp932ToUtf16(name));
}

RegStatus Win32RegistryStore::DeleteValueW(KeyHandle key, std::u16string_view name) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  return RegDeleteValueW(static_cast<HKEY>(hkey), Wide(std::u16string(name)));
}

RegStatus Win32RegistryStore::SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                                       std::string_view data) {
  // Numbers and binary data must not go through the text conversion, which would change their
  // bytes.
  if (!IsStringType(type)) return SetValueW(key, Cp932ToUtf16(name), type, data);
  const std::u16string text = Cp932ToUtf16(data);
  // The size is in bytes: "AB" becomes two units and is stored as 4 bytes. No final zero is added,
  // so the caller's data must bring its own.
  return SetValueW(key, Cp932ToUtf16(name), type,
                   std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

// Stores data byte for byte; for string types it must already be UTF-16 bytes.
RegStatus Win32RegistryStore::SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                                        std::string_view data) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  return RegSetValueExW(static_cast<HKEY>(hkey), Wide(std::u16string(name)), 0, type,
                        reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

// Makes a registry link or points an existing one elsewhere. target must be a full kernel name
// such as QueryKeyPathW gives, beginning with \REGISTRY, not one that begins with
// HKEY_LOCAL_MACHINE.
RegStatus Win32RegistryStore::CreateLinkW(KeyHandle base, std::u16string_view subkey,
                                          std::u16string_view target) {
  void* parent = nullptr;
  RegStatus status = Find(base, &parent);
  if (status != reg::kSuccess) return status;
  const std::u16string name(subkey);
  constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;
  HKEY link = nullptr;
  DWORD disposition = 0;
  status = RegCreateKeyExW(static_cast<HKEY>(parent), Wide(name), 0, nullptr,
                           REG_OPTION_NON_VOLATILE | REG_OPTION_CREATE_LINK, kAccess, nullptr, &link,
                           &disposition);
  if (status == ERROR_SUCCESS && disposition == REG_OPENED_EXISTING_KEY) {
    // Opened through the link, if it is one: its target must not take the value.
    RegCloseKey(link);
    // This sends the case into the block below, which opens the key again without following it.
    status = ERROR_ALREADY_EXISTS;
  }
  if (status != ERROR_SUCCESS) {
    // A key of that name is there: a link takes the new target, any other key stays as it is.
    if (RegOpenKeyExW(static_cast<HKEY>(parent), Wide(name), REG_OPTION_OPEN_LINK, kAccess, &link) !=
        ERROR_SUCCESS) {
      // The status of the creation is returned, not that of this second opening, as it tells why
      // no link could be made.
      return status;
    }
    DWORD type = REG_NONE;
    // Only a key that already holds a link target may be given a new one; without this test an
    // ordinary key would receive a link's value.
    if (RegQueryValueExW(link, kLinkValueName, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
        type != REG_LINK) {
      RegCloseKey(link);
      return reg::kAccessDenied;
    }
  }
  // The target as the registry keeps it: UTF-16 without a final zero.
  status = RegSetValueExW(link, kLinkValueName, 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                          static_cast<DWORD>(target.size() * sizeof(char16_t)));
  RegCloseKey(link);
  return status;
}

RegStatus Win32RegistryStore::QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                                         std::string* data) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  const std::u16string wide_name = Cp932ToUtf16(name);
  // Short values fit at the first try; a longer one reports its size and is read again with that
  // much room.
  std::string bytes(64, '\0');
  for (;;) {
    DWORD value_type = REG_NONE;
    DWORD size = static_cast<DWORD>(bytes.size());
    status = RegQueryValueExW(static_cast<HKEY>(hkey), Wide(wide_name), nullptr, &value_type,
                              reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (status == ERROR_MORE_DATA && size > bytes.size()) {
      bytes.resize(size);
      continue;
    }
    if (status != reg::kSuccess) return status;
    bytes.resize(size);
    if (type != nullptr) *type = value_type;
    // For REG_SZ text "AB" with its zero, 6 bytes are read and 3 units go to the conversion, the
    // zero among them. Other types are handed over unchanged.
    if (data != nullptr) *data = IsStringType(value_type) ? Utf16ToCp932(UnitsOf(bytes)) : bytes;
    return reg::kSuccess;
  }
}

RegStatus Win32RegistryStore::QueryIsLink(KeyHandle key, bool* is_link) {
  const auto it = open_.find(key);
  // A root has no entry in open_ and is never a link; any other handle without an entry is
  // invalid.
  if (it == open_.end()) return IsRootKey(key) ? (*is_link = false, reg::kSuccess) : reg::kInvalidHandle;
  std::u16string path;  // whether the key is still there
  const RegStatus status = KeyPath(it->second->hkey, &path);
  if (status != reg::kSuccess) return status;
  *is_link = it->second->is_link;
  return reg::kSuccess;
}

RegStatus Win32RegistryStore::QueryKeyPathW(KeyHandle key, std::u16string* path) {
  void* hkey = nullptr;
  RegStatus status = Find(key, &hkey);
  if (status != reg::kSuccess) return status;
  if (!IsRootKey(key)) return KeyPath(static_cast<HKEY>(hkey), path);
  // A predefined root is no handle of the kernel's: its path is that of the key it stands for.
  HKEY opened = nullptr;
  // This handle serves only to ask for the name. It is never given to Adopt, so it must be closed
  // here, whether or not KeyPath succeeds.
  status = OpenRootKey(key, KEY_QUERY_VALUE, &opened);
  if (status != reg::kSuccess) return status;
  status = KeyPath(opened, path);
  RegCloseKey(opened);
  return status;
}

}  // namespace tidra::win32
