#pragma once
// What the logic needs from the operating system, one small interface per concern. Texts are
// code page 932 unless said otherwise. The Linux implementation over a Wine prefix is
// backends/wine/prefix_system.h; doubles that tests script are in testing/fake_system.h.

#include <cstdint>
#include <string>

namespace tidra {

// The record GetVersionExA fills: 148 bytes, the size field first.
struct OsVersionInfoA {
  std::uint32_t dwOSVersionInfoSize = 0;
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
  char szCSDVersion[128] = {};
};
static_assert(sizeof(OsVersionInfoA) == 148);

constexpr std::uint32_t kVerPlatformWin32s = 0;
constexpr std::uint32_t kVerPlatformWin32Windows = 1;
constexpr std::uint32_t kVerPlatformWin32Nt = 2;

// The platform's version.
class VersionQuery {
 public:
  virtual ~VersionQuery() = default;
  // Fills info (whose size field the caller has set to 148) and gives true; on failure gives
  // false and leaves info untouched, so a zeroed record stays zero.
  virtual bool GetVersionExA(OsVersionInfoA& info) = 0;
};

// The running program's own file.
class ExecutablePath {
 public:
  virtual ~ExecutablePath() = default;
  // The full path of the executable as the system names it (GetModuleFileNameA).
  virtual std::string ModuleFileName() = 0;
};

// The command line the program was started with.
class ProgramArguments {
 public:
  virtual ~ProgramArguments() = default;
  // The first argument after the program's name, quotes removed; empty when there is none.
  virtual std::string FirstArgument() = 0;
};

// Starting other programs.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts command_line (program, then its arguments) with its window hidden and does not wait
  // for it. False when it could not be started; callers may ignore that.
  virtual bool StartHidden(const std::string& command_line) = 0;
};

// Restarting the system.
class RestartRequest {
 public:
  virtual ~RestartRequest() = default;
  // Asks the system to restart and returns at once; the system ends the program later. Whether
  // the request was granted is not reported.
  virtual void RequestRestart() = 0;
};

}  // namespace tidra
