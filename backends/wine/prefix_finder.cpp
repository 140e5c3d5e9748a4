#include "backends/wine/prefix_finder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>

#include "backends/wine/launcher_files.h"
#include "backends/wine/wine_server.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace fs = std::filesystem;

namespace {

// The sources in the order they are listed; the ones that say least of a prefix come first.
constexpr const char* kSources[] = {"wine",  "winetricks",      "steam",  "steam-flatpak", "lutris",
                                    "bottles", "bottles-flatpak", "heroic", "playonlinux"};

int SourceOrder(const std::string& source) {
  const auto* at = std::find(std::begin(kSources), std::end(kSources), source);
  return static_cast<int>(at - std::begin(kSources));
}

// How much a source says of a prefix: Wine's own convention least, winetricks more, a launcher
// most.
int Specificity(const std::string& source) {
  if (source == "wine") return 0;
  if (source == "winetricks") return 1;
  return 2;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder, sorted; none when it cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class Finder {
 public:
  Finder(const LauncherHome& home, std::string server_tmp_root)
      : home_(home), server_tmp_root_(std::move(server_tmp_root)) {}

  PrefixFinding Run() {
    if (home_.wineprefix) Add("wine", {}, *home_.wineprefix);
    Add("wine", {}, Join(home_.home, ".wine"));
    for (const std::string& name : Entries(Join(home_.data_home, "wineprefixes"))) {
      Add("winetricks", name, Join(Join(home_.data_home, "wineprefixes"), name));
    }
    // Where Steam is, before the links ~/.steam/steam and ~/.steam/root that point there.
    Steam("steam", {Join(home_.data_home, "Steam"), Join(home_.home, ".local/share/Steam"),
                    Join(home_.home, ".steam/steam"), Join(home_.home, ".steam/root")});
    Steam("steam-flatpak", {Join(home_.home, ".var/app/com.valvesoftware.Steam/.local/share/Steam"),
                            Join(home_.home, ".var/app/com.valvesoftware.Steam/data/Steam")});
    Lutris(Join(home_.config_home, "lutris/games"));
    Lutris(Join(home_.data_home, "lutris/games"));
    Bottles("bottles", Join(home_.data_home, "bottles/bottles"));
    Bottles("bottles-flatpak", Join(home_.home, ".var/app/com.usebottles.bottles/data/bottles/bottles"));
    Heroic(Join(home_.config_home, "heroic/GamesConfig"));
    Heroic(Join(home_.home, ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"));
    for (const std::string& name : Entries(Join(home_.home, ".PlayOnLinux/wineprefix"))) {
      Add("playonlinux", name, Join(Join(home_.home, ".PlayOnLinux/wineprefix"), name));
    }

    PrefixFinding finding;
    for (Found& found : found_) {
      FoundPrefix& prefix = found.prefix;
      prefix.registry_bytes = RegistryBytes(prefix.path);
      prefix.served = Served(prefix.path);
      finding.prefixes.push_back(std::move(prefix));
    }
    std::sort(finding.prefixes.begin(), finding.prefixes.end(), [](const FoundPrefix& a, const FoundPrefix& b) {
      return std::tuple(SourceOrder(a.source), a.name, a.path) < std::tuple(SourceOrder(b.source), b.name, b.path);
    });
    finding.warnings = std::move(warnings_);
    return finding;
  }

 private:
  struct Found {
    FoundPrefix prefix;
    std::string real;  // its realpath
  };

  // A folder a source names; a prefix when it holds system.reg, or holds one in pfx/ as Proton
  // lays a prefix out (Heroic and Lutris name such folders too). name: empty for the folder's.
  void Add(const std::string& source, std::string name, std::string path, std::string id = {}) {
    path = WithoutTrailingSlashes(std::move(path));
    if (!IsFile(Join(path, "system.reg"))) {
      if (!IsFile(Join(path, "pfx/system.reg"))) return;
      path = Join(path, "pfx");
    }
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return;
    if (name.empty()) name = fs::path(path).filename().string();
    if (id == name) id.clear();
    for (Found& found : found_) {
      if (found.real != real) continue;
      if (Specificity(source) > Specificity(found.prefix.source)) {
        found.prefix = FoundPrefix{source, std::move(name), std::move(id), std::move(path)};
      }
      return;
    }
    found_.push_back({FoundPrefix{source, std::move(name), std::move(id), std::move(path)}, real});
  }

  void Warn(const std::string& file, const std::string& why) {
    warnings_.push_back(Fill(Tr("passed over %s: %s"), {file, why}));
  }

  // The whole file, or nullopt with a warning when it is there but cannot be read.
  std::optional<std::string> Read(const std::string& file) {
    if (!IsFile(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
      Warn(file, Tr("it cannot be read"));
      return std::nullopt;
    }
    return bytes;
  }

  // A launcher's file as KeyValues; nullopt with a warning when it does not parse.
  std::optional<std::vector<KeyValue>> ReadKeyValues(const std::string& file) {
    const std::optional<std::string> text = Read(file);
    if (!text) return std::nullopt;
    try {
      return ParseKeyValues(*text);
    } catch (const Exception& e) {
      Warn(file, Cp932ToUtf8(e.what()));
      return std::nullopt;
    }
  }

  // A path a launcher's file gives, with "~" read as the home folder as the launchers write it.
  std::string LauncherPath(const std::string& path) const {
    if (path == "~" || path.starts_with("~/")) return home_.home + path.substr(1);
    return path;
  }

  // The libraries of one Steam: the root's own, and those its libraryfolders.vdf lists (older
  // Steam: "1" "PATH"; newer: "1" { "path" "PATH" ... }).
  void Steam(const std::string& source, const std::vector<std::string>& roots) {
    std::vector<std::string> libraries;
    std::vector<std::string> seen;  // realpaths
    const auto library = [&](const std::string& path) {
      char real[PATH_MAX];
      if (::realpath(path.c_str(), real) == nullptr) return;
      if (std::find(seen.begin(), seen.end(), real) != seen.end()) return;
      seen.emplace_back(real);
      libraries.push_back(WithoutTrailingSlashes(path));
    };
    std::vector<std::string> roots_read;  // realpaths: ~/.steam/steam is the same Steam again
    for (const std::string& root : roots) {
      if (!IsFolder(Join(root, "steamapps"))) continue;
      char real[PATH_MAX];
      if (::realpath(root.c_str(), real) == nullptr ||
          std::find(roots_read.begin(), roots_read.end(), real) != roots_read.end()) {
        continue;
      }
      roots_read.emplace_back(real);
      library(root);
      const std::optional<std::vector<KeyValue>> folders =
          ReadKeyValues(Join(root, "steamapps/libraryfolders.vdf"));
      if (!folders) continue;
      for (const KeyValue& top : *folders) {
        for (const KeyValue& entry : top.block) {
          const bool numbered = !entry.key.empty() && std::all_of(entry.key.begin(), entry.key.end(),
                                                                   [](char c) { return c >= '0' && c <= '9'; });
          if (!numbered) continue;
          if (!entry.is_block) {
            library(LauncherPath(entry.value));
          } else if (const KeyValue* path = entry.Find("path"); path != nullptr && !path->is_block) {
            library(LauncherPath(path->value));
          }
        }
      }
    }
    for (const std::string& lib : libraries) {
      const std::string compatdata = Join(lib, "steamapps/compatdata");
      for (const std::string& id : Entries(compatdata)) {
        if (!IsFile(Join(compatdata, id + "/pfx/system.reg"))) continue;
        Add(source, SteamGameName(libraries, id), Join(compatdata, id + "/pfx"), id);
      }
    }
  }

  // The game's name from its appmanifest in any of the libraries; its id when none says.
  std::string SteamGameName(const std::vector<std::string>& libraries, const std::string& id) {
    for (const std::string& lib : libraries) {
      const std::optional<std::vector<KeyValue>> manifest =
          ReadKeyValues(Join(lib, "steamapps/appmanifest_" + id + ".acf"));
      if (!manifest) continue;
      for (const KeyValue& top : *manifest) {
        const KeyValue* name = top.Find("name");
        if (name != nullptr && !name->is_block && !name->value.empty()) return name->value;
      }
    }
    return id;
  }

  // Each game file's prefix: "prefix:" under "game:"; its name from "name:", else the file's.
  void Lutris(const std::string& games) {
    for (const std::string& file : Entries(games)) {
      if (!file.ends_with(".yml")) continue;
      const std::optional<std::string> text = Read(Join(games, file));
      if (!text) continue;
      const FlatYaml yaml(*text);
      const std::optional<std::string> prefix = yaml.Get("game", "prefix");
      if (!prefix || prefix->empty()) continue;
      const std::string stem = file.substr(0, file.size() - 4);
      const std::optional<std::string> name = yaml.Get("", "name");
      Add("lutris", name && !name->empty() ? *name : stem, LauncherPath(*prefix), stem);
    }
  }

  // Each bottle's folder is its prefix; its name from bottle.yml's "Name:".
  void Bottles(const std::string& source, const std::string& bottles) {
    for (const std::string& folder : Entries(bottles)) {
      const std::string path = Join(bottles, folder);
      std::string name;
      if (const std::optional<std::string> text = Read(Join(path, "bottle.yml"))) {
        name = FlatYaml(*text).Get("", "Name").value_or("");
      }
      Add(source, name.empty() ? folder : name, path, folder);
    }
  }

  // Each game's "winePrefix", in the object named after the game.
  void Heroic(const std::string& configs) {
    for (const std::string& file : Entries(configs)) {
      if (!file.ends_with(".json")) continue;
      const std::optional<std::string> text = Read(Join(configs, file));
      if (!text) continue;
      JsonValue config;
      try {
        config = ParseJson(*text);
      } catch (const Exception& e) {
        Warn(Join(configs, file), Cp932ToUtf8(e.what()));
        continue;
      }
      for (const auto& [game, settings] : config.members) {
        const JsonValue* prefix = settings.Member("winePrefix");
        if (prefix == nullptr || prefix->type != JsonValue::Type::kString || prefix->text.empty()) continue;
        Add("heroic", game, LauncherPath(prefix->text), game);
      }
    }
  }

  static std::uint64_t RegistryBytes(const std::string& prefix) {
    std::uint64_t bytes = 0;
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) {
      struct stat st {};
      if (::stat(Join(prefix, file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        bytes += static_cast<std::uint64_t>(st.st_size);
      }
    }
    return bytes;
  }

  bool Served(const std::string& prefix) const {
    try {
      CheckNoServer(prefix, server_tmp_root_);
    } catch (const Exception& e) {
      return IsPrefixServed(e);
    }
    return false;
  }

  const LauncherHome& home_;
  const std::string server_tmp_root_;
  std::vector<Found> found_;
  std::vector<std::string> warnings_;
};

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

LauncherHome LauncherHome::At(const std::string& home) {
  LauncherHome where;
  where.home = home;
  where.config_home = Join(home, ".config");
  where.data_home = Join(home, ".local/share");
  return where;
}

LauncherHome LauncherHome::FromEnvironment() {
  LauncherHome where = At(Getenv("HOME"));
  // The XDG base directory rule: a value that is not an absolute path is ignored.
  if (const std::string config = Getenv("XDG_CONFIG_HOME"); config.starts_with("/")) {
    where.config_home = config;
  }
  if (const std::string data = Getenv("XDG_DATA_HOME"); data.starts_with("/")) {
    where.data_home = data;
  }
  if (const std::string prefix = Getenv("WINEPREFIX"); !prefix.empty()) {
    where.wineprefix = prefix;
  }
  return where;
}

PrefixFinding FindPrefixes(const LauncherHome& home, const std::string& server_tmp_root) {
  return Finder(home, server_tmp_root).Run();
}

}  // namespace tidra::wine
