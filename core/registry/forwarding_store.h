/*
 * Hands names, handles, out-pointers and status codes through unchanged and keeps no state but the
 * reference, so a handle opened here is the target's own. Overrides in a derived class see only
 * calls made through this object: what the target calls on itself goes past them, and overriding
 * OpenKey leaves OpenKeyW as it was.
 */
#pragma once
// A store that passes every call to another one. Derive from it to change a few calls and keep
// the rest, as the store that fails on demand in tests does.

#include "core/registry/store.h"

namespace tidra {

class ForwardingStore : public RegistryStore {
 public:
  // Keeps a reference without owning it: the target must outlive this object.
  explicit ForwardingStore(RegistryStore& target) : target_(target) {}

  RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                    KeyHandle* result) override {
    return target_.OpenKey(base, subkey, access, result);
  }
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override {
    return target_.CreateKey(base, subkey, access, result);
  }
  RegStatus CloseKey(KeyHandle key) override { return target_.CloseKey(key); }
  RegStatus QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) override {
    return target_.QueryInfoKey(key, subkeys, values);
  }
  RegStatus EnumKey(KeyHandle key, std::uint32_t index, std::string* name) override {
    return target_.EnumKey(key, index, name);
  }
  RegStatus EnumValue(KeyHandle key, std::uint32_t index, std::string* name) override {
    return target_.EnumValue(key, index, name);
  }
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override {
    return target_.DeleteKey(base, subkey);
  }
  RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) override {
    return target_.OpenKeyNoFollow(base, subkey, access, result);
  }
  RegStatus QueryIsLink(KeyHandle key, bool* is_link) override {
    return target_.QueryIsLink(key, is_link);
  }
  RegStatus DeleteOpenKey(KeyHandle key) override { return target_.DeleteOpenKey(key); }
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override {
    return target_.DeleteValue(key, name);
  }
  RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                     std::string_view data) override {
    return target_.SetValue(key, name, type, data);
  }
  // type and data may be null, as when WideKey::Holds only asks whether a value exists; an
  // override that looks at either must check first.
  RegStatus QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                       std::string* data) override {
    return target_.QueryValue(key, name, type, data);
  }
  // Callers count index up from 0 and stop at the first status other than kSuccess. An override
  // that fails at index 2 therefore makes WideKey::Subkeys return two names and no error.
  RegStatus EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) override {
    return target_.EnumKeyW(key, index, name);
  }
  RegStatus EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                       std::uint32_t* type, std::string* data) override {
    return target_.EnumValueW(key, index, name, type, data);
  }
  // WideKey closes a handle only after kSuccess, so an override that turns the target's success
  // into a failure has to close that handle itself.
  RegStatus OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                     std::uint32_t access, KeyHandle* result) override {
    return target_.OpenKeyW(base, subkey, options, access, result);
  }
  RegStatus QueryKeyPathW(KeyHandle key, std::u16string* path) override {
    return target_.QueryKeyPathW(key, path);
  }
  RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                       KeyHandle* result) override {
    return target_.CreateKeyW(base, subkey, access, result);
  }
  RegStatus SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                      std::string_view data) override {
    return target_.SetValueW(key, name, type, data);
  }
  RegStatus DeleteValueW(KeyHandle key, std::u16string_view name) override {
    return target_.DeleteValueW(key, name);
  }
  RegStatus CreateLinkW(KeyHandle base, std::u16string_view subkey,
                        std::u16string_view target) override {
    return target_.CreateLinkW(base, subkey, target);
  }
  // With no status to return, an exception from the target goes straight to the caller.
  void Commit() override { target_.Commit(); }

 protected:
  // Lets an override reach the wrapped store directly, without running the derived class's
  // overrides again.
  RegistryStore& target() { return target_; }

 private:
  RegistryStore& target_;
};

}  // namespace tidra
