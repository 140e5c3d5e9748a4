/*
 * Reads, replaces and appends to the user's files, taking UTF-8 paths and turning system failures
 * into exceptions whose text is cp932. Both ways of writing first make the folder that holds the
 * file; reading makes nothing and tells a missing file apart from an unreadable one. Replace hands
 * over the whole content to be written atomically, while AppendLine adds to the existing file
 * under an exclusive lock. Handle closes the file on every way out, including a throw.
 */
#include "backends/win32/win32_user_files.h"

#include <string>

#include "backends/win32/win32_file_system.h"
#include "backends/win32/win32_window_services.h"
#include "core/platform/file_system.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

#include <windows.h>
#include <shlobj.h>

namespace tidra::win32 {
namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

[[noreturn]] void CannotRead(const std::string& path, unsigned long error) {
  throw Exception(ErrorKind::kFileOpen,
                  Utf8ToCp932(Fill(Tr("cannot read %s: %s"), {path, SystemMessage(error)})));
}

[[noreturn]] void CannotWrite(const std::string& path, unsigned long error) {
  throw Exception(ErrorKind::kFileCreate,
                  Utf8ToCp932(Fill(Tr("cannot write %s: %s"), {path, SystemMessage(error)})));
}

// A path without a slash names no folder, so there is nothing to make. A failure is reported with
// the file's path, not the folder's.
void MakeFolderFor(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return;
  // The last error is cleared first so that a code found after a failure comes from MakeFolders.
  // If it is still zero, ERROR_DIRECTORY stands in, so the message never gives success as the
  // reason.
  SetLastError(ERROR_SUCCESS);
  if (!MakeFolders(path.substr(0, slash))) {
    const unsigned long error = GetLastError();
    CannotWrite(path, error == ERROR_SUCCESS ? ERROR_DIRECTORY : error);
  }
}

// Owns one handle from CreateFileW, which marks failure with INVALID_HANDLE_VALUE and not with
// null. Copying is deleted because two owners would close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

}  // namespace

std::string Win32UserFiles::KeepListPath() { return UserFolder(CSIDL_APPDATA) + "Tidra/keep.txt"; }
std::string Win32UserFiles::HistoryPath() { return UserFolder(kLocalAppData) + "Tidra/history.jsonl"; }

// A missing file or folder gives nullopt, an empty file gives an empty string, and any other
// failure throws. Callers can thus start afresh without mistaking a locked file for an absent one.
std::optional<std::string> Win32UserFiles::ReadIfThere(const std::string& path) {
  const Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const unsigned long error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    CannotRead(path, error);
  }
  // A name can also open a device or a pipe, where reading to the end might never finish.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) CannotRead(path, ERROR_INVALID_FUNCTION);
  std::string bytes;
  char block[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), block, sizeof block, &got, nullptr)) CannotRead(path, GetLastError());
    // A successful read of zero bytes marks the end of the file; a shorter block than asked for
    // does not.
    if (got == 0) return bytes;
    bytes.append(block, got);
  }
}

void Win32UserFiles::Replace(const std::string& path, std::string_view bytes) {
  MakeFolderFor(path);
  SetLastError(ERROR_SUCCESS);
  if (!FileSystem::Default().WriteFileAtomically(path, bytes)) {
    const unsigned long error = GetLastError();
    CannotWrite(path, error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error);
  }
}

void Win32UserFiles::AppendLine(const std::string& path, std::string_view line) {
  MakeFolderFor(path);
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, whoever else appends.
  const Handle file(CreateFileW(Wide(path).c_str(), FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) CannotWrite(path, GetLastError());
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder. The size and last byte
  // must be read after this, or another run could append between the check and the write.
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    CannotWrite(path, GetLastError());
  }
  std::string record;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) CannotWrite(path, GetLastError());
  if (size.QuadPart > 0) {
    OVERLAPPED at{};
    // The offset is passed in two 32-bit halves: a size of 4294967297 gives last = 4294967296, so
    // Offset is 0 and OffsetHigh is 1.
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD got = 0;
    if (!ReadFile(file.get(), &byte, 1, &got, &at) || got != 1) CannotRead(path, GetLastError());
    // An earlier write may have stopped midway. Closing that line first keeps the new record from
    // being glued to it.
    if (byte != '\n') record.push_back('\n');
  }
  record.append(line);
  record.push_back('\n');
  DWORD written = 0;
  // The mending newline, the line and its own newline go out in one write. A short write or a
  // failed flush counts as failure too.
  const bool ok = WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
                  written == record.size() && FlushFileBuffers(file.get());
  // Taken before the unlock, which may change the last error.
  const unsigned long error = GetLastError();
  UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &whole);
  if (!ok) CannotWrite(path, error);
}

}  // namespace tidra::win32
