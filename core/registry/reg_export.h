#pragma once
// Registry exports in the format regedit writes ("Windows Registry Editor Version 5.00"), so that
// `regedit file.reg`, Wine's or Windows', puts the keys and values back with their types and data.

#include <string>
#include <vector>

#include "core/registry/tree_store.h"

namespace tidra {

struct ExportKey {
  std::u16string path;  // with its root name: u"HKEY_LOCAL_MACHINE\\Software\\X"
  std::vector<RegValue> values;
};

// The registry path of a node of the namespace: \REGISTRY\Machine\X is HKEY_LOCAL_MACHINE\X, the
// user's hive HKEY_CURRENT_USER, the rest of \REGISTRY\User HKEY_USERS.
std::u16string RegistryPathOf(const RegNode& node, std::u16string_view user_sid);

// The key and every key below it, parents first; links are left out, since importing one would
// write its target's name into the key it points at.
std::vector<ExportKey> CollectTree(const RegNode& node, std::u16string_view user_sid);

// The whole export, lines ending in CR LF.
std::u16string RegeditText(const std::vector<ExportKey>& keys);

// The file as regedit writes it: UTF-16LE with a byte-order mark.
std::string RegeditFileBytes(std::u16string_view text);

}  // namespace tidra
