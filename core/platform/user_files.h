#pragma once
// The user's own files that both programs share on a system: the keep list, in the user's
// settings folder, and the history of runs, in the user's state folder. Each system's platform
// says where they are and defines the writes:
//   Linux:   $XDG_CONFIG_HOME/tidra/keep.txt, $XDG_STATE_HOME/tidra/history.jsonl (the XDG
//            base directory rule: ~/.config and ~/.local/state where unset or not absolute);
//   Windows: %APPDATA%\Tidra\keep.txt, %LOCALAPPDATA%\Tidra\history.jsonl.
// Paths and contents are UTF-8. Failures throw tidra::Exception naming the file and why.

#include <optional>
#include <string>
#include <string_view>

namespace tidra {

class UserFiles {
 public:
  virtual ~UserFiles() = default;

  virtual std::string KeepListPath() = 0;
  virtual std::string HistoryPath() = 0;

  // The bytes of the file at path; nullopt when nothing stands there. A file that is there but
  // cannot be read (or is no regular file) throws.
  virtual std::optional<std::string> ReadIfThere(const std::string& path) = 0;
  // Puts bytes in place of the file at path, whole or not at all, keeping the old file's mode;
  // the missing folders above it are made (0700 on Linux).
  virtual void Replace(const std::string& path, std::string_view bytes) = 0;
  // Adds line and a line end to the end of the file at path in one write, under a lock that other
  // writers of the file take too, durable when it returns; the file and the folders above it are
  // made when missing. When the file does not end in a line end (a write cut short), one is
  // written first, so that a broken line stays a line of its own.
  virtual void AppendLine(const std::string& path, std::string_view line) = 0;
};

}  // namespace tidra
