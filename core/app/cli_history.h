#pragma once
// tidra-cli's history of runs (core/app/history.h): each clean that deletes something, or fails
// on its way there, is recorded; history lists the runs, and undo puts the newest run of a
// registry back from its backup and records that. Texts are UTF-8, as in cli_commands.h.

#include <optional>
#include <ostream>
#include <string>

#include "core/app/backups.h"
#include "core/app/cli.h"
#include "core/app/cli_commands.h"

namespace tidra {

// Clean, then its record appended to the history when it deleted something (failed: when its
// status is not 0, with its errors as the message), or when an error stopped it once the
// registry was open; never for a dry run. described: what keeps the prefix, where the caller knows it; else the
// system's prefixes are asked. A history that cannot be written is a warning on err and changes
// neither the run nor its status.
int CleanRecorded(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
                  std::ostream& out, std::ostream& err, CleanTally* tally = nullptr,
                  const FoundPrefix* described = nullptr);

// The runs, newest first: a table with headings in the reader's language, or (json) a JSON array
// of the records as history.h names their members. prefix: only the runs of that prefix (the same
// folder by any name).
int History(CliSystem& system, const std::optional<std::string>& prefix, bool json, std::ostream& out,
            std::ostream& err);

// Puts back the newest run of the registry (prefix: --prefix, nullopt for the one clean takes)
// that deleted something and is not undone yet: shows what it will write, restores its backup
// and records the undo. Refused, with status 1 and nothing written, when there is no such run,
// when it kept no backup, when the backup is gone, or when the backup is of another registry.
// dry_run: shows what it would write, and stops there.
int Undo(CliSystem& system, const std::optional<std::string>& prefix, bool dry_run, std::ostream& out,
         std::ostream& err);

}  // namespace tidra
