#pragma once
// Registry files in the formats regedit reads and writes, read back: "Windows Registry Editor
// Version 5.00" (UTF-16LE with a byte-order mark, as regedit and reg_export.h write it),
// "REGEDIT4" (code page 932, the program's code page), and Windows 3.1's "REGEDIT". The reader
// takes the whole file first and refuses it whole, with file, line and column, before anything is
// applied; the applier then works through the store interface's wide operations, so any store
// takes it and names that cp932 cannot hold come back exactly.
//
// What a file may hold, as regedit takes it:
//   [ROOT\path]          opens the key, creating it and the keys above it
//   [-ROOT\path]         deletes the key with everything below it
//   "name"=... / @=...   sets a value of the last key: "text" (REG_SZ), dword:1-8 hex digits,
//                        hex:bytes (REG_BINARY), hex(N):bytes (type N); bytes are hex numbers of
//                        one or two digits joined by commas, a comma may end them, and a backslash
//                        after one (or straight after the colon) continues them on the next line
//   "name"=-             deletes the value
// Names and strings escape a backslash and a double quote with a backslash. Lines that start
// with ";" or "#" are comments; blank lines, leading blanks, blanks around "=" and after "dword:",
// and blank and ";" lines inside continued bytes are passed over; the file may end after a
// continuing backslash. Lines end with CR LF, LF or CR alone, and blanks may come before the
// header. ROOT is a full root name or its short form (HKLM, HKCU, HKCR, HKU, HKCC), letter case
// ignored; the type words are lower case. Empty elements of a key path (a doubled or a final
// backslash) are passed over. In the "REGEDIT" form each line, "HKEY_CLASSES_ROOT\path = text",
// sets the default value of a key: the path ends at the first blank, and "=" and one space after
// it may follow.
//
// What regedit would pass over, or the registry would not keep, refuses the whole file, so that
// nothing is half-applied: any other line, text after an entry other than a ";" comment, a key
// name longer than 255 characters, a value name longer than 16,383, a key path deeper than the
// registry's 512 levels (counted as the prefix's files count them: HKEY_CLASSES_ROOT lies two
// levels down, HKEY_CURRENT_CONFIG four).
//
// The file's encoding, whatever its header, says how string types given in hex are read: in a
// file in code page 932 they are cp932 bytes, stored in UTF-16 with a final zero added where they
// lack one, as regedit adds it; in a UTF-16 file they are kept exactly as written, so that a
// backup puts back even a string the registry held without its zero.
//
// In a REGEDIT4 file the data of hex(1), hex(2) and hex(7) are cp932 bytes, as regedit writes
// them, and are stored in UTF-16 like a quoted string. Symbolic links (hex(6)) come back in one
// form only, the one a backup writes: a key whose one value is "SymbolicLinkValue"=hex(6):, a full
// name below \REGISTRY\Machine or \REGISTRY\User in UTF-16LE; that key is made a link (kLink).
// Any other hex(6) is refused: a link's target is a path in the registry's namespace, and a file
// must not redirect keys anywhere it likes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/store.h"

namespace tidra {

struct RegFileEntry {
  enum class What { kKey, kLink, kDeleteKey, kValue, kDeleteValue };
  What what = What::kKey;
  RegKey root = RegKey::HKEY_LOCAL_MACHINE;
  // Below the root, "" (or null) being the root itself. A key's values share their key's path,
  // so that the entries of a file take memory in proportion to the file.
  std::shared_ptr<const std::u16string> subkey;
  std::u16string name;    // values: "" is the unnamed value
  std::uint32_t type = 0;
  // As the store holds it: strings in UTF-16LE with their final zero; a link's target.
  std::string data;
  int line = 0;

  std::u16string_view Subkey() const { return subkey ? std::u16string_view(*subkey) : u""; }
  // "HKEY_LOCAL_MACHINE\Software\X", the root's full name.
  std::u16string Path() const;
};

// The root that a root name stands for in a regedit file: the five that regedit writes to, full
// names or short forms, letter case ignored.
std::optional<RegKey> RegeditRoot(std::u16string_view name);

// The entries of a whole file, in file order. file names the file in messages (UTF-8). Throws
// Exception (kFileFormat) "FILE:LINE:COLUMN: what is wrong" for the first fault.
std::vector<RegFileEntry> ParseRegFile(std::string_view bytes, std::string_view file);

// What applying a file did (or, with write off, would do).
struct RegFileReport {
  int keys_written = 0;
  int values_written = 0;
  int keys_deleted = 0;
  int values_deleted = 0;
};

// Applies the entries to the store in order, as regedit does: keys opened or created, values set,
// key trees and values deleted; a deletion of what is not there is passed over. line(entry, done)
// is called for each entry that wrote or deleted something. With write off, keys are not created
// and values not set (the entries are reported as they come), and deletions go to the store,
// which is then a RecordingStore. Throws Exception (kRegistryWrite) naming the key when the
// store refuses; what went before stays in the store, uncommitted. Commits nothing.
RegFileReport ApplyRegFile(RegistryStore& store, const std::vector<RegFileEntry>& entries,
                           bool write, const std::function<void(const RegFileEntry&)>& line);

}  // namespace tidra
