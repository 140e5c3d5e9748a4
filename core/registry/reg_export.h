#pragma once
// Registry exports in the format regedit writes ("Windows Registry Editor Version 5.00"), so that
// `regedit file.reg`, Wine's or Windows', puts the keys and values back with their types and data.
// Keys are read through the store interface's wide operations, so any store exports, and names
// that cp932 cannot hold come out as they are.

#include <string>
#include <vector>

#include "core/registry/recording_store.h"
#include "core/registry/reg_value.h"

namespace tidra {

struct ExportKey {
  std::u16string path;  // with its root name: u"HKEY_LOCAL_MACHINE\\Software\\X"
  std::vector<RegValue> values;
};

// The full name of the key that HKEY_CURRENT_USER stands for ("\REGISTRY\User\<sid>"); empty
// when the store has none.
std::u16string CurrentUserPath(RegistryStore& store);

// The registry path of a key's full name in the namespace (QueryKeyPathW): \REGISTRY\Machine\X is
// HKEY_LOCAL_MACHINE\X, the key at current_user (CurrentUserPath) HKEY_CURRENT_USER, the rest of
// \REGISTRY\User HKEY_USERS. Letter case ignored, as the store ignores it.
std::u16string RegistryPathOf(std::u16string_view key_path, std::u16string_view current_user);

// The open key and every key below it, parents first; links below it are left out, since
// importing one would write its target's name into the key it points at. Keys that cannot be
// read are left out with what lies below them.
std::vector<ExportKey> CollectTree(RegistryStore& store, KeyHandle key);

// Whether a key's values are those of a link: its target alone, as a REG_LINK SymbolicLinkValue.
bool IsLinkTarget(const std::vector<RegValue>& values);

// What a backup of the recorded deletions holds: each deleted key with its values, and each value
// deleted on its own in its key, parents before children so that importing the file needs no key
// that comes later. A deleted link is a key holding only its target, "SymbolicLinkValue"=hex(6):,
// the one form of a link that restore makes again (regedit would make a plain key of it). Throws
// Exception for a link whose target was not recorded, so that nothing goes.
std::vector<ExportKey> BackupKeys(const std::vector<RecordedDeletion>& deletions,
                                  std::u16string_view current_user);

// The whole export, lines ending in CR LF.
std::u16string RegeditText(const std::vector<ExportKey>& keys);

// The file as regedit writes it: UTF-16LE with a byte-order mark.
std::string RegeditFileBytes(std::u16string_view text);

}  // namespace tidra
