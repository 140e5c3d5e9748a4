#pragma once
// What the window needs of Windows beside the system services: where its settings file lives
// (beside tidra.exe, else %APPDATA%\Tidra\) and where each run keeps its backup
// (%LOCALAPPDATA%\Tidra\backups\). Paths are UTF-8 with "/" between folders, which the system
// takes as it takes "\", and which TAutoIni splits at.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "core/app/backups.h"
#include "core/platform/auto_ini_host.h"
#include "core/platform/backup_folder.h"
#include "platform/win32/win32_user_files.h"

namespace tidra {
class Dialogs;
class WindowsDirectory;
}  // namespace tidra

namespace tidra::win32 {

class Win32AutoIniHost : public AutoIniHost {
 public:
  // The references outlive the host.
  Win32AutoIniHost(tidra::WindowsDirectory& windows_directory, Dialogs& dialogs);

  // GetModuleFileNameW of the program.
  std::string ExecutablePath() override;
  std::string WindowsDirectory() override;
  void ShowMessage(const std::string& text) override;
  // Whether a new file can be made and removed there: the folder's security decides, not its
  // attributes, so the answer is the system's own.
  bool CanWriteFolder(const std::string& folder) override;
  // %APPDATA%\Tidra\.
  std::string UserConfigFolder() override;
  bool MakeFolder(const std::string& folder) override { return MakeFolders(folder); }

 private:
  tidra::WindowsDirectory& windows_directory_;
  Dialogs& dialogs_;
};

// The window's backups: a new file for each run, "registry-2026-12-14-093000.reg".
class Win32BackupFolder : public BackupFolder {
 public:
  // folder: where the files go, ending in "/"; now: the time the name carries.
  explicit Win32BackupFolder(std::string folder = UserFolder(kLocalAppData) + "Tidra/backups/",
                             std::function<std::time_t()> now = [] { return std::time(nullptr); });

  std::string SaveNew(std::string_view bytes) override;
  std::string Origin() const override { return std::string(kSystemRegistry); }

 private:
  std::string folder_;
  std::function<std::time_t()> now_;
};

}  // namespace tidra::win32
