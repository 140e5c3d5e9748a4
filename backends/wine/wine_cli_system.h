#pragma once
// tidra-cli's system on Linux: the registry of a Wine prefix, edited through its files.

#include <memory>
#include <vector>
#include <string>

#include "backends/wine/posix_user_files.h"
#include "backends/wine/wine_prefix_store.h"
#include "core/app/cli.h"

namespace tidra::wine {

// The system keeps the store it opened last until it goes itself, so that a program about to
// end can leave the store's memory to the process's end instead of taking it apart key by key.
class WineCliSystem : public CliSystem {
 public:
  // ops: the file operations of the stores it opens (null: the system's own); files: the keep
  // list and the history (null: the user's, in the XDG folders).
  explicit WineCliSystem(FileOps* ops = nullptr, UserFiles* files = nullptr) : ops_(ops), files_(files) {}

  // The prefix of --prefix (a leading "~" or "~/" read as $HOME, for a tilde the shell left),
  // else $WINEPREFIX, else ~/.wine. A prefix that a Wine server serves, or that is not the user's,
  // is refused, but for a run that only reads: that one goes ahead, with a warning that the files
  // may be older than what the server holds where one does. A Proton compatdata folder is refused
  // with the name of the prefix inside it.
  Registry OpenRegistry(const std::optional<std::string>& prefix, bool only_reading) override;
  // A path that is (a link to, or another name of) system.reg, user.reg or userdef.reg of the
  // prefix opened last.
  std::optional<std::string> RegistryFileAt(const std::string& path) override;
  void CreateNewFile(const std::string& path, std::string_view bytes) override;
  // user.reg for the clean-ups of HKEY_CURRENT_USER, system.reg for the others.
  std::optional<std::string> ReadOnlyFileFor(RegistryHive hive) override;
  // The prefixes that $WINEPREFIX, ~/.wine, winetricks and the launchers keep (prefix_finder.h).
  std::vector<FoundPrefix> FindPrefixes(std::vector<std::string>& warnings) override;
  // Whether the file that holds the key was saved (is no longer changed).
  bool SavedDespiteFailure(const std::u16string& path) override;
  UserFiles& Files() override { return files_ ? *files_ : own_files_; }
  bool ErrIsTerminal() const override;
  CliSystem* Another() override;

 private:
  FileOps* ops_;
  UserFiles* files_;
  PosixUserFiles own_files_;
  std::shared_ptr<WinePrefixStore> opened_;  // the store OpenRegistry gave last
  std::vector<std::unique_ptr<WineCliSystem>> others_;  // Another()'s
};

// path with a leading "~" or "~/" read as $HOME; any other path as it is.
std::string ExpandHome(const std::string& path);

}  // namespace tidra::wine
