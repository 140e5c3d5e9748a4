#pragma once
// A line list read from and written to a file through the file system.

#include <string>

#include "core/platform/file_system.h"
#include "core/text/line_list.h"

namespace tidra {

// Replaces the list with the lines of the file (path: a host path in UTF-8), as SetText reads
// them. Throws EFOpenError "ファイル %s は開けません" when the file cannot be read; the list is then
// unchanged.
void LoadFromFile(LineList& lines, FileSystem& fs, const std::string& path);
// Writes the list's Text(), atomically. Throws EFCreateError "ファイル %s を作成できません"; the
// file is then as it was.
void SaveToFile(const LineList& lines, FileSystem& fs, const std::string& path);

}  // namespace tidra
