/*
 * Answers each question with a wide Windows call and converts the text between UTF-16 and code
 * page 932 at that border, so callers see only cp932 bytes. Win32System keeps no state between
 * calls, and its methods may be called in any order. The two path queries start with a MAX_PATH
 * buffer and retry with a larger one, giving an empty string on failure. CommandLineArguments does
 * its work on construction: the line is converted, split, and only the first argument is kept.
 */
#include "backends/win32/win32_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/command_line.h"
#include "core/text/cp932.h"

#include <windows.h>

namespace tidra::win32 {
namespace {

// The cast relies on wchar_t being 16 bits wide, as on Windows, and the length excludes the final
// zero.
std::u16string Units(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace

bool Win32System::GetVersionExA(OsVersionInfoA& info) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  info.dwMajorVersion = version.dwMajorVersion;
  info.dwMinorVersion = version.dwMinorVersion;
  info.dwBuildNumber = version.dwBuildNumber;
  info.dwPlatformId = version.dwPlatformId;
  // The scan stops at 128 units, so a text without a final zero is not read past its array.
  std::string service_pack = Utf16ToCp932(Units(version.szCSDVersion, wcsnlen(version.szCSDVersion, 128)));
  // Whole characters only, and room for the final zero.
  std::size_t length = 0;
  // The strict comparison keeps one byte free. A two-byte character that would need that byte is
  // left out whole, since half of it would be unreadable.
  while (length < service_pack.size() &&
         length + CharLength(service_pack, length) < sizeof info.szCSDVersion) {
    length += CharLength(service_pack, length);
  }
  std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
  std::memcpy(info.szCSDVersion, service_pack.data(), length);
  return true;
}

std::string Win32System::Path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // When the buffer is too small, the result is the size needed, final zero included; on success
    // it is the length without the zero. So n below the buffer size means the text fitted.
    const UINT n = GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf16ToCp932(Units(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

std::string Win32System::ModuleFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that was cut short returns the buffer size itself, not the size needed, which is why
    // this loop doubles where Path() can resize at once.
    if (n < buffer.size()) return Utf16ToCp932(Units(buffer.data(), n));
    // Doubling from 260 reaches 33280 after seven steps; a path that does not fit even there gives
    // an empty string.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool Win32System::StartHidden(const std::string& command_line) {
  const std::u16string wide = Cp932ToUtf16(command_line);
  std::vector<wchar_t> text(wide.begin(), wide.end());  // CreateProcessW may write into it
  text.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Closing the handles does not end the process; it only gives up this program's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void Win32System::RequestRestart() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege has to be enabled in the process token before ExitWindowsEx. If a step here
    // fails, the restart is still requested and the system decides.
    if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
  }
  ExitWindowsEx(EWX_REBOOT, 0);
}

CommandLineArguments::CommandLineArguments() {
  const wchar_t* line = GetCommandLineW();
  *this = CommandLineArguments(Units(line, wcslen(line)));
}

CommandLineArguments::CommandLineArguments(const std::u16string& command_line) {
  const std::vector<std::string> args = SplitCommandLine(Utf16ToCp932(command_line));
  // args[0] is the program itself. With no argument after it, first_ stays empty.
  if (args.size() > 1) first_ = args[1];
}

}  // namespace tidra::win32
