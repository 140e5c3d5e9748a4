#pragma once
// Which of a file's permission bits apply to the current user, judged from the mode bits alone:
// root passes every check of access(2), and tests and CI run as root, so a check that must
// refuse a read-only file or folder looks at the bits itself.

#include <sys/types.h>

namespace tidra::posix {

// The owner's, the group's (the effective or a supplementary group) or everyone else's bits,
// moved down to the lowest three: 4 read, 2 write, 1 search or execute.
unsigned ModeBitsForCurrentUser(uid_t owner, gid_t group, mode_t mode);

// Whether the current user may write a file of that owner, group and mode. For anyone but root,
// its class's write bit. The kernel lets root write every file, so root takes one as read-only
// only when it has no write bit at all: the way anyone marks a file read-only for everyone.
bool ModeLetsCurrentUserWrite(uid_t owner, gid_t group, mode_t mode);

}  // namespace tidra::posix
