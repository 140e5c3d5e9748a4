#pragma once
// Where the window keeps a backup of every run that deletes something: a folder of the user's own
// data (on Linux $XDG_STATE_HOME/tidra/backups/, on Windows %LOCALAPPDATA%\Tidra\backups\). The
// backend of each system defines it.

#include <string>
#include <string_view>

namespace tidra {

// Why a backup could not be saved, in the words its error box uses.
enum class BackupFailure { kFull, kReadOnly, kNotAFolder, kOther };

// The error of a backup that could not be saved (UTF-8): the file, why, and that the run deleted
// nothing. detail says more where the reason is none of the named ones.
inline std::string BackupNotSaved(const std::string& path, BackupFailure why, const std::string& detail) {
  std::string reason;
  switch (why) {
    case BackupFailure::kFull: reason = "ディスクに空きがありません"; break;
    case BackupFailure::kReadOnly: reason = "書き込みが許されていません"; break;
    case BackupFailure::kNotAFolder: reason = "保存先がフォルダーではありません"; break;
    case BackupFailure::kOther: reason = detail; break;
  }
  return "ファイル " + path + " を作成できません（" + reason + "）。何も削除していません";
}

class BackupFolder {
 public:
  virtual ~BackupFolder() = default;
  // Writes bytes, whole or not at all, to a new file in the folder (made when missing), named
  // after the registry it was taken from and the date and time; a file that stands there is
  // never replaced: a counter is added to the name instead. Gives the new file's path (UTF-8).
  // Throws tidra::Exception (kFileCreate, the message in cp932) when it cannot be written; no
  // file is then left.
  virtual std::string SaveNew(std::string_view bytes) = 0;
  // The registry the backups are of, as their comment names it (UTF-8): the prefix's folder, or
  // on Windows the system's registry.
  virtual std::string Origin() const = 0;
  // What keeps that registry and its name for it, as the history of runs names them ("steam",
  // "The Witcher 3"; "wine" and the folder's name for one of Wine's own); empty where nothing
  // does, as for the running system's registry.
  virtual std::string Launcher() const { return {}; }
  virtual std::string LauncherName() const { return {}; }
};

}  // namespace tidra
