#pragma once
// The keep list and the history of runs on Linux, in the XDG folders (core/platform/user_files.h).

#include "core/platform/user_files.h"

namespace tidra::wine {

class PosixUserFiles : public UserFiles {
 public:
  // $XDG_CONFIG_HOME/tidra/keep.txt and $XDG_STATE_HOME/tidra/history.jsonl, read from the
  // environment at each call.
  std::string KeepListPath() override;
  std::string HistoryPath() override;

  std::optional<std::string> ReadIfThere(const std::string& path) override;
  void Replace(const std::string& path, std::string_view bytes) override;
  // The lock is flock(2) on the file itself, so that two runs side by side never interleave their
  // lines and never both mend the same broken one.
  void AppendLine(const std::string& path, std::string_view line) override;
};

}  // namespace tidra::wine
