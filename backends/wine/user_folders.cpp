/*
 * Judges whether a folder suits a user's own files, and names, creates and uses the user's
 * settings and state folders. The functions that name a folder read the environment at each call,
 * return a path ending in "/" and create nothing. RememberPickedPrefix therefore runs MakeFolders
 * before it writes the file that LastPickedPrefix reads back.
 */
#include "backends/wine/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "backends/wine/file_mode.h"
#include "core/platform/file_system.h"

namespace tidra {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty HOME counts as unset. The password entry is that of the effective user, the same
// identity IsSharedFolder compares owners with.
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
  // Creating and replacing files in it needs both write and search.
  return (ModeBitsForCurrentUser(st.st_uid, st.st_gid, st.st_mode) & 3u) == 3u;
}

namespace {

// "$VARIABLE/" when it holds an absolute path, else "$HOME/" + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string base;
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    base = HomeFolder();
    if (base.back() != '/') base += '/';
    base += fallback;
  }
  // Callers append "tidra/" directly, so "/home/u/.config" has to become "/home/u/.config/" first.
  if (base.back() != '/') base += '/';
  return base;
}

}  // namespace

bool IsSharedFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  // Root owns /usr/bin and so passes this test; the list of system folders below is what catches
  // that case.
  if (st.st_uid != geteuid()) return true;
  std::error_code error;
  const std::string real =
      std::filesystem::canonical(folder.empty() ? "." : folder, error).string();
  if (error) return false;
  for (std::string_view root :
       {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/snap"}) {
    // The character after the root must be a separator: "/usr/bin" matches "/usr", but "/usrdata"
    // does not.
    if (real.starts_with(root) && (real.size() == root.size() || real[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool IsCommandFolder(const std::string& folder, std::string_view path_list) {
  const std::filesystem::path path = folder.empty() ? "." : folder;
  std::error_code error;
  // The path as given catches a link named "bin" that leads elsewhere, the resolved one a link
  // that leads to a "bin". If canonical fails it gives an empty path, which matches nothing.
  for (const std::filesystem::path& name :
       {path.lexically_normal(), std::filesystem::canonical(path, error)}) {
    // "/home/u/.local/bin/" normalizes to a last element that is empty: take the one before it.
    const std::filesystem::path trimmed = name.has_filename() ? name : name.parent_path();
    if (trimmed.filename() == "bin") return true;
  }
  for (std::size_t from = 0;;) {
    const std::size_t colon = path_list.find(':', from);
    // For the last entry colon is npos, and the huge count that results is cut by substr to what
    // is left.
    const std::string_view entry = path_list.substr(from, colon - from);
    // An entry that does not exist only sets error and compares as different, so the search goes
    // on.
    if (std::filesystem::equivalent(entry.empty() ? "." : std::filesystem::path(entry), path,
                                    error)) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    from = colon + 1;
  }
}

std::string UserSettingsFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "tidra/"; }

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state") + "tidra/"; }

std::string UserBackupFolder() { return UserStateFolder() + "backups/"; }

std::optional<std::string> LastPickedPrefix() {
  std::string text;
  if (!FileSystem::Default().ReadFile(UserSettingsFolder() + "prefix", &text)) return std::nullopt;
  // Only the first line counts, and a file without a line end is taken whole.
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (text.empty()) return std::nullopt;
  return text;
}

bool RememberPickedPrefix(const std::string& path) {
  if (path.find('\n') != std::string::npos) return false;  // it would not read back
  const std::string folder = UserSettingsFolder();
  // The write comes second because the folder may not exist yet; if it cannot be made, nothing is
  // written.
  return MakeFolders(folder.substr(0, folder.size() - 1)) &&
         FileSystem::Default().WriteFileAtomically(folder + "prefix", path + "\n");
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // The search starts at 1 to skip the leading slash. "/a/b" gives "/a", then with pos at npos the
  // whole "/a/b", after which the loop ends.
  for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    std::string part = folder.substr(0, pos);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the result needs this
  // last look.
  return IsDirectory(folder);
}

}  // namespace tidra
