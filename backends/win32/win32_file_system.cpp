/*
 * Reads, replaces, creates and deletes files through the wide Win32 functions. Every write goes
 * the same way: WriteTemporary fills and flushes a new file beside the destination, and a move
 * then puts it in place, so a failure before the move leaves what stood there untouched. One class
 * serves two FileSystem instances that differ only in how a path becomes UTF-16, from UTF-8 or
 * from code page 932. Errors travel through GetLastError, so clean-up steps must not overwrite it
 * before it is read.
 */
#include "backends/win32/win32_file_system.h"

#include <algorithm>
#include <string>

#include "backends/win32/win32_system.h"
#include "core/platform/file_system.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"

#include <windows.h>

namespace tidra::win32 {
namespace {

std::wstring WidePath(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::wstring WidePathFromCp932(const std::string& cp932) {
  const std::u16string wide = Cp932ToUtf16(cp932);
  return std::wstring(wide.begin(), wide.end());
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closing twice does no harm: the member is cleared before CloseHandle, so the destructor finds
  // nothing left to close even when CloseHandle fails. The result matters to writers, which count
  // a failed close as a failed write.
  bool Close() {
    if (!valid()) return true;
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so larger data goes in pieces of at most 1 GiB; 2.5 GiB
    // takes three rounds when each piece is written whole.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Writes data into a new temporary file beside path and flushes it; gives its name, or empty with
// the error left in GetLastError.
std::wstring WriteTemporary(const std::wstring& path, std::string_view data) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // The process id keeps two running programs apart, and the tick count plus attempt gives a new
    // name on each retry. CREATE_NEW makes the system refuse a name already taken, so no existing
    // file is overwritten.
    const std::wstring temporary = path + L".tidra-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(GetTickCount() + attempt) + L".tmp";
    FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    // The file is closed before its name is returned because it was opened without sharing, and
    // the caller's move would fail while the handle is open.
    if (WriteAll(file.get(), data) && FlushFileBuffers(file.get()) && file.Close()) return temporary;
    // Closing and deleting may change the last error, so the one that explains the failure is kept
    // and put back for the caller. The close must come before the delete, again because nothing is
    // shared.
    const DWORD error = GetLastError();
    file.Close();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return {};
  }
  SetLastError(ERROR_FILE_EXISTS);
  return {};
}

class Win32FileSystem : public FileSystem {
 public:
  using PathText = std::wstring (*)(const std::string&);
  explicit Win32FileSystem(PathText wide) : wide_path_(wide) {}

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(wide_path_(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool ReadFile(const std::string& path, std::string* data) override {
    FileHandle file(CreateFileW(wide_path_(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // Bytes gather here and reach the caller only after the end of the file, so a read that fails
    // halfway leaves *data as it was.
    std::string bytes;
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return false;
      if (read == 0) break;
      bytes.append(buffer, read);
    }
    *data = std::move(bytes);
    return true;
  }

  bool WriteFileAtomically(const std::string& path, std::string_view data) override {
    const std::wstring wide = wide_path_(path);
    // A read-only file is not replaced: Windows would not let it be emptied either.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return false;
    }
    const std::wstring temporary = WriteTemporary(wide, data);
    if (temporary.empty()) return false;
    // The replacement keeps the old file's attributes (hidden, system, archive).
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(temporary.c_str(), attributes);
    // The temporary file lies in the same directory, so the move is a rename within one volume and
    // needs no copying.
    if (!MoveFileExW(temporary.c_str(), wide.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(temporary.c_str());
      return false;
    }
    return true;
  }

  bool RemoveFile(const std::string& path) override { return DeleteFileW(wide_path_(path).c_str()) != 0; }

 private:
  // How a path of the interface becomes the system's.
  PathText wide_path_;
};

}  // namespace

unsigned long CreateNewFileAtomically(const std::string& path, std::string_view bytes) {
  const std::wstring wide = WidePath(path);
  // This spares writing a temporary file when the answer is already known; a directory at path
  // counts as existing too. The move below still has the last word.
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return ERROR_FILE_EXISTS;
  const std::wstring temporary = WriteTemporary(wide, bytes);
  if (temporary.empty()) return GetLastError();
  // Without MOVEFILE_REPLACE_EXISTING the move fails when something stands at path meanwhile.
  if (!MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return error;
  }
  return ERROR_SUCCESS;
}

// Gives the English text for an error code, without the line end the system puts after it. With no
// such text, n is 0 and the result is the number, for instance "error 5" for code 5.
std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text), n);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER leaves the buffer to the caller; LocalFree accepts the null
  // left when the call failed.
  LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(error);
  return Utf16ToUtf8(message);
}

FileSystem& Cp932PathFileSystem() {
  static Win32FileSystem system(WidePathFromCp932);
  return system;
}

}  // namespace tidra::win32

namespace tidra {

FileSystem& FileSystem::Default() {
  static win32::Win32FileSystem system(win32::WidePath);
  return system;
}

}  // namespace tidra
