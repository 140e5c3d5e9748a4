#pragma once
// The backup folder in memory: the files saved, in order, and a failure on demand.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/backup_folder.h"
#include "core/text/exception.h"

namespace tidra::testing {

class FakeBackupFolder : public BackupFolder {
 public:
  std::vector<std::string> saved;  // the bytes of each file
  std::optional<std::string> fail;  // SaveNew raises EFCreateError with this text (cp932)

  std::string SaveNew(std::string_view bytes) override {
    if (fail) throw EFCreateError(*fail);
    saved.emplace_back(bytes);
    return "backup-" + std::to_string(saved.size()) + ".reg";
  }
  std::string Origin() const override { return origin; }
  std::string Launcher() const override { return launcher; }
  std::string LauncherName() const override { return launcher_name; }
  std::string origin = "/home/ann/.wine";
  std::string launcher = "wine";
  std::string launcher_name = ".wine";
};

}  // namespace tidra::testing
