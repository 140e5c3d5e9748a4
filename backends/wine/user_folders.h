#pragma once
// The Linux side of where the settings file may live: whether a folder can be written, the user's
// own settings folder, and making it.

#include <optional>
#include <string>
#include <string_view>

namespace tidra {

// True when folder is a directory whose mode bits let the current user (effective uid, gid and
// supplementary groups) create files in it: write and search permission in the owner, group or
// other bits, whichever class the user falls in. The bits are read rather than asking access(2),
// which says yes to root for every folder, so an installed copy run as root still keeps its
// settings out of the installation.
bool FolderWritableByCurrentUser(const std::string& folder);

// True when folder is no place for a user's own files even where its mode bits let the user write
// it: a folder owned by another user, or one of the system's (under /usr, /bin, /sbin, /lib*,
// /opt, /snap, links resolved). So an installed copy keeps its settings in the user's
// configuration folder, also when root runs it from /usr/bin, while a copy in a build tree keeps
// them beside itself.
bool IsSharedFolder(const std::string& folder);

// True when folder is one the shell searches for commands: a folder named "bin" (links resolved
// or not), or one that path_list, a value of PATH (folders separated by ':', an empty one meaning
// the current folder), names, compared as the same folder on disk. A copy installed there, as
// `cmake --install --prefix ~/.local` puts one in ~/.local/bin, keeps its settings in the user's
// configuration folder rather than among the user's commands; a copy in a build tree keeps them
// beside itself.
bool IsCommandFolder(const std::string& folder, std::string_view path_list);

// "$XDG_CONFIG_HOME/tidra/", or "$HOME/.config/tidra/" when XDG_CONFIG_HOME is unset, empty or
// not absolute (the XDG base directory rule); the home folder comes from the password database
// when HOME is unset.
std::string UserSettingsFolder();

// "$XDG_STATE_HOME/tidra/", or "$HOME/.local/state/tidra/" when XDG_STATE_HOME is unset, empty or
// not absolute: the user's state of Tidra's, the history of runs among it.
std::string UserStateFolder();

// UserStateFolder() + "backups/": where the window keeps a backup of each run.
std::string UserBackupFolder();

// The prefix the user last picked in the window's list of prefixes, kept in the settings folder
// ("prefix", one line); nullopt when none was picked or the file cannot be read.
std::optional<std::string> LastPickedPrefix();
// Keeps path as the last pick, atomically; false when it cannot be written (the window goes on).
bool RememberPickedPrefix(const std::string& path);

// Creates folder and its missing parents (mode 0700 for new ones, as the XDG rule asks). True when
// the folder exists afterwards.
bool MakeFolders(const std::string& folder);

}  // namespace tidra
