/*
 * Picks one class of permission bits by the process's effective ids and tests the write bit in it.
 */
#include "platform/posix/file_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tidra::posix {
namespace {

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

unsigned ModeBitsForCurrentUser(uid_t owner, gid_t group, mode_t mode) {
  // The classes are not added up: for mode 0077 the owner gets 0, although everyone else gets 7.
  if (owner == geteuid()) return (mode >> 6) & 7u;
  if (InGroup(group)) return (mode >> 3) & 7u;
  return mode & 7u;
}

bool ModeLetsCurrentUserWrite(uid_t owner, gid_t group, mode_t mode) {
  // Root is tested before the classes, so 0020 counts as writable whoever owns the file.
  if (geteuid() == 0) return (mode & 0222) != 0;
  return (ModeBitsForCurrentUser(owner, group, mode) & 2u) != 0;
}

}  // namespace tidra::posix
