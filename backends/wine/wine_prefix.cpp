/*
 * Translates between Windows paths in code page 932 and UTF-8 host paths through the drive links
 * under dosdevices. Toward the host, the text is split and its dots resolved first, then each name
 * is matched against the real folder reached so far. Toward Windows, the path is made canonical
 * and its ancestors are compared with the drive roots by device and inode. Nothing is cached, so
 * both directions follow the links as they are at the call.
 */
#include "backends/wine/wine_prefix.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"

namespace tidra {

namespace fs = std::filesystem;

namespace {

// Letter case ignored as Wine ignores it when it looks up a file name: by its own case table,
// the one it compares registry names with.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return CompareRegNames(Utf8ToUtf16(a), Utf8ToUtf16(b)) == 0;
}

// The entry of dir named name, letter case ignored when no entry has the exact name.
std::string FindEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow the link, so a dangling link still counts as an existing entry.
  if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  // A folder that is missing or cannot be read sets ec, which ends the loop and leaves the name as
  // written.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameNameIgnoringCase(entry, name)) return entry;
  }
  return name;
}

std::vector<std::string> SplitWindowsPath(std::string_view rest) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // The second byte of a pair can equal a backslash (0x83 0x5C is one character), so both bytes
    // are copied before separators are looked for.
    if (IsLeadByte(c) && i + 1 < rest.size()) {
      current += rest.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  // Resolve "." and ".." without climbing above the drive's root.
  std::vector<std::string> resolved;
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      // At the root there is nothing to pop: "a\..\..\b" gives just "b".
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    resolved.push_back(std::move(p));
  }
  return resolved;
}

}  // namespace

WinePrefix::WinePrefix(std::string dir) : dir_(std::move(dir)) {}

std::optional<std::string> WinePrefix::ToHostPath(std::string_view windows_path) const {
  if (windows_path.size() < 2 || windows_path[1] != ':') return std::nullopt;
  char letter = windows_path[0];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return std::nullopt;
  fs::path path = fs::path(dir_) / "dosdevices" / (std::string(1, letter) + ":");
  // The root is implied, so "C:a" and "C:\a" give the same result.
  for (const std::string& part : SplitWindowsPath(windows_path.substr(2))) {
    path /= FindEntry(path, Cp932ToUtf8(part));
  }
  return path.string();
}

std::string WinePrefix::ToWindowsPath(const std::string& host_path) const {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::path(host_path), ec);
  if (ec) path = fs::path(host_path).lexically_normal();

  struct Drive {
    char letter;
    dev_t dev;
    ino_t ino;
  };
  std::vector<Drive> drives;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string link = dir_ + "/dosdevices/" + letter + ":";
    struct stat st {};
    if (::stat(link.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      drives.push_back({letter, st.st_dev, st.st_ino});
    }
  }

  // The deepest ancestor that is some drive's root names the path.
  std::vector<std::string> tail;
  for (fs::path ancestor = path;; ancestor = ancestor.parent_path()) {
    struct stat st {};
    if (::stat(ancestor.c_str(), &st) == 0) {
      // When two drives share a root, the earlier letter wins.
      for (const Drive& d : drives) {
        if (d.dev == st.st_dev && d.ino == st.st_ino) {
          std::string name = std::string(1, static_cast<char>(d.letter - 'a' + 'A')) + ":";
          for (auto it = tail.rbegin(); it != tail.rend(); ++it) name += "\\" + *it;
          if (tail.empty()) name += "\\";
          return Utf8ToCp932(name);
        }
      }
    }
    // Tested after the comparison, so "/" itself is still tried as a drive root before the loop
    // ends.
    if (!ancestor.has_relative_path()) break;
    tail.push_back(ancestor.filename().string());
  }
  std::string name = "\\\\?\\unix";
  for (const auto& part : path) {
    if (part == "/") continue;
    name += "\\" + part.string();
  }
  return Utf8ToCp932(name);
}

std::string DefaultPrefixDir() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.wine";
}

}  // namespace tidra
