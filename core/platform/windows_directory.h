#pragma once
// Where the Windows directory is. The Linux implementation answers for the prefix: what its
// registry says, Wine's default (C:\windows) otherwise. Tests use a stand-in.

#include <string>

namespace tidra {

class WindowsDirectory {
 public:
  virtual ~WindowsDirectory() = default;

  // The Windows directory as a Windows path in code page 932, with or without a final backslash;
  // empty when the system has none.
  virtual std::string Path() = 0;
};

}  // namespace tidra
