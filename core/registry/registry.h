#pragma once
// TRegistry: the registry accessor every registry routine goes through. It lives for one
// operation, on the stack of the routine that made it, over a RegistryStore.
//
// State: a root key (HKEY_CURRENT_USER at creation) and at most one current key, opened with full
// access. Key paths: "\..." is taken from the root key; anything else from the current key, or
// from the root key when none is current; "" and "\" name that base itself.
//
// Failures of opening, listing, reading and deleting report by a flag, an empty list or nullopt;
// only PutString raises (ERegistryException).
//
// Release and commit. The destructor is the release: it closes a key still current and then
// calls the store's Commit(), so a routine's changes are durable when it returns. A commit that
// fails on the normal path must reach the caller, so the destructor may throw
// (noexcept(false)). When the accessor is destroyed because an exception is already leaving the
// routine (std::uncaught_exceptions() grew since construction), it still tries to commit, to keep
// the work done before the error, but swallows a failure: the first error is what the caller
// needs, and a second one would terminate the program. The store then stays dirty and the next
// accessor's commit retries. An explicit Release() method was the other choice; it was left out
// because a forgotten call would turn a lost commit into silent success. The price is the usual
// one for throwing destructors: keep a TRegistry as a local of one routine, never as a member,
// in a container or in anything destroyed from a noexcept destructor.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/store.h"
#include "core/text/exception.h"

namespace tidra {

class TRegistry {
 public:
  explicit TRegistry(RegistryStore& store);
  ~TRegistry() noexcept(false);

  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  KeyHandle RootKey() const { return root_; }
  std::optional<KeyHandle> CurrentKey() const { return current_; }

  // Sets the root key; a different root also closes the current key.
  void SelectRoot(KeyHandle root);

  // Opens the key with full access (creating it and missing keys above it when create is set) and
  // makes it current, closing the previous current key. On failure nothing changes.
  bool OpenPath(std::string_view key_path, bool create);

  // Replace the list's contents with the names of the current key's subkeys / values in the
  // store's order; empty when no key is current or it cannot be queried.
  void ListSubkeys(std::vector<std::string>& list);
  void ListValues(std::vector<std::string>& list);

  // Deletes the key with everything below it, deepest first; a subkey that cannot be deleted does
  // not stop its siblings. The current key is the same afterwards. True when the key itself went.
  // Links are followed on the way to the key, but the key and everything below it are taken as
  // they are: a link among them is deleted as the link, and the keys it points at stay.
  bool DeleteTree(std::string_view key_path);

  // Deletes a value of the current key. False when no key is current or the value is absent.
  bool RemoveValue(std::string_view name);

  // Writes a REG_SZ value (the bytes and one zero) into the current key, replacing one of that
  // name. Throws ERegistryException when it cannot, no current key included.
  void PutString(std::string_view name, std::string_view text);

  // The text of a string value (REG_SZ or REG_EXPAND_SZ) of the current key, up to its first zero
  // byte. nullopt when no key is current or the value is absent or of another type.
  std::optional<std::string> ReadString(std::string_view name);

  // The number held by a REG_DWORD value of the current key. nullopt when no key is current or the
  // value is absent, of another type or not four bytes long.
  std::optional<std::uint32_t> ReadDword(std::string_view name);

  void CloseCurrent();

 private:
  // The key a key path starts from and the part of the path below it.
  KeyHandle BaseOf(std::string_view key_path, std::string_view* rest) const;
  void ListNames(std::vector<std::string>& list, bool values);
  // The data of a value of the current key when it is of the given type.
  std::optional<std::string> ReadData(std::string_view name,
                                      std::initializer_list<std::uint32_t> types);
  // DeleteTree of path below base.
  bool DeleteTreeFrom(KeyHandle base, std::string_view path);

  RegistryStore& store_;
  KeyHandle root_;
  std::optional<KeyHandle> current_;
  int uncaught_at_creation_;
};

}  // namespace tidra
