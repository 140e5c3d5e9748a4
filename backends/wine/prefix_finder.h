#pragma once
// The user's Wine prefixes, found where Wine's convention and the launchers keep them: $WINEPREFIX
// and ~/.wine, winetricks, Steam's Proton (native and Flatpak, every library), Lutris, Bottles
// (native and Flatpak), Heroic and PlayOnLinux. The launchers' files are only read
// (launcher_files.h); a file that cannot be read or understood is passed over with a warning.
// Only a folder that holds a system.reg is a prefix. A folder reached twice (the same by
// realpath) is listed once, under the launcher that says most of it: any launcher before
// winetricks, winetricks before $WINEPREFIX and ~/.wine.

#include <optional>
#include <string>
#include <vector>

#include "core/app/cli.h"

namespace tidra::wine {

// Where the launchers keep their files: the home folder and the XDG folders.
struct LauncherHome {
  std::string home;
  std::string config_home;  // $XDG_CONFIG_HOME, else home/.config
  std::string data_home;    // $XDG_DATA_HOME, else home/.local/share
  std::optional<std::string> wineprefix;  // $WINEPREFIX when set and not empty

  // From $HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME and $WINEPREFIX.
  static LauncherHome FromEnvironment();
  // A home folder with the XDG folders where they are when not set.
  static LauncherHome At(const std::string& home);
};

struct PrefixFinding {
  // Sorted by source (in the order above), then name, then path.
  std::vector<FoundPrefix> prefixes;
  // One line for each launcher file passed over, saying which and why.
  std::vector<std::string> warnings;
};

// server_tmp_root: where Wine keeps its server folders, as for CheckNoServer.
PrefixFinding FindPrefixes(const LauncherHome& home, const std::string& server_tmp_root = "/tmp");

}  // namespace tidra::wine
