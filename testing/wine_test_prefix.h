#pragma once
// A scratch copy of the fixture prefix for the Wine store's tests, with its own stand-in for /tmp
// so that server directories never land in the real one.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/scratch_folder.h"

namespace tidra::wine::testing {

class ScratchPrefix {
 public:
  ScratchPrefix() {
    std::filesystem::create_directories(dir_);
    std::filesystem::create_directories(tmp_);
    for (const char* f : {"system.reg", "user.reg", "userdef.reg"}) {
      std::filesystem::copy_file(Fixture(f), dir_ + "/" + f);
    }
  }
  ScratchPrefix(const ScratchPrefix&) = delete;
  ScratchPrefix& operator=(const ScratchPrefix&) = delete;

  static std::string Fixture(const std::string& name) {
    return std::string(TIDRA_TESTDATA_DIR) + "/wine-8.0-win64/" + name;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  const std::string& root() const { return root_; }
  const std::string& dir() const { return dir_; }
  const std::string& tmp() const { return tmp_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

 private:
  const tidra::testing::ScratchFolder folder_{"tidra-wine-test"};
  const std::string root_ = folder_.Path().string();
  const std::string dir_ = folder_ / "prefix";
  const std::string tmp_ = folder_ / "tmp";
};

}  // namespace tidra::wine::testing
