#pragma once
// tidra-cli: the window's clean-ups for scripts, with a dry run and a restorable backup.
//
//   tidra-cli [--prefix DIR]... [--every-prefix] clean [OPTION...] [--dry-run] [--backup FILE]
//   tidra-cli [--prefix DIR] export KEY [FILE]
//   tidra-cli [--prefix DIR] restore FILE [--dry-run] [--force]
//   tidra-cli prefixes [--json]
//   tidra-cli keep list | add KEY [VALUE] | remove KEY [VALUE]
//   tidra-cli [--prefix DIR] history [--json]
//   tidra-cli [--prefix DIR] undo [--dry-run]
//   tidra-cli --help | --version
//
// Exit status: 0 done, 1 failure (one line on standard error) or a clean-up passed over, 2 usage
// error.
//
// The clean-ups run over a layer that records each deletion and hides it (RecordingStore): a dry
// run prints the record and stops; otherwise the backup is written from the record, and only then
// are the deletions made in the registry, in the order they were recorded, and committed. A run
// with neither deletes as it goes through the same layer, which records what went, and commits.
//
// Several prefixes (--prefix more than once, or --every-prefix for all that FindPrefixes gives)
// are cleaned one after the other, each as a run on it alone; a prefix that fails, or that a
// Wine server serves, is passed over and the rest go on. --backup then names a folder.
//
// With a keep list (the user's file and any --keep KEY, read before anything else of the run), the
// clean-ups go through a layer over the recording one that keeps what the list names
// (core/registry/keeping_store.h), and the run lists what it spared; an empty list leaves the run
// as it is without one.
//
// A backup names the registry it was taken of in a comment after its header; restore refuses to
// write it into another registry without --force.
//
// restore reads a whole regedit file first (core/registry/reg_import.h) and refuses it whole when
// it does not parse; it then applies it through the store and commits, or, as a dry run, applies
// its deletions through the recording layer and writes nothing.
//
// Each clean that deletes something is recorded in the history of runs (cli_history.h), which
// history lists and undo reads.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/backups.h"
#include "core/app/cleanup_steps.h"

namespace tidra {

class RegistryStore;
class UserFiles;

// What tidra-cli needs of the system it runs on; the program supplies it. Texts are UTF-8, as the
// terminal and the command line are. Failures throw tidra::Exception.
class CliSystem {
 public:
  virtual ~CliSystem() = default;

  struct Registry {
    // Shared with the system, which may keep it past the run.
    std::shared_ptr<RegistryStore> store;
    std::string name;     // how messages name it, e.g. the prefix folder
    std::string warning;  // one line to show before anything else; empty for none
  };
  // The registry that --prefix names (nullopt: none given). only_reading: the run will not
  // write it (a dry run, an export), so it may go ahead where a run that writes may not.
  virtual Registry OpenRegistry(const std::optional<std::string>& prefix, bool only_reading) = 0;

  // What a path is when it is one of the registry's own files ("the prefix's registry file
  // system.reg"); nullopt otherwise. A backup or an export is never written over one.
  virtual std::optional<std::string> RegistryFileAt(const std::string& path) = 0;
  // Writes a new file, whole or not at all, and never in place of anything that stands at the
  // path; throws an Exception saying why it could not.
  virtual void CreateNewFile(const std::string& path, std::string_view bytes) = 0;
  // The bytes of a whole regular file; throws an Exception saying why it could not be read, and
  // refuses anything else (a folder, a FIFO, a device) without opening it. The default reads it
  // through the standard library.
  virtual std::string ReadWholeFile(const std::string& path);

  // The registry file (or key) that a clean-up in the hive needs when the registry opened last
  // holds it read-only (the clean-up is then passed over); nullopt when it can be written.
  virtual std::optional<std::string> ReadOnlyFileFor(RegistryHive hive) = 0;

  // After a commit that failed: whether the change at the key that path names (as QueryKeyPathW
  // names it) was saved all the same, as a registry kept in several files may have saved some of
  // them first. The default: nothing was.
  virtual bool SavedDespiteFailure(const std::u16string& /*path*/) { return false; }

  // The user's Wine prefixes; each launcher file passed over adds a line to warnings. The
  // default, for a system whose registry is its own: throws Exception saying that it has none.
  virtual std::vector<FoundPrefix> FindPrefixes(std::vector<std::string>& warnings);

  // Where the user's keep list and history of runs are (core/platform/user_files.h).
  virtual UserFiles& Files() = 0;

  // Whether --prefix names the registry, a Wine prefix's files; false where the runs work on the
  // running system's own registry, as the help then says.
  virtual bool TakesPrefix() const { return true; }

  // Whether standard error is a terminal that a person watches, where long work shows what it is
  // doing (core/app/progress.h). The default: no.
  virtual bool ErrIsTerminal() const { return false; }

  // A system of the same kind for another thread, so that several prefixes are cleaned side by
  // side; it lives as long as this one. Null (the default): one prefix after the other.
  virtual CliSystem* Another() { return nullptr; }
};

// args excludes the program name. Output goes to out and err as UTF-8.
int RunCli(const std::vector<std::string>& args, CliSystem& system, std::ostream& out,
           std::ostream& err);
// The same over the clean-ups of steps in place of CleanupTable(): its options, help and runs.
int RunCli(const std::vector<std::string>& args, CliSystem& system, std::ostream& out,
           std::ostream& err, std::span<const CleanupRow> steps);

}  // namespace tidra
