#pragma once
// The keep list: the registry keys and values that no clean-up deletes, kept by both programs in
// one text file per system (UserFiles::KeepListPath). The file is UTF-8, one entry a line:
//
//   # a comment, and blank lines, are passed over
//   HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Time Zones\Pacific Standard Time
//   HKEY_CLASSES_ROOT\CLSID\{…}<TAB>InfoTip
//
// A line is a key path, the root named as the program names the roots (kRegKeyNames), and,
// after a tab, the name of one value of that key ("(Default)" for the unnamed one, as the
// deletion lines print it). Names compare without letter case, as the registry compares them.
// What the entries keep is the keeping layer's (keeping_store.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/store.h"

namespace tidra {

class UserFiles;

struct KeptEntry {
  RegKey root = RegKey::HKEY_LOCAL_MACHINE;
  std::u16string subkey;                // below the root, names joined by "\"; "" the root itself
  std::optional<std::u16string> value;  // a kept value's name ("" the unnamed one); none: the key

  // The entry as the list writes it, UTF-8, without a line end.
  std::string Line() const;
  // Whether two entries name the same thing as written (letter case ignored).
  bool Same(const KeptEntry& other) const;
};

using KeepList = std::vector<KeptEntry>;

// The entry that a key path and an optional value name (UTF-8, as the command line and the file
// give them) make; nullopt, with *why saying what is wrong in the reader's language, when the
// path names no root or holds an empty name.
std::optional<KeptEntry> ParseKeptEntry(std::string_view key, std::optional<std::string_view> value,
                                        std::string* why);

// The entries of a whole list, in file order. Throws Exception (kFileFormat)
// "FILE:LINE: what is wrong" for the first line that is no entry (file: UTF-8, for messages).
KeepList ParseKeepList(std::string_view text, std::string_view file);

// The list's text with entry added as a new last line, the rest as it was (nullopt when an entry
// that is the same stands there already), or with every line of an entry that is the same
// removed (nullopt when there is none). text is taken to be a list that parses.
std::optional<std::string> KeepListAdding(std::string_view text, const KeptEntry& entry);
std::optional<std::string> KeepListRemoving(std::string_view text, const KeptEntry& entry);

// The user's keep list, read through files; empty when there is no file. Throws as
// ParseKeepList does, and as files does when the file cannot be read.
KeepList ReadKeepList(UserFiles& files);

}  // namespace tidra
