#pragma once
// TIniFile: a Windows-style profile (INI) file, read and written line by line.
//
// Files are code page 932 bytes and are never converted. Every line the store does not write keeps
// its bytes and its own line end; lines the store adds end in CR LF. Nothing is cached: each read
// reads the file, and each write reads it, changes one line and replaces the file atomically, so
// the value is on disk, whole, when the call returns, and a failed write leaves the old file whole.
//
// Parsing follows what Windows' GetPrivateProfileString / WritePrivateProfileString do, so that a
// file written or edited on Windows reads the same here:
//  - Leading blanks (space, tab) of a line are ignored. A line starting with "[" is a section
//    header; the name runs to the first "]" (or the line's end), blanks around it dropped, and
//    anything after the "]" is ignored.
//  - A line starting with ";" is a comment: never a key, kept as it is.
//  - Within a section, a line holding "=" is a key: the key is the text before the first "=" and
//    the value the text after it, each without the blanks at its ends. A value enclosed in a pair
//    of matching double or single quotes is read without them. Writing adds no blanks and no quotes.
//  - Any other line (blank, or text without "=") is no key and is kept as it is.
//  - Section and key names compare with SameTextIgnoreCase. When a section or a key occurs twice,
//    the first one is read and written; the later ones are kept and never seen.
//  - The empty key is a key like any other: it is written as "=value" and read back.
//  - A new section goes at the end of the file; a new key goes after the last non-blank line of its
//    section, so blank lines that separate sections stay where they are. Replacing a value keeps
//    the key as the file spells it and the line's own line end.
//  - A path with no directory part names a file in the Windows directory given at creation.
// A UTF-8 byte-order mark at the start of the file is skipped when reading and kept when the file
// is written back, as Notepad saves one.
// Lines are split at LF (a CR before it belongs to the line end). A section, key or value holding
// CR or LF is refused with the write error, since it would put lines into the file that nobody
// wrote as such.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/exception.h"

namespace tidra {

class FileSystem;

class TIniFile {
 public:
  // The longest value ReadText returns, in bytes; longer values are cut after that many bytes.
  static constexpr std::size_t kMaxValueBytes = 2047;

  // Remembers the path (a host path, UTF-8) and touches no file. A path without "/" lies in
  // windows_dir (with or without its trailing "/"); without a Windows directory such a file
  // reads as missing and cannot be written.
  TIniFile(FileSystem& fs, std::string path, std::string windows_dir = {});

  // The path as given at creation, and the file actually used (empty: none).
  const std::string& Path() const { return path_; }
  const std::string& FilePath() const { return file_path_; }

  // The value of key in section; def when the file, the section or the key is missing (def is
  // returned as given). An empty value gives "". At most kMaxValueBytes bytes.
  std::string ReadText(std::string_view section, std::string_view key, std::string_view def) const;
  // Sets key in section to value, creating the file, the section and the key as needed.
  // Throws EIniFileException when the write cannot be made.
  void WriteText(std::string_view section, std::string_view key, std::string_view value);

  // The value read as integer text; def when it is missing, empty or no integer text.
  std::int32_t ReadNumber(std::string_view section, std::string_view key, std::int32_t def) const;
  // Writes the value in decimal ("-" for negatives, no "+", no leading zeros).
  void WriteNumber(std::string_view section, std::string_view key, std::int32_t value);

  // ReadNumber with 1 or 0 as default; true for every integer but 0.
  bool ReadFlag(std::string_view section, std::string_view key, bool def) const;
  // Writes "1" or "0".
  void WriteFlag(std::string_view section, std::string_view key, bool value);

 private:
  [[noreturn]] void ThrowWriteError() const;

  FileSystem& fs_;
  std::string path_;
  std::string file_path_;
};

}  // namespace tidra
