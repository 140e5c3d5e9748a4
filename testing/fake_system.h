/*
 * Plain public fields carry both directions here: a test sets the answers before the code under
 * test runs and reads counters or recorded arguments afterwards. The code under test reaches the
 * doubles through the interfaces they override, so it needs no test hooks. Nothing resets the
 * counters or records, so a double reused for a second step keeps adding to them.
 */
#pragma once
// Doubles of the system services: tests script their answers and read what was asked of them.

#include <string>
#include <vector>

#include "core/platform/system.h"
#include "core/platform/windows_directory.h"

namespace tidra {

class FakeVersionQuery : public VersionQuery {
 public:
  // A query that succeeds with this platform id and minor version.
  void Set(std::uint32_t platform_id, std::uint32_t minor, std::uint32_t major = 4) {
    // Undoes an earlier Fail(), and the reset of info below drops what a previous Set() left in
    // it. The counters calls and size_seen stay as they were.
    succeed = true;
    info = {};
    info.dwPlatformId = platform_id;
    info.dwMinorVersion = minor;
    info.dwMajorVersion = major;
  }
  void Fail() { succeed = false; }

  bool GetVersionExA(OsVersionInfoA& out) override {
    // Counted and recorded before the success check, so failed queries show up too; on failure the
    // caller's structure is left untouched.
    ++calls;
    size_seen = out.dwOSVersionInfoSize;
    if (!succeed) return false;
    OsVersionInfoA filled = info;
    // Set() never fills in a size, so the caller's own is carried over before the whole structure
    // is replaced.
    filled.dwOSVersionInfoSize = out.dwOSVersionInfoSize;
    out = filled;
    return true;
  }

  bool succeed = true;
  OsVersionInfoA info{};
  int calls = 0;
  std::uint32_t size_seen = 0;
};

class FakeWindowsDirectory : public WindowsDirectory {
 public:
  explicit FakeWindowsDirectory(std::string p = "C:\\WINDOWS") : path(std::move(p)) {}
  std::string Path() override { return path; }
  std::string path;
};

class FakeExecutablePath : public ExecutablePath {
 public:
  explicit FakeExecutablePath(std::string p = "C:\\TIDRA\\TIDRA.EXE") : path(std::move(p)) {}
  std::string ModuleFileName() override { return path; }
  std::string path;
};

class FakeProgramArguments : public ProgramArguments {
 public:
  explicit FakeProgramArguments(std::string first = "") : first(std::move(first)) {}
  std::string FirstArgument() override { return first; }
  std::string first;
};

class FakeProcessStarter : public ProcessStarter {
 public:
  bool StartHidden(const std::string& command_line) override {
    // Recorded even when the start is then reported as failed.
    started.push_back(command_line);
    return succeed;
  }
  bool succeed = false;  // a prefix has no scanreg
  std::vector<std::string> started;
};

class FakeRestartRequest : public RestartRequest {
 public:
  void RequestRestart() override { ++requests; }
  int requests = 0;
};

}  // namespace tidra
