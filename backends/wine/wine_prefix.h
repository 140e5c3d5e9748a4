#pragma once
// Paths inside a Wine prefix, mapped the way Wine maps them: a Windows drive X: is whatever the
// link dosdevices/x: points at, and a host path is named through the drive whose root is its
// deepest ancestor (a new prefix links z: to "/", so every host path has a name).

#include <optional>
#include <string>
#include <string_view>

namespace tidra {

class WinePrefix {
 public:
  // dir: the prefix folder (UTF-8 host path).
  explicit WinePrefix(std::string dir);

  const std::string& Dir() const { return dir_; }

  // "X:\dir\file" (code page 932; "/" also separates) as a host path (UTF-8). Each name that is
  // not there as written is looked up ignoring letter case, as Wine does; a missing name is kept
  // as written, so a file can be created at the result. "." and ".." are resolved without
  // leaving the drive. nullopt for a path without a drive letter and colon.
  std::optional<std::string> ToHostPath(std::string_view windows_path) const;

  // An absolute host path as Windows in the prefix names it ("Z:\usr\bin\x"), in code page 932,
  // drive letter in capitals. A path under no drive gets Wine's "\\?\unix\..." form.
  std::string ToWindowsPath(const std::string& host_path) const;

 private:
  std::string dir_;
};

// The prefix the program works on: $WINEPREFIX when set and not empty, else ~/.wine.
std::string DefaultPrefixDir();

}  // namespace tidra
