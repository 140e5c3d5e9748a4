#pragma once
// Replacing a registry file atomically: a temporary file beside it, written, given the old file's
// owner, permissions and attributes, flushed, renamed over it; and what is left of such files
// by a process that ended before it could finish.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/posix/file_ops.h"
#include "platform/posix/source_file.h"

namespace tidra::posix {

// Whether a rename beside the file at path (links followed) can replace it, judged before
// anything is written, so that a save of several files never stops after the first: the mode
// bits let the current user write it (ModeAllowsWriting); it carries neither the immutable nor
// the append-only flag; and its folder lets the user make and rename entries: the folder's mode
// bits (write and search; root, whom the kernel lets through, any write bit, as for a file),
// neither flag on it, and where it is sticky (as /tmp is), the user owns the file or the folder
// or is root. Flags a file system cannot tell count as none.
bool MayReplace(FileOps& ops, const std::string& path, const FileIdentity& identity);

// The temporary files of Tidra beside a file: ".NAME.tidra-PID-N.tmp", PID the process that made
// it. A new one for the file at path (that may not exist yet), open for writing, created with
// mode (umask applied), its name in *temp; -1 with errno set on failure.
int CreateTemporaryBeside(FileOps& ops, const std::string& path, mode_t mode, std::string* temp);

// Removes the temporary files that writes of the file at `path` left beside it when their process
// ended before it could (killed, or the machine stopped): ".NAME.tidra-PID-N.tmp" of a PID that
// no process has now. A file of a running process stays, whatever that process is.
void RemoveDeadTemporaries(FileOps& ops, const std::string& path);
// The same for every file in the folder dir: a new file's name changes from run to run (a
// backup's carries the time), so its leftovers are known by the folder alone.
void RemoveDeadTemporariesIn(FileOps& ops, const std::string& dir);

// Gives the new file open at fd what the old one at old_path carries besides its bytes: its owner
// and group where the user may give them, its permission bits, its access list and its other
// extended attributes, and none that the new file got when it was made (a folder's default
// access list): it grants nothing the old one did not. Gives nullptr, or what failed with errno
// set, as a text for Tr whose %s is the file ("Cannot set the permissions of the new %s").
const char* CarryOverAttributes(FileOps& ops, const std::string& old_path, const FileIdentity& old, int fd);

// A replacement of one file in the making. Write() appends; Finish() completes the temporary
// file (owner, permissions, access list and extended attributes of the old file, as
// CarryOverAttributes gives them; flushed to disk); Install() renames it over the file. Until
// Install() succeeds the old file is untouched; a replacement dropped before that removes its
// temporary file. Errors throw tidra::Exception naming the file.
class Replacement {
 public:
  // target may be a symbolic link: the file it points at is replaced, the link stays.
  Replacement(FileOps& ops, const std::string& target, const FileIdentity& old);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  void Write(std::string_view data);
  void Finish();
  void Install();

  const std::string& real_path() const { return real_path_; }

 private:
  // what: a text for Tr, its %s the target.
  [[noreturn]] void Fail(const char* what);
  void Abandon();

  FileOps& ops_;
  std::string target_;
  std::string real_path_;
  std::string temp_path_;
  int fd_ = -1;
  off_t written_ = 0;
  bool installed_ = false;
  FileIdentity old_;
};

}  // namespace tidra::posix
