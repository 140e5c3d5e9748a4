#pragma once
// The window's backups on Linux: a new file in the user's state folder for each run, named after
// the prefix and the date and time ("wine-2026-12-14-093000.reg" for ~/.wine).

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "core/platform/backup_folder.h"

namespace tidra {

class PrefixBackupFolder : public BackupFolder {
 public:
  // prefix: the prefix's folder, for the name; folder: where the files go, ending in "/"
  // (UserBackupFolder() unless a test says otherwise); now: the time the name carries.
  explicit PrefixBackupFolder(std::string prefix, std::string folder = DefaultFolder(),
                              std::function<std::time_t()> now = [] { return std::time(nullptr); });

  std::string SaveNew(std::string_view bytes) override;

  // The file name's stem for a prefix at a time (local time): "wine-2026-12-14-093000".
  static std::string Stem(const std::string& prefix, std::time_t when);

 private:
  static std::string DefaultFolder();

  std::string prefix_;
  std::string folder_;
  std::function<std::time_t()> now_;
};

}  // namespace tidra
