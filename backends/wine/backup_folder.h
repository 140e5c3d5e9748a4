#pragma once
// The window's backups on Linux: a new file in the user's state folder for each run, named after
// the prefix and the date and time ("wine-2026-12-14-093000.reg" for ~/.wine; a launcher's prefix
// after the launcher and the game, "steam-292030-The Witcher 3-2026-12-14-093000.reg").

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/backup_folder.h"

namespace tidra {

class PrefixBackupFolder : public BackupFolder {
 public:
  // prefix: the prefix's folder, for the name; folder: where the files go, ending in "/"
  // (UserBackupFolder() unless a test says otherwise); now: the time the name carries.
  explicit PrefixBackupFolder(std::string prefix, std::string folder = DefaultFolder(),
                              std::function<std::time_t()> now = [] { return std::time(nullptr); });

  std::string SaveNew(std::string_view bytes) override;
  std::string Origin() const override { return prefix_; }
  // Names the files after the launcher that keeps the prefix ("steam-292030-The Witcher 3",
  // core/app/backups.h) instead of the prefix's folder.
  void SetName(std::string name) { name_ = std::move(name); }
  // What keeps the prefix, for the history (core/app/backups.h: Described).
  void Describe(std::string launcher, std::string name) {
    launcher_ = std::move(launcher);
    launcher_name_ = std::move(name);
  }
  std::string Launcher() const override { return launcher_; }
  std::string LauncherName() const override { return launcher_name_; }

  // The file name's stem for a prefix at a time (local time): "wine-2026-12-14-093000".
  static std::string Stem(const std::string& prefix, std::time_t when);

 private:
  static std::string DefaultFolder();

  std::string prefix_;
  std::string name_;  // empty: the prefix's folder
  std::string launcher_;
  std::string launcher_name_;
  std::string folder_;
  std::function<std::time_t()> now_;
};

}  // namespace tidra
