#pragma once
// Test prefixes: a scratch copy of the Wine 8.0 sample registry laid out as Wine lays out a
// prefix, and Wine itself run on one, where it is installed.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/scratch_folder.h"

namespace tidra::testsupport {

// A new prefix in a fresh temporary folder, removed again with the object: the three registry
// files of testdata/wine-8.0-win64, drive_c/windows, and dosdevices/c: -> ../drive_c,
// dosdevices/z: -> /.
class SamplePrefix {
 public:
  SamplePrefix();
  ~SamplePrefix();
  SamplePrefix(const SamplePrefix&) = delete;
  SamplePrefix& operator=(const SamplePrefix&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path File(const std::string& name) const { return dir_ / name; }
  std::string Read(const std::string& name) const;

 private:
  const testing::ScratchFolder folder_;
  const std::filesystem::path dir_;
};

// The bytes of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& file);

// A link section as Wine writes one in a registry file, for a key path as the file spells it
// ("A\\\\B") and a target in the registry's namespace ("\\REGISTRY\\Machine\\Software").
std::string WineLinkSection(const std::string& path, const std::string& target);

// The width and height of a PNG picture, from its header; (0, 0) when the file is none.
std::pair<int, int> PngSize(const std::filesystem::path& png);

// The pixels (0xRRGGBB, row by row) of an 8-bit RGB PNG whose image data is stored without
// compression, as the Windows window's pictures are; nullopt for any other file.
struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};
std::optional<PngPixels> ReadStoredPng(const std::filesystem::path& png);

// The lines of a text, without their line ends; a final end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Makes the prefix look served by a Wine server for the object's life: a child process holds the
// lock of upstream's server directory under /tmp, as a server does.
class FakeServer {
 public:
  explicit FakeServer(const std::filesystem::path& prefix);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

 private:
  std::filesystem::path dir_;
  int pid_ = -1;  // the process that holds the lock
};

// Wine, for checking that what we write is what Wine reads. Available() is false where Wine or
// its 64-bit built-in programs are not installed; tests then skip with a message that says so.
class Wine {
 public:
  static bool Available();
  // Runs `wine ARGS...` in the prefix and gives what the command
  // printed on standard output (CR dropped) and its exit status. The prefix's system
  // folder gets links to Wine's built-in programs and its automatic update is switched off, so
  // Wine starts at once and only the registry files are ours. env holds NAME=VALUE settings for
  // Wine's environment, such as the host's time zone (TZ), which Wine writes into the registry as
  // the zone the prefix is set to whenever it starts.
  struct Result {
    int status = -1;
    std::string output;
  };
  static Result Run(const std::filesystem::path& prefix, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});
  // Waits until the prefix's Wine server has ended, which is when it writes the registry files.
  static void Finish(const std::filesystem::path& prefix);
};

}  // namespace tidra::testsupport
