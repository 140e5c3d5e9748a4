#pragma once
// The system's file system over the Win32 file functions: FileSystem::Default() on Windows, and the
// creation of a file that must be new (a backup, an export). Paths are UTF-8 and reach the system
// as UTF-16, never through the ANSI code page.

#include <string>
#include <string_view>

#include "core/platform/file_system.h"

namespace tidra::win32 {

// Writes bytes into a new file at path, whole or not at all: a temporary file beside it is written
// and flushed, then moved to path only when nothing stands there. On failure gives the system's
// error code (ERROR_FILE_EXISTS / ERROR_ALREADY_EXISTS when something does) and leaves nothing.
unsigned long CreateNewFileAtomically(const std::string& path, std::string_view bytes);

// Whole-file operations at Windows paths in code page 932, as the logic names AUTOEXEC.BAT and the
// settings file; the same as FileSystem::Default(), which takes UTF-8.
FileSystem& Cp932PathFileSystem();

// path with "/" for every "\\", as TAutoIni splits paths and as the user's folders are given.
std::string WithSlashes(std::string path);

// The system's message for an error code, in UTF-8, without its final line end.
std::string SystemMessage(unsigned long error);

}  // namespace tidra::win32
