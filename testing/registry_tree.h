#pragma once
// Small registry trees for tests, written and read through the store interface with registry
// paths in cp932 ("HKEY_LOCAL_MACHINE\\Software\\A"). "path=name" stands for a REG_SZ value
// named name (empty: the unnamed value) in the key at path.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/store.h"
#include "core/registry/tree_store.h"

namespace tidra::testing {

// UTF-8 source text to cp932.
std::string J(std::string_view utf8);

// Creates every key and value named; a value's data is its name followed by "-data".
void BuildTree(RegistryStore& store, std::initializer_list<std::string_view> entries);
void BuildTree(RegistryStore& store, const std::vector<std::string>& entries);

// Prefixes every entry with base and "\".
std::vector<std::string> Under(std::string_view base, std::initializer_list<std::string_view> entries);

// Writes a value of any type and data into the key at path, creating the key.
void SetValue(RegistryStore& store, std::string_view path, std::string_view name,
              std::uint32_t type, std::string_view data);
// A REG_SZ value: the text and one zero.
void SetString(RegistryStore& store, std::string_view path, std::string_view name,
               std::string_view text);
// A REG_DWORD value: four bytes, least significant first.
void SetDword(RegistryStore& store, std::string_view path, std::string_view name,
              std::uint32_t number);

bool KeyExists(RegistryStore& store, std::string_view path);

// Makes the key at path a symbolic link to the key at target (both registry paths), creating it
// when missing, the way Wine's files hold a link. The target need not exist.
void MakeLink(TreeStore& store, std::string_view path, std::string_view target);

// Everything below the key at path, depth first in enumeration order, in BuildTree's notation
// relative to path: "A", "A=v", "A\\B", and "=v" for the key's own values. Read with read access
// only, so keys that refuse full access show too. Empty when the key is missing.
std::vector<std::string> Dump(RegistryStore& store, std::string_view path);

// The REG_SZ data of a value without its final zero; "<missing>" when absent or not REG_SZ.
std::string StringValue(RegistryStore& store, std::string_view path, std::string_view name);

}  // namespace tidra::testing
