#pragma once
// A store that passes every call to another one and fails, records or interferes on demand.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/registry/forwarding_store.h"
#include "core/text/exception.h"

namespace tidra::testing {

class FaultyStore : public ForwardingStore {
 public:
  explicit FaultyStore(RegistryStore& inner) : ForwardingStore(inner) {}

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
    return ForwardingStore::OpenKey(base, subkey, access, result);
  }
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override {
    if (Refused(subkey, access)) return reg::kAccessDenied;
    return ForwardingStore::CreateKey(base, subkey, access, result);
  }
  RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) override {
    if (Refused(subkey, access)) return reg::kAccessDenied;
    return ForwardingStore::OpenKeyNoFollow(base, subkey, access, result);
  }
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override {
    if (before_delete_key) before_delete_key();
    const RegStatus status = ForwardingStore::DeleteKey(base, subkey);
    if (status == reg::kSuccess) deleted.emplace_back(subkey);
    return status;
  }
  RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                     std::string_view data) override {
    if (fail_set_value) return reg::kAccessDenied;
    return ForwardingStore::SetValue(key, name, type, data);
  }
  void Commit() override {
    ++commits;
    if (commit_error) throw Exception(*commit_error);
    ForwardingStore::Commit();
  }

 private:
  bool Refused(std::string_view subkey, std::uint32_t access) const {
    return refuse_full_access && access == reg::kKeyAllAccess && refuse_full_access(subkey);
  }
};

}  // namespace tidra::testing
