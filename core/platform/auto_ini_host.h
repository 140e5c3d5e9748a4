#pragma once
// What TAutoIni needs from the system and the window system. The system's backend implements it
// (backends/wine/system_auto_ini_host.h on Linux, over the XDG folders); tests use a fake
// (testing/fake_auto_ini_host.h).

#include <string>

namespace tidra {

class AutoIniHost {
 public:
  virtual ~AutoIniHost() = default;

  // The executable's full path (host path, UTF-8).
  virtual std::string ExecutablePath() = 0;
  // The Windows directory as a host path, ending in "/". Asked only for a bare INI file name.
  virtual std::string WindowsDirectory() = 0;
  // A modal box with text (cp932), no icon, the application title as caption and one OK button,
  // centred on the screen; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // Whether the current user may create and replace files in the folder (host path).
  virtual bool CanWriteFolder(const std::string& folder) = 0;
  // Where the settings go when the executable's folder cannot be written; ends in "/".
  virtual std::string UserConfigFolder() = 0;
  // Creates the folder and its missing parents. False when that fails.
  virtual bool MakeFolder(const std::string& folder) = 0;
};

}  // namespace tidra
