#pragma once
// A scripted AutoIniHost for tests: fixed paths, messages recorded instead of shown, the folder
// check answered from a flag, folders recorded instead of made. Pair it with MemoryFileSystem
// (testing/faulty_file_system.h) and look at the INI file there.

#include <string>
#include <vector>

#include "core/platform/auto_ini_host.h"
#include "core/text/exception.h"

namespace tidra {

class FakeAutoIniHost : public AutoIniHost {
 public:
  // The INI file of the default executable.
  static inline const std::string kIniPath = "/opt/tidra/tidra.ini";

  std::string ExecutablePath() override {
    if (fail_executable_path) throw Exception("no executable path");
    return executable;
  }
  std::string WindowsDirectory() override { return windows_directory; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool CanWriteFolder(const std::string& folder) override {
    asked_folders.push_back(folder);
    return folder_writable;
  }
  std::string UserConfigFolder() override { return user_config_folder; }
  bool MakeFolder(const std::string& folder) override {
    made_folders.push_back(folder);
    return true;
  }

  std::string executable = "/opt/tidra/tidra.exe";
  std::string windows_directory = "/prefix/drive_c/windows/";
  std::string user_config_folder = "/home/user/.config/tidra/";
  bool fail_executable_path = false;
  bool folder_writable = true;

  std::vector<std::string> messages;
  std::vector<std::string> asked_folders;
  std::vector<std::string> made_folders;
};

}  // namespace tidra
