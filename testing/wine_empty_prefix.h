#pragma once
// A Wine prefix store over a fresh prefix whose three files hold no key, for tests that want an
// empty store backed by files. The prefixes live in one scratch folder removed at exit.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backends/wine/wine_prefix_store.h"
#include "testing/scratch_folder.h"

namespace tidra::wine::testing {

inline std::unique_ptr<WinePrefixStore> OpenEmptyWinePrefix() {
  struct Scratch {
    Scratch() { std::filesystem::create_directories(folder / "tmp"); }
    const tidra::testing::ScratchFolder folder{"tidra-wine-empty"};
    const std::string root = folder.Path().string();
    int next = 0;
  };
  static Scratch scratch;
  const std::string dir = scratch.root + "/prefix" + std::to_string(scratch.next++);
  std::filesystem::create_directories(dir);
  const char* branches[][2] = {{"system.reg", "REGISTRY\\\\Machine"},
                               {"user.reg", "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"},
                               {"userdef.reg", "REGISTRY\\\\User\\\\.Default"}};
  for (const auto& [file, branch] : branches) {
    std::ofstream(dir + "/" + file, std::ios::binary)
        << "WINE REGISTRY Version 2\n;; All keys relative to " << branch << "\n\n#arch=win64\n";
  }
  PrefixStoreOptions options;
  options.server_tmp_root = scratch.root + "/tmp";
  return WinePrefixStore::Open(dir, options);
}

}  // namespace tidra::wine::testing
