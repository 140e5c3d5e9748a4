// The store over the running system's registry in the store contract table. Run under Wine, that is
// the scratch prefix's registry, served by its Wine server.
//
// The cases write below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. Here those writes land in a key
// of the test's own, HKEY_CURRENT_USER\Software\Tidra contract <process>-<n>, which the store's
// end removes again: a path below either root is taken there, and the full names that the store
// gives back are turned into those the cases expect. The roots themselves, and HKEY_USERS, stay the
// system's, so the refusals to delete them are tried on the real keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/win32/win32_registry_store.h"
#include "core/registry/forwarding_store.h"
#include "core/registry/reg_export.h"
#include "tests/core/registry/store_factory.h"

#include <windows.h>
#include <sddl.h>

namespace tidra {
namespace {

constexpr KeyHandle kHKLM = win32::kLocalMachine;
constexpr KeyHandle kHKCU = win32::kCurrentUser;

class SandboxStore : public ForwardingStore {
 public:
  SandboxStore() : ForwardingStore(system_) {
    static int next = 0;
    const std::string name = "Software\\Tidra contract " + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(next++);
    EXPECT_EQ(system_.CreateKey(kHKCU, name, reg::kKeyAllAccess, &sandbox_), reg::kSuccess);
    EXPECT_EQ(system_.CreateKey(sandbox_, "Machine", reg::kKeyAllAccess, &machine_), reg::kSuccess);
    EXPECT_EQ(system_.CreateKey(sandbox_, "User", reg::kKeyAllAccess, &user_), reg::kSuccess);
    system_.QueryKeyPathW(sandbox_, &sandbox_path_);
    user_path_ = CurrentUserPath(system_);
  }

  ~SandboxStore() override {
    for (const std::wstring& path : locked_) SetAccess(path, L"D:(A;;KA;;;WD)");
    RemoveTree(sandbox_);
    system_.CloseKey(machine_);
    system_.CloseKey(user_);
    system_.CloseKey(sandbox_);
  }

  RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                    KeyHandle* result) override {
    return system_.OpenKey(Map(base, subkey.empty()), subkey, access, result);
  }
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override {
    return system_.CreateKey(Map(base, subkey.empty()), subkey, access, result);
  }
  RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                       KeyHandle* result) override {
    return system_.CreateKeyW(Map(base, subkey.empty()), subkey, access, result);
  }
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override {
    return system_.DeleteKey(Map(base, subkey.empty()), subkey);
  }
  RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) override {
    return system_.OpenKeyNoFollow(Map(base, subkey.empty()), subkey, access, result);
  }
  RegStatus OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                     std::uint32_t access, KeyHandle* result) override {
    return system_.OpenKeyW(Map(base, subkey.empty()), subkey, options, access, result);
  }
  // The target's full name as the cases give it (\REGISTRY\Machine\...) is the sandbox's.
  RegStatus CreateLinkW(KeyHandle base, std::u16string_view subkey, std::u16string_view target) override {
    const std::u16string machine = u"\\REGISTRY\\Machine";
    std::u16string real(target);
    if (FoldRegName(real).starts_with(FoldRegName(machine))) {
      real = sandbox_path_ + u"\\Machine" + real.substr(machine.size());
    }
    return system_.CreateLinkW(Map(base, subkey.empty()), subkey, real);
  }
  RegStatus QueryKeyPathW(KeyHandle key, std::u16string* path) override {
    const RegStatus status = system_.QueryKeyPathW(key, path);
    if (status != reg::kSuccess) return status;
    for (const auto& [inside, outside] :
         {std::pair<std::u16string, std::u16string>{sandbox_path_ + u"\\Machine", u"\\REGISTRY\\Machine"},
          {sandbox_path_ + u"\\User", user_path_}}) {
      const std::u16string folded = FoldRegName(*path);
      const std::u16string prefix = FoldRegName(inside);
      if (folded.starts_with(prefix) && (folded.size() == prefix.size() || folded[prefix.size()] == u'\\')) {
        *path = outside + path->substr(prefix.size());
        break;
      }
    }
    return reg::kSuccess;
  }

  // HKEY_LOCAL_MACHINE\link as a link to HKEY_LOCAL_MACHINE\target, as the system makes one.
  void MakeLink(std::string_view link, std::string_view target) {
    HKEY key = nullptr;
    const std::wstring name = Wide(Cp932ToUtf16(link));
    ASSERT_EQ(RegCreateKeyExW(MachineKey(), name.c_str(), 0, nullptr,
                              REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The target's full name, without a final zero.
    const std::wstring to = Wide(sandbox_path_ + u"\\Machine\\" + Cp932ToUtf16(target));
    EXPECT_EQ(RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.data()),
                             static_cast<DWORD>(to.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The key at path below root lets everyone read it and no more, as its security says.
  void DenyFullAccess(KeyHandle root, std::string_view path) {
    ASSERT_EQ(root, kHKLM);
    locked_.push_back(Wide(Cp932ToUtf16(path)));
    SetAccess(locked_.back(), L"D:P(A;;KR;;;WD)");
  }

  void MakeWideKey(std::u16string_view name) {
    HKEY key = nullptr;
    const std::wstring path = L"Wide\\" + Wide(std::u16string(name));
    ASSERT_EQ(RegCreateKeyExW(MachineKey(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring value = Wide(std::u16string(name));
    EXPECT_EQ(RegSetValueExW(key, value.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01"), 1),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

 private:
  static std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

  // Gives the key at path below HKEY_LOCAL_MACHINE the access list of an SDDL text.
  void SetAccess(const std::wstring& path, const wchar_t* sddl) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(MachineKey(), path.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
    RegCloseKey(key);
  }

  HKEY MachineKey() const { return static_cast<HKEY>(system_.SystemHandle(machine_)); }

  // A path below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER goes into the sandbox; the roots stay.
  KeyHandle Map(KeyHandle base, bool root_itself) const {
    if (root_itself) return base;
    if (base == kHKLM) return machine_;
    if (base == kHKCU) return user_;
    return base;
  }

  // Removes the key and everything below it; links go as themselves, their targets stay.
  void RemoveTree(KeyHandle parent) {
    std::u16string name;
    while (system_.EnumKeyW(parent, 0, &name) == reg::kSuccess) {
      KeyHandle child = 0;
      if (system_.OpenKeyW(parent, name, reg::kOptionOpenLink, reg::kKeyRead | reg::kDelete, &child) !=
          reg::kSuccess) {
        return;
      }
      bool is_link = false;
      system_.QueryIsLink(child, &is_link);
      if (!is_link) RemoveTree(child);
      const RegStatus status = system_.DeleteOpenKey(child);
      system_.CloseKey(child);
      if (status != reg::kSuccess) return;
    }
    if (parent == sandbox_) system_.DeleteOpenKey(sandbox_);
  }

  win32::Win32RegistryStore system_;
  KeyHandle sandbox_ = 0;
  KeyHandle machine_ = 0;
  KeyHandle user_ = 0;
  std::u16string sandbox_path_;
  std::u16string user_path_;
  std::vector<std::wstring> locked_;  // below HKEY_LOCAL_MACHINE
};

}  // namespace

std::vector<StoreFactory> SystemStoreFactories() {
  return {
      {"Win32", [] { return std::make_unique<SandboxStore>(); },
       [](RegistryStore& s, KeyHandle root, std::string_view path) {
         static_cast<SandboxStore&>(s).DenyFullAccess(root, path);
       },
       [](RegistryStore& s, std::string_view link, std::string_view target) {
         static_cast<SandboxStore&>(s).MakeLink(link, target);
       },
       [](RegistryStore& s, std::u16string_view name) { static_cast<SandboxStore&>(s).MakeWideKey(name); }},
  };
}

}  // namespace tidra
