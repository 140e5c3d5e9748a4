/*
 * Gives the host-side answers needed to place the settings file. Nothing is cached:
 * WindowsDirectory() asks windows_directory_ and prefix_ afresh at each call, while the folder
 * questions go to the posix functions.
 */
#include "backends/wine/system_auto_ini_host.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "backends/wine/wine_prefix.h"
#include "core/platform/ui.h"
#include "core/platform/windows_directory.h"
#include "platform/posix/user_folders.h"

namespace tidra {

// The parameter type is written tidra::WindowsDirectory because the member function of the same
// name hides it inside the class.
SystemAutoIniHost::SystemAutoIniHost(std::string host_executable, const WinePrefix& prefix,
                                     tidra::WindowsDirectory& windows_directory, Dialogs& dialogs)
    : host_executable_(std::move(host_executable)),
      prefix_(prefix),
      windows_directory_(windows_directory),
      dialogs_(dialogs) {}

std::string SystemAutoIniHost::ExecutablePath() { return host_executable_; }

std::string SystemAutoIniHost::WindowsDirectory() {
  const std::string windows = windows_directory_.Path();
  if (windows.empty()) return {};
  std::optional<std::string> host = prefix_.ToHostPath(windows);
  // An empty host path leaves here too, since back() on an empty string is undefined.
  if (!host || host->empty()) return {};
  if (host->back() != '/') *host += '/';
  return *host;
}

void SystemAutoIniHost::ShowMessage(const std::string& text) { dialogs_.ShowMessage(text); }

bool SystemAutoIniHost::CanWriteFolder(const std::string& folder) {
  // getenv gives null when PATH is unset, and null cannot stand for a string.
  const char* path_list = std::getenv("PATH");
  return posix::FolderWritableByCurrentUser(folder) && !posix::IsSharedFolder(folder) &&
         !posix::IsCommandFolder(folder, path_list != nullptr ? path_list : "");
}

std::string SystemAutoIniHost::UserConfigFolder() { return posix::UserSettingsFolder(); }

bool SystemAutoIniHost::MakeFolder(const std::string& folder) { return posix::MakeFolders(folder); }

}  // namespace tidra
