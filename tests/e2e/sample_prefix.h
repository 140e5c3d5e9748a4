#pragma once
// A sample Wine prefix in a scratch folder, made from testdata/, and a way to run build/tidra on
// it under xvfb-run with its boxes answered by a script (app/scripted_session.h).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tidra::e2e {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SamplePrefix {
 public:
  SamplePrefix() {
    char pattern[] = "/tmp/tidra-e2e-XXXXXX";
    root_ = ::mkdtemp(pattern);
    prefix_ = root_ / "prefix";
    fs::create_directories(prefix_ / "drive_c" / "windows");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix_ / "dosdevices" / "z:");
    for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
      fs::copy_file(fs::path(TIDRA_TESTDATA_DIR) / "wine-8.0-win64" / name, prefix_ / name);
    }
    // Tools on PATH that stand in for Wine's and record how they were called.
    fs::create_directories(root_ / "bin");
    for (const char* tool : {"wine", "wineboot"}) {
      fs::path script = root_ / "bin" / tool;
      std::ofstream(script) << "#!/bin/sh\necho \"" << tool << " $WINEPREFIX $*\" >> "
                            << (root_ / "tools.log").string() << "\n";
      fs::permissions(script, fs::perms::owner_all);
    }
  }
  ~SamplePrefix() { fs::remove_all(root_); }

  const fs::path& prefix() const { return prefix_; }
  const fs::path& root() const { return root_; }

  // Makes the prefix emulate a Windows version ("win98").
  void SetVersion(const std::string& name) {
    std::ofstream(prefix_ / "user.reg", std::ios::app)
        << "\n[Software\\\\Wine] 1797225980\n\"Version\"=\"" << name << "\"\n";
  }

  // Runs tidra with the script's lines; gives its exit status. The log of boxes and commands is
  // Log() afterwards.
  int Run(const std::string& script, const std::string& args = "",
          const std::string& prefix_dir = "") {
    std::ofstream(root_ / "script", std::ios::trunc) << script;
    fs::remove(root_ / "script.log");
    std::string command = "env -u QT_QPA_PLATFORM PATH='" + (root_ / "bin").string() + ":/usr/bin:/bin' WINEPREFIX='" +
                          (prefix_dir.empty() ? prefix_.string() : prefix_dir) +
                          "' TIDRA_TEST_SCRIPT='" + (root_ / "script").string() +
                          "' timeout 120 xvfb-run -a '" + TIDRA_EXE + "' " + args +
                          " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const { return ReadText(root_ / "script.log"); }
  std::string ToolsLog() const { return ReadText(root_ / "tools.log"); }
  std::string Reg(const char* name) const { return ReadText(prefix_ / name); }

 private:
  fs::path root_;
  fs::path prefix_;
};

}  // namespace tidra::e2e
