#pragma once
// AutoIniHost over the program's platform layer: the executable's host path, the prefix's Windows
// directory mapped to the host, the plain message box, and the Linux folder rules of
// user_folders.h. The INI file is a host file: hand TAutoIni the host FileSystem, not the one at
// Windows paths.

#include <string>

#include "core/platform/auto_ini_host.h"

namespace tidra {

class Dialogs;
class WinePrefix;
class WindowsDirectory;

class SystemAutoIniHost : public AutoIniHost {
 public:
  // host_executable: the running program's host path (UTF-8). The references outlive the host.
  SystemAutoIniHost(std::string host_executable, const WinePrefix& prefix,
                    tidra::WindowsDirectory& windows_directory, Dialogs& dialogs);

  std::string ExecutablePath() override;
  // The prefix's Windows directory as a host path ending in "/"; empty when it maps nowhere.
  std::string WindowsDirectory() override;
  void ShowMessage(const std::string& text) override;
  // Writable by the mode bits and the user's own, neither a system folder nor one of the user's
  // commands on PATH (user_folders.h): an installed copy keeps its settings in the user's
  // configuration folder.
  bool CanWriteFolder(const std::string& folder) override;
  std::string UserConfigFolder() override;
  bool MakeFolder(const std::string& folder) override;

 private:
  std::string host_executable_;
  const WinePrefix& prefix_;
  tidra::WindowsDirectory& windows_directory_;
  Dialogs& dialogs_;
};

}  // namespace tidra
