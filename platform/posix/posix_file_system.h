#pragma once
// The host's file system over POSIX calls: FileSystem::Default() on Linux, and the creation of
// new files that tidra-cli writes its backups and exports with.

#include <string>
#include <string_view>

#include "core/platform/file_system.h"

namespace tidra::posix {

// Creates a new file at the host path, whole or not at all, and never in place of anything: the
// data goes to a temporary file beside it, which then takes the path only if nothing, not even a
// dangling symbolic link, stands there (renameat2 with RENAME_NOREPLACE, else link). False on
// failure, errno saying why (EEXIST when something stood there); no temporary file is left.
bool CreateNewFileAtomically(const std::string& path, std::string_view data);

}  // namespace tidra::posix
