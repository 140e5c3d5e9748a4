/*
 * Opens the registry files of a prefix for the command line and answers questions about them.
 * OpenRegistry comes first: it sets opened_, which RegistryFileAt, ReadOnlyFileFor and
 * SavedDespiteFailure consult, and these answer nullopt or false while it is null. Failures are
 * thrown as Exception, with the text converted from UTF-8 to code page 932.
 */
#include "backends/wine/wine_cli_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backends/wine/posix_file_system.h"
#include "backends/wine/prefix_finder.h"
#include "backends/wine/wine_prefix.h"
#include "backends/wine/wine_server.h"
#include "core/text/cp932.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace {

// stat follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A prefix that cannot be opened as named, when its name says why: another user's home that the
// shell did not expand, or a Proton compatdata folder, which holds the prefix in its pfx folder.
void CheckPrefixName(const std::string& given, const std::string& dir) {
  // ExpandHome leaves "~bob/.wine" as it is, so a folder of literally that name under the current
  // one still passes.
  if (given.starts_with("~") && !Exists(dir)) {
    throw Exception(ErrorKind::kFileOpen,
                    Utf8ToCp932(Fill(Tr("The Wine prefix %s does not exist (a leading ~ is read as your home "
                                        "folder only in \"~\" and \"~/\"; name the folder in full)."),
                                     {given})));
  }
  // A system.reg in the folder itself wins: a folder that has one is accepted even if it also
  // holds a pfx prefix.
  if (!Exists(dir + "/system.reg") && Exists(dir + "/pfx/system.reg")) {
    // Without its trailing slashes "/x/12/" is shown as "/x/12/pfx" and not "/x/12//pfx"; a lone
    // "/" is kept.
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    throw Exception(ErrorKind::kFileOpen,
                    Utf8ToCp932(Fill(Tr("%1$s is a Proton compatdata folder, not a Wine prefix; its prefix is "
                                        "%2$s/pfx (--prefix %2$s/pfx)."),
                                     {dir, folder})));
  }
}

}  // namespace

std::string ExpandHome(const std::string& path) {
  if (path != "~" && !path.starts_with("~/")) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return path;
  // With HOME at /home/u, "~/w" leaves "/w" after the tilde and gives "/home/u/w"; "~" alone gives
  // "/home/u".
  return home + path.substr(1);
}

CliSystem::Registry WineCliSystem::OpenRegistry(const std::optional<std::string>& prefix,
                                                bool only_reading) {
  Registry registry;
  registry.name = prefix ? ExpandHome(*prefix) : DefaultPrefixDir();
  if (prefix) CheckPrefixName(*prefix, registry.name);
  PrefixStoreOptions options;
  options.ops = ops_;
  options.only_reading = only_reading;
  std::unique_ptr<WinePrefixStore> store;
  try {
    // The first try is strict even for a run that only reads, so the warning appears just when a
    // server is really found.
    store = WinePrefixStore::Open(registry.name, options);
  } catch (const Exception& e) {
    // A run that may write stops here, as does any failure other than a served prefix.
    if (!only_reading || !IsPrefixServed(e)) throw;
    registry.warning = Fill(Tr("a Wine server is running for %s; its registry files may be older than what "
                               "the server holds"),
                            {registry.name});
    options.load_while_served = true;
    store = WinePrefixStore::Open(registry.name, options);
  }
  // Reached only once a store is open, so a failed call leaves the previous one in opened_.
  opened_ = std::move(store);
  registry.store = opened_;
  return registry;
}

std::optional<std::string> WineCliSystem::RegistryFileAt(const std::string& path) {
  struct stat target {};
  if (opened_ == nullptr || ::stat(path.c_str(), &target) != 0) return std::nullopt;
  for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
    const auto id = static_cast<WinePrefixStore::FileId>(f);
    struct stat registry {};
    // Device and inode together identify a file, since inode numbers repeat between file systems.
    // This way links and other spellings of the path are recognized, which comparing names would
    // miss.
    if (::stat(opened_->FilePath(id).c_str(), &registry) == 0 && registry.st_dev == target.st_dev &&
        registry.st_ino == target.st_ino) {
      return Fill(Tr("the prefix's registry file %s"), {WinePrefixStore::FileName(id)});
    }
  }
  return std::nullopt;
}

void WineCliSystem::CreateNewFile(const std::string& path, std::string_view bytes) {
  if (CreateNewFileAtomically(path, bytes)) return;
  const std::string reason = std::strerror(errno);
  const std::string why = errno == EEXIST ? Fill(Tr("%s already exists"), {path})
                                           : Fill(Tr("cannot write %s: %s"), {path, reason});
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(why));
}

std::optional<std::string> WineCliSystem::ReadOnlyFileFor(RegistryHive hive) {
  const WinePrefixStore::FileId file =
      hive == RegistryHive::kUser ? WinePrefixStore::kUser : WinePrefixStore::kSystem;
  // nullopt means either that the file is not read-only or that no store is open; the caller
  // cannot tell which.
  if (opened_ == nullptr || !opened_->IsReadOnly(file)) return std::nullopt;
  return opened_->FilePath(file);
}

std::vector<FoundPrefix> WineCliSystem::FindPrefixes(std::vector<std::string>& warnings) {
  // The wine:: is needed: inside the class the plain name finds this method, not the free
  // function.
  PrefixFinding finding = wine::FindPrefixes(LauncherHome::FromEnvironment());
  warnings.insert(warnings.end(), finding.warnings.begin(), finding.warnings.end());
  // A member of a local is not moved by return on its own, so without std::move the list would be
  // copied.
  return std::move(finding.prefixes);
}

bool WineCliSystem::SavedDespiteFailure(const std::u16string& path) {
  if (opened_ == nullptr) return false;
  const std::optional<WinePrefixStore::FileId> file = opened_->FileHolding(path);
  // A key that no file holds gives false, the same as one whose changes are still unsaved.
  return file && !opened_->IsChanged(*file);
}

bool WineCliSystem::ErrIsTerminal() const { return ::isatty(STDERR_FILENO) == 1; }

CliSystem* WineCliSystem::Another() {
  // The new system has its own opened_, so opening a registry there leaves this one's store in
  // place. It belongs to this object, and being held by unique_ptr it stays at its address when
  // others_ grows.
  others_.push_back(std::make_unique<WineCliSystem>(ops_, files_));
  return others_.back().get();
}

}  // namespace tidra::wine
