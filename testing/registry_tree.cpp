/*
 * Lets tests describe registry contents as text, where an entry is a key path or a key path, "="
 * and a value name. BuildTree and the setters write through RegistryStore, and Dump, KeyExists and
 * StringValue read back the same way; MakeLink instead edits the nodes of a TreeStore. Full paths
 * are split at the first backslash into a root key and the rest. BuildTree takes full paths while
 * Dump returns them relative to the dumped key, and Under turns the relative form into the full
 * one.
 */
#include "testing/registry_tree.h"

#include <gtest/gtest.h>

#include "core/registry/winutil.h"
#include "core/text/cp932.h"

namespace tidra::testing {
namespace {

// The root key and the key path below it.
KeyHandle Split(std::string_view path, std::string_view* key_path) {
  // "HKEY_CURRENT_USER\Software\Vendor" gives the key path "Software\Vendor"; a path without a
  // backslash gives an empty one, the root itself. The result is a view into path, so it must not
  // outlive that text.
  const std::size_t separator = FindByte(path, '\\');
  *key_path = separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
  return RootKeyFromPath(path);
}

// Depth first: a key's values come before its subkeys, and each subkey is followed at once by its
// own contents. The order among siblings is the store's, so expected lists must match it. Values
// directly in the dumped key have an empty prefix and appear as "=Name".
void DumpKey(RegistryStore& store, KeyHandle key, const std::string& prefix,
             std::vector<std::string>* out) {
  std::string name;
  for (std::uint32_t i = 0; store.EnumValue(key, i, &name) == reg::kSuccess; ++i) {
    out->push_back(prefix + "=" + name);
  }
  for (std::uint32_t i = 0; store.EnumKey(key, i, &name) == reg::kSuccess; ++i) {
    const std::string child = prefix.empty() ? name : prefix + "\\" + name;
    out->push_back(child);
    KeyHandle sub = 0;
    // A subkey that cannot be opened is still listed, but without its contents.
    if (store.OpenKey(key, name, reg::kKeyRead, &sub) == reg::kSuccess) {
      DumpKey(store, sub, child, out);
      store.CloseKey(sub);
    }
  }
}

}  // namespace

std::string J(std::string_view utf8) { return Utf8ToCp932(utf8); }

void BuildTree(RegistryStore& store, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    // The first "=" ends the path, so a value name may contain one but a key path may not:
    // "K\A=x=y" is value "x=y" in key "K\A". Without "=" the whole entry is a path and only the
    // key is created.
    const std::size_t equals = entry.find('=');
    const std::string_view path = std::string_view(entry).substr(0, equals);
    std::string_view key_path;
    const KeyHandle root = Split(path, &key_path);
    KeyHandle key = 0;
    // A failed assertion leaves only this function: later entries are not built, yet the calling
    // test runs on.
    ASSERT_EQ(store.CreateKey(root, key_path, reg::kKeyAllAccess, &key), reg::kSuccess) << entry;
    if (equals != std::string::npos) {
      const std::string name = entry.substr(equals + 1);
      // The data follows from the name, so "Flags" holds "Flags-data" and a test can tell which
      // value it reads. The final zero is stored as part of the data, as StringValue requires.
      std::string data = name + "-data";
      data.push_back('\0');
      EXPECT_EQ(store.SetValue(key, name, reg::kRegSz, data), reg::kSuccess) << entry;
    }
    store.CloseKey(key);
  }
}

void BuildTree(RegistryStore& store, std::initializer_list<std::string_view> entries) {
  BuildTree(store, std::vector<std::string>(entries.begin(), entries.end()));
}

std::vector<std::string> Under(std::string_view base,
                               std::initializer_list<std::string_view> entries) {
  std::vector<std::string> out;
  for (std::string_view entry : entries) {
    // With base "K", "=x" becomes "K=x", a value of the base itself, while "Sub=x" becomes
    // "K\Sub=x".
    out.push_back(std::string(base) + (entry.starts_with('=') ? "" : "\\") + std::string(entry));
  }
  return out;
}

// The data is stored byte for byte; a string needs its final zero from the caller, which SetString
// adds.
void SetValue(RegistryStore& store, std::string_view path, std::string_view name,
              std::uint32_t type, std::string_view data) {
  std::string_view key_path;
  const KeyHandle root = Split(path, &key_path);
  KeyHandle key = 0;
  ASSERT_EQ(store.CreateKey(root, key_path, reg::kKeyAllAccess, &key), reg::kSuccess) << path;
  EXPECT_EQ(store.SetValue(key, name, type, data), reg::kSuccess) << path << " " << name;
  store.CloseKey(key);
}

void SetString(RegistryStore& store, std::string_view path, std::string_view name,
               std::string_view text) {
  std::string data(text);
  data.push_back('\0');
  SetValue(store, path, name, reg::kRegSz, data);
}

void SetDword(RegistryStore& store, std::string_view path, std::string_view name,
              std::uint32_t number) {
  std::string data;
  // Low byte first, as the registry stores a DWORD: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(number >> (8 * i)));
  SetValue(store, path, name, reg::kRegDword, data);
}

bool KeyExists(RegistryStore& store, std::string_view path) {
  std::string_view key_path;
  const KeyHandle root = Split(path, &key_path);
  KeyHandle key = 0;
  // Any failure to open counts as absent, a refused access included.
  if (store.OpenKey(root, key_path, reg::kKeyRead, &key) != reg::kSuccess) return false;
  store.CloseKey(key);
  return true;
}

// Both paths must name a key below a root, or the translated path would end in a backslash. The
// target is only written down as text; its key is neither created nor checked.
void MakeLink(TreeStore& store, std::string_view path, std::string_view target) {
  auto namespace_path = [&store](std::string_view registry_path) {
    std::string_view key_path;
    const KeyHandle root = Split(registry_path, &key_path);
    return store.RootNode(root, true)->Path() + u'\\' + Cp932ToUtf16(key_path);
  };
  RegNode& link = store.Ensure(namespace_path(path));
  link.is_link = true;
  std::string bytes;  // UTF-16LE without a final zero
  for (char16_t c : namespace_path(target)) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  link.SetValue(u"SymbolicLinkValue", reg::kRegLink, bytes);
}

std::vector<std::string> Dump(RegistryStore& store, std::string_view path) {
  std::vector<std::string> out;
  std::string_view key_path;
  const KeyHandle root = Split(path, &key_path);
  KeyHandle key = 0;
  // A key that cannot be opened gives the same empty list as a key with nothing in it; KeyExists
  // tells them apart.
  if (store.OpenKey(root, key_path, reg::kKeyRead, &key) != reg::kSuccess) return out;
  DumpKey(store, key, "", &out);
  store.CloseKey(key);
  return out;
}

std::string StringValue(RegistryStore& store, std::string_view path, std::string_view name) {
  std::string_view key_path;
  const KeyHandle root = Split(path, &key_path);
  KeyHandle key = 0;
  if (store.OpenKey(root, key_path, reg::kKeyRead, &key) != reg::kSuccess) return "<missing>";
  std::uint32_t type = 0;
  std::string data;
  const RegStatus status = store.QueryValue(key, name, &type, &data);
  store.CloseKey(key);
  // A wrong type or a lacking final zero also reads as "<missing>", while a stored empty string, a
  // lone zero, comes back as "".
  if (status != reg::kSuccess || type != reg::kRegSz || data.empty() || data.back() != '\0') {
    return "<missing>";
  }
  data.pop_back();
  return data;
}

}  // namespace tidra::testing
