#pragma once
// The system services on Windows, each through the system's own function: the version as
// GetVersionExW reports it, the Windows directory, the executable's path, the first argument of the
// wide command line, processes started hidden, the restart. Texts cross in code page 932.

#include <string>

#include "core/platform/file_system.h"
#include "core/platform/system.h"
#include "core/platform/windows_directory.h"

namespace tidra::win32 {

class Win32System : public VersionQuery,
                    public WindowsDirectory,
                    public ExecutablePath,
                    public ProcessStarter,
                    public RestartRequest {
 public:
  // GetVersionExW as the system reports it (a program without a manifest that says otherwise is
  // told Windows 8 at most), the service pack text in cp932.
  bool GetVersionExA(OsVersionInfoA& info) override;
  // GetWindowsDirectoryW.
  std::string Path() override;
  // GetModuleFileNameW of the program.
  std::string ModuleFileName() override;
  // CreateProcessW with the window hidden (STARTF_USESHOWWINDOW, SW_HIDE), not waited for.
  bool StartHidden(const std::string& command_line) override;
  // ExitWindowsEx(EWX_REBOOT) once the shutdown privilege is enabled; a refusal is not reported.
  void RequestRestart() override;
};

// The arguments of a command line split by the core's rule (core/text/command_line.h).
class CommandLineArguments : public ProgramArguments {
 public:
  // The program's own command line, from GetCommandLineW.
  CommandLineArguments();
  explicit CommandLineArguments(const std::u16string& command_line);
  std::string FirstArgument() override { return first_; }

 private:
  std::string first_;
};

}  // namespace tidra::win32
