#pragma once
// tidra-cli keep: the keep list's commands (list, add, remove), and the list a clean runs with.
// The list is the user's file (UserFiles::KeepListPath, core/registry/keep_list.h), shared with
// the window; add and remove write it whole through UserFiles::Replace, so an edit that fails
// leaves it as it was.

#include <ostream>
#include <string>
#include <vector>

#include "core/app/cli.h"
#include "core/registry/keep_list.h"

namespace tidra {

// keep ARGS: "list", "add KEY [VALUE]" or "remove KEY [VALUE]" (UTF-8). Adding an entry that
// is there already, or removing one that is not, changes nothing and says so; removing one that
// is not there ends with status 1. A bad KEY is a usage error; a list that does not parse is
// refused (status 1) and left as it is.
int Keep(CliSystem& system, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The user's list with the keys of --keep (keys: UTF-8) added for one run. Throws the list's
// error (kFileFormat) for a bad line, and a usage error for a bad key.
KeepList KeepListForRun(CliSystem& system, const std::vector<std::string>& keys);

}  // namespace tidra
