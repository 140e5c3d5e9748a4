#pragma once
// The keep list and the history of runs on Windows: %APPDATA%\Tidra\keep.txt and
// %LOCALAPPDATA%\Tidra\history.jsonl (core/platform/user_files.h).

#include "core/platform/user_files.h"

namespace tidra::win32 {

class Win32UserFiles : public UserFiles {
 public:
  std::string KeepListPath() override;
  std::string HistoryPath() override;

  std::optional<std::string> ReadIfThere(const std::string& path) override;
  void Replace(const std::string& path, std::string_view bytes) override;
  // The lock is LockFileEx over the whole file, so that two runs side by side never interleave
  // their lines and never both mend the same broken one.
  void AppendLine(const std::string& path, std::string_view line) override;
};

}  // namespace tidra::win32
