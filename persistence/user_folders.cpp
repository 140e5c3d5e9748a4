/*
 * Finds the folder for a user's settings from the environment, with the password database as
 * fallback, and creates folders and judges whether they can be written. The path from
 * UserSettingsFolder ends in a slash and need not exist yet; MakeFolders creates what is lacking.
 */
#include "persistence/user_folders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tidra {
namespace {

bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

}  // namespace

bool FolderWritableByCurrentUser(const std::string& folder) {
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  mode_t need;
  // The first class that matches decides alone, so an owner without the write bit is refused even
  // where others have it. Search permission is needed too, since creating an entry takes both.
  if (st.st_uid == geteuid()) {
    need = S_IWUSR | S_IXUSR;
  } else if (InGroup(st.st_gid)) {
    need = S_IWGRP | S_IXGRP;
  } else {
    need = S_IWOTH | S_IXOTH;
  }
  return (st.st_mode & need) == need;
}

std::string UserSettingsFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG specification asks.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    base = HomeFolder();
    if (base.back() != '/') base += '/';
    base += ".config";
  }
  if (base.back() != '/') base += '/';
  return base + "tidra/";
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // Each prefix is made in turn, /a before /a/b; starting at 1 skips the root's slash.
  for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    std::string part = folder.substr(0, pos);
    // EEXIST also comes back for a plain file, hence the directory check at the end.
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return IsDirectory(folder);
}

}  // namespace tidra
