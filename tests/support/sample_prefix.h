#pragma once
// Test prefixes: a scratch copy of the Wine 8.0 sample registry laid out as Wine lays out a
// prefix, and Wine itself run on one, where it is installed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
  std::filesystem::path dir_;
};

// The bytes of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& file);

// Wine, for checking that what we write is what Wine reads. Available() is false where Wine is
// not installed; tests then skip with a message that says so.
class Wine {
 public:
  static bool Available();
  // Runs `wine ARGS...` in the prefix, waits for its server to exit, and gives what the command
  // printed (standard output and error) and its exit status. The prefix gets Wine's system
  // folder by a link to a prefix that `wineboot` made once per test run, and its automatic update
  // is switched off, so only the registry files are ours.
  struct Result {
    int status = -1;
    std::string output;
  };
  static Result Run(const std::filesystem::path& prefix, const std::vector<std::string>& args);
};

}  // namespace tidra::testsupport
