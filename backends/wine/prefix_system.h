#pragma once
// The system services over a Wine prefix: the Windows version the prefix emulates, its Windows
// directory, the executable's path as Windows in the prefix names it, processes started with
// Wine, the restart as `wineboot --restart`, and files at Windows paths.

#include <string>
#include <string_view>
#include <vector>

#include "backends/wine/wine_prefix.h"
#include "core/platform/file_system.h"
#include "core/platform/system.h"
#include "core/platform/windows_directory.h"

namespace tidra {

class RegistryStore;

// The version Wine reports for a version name ("win98", "winxp"…; letter case ignored). False
// for a name Wine does not know.
bool WineVersionByName(std::string_view name, OsVersionInfoA& info);

class PrefixSystem : public VersionQuery,
                     public WindowsDirectory,
                     public ExecutablePath,
                     public ProcessStarter,
                     public RestartRequest {
 public:
  // host_executable: the running program's host path (UTF-8).
  PrefixSystem(const WinePrefix& prefix, RegistryStore& registry, std::string host_executable);

  // HKEY_CURRENT_USER\Software\Wine "Version" when it names a version; else what the registry's
  // CurrentVersion keys say (the NT key first, then the Windows 95 one); else Wine's default,
  // Windows 7. Never fails.
  bool GetVersionExA(OsVersionInfoA& info) override;
  // "SystemRoot" of HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion, or Wine's
  // "C:\windows".
  std::string Path() override;
  std::string ModuleFileName() override;
  // Starts the program with `wine` when its file exists in the prefix ("X:\dir\name", ".exe"
  // added to a name without extension, as CreateProcess does) and Wine is installed; false
  // otherwise.
  bool StartHidden(const std::string& command_line) override;
  // `wineboot --restart` for the prefix, not waited for, when Wine is installed; else nothing.
  void RequestRestart() override;

 private:
  const WinePrefix& prefix_;
  RegistryStore& registry_;
  std::string host_executable_;
};

// FileSystem at Windows paths (code page 932) of the prefix, mapped to host paths and handed to
// the host file system. A path that maps nowhere exists not, and cannot be read, written or
// deleted.
class PrefixFileSystem : public FileSystem {
 public:
  PrefixFileSystem(const WinePrefix& prefix, FileSystem& host);

  bool FileExists(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* data) override;
  bool WriteFileAtomically(const std::string& path, std::string_view data) override;
  bool RemoveFile(const std::string& path) override;

 private:
  const WinePrefix& prefix_;
  FileSystem& host_;
};

// argv[1] of the program, converted to code page 932.
class ArgvArguments : public ProgramArguments {
 public:
  ArgvArguments(int argc, char** argv);
  std::string FirstArgument() override { return first_; }

 private:
  std::string first_;
};

}  // namespace tidra
