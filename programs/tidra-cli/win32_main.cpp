// tidra-cli.exe: the clean-ups without a window, on the running system's registry.

#include <string>
#include <vector>

#include "backends/win32/win32_cli_system.h"
#include "core/app/cli.h"
#include "core/text/utf.h"
#include "platform/win32/console_stream.h"
#include "platform/win32/win32_language.h"

#include <windows.h>

// The arguments as the wide command line holds them, never through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  // Its lines for people in the user's language; the deletion lines and JSON never change.
  tidra::win32::InstallUserLanguage();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg(argv[i]);
    args.push_back(tidra::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
  }
  tidra::win32::Win32CliSystem system;
  tidra::win32::ConsoleStream out(STD_OUTPUT_HANDLE);
  tidra::win32::ConsoleStream err(STD_ERROR_HANDLE);
  // As std::cerr: what goes to standard error comes after what went to standard output before it.
  err.tie(&out);
  err.setf(std::ios::unitbuf);
  return tidra::RunCli(args, system, out, err);
}
