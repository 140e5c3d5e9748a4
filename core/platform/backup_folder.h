#pragma once
// Where the window keeps a backup of every run that deletes something: a folder of the user's own
// data (on Linux $XDG_STATE_HOME/tidra/backups/, on Windows %LOCALAPPDATA%\Tidra\backups\). The
// backend of each system defines it.

#include <string>
#include <string_view>

namespace tidra {

class BackupFolder {
 public:
  virtual ~BackupFolder() = default;
  // Writes bytes, whole or not at all, to a new file in the folder (made when missing), named
  // after the registry it was taken from and the date and time; a file that stands there is
  // never replaced: a counter is added to the name instead. Gives the new file's path (UTF-8).
  // Throws tidra::Exception (kFileCreate, the message in cp932) when it cannot be written; no
  // file is then left.
  virtual std::string SaveNew(std::string_view bytes) = 0;
};

}  // namespace tidra
