#pragma once
// A store that passes every call to another one and fails, records or interferes on demand.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "registry/store.h"
#include "text/exception.h"

namespace tidra::testing {

class FaultyStore : public RegistryStore {
 public:
  explicit FaultyStore(RegistryStore& inner) : inner_(inner) {}

  // Faults and hooks.
  bool fail_set_value = false;
  std::optional<std::string> commit_error;  // Commit() throws Exception with this text
  std::function<void()> before_delete_key;  // runs before every DeleteKey
  // Opens with full access of a subkey text for which this gives true fail with kAccessDenied,
  // while deleting it still works (a key whose rights allow deletion but not writing).
  std::function<bool(std::string_view subkey)> refuse_full_access;

  // Records.
  int commits = 0;
  std::vector<std::string> deleted;  // the subkey texts of successful DeleteKey calls

  RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                    KeyHandle* result) override {
    if (Refused(subkey, access)) return reg::kAccessDenied;
    return inner_.OpenKey(base, subkey, access, result);
  }
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override {
    if (Refused(subkey, access)) return reg::kAccessDenied;
    return inner_.CreateKey(base, subkey, access, result);
  }
  RegStatus CloseKey(KeyHandle key) override { return inner_.CloseKey(key); }
  RegStatus QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) override {
    return inner_.QueryInfoKey(key, subkeys, values);
  }
  RegStatus EnumKey(KeyHandle key, std::uint32_t index, std::string* name) override {
    return inner_.EnumKey(key, index, name);
  }
  RegStatus EnumValue(KeyHandle key, std::uint32_t index, std::string* name) override {
    return inner_.EnumValue(key, index, name);
  }
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override {
    if (before_delete_key) before_delete_key();
    const RegStatus status = inner_.DeleteKey(base, subkey);
    if (status == reg::kSuccess) deleted.emplace_back(subkey);
    return status;
  }
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override {
    return inner_.DeleteValue(key, name);
  }
  RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                     std::string_view data) override {
    if (fail_set_value) return reg::kAccessDenied;
    return inner_.SetValue(key, name, type, data);
  }
  RegStatus QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                       std::string* data) override {
    return inner_.QueryValue(key, name, type, data);
  }
  void Commit() override {
    ++commits;
    if (commit_error) throw Exception(*commit_error);
    inner_.Commit();
  }

 private:
  bool Refused(std::string_view subkey, std::uint32_t access) const {
    return refuse_full_access && access == reg::kKeyAllAccess && refuse_full_access(subkey);
  }

  RegistryStore& inner_;
};

}  // namespace tidra::testing
