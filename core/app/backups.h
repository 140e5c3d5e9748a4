#pragma once
// What a backup file says of itself and what it is named after: the comment after its header that
// names the registry it was taken of and when, and the name of a prefix's backups after the
// launcher that keeps the prefix. tidra-cli and the window write the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

// A Wine prefix found on the system, where a launcher (or Wine's own convention) keeps it.
struct FoundPrefix {
  std::string source;  // "wine", "winetricks", "steam", "steam-flatpak", "lutris", "bottles", ...
  std::string name;    // the game's or the bottle's name, else the folder's
  std::string id;      // the launcher's own name for it (Steam's app id) where other than name
  std::string path;
  std::uint64_t registry_bytes = 0;  // of its registry files together
  bool served = false;               // whether a Wine server serves it now
};

// How a backup of the running system's registry (Windows) names it.
inline constexpr std::string_view kSystemRegistry = "the system's registry";

// A backup's regedit text with the comment line "; tidra backup of REGISTRY at TIME" (UTC, ISO
// 8601) after its header; registry is UTF-8 (a prefix's folder, or kSystemRegistry).
std::u16string WithOrigin(std::u16string text, const std::string& registry);
// The registry a backup's comment names (UTF-8), if it names one: the comment lines right after
// the header are looked at, in a file of either encoding regedit reads.
std::optional<std::string> BackupOrigin(std::string_view bytes);

// A text as a part of a file name: what a file name cannot hold, or should not (a separator,
// a control character, what Windows refuses), as "_".
std::string FileNamePart(std::string_view text);
// Whether two names (UTF-8) name one folder or file, by any path to it; or, where neither names
// anything on disk (the running system's registry), whether they are the same words.
bool SameFolder(const std::string& a, const std::string& b);

// What a prefix's backups are named after: SOURCE[-ID]-NAME ("steam-292030-The Witcher 3").
std::string BackupStem(const FoundPrefix& prefix);
// The prefix a launcher keeps at path (the same folder by any name), if any; else one of Wine's
// own ("wine"), named by its folder.
FoundPrefix Described(const std::string& path, const std::vector<FoundPrefix>& known);

}  // namespace tidra
