#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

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
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Tidra's temporary files beside a file are named NAME.tidra-PID-N.tmp, as on Linux: PID the
// process that made it, so that one left by a process killed while it wrote is known as such.
constexpr std::wstring_view kMark = L".tidra-";
constexpr std::wstring_view kEnd = L".tmp";

// The process that made the temporary file of that name; 0 when the name is no temporary file's.
DWORD TemporaryMaker(std::wstring_view name) {
  if (name.size() <= kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd) return 0;
  name.remove_suffix(kEnd.size());
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::wstring_view::npos || mark == 0) return 0;
  const std::wstring_view middle = name.substr(mark + kMark.size());
  const std::size_t dash = middle.find(L'-');
  auto digits = [](std::wstring_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  };
  if (dash == std::wstring_view::npos) return 0;
  if (!digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return 0;
  return static_cast<DWORD>(std::stoul(std::wstring(middle.substr(0, dash))));
}

// Whether no running process has that id: the system knows none by it, or the one it knows has
// ended (a handle held elsewhere keeps an ended process known). One that cannot be opened (another
// user's) runs.
bool ProcessEnded(DWORD id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Removes the temporary files in the folder of path whose process has ended: a new file's name
// changes from run to run (a backup's carries the time), so its leftovers are known by the folder.
void RemoveDeadTemporaries(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
  WIN32_FIND_DATAW found;
  const std::wstring pattern = folder + L"\\*" + std::wstring(kMark) + L"*" + std::wstring(kEnd);
  const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> dead;
  do {
    const DWORD id = TemporaryMaker(found.cFileName);
    if (id != 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ProcessEnded(id)) {
      dead.push_back(folder + L"\\" + found.cFileName);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const std::wstring& file : dead) DeleteFileW(file.c_str());
}

// Writes data into a new temporary file beside path and flushes it; gives its name, or empty with
// the error left in GetLastError. Those of ended processes there go first.
std::wstring WriteTemporary(const std::wstring& path, std::string_view data) {
  RemoveDeadTemporaries(path);
  static std::atomic<unsigned> counter{0};
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temporary = path + std::wstring(kMark) + std::to_wstring(GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(counter++) + std::wstring(kEnd);
    FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    if (WriteAll(file.get(), data) && FlushFileBuffers(file.get()) && file.Close()) return temporary;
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

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text), n);
  LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(error);
  return Utf16ToUtf8(message);
}

std::string WithSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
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
