/*
 * Finds and tests the folders for the window's settings, and saves each backup under a name not
 * yet taken. Paths arrive from the system as UTF-16 or cp932 and leave as UTF-8 with forward
 * slashes. Win32AutoIniHost borrows its two services and holds nothing else. Win32BackupFolder
 * makes its folder first, then tries numbered names until one is free, and turns failures into
 * EFCreateError with a reason the user can act on.
 */
#include "backends/win32/win32_window_services.h"

#include <utility>

#include "core/platform/ui.h"
#include "core/platform/windows_directory.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_user_files.h"

#include <windows.h>
#include <shlobj.h>

namespace tidra::win32 {
namespace {

// Enough for any number of runs in one second; past it something else is wrong.
constexpr int kMostClashes = 1000;

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const std::wstring& wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// Says why, from the system's error code for the failed call.
[[noreturn]] void CannotCreate(const std::string& path, unsigned long error) {
  // A code in none of the lists stays kOther, and the message carries its number in every case.
  BackupFailure why = BackupFailure::kOther;
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) why = BackupFailure::kFull;
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) why = BackupFailure::kReadOnly;
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_ALREADY_EXISTS) {
    why = BackupFailure::kNotAFolder;
  }
  throw EFCreateError(Utf8ToCp932(BackupNotSaved(path, why, "error " + std::to_string(error))));
}

}  // namespace

Win32AutoIniHost::Win32AutoIniHost(tidra::WindowsDirectory& windows_directory, Dialogs& dialogs)
    : windows_directory_(windows_directory), dialogs_(dialogs) {}

std::string Win32AutoIniHost::ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw Exception("GetModuleFileNameW failed");
    // A result equal to the buffer size means the path was cut short, so only a smaller one is
    // accepted. The resize then drops the unused zeros, which would otherwise become part of the
    // string.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return WithSlashes(Narrow(path));
}

std::string Win32AutoIniHost::WindowsDirectory() {
  std::string folder = WithSlashes(Cp932ToUtf8(windows_directory_.Path()));
  // An empty answer stays empty: adding a slash would turn a failed query into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void Win32AutoIniHost::ShowMessage(const std::string& text) { dialogs_.ShowMessage(text); }

bool Win32AutoIniHost::CanWriteFolder(const std::string& folder) {
  std::string probe_dir = folder;
  // An empty name would become "/" below and test the root of the current drive.
  if (probe_dir.empty()) return false;
  if (probe_dir.back() != '/') probe_dir += '/';
  for (int n = 0; n < 100; ++n) {
    const std::wstring probe = Wide(probe_dir + ".tidra-write-check-" + std::to_string(n));
    // CREATE_NEW never opens a file that is already there, so nobody's data is touched, and
    // FILE_FLAG_DELETE_ON_CLOSE removes the probe at CloseHandle.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    // Only a taken name is worth another number, from 0 to 99. Any other error is the folder's
    // answer.
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

std::string Win32AutoIniHost::UserConfigFolder() { return UserFolder(CSIDL_APPDATA) + "Tidra/"; }

Win32BackupFolder::Win32BackupFolder(std::string folder, std::function<std::time_t()> now)
    : folder_(std::move(folder)), now_(std::move(now)) {}

std::string Win32BackupFolder::SaveNew(std::string_view bytes) {
  // The clock is read once, so all the names tried below share one stamp.
  const std::time_t when = now_();
  std::tm local{};
  localtime_s(&local, &when);
  char stamp[32];
  // The stamp is 26 characters for a four-digit year, which fits the 32 bytes with its final zero.
  std::strftime(stamp, sizeof stamp, "registry-%Y-%m-%d-%H%M%S", &local);
  const std::string stem = folder_ + stamp;
  SetLastError(ERROR_SUCCESS);
  if (!MakeFolders(folder_)) {
    const unsigned long error = GetLastError();
    // No error: a file stands where a folder should.
    CannotCreate(stem + ".reg", error == ERROR_SUCCESS ? ERROR_DIRECTORY : error);
  }
  for (int n = 1; n <= kMostClashes; ++n) {
    // The first try has no number and the second gets "-2", as in
    // "registry-2026-12-14-093000-2.reg".
    const std::string path = n == 1 ? stem + ".reg" : stem + "-" + std::to_string(n) + ".reg";
    const unsigned long error = CreateNewFileAtomically(path, bytes);
    if (error == ERROR_SUCCESS) return path;
    // Here ERROR_ALREADY_EXISTS means a taken name and leads to the next number, while from making
    // the folder it means something else stands in its place.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) CannotCreate(path, error);
  }
  // ERROR_FILE_EXISTS is in none of CannotCreate's lists, so running out of names is reported as
  // kOther.
  CannotCreate(stem + ".reg", ERROR_FILE_EXISTS);
}

}  // namespace tidra::win32
