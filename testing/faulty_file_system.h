#pragma once
// File-system doubles for tests. MemoryFileSystem keeps files in a map; FaultyFileSystem wraps any
// FileSystem (or its own MemoryFileSystem) and fails chosen operations on demand, leaving the files
// exactly as the same real failure would.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_system.h"

namespace tidra {

class MemoryFileSystem : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* data) override;
  // Fails on a path that is a directory.
  bool WriteFileAtomically(const std::string& path, std::string_view data) override;
  bool RemoveFile(const std::string& path) override;

  // Paths that exist but are directories: FileExists is false for them and nothing reads, writes
  // or deletes them.
  void MakeDirectory(const std::string& path) { directories.insert(path); }

  std::map<std::string, std::string> files;
  std::set<std::string> directories;
};

class FaultyFileSystem : public FileSystem {
 public:
  enum class Op { kRead, kWrite, kDelete };
  // Where an atomic write breaks off: while the temporary file is being written, or after it is
  // complete and before it is renamed. Either way the temporary file is removed again and the old
  // file stays whole; the write reports failure.
  enum class WriteStep { kBeforeTempComplete, kBeforeRename };
  enum class Times { kOnce, kAlways };
  // A path that stands for every path.
  static inline const std::string kAnyPath{};

  FaultyFileSystem();  // over its own MemoryFileSystem
  explicit FaultyFileSystem(FileSystem& base);

  bool FileExists(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* data) override;
  bool WriteFileAtomically(const std::string& path, std::string_view data) override;
  bool RemoveFile(const std::string& path) override;

  void FailRead(const std::string& path, Times times = Times::kOnce);
  void FailWrite(const std::string& path, WriteStep step = WriteStep::kBeforeRename,
                 Times times = Times::kOnce);
  void FailDelete(const std::string& path, Times times = Times::kOnce);
  // Forgets every planned failure.
  void Heal() { faults_.clear(); }

  // Operations asked for (failed ones included), FileExists not counted.
  int Calls(Op op) const { return calls_[static_cast<int>(op)]; }

  FileSystem& base() { return *base_; }
  // The own in-memory files; null when wrapping another file system.
  MemoryFileSystem* memory() { return owned_.get(); }

 private:
  struct Fault {
    Op op;
    std::string path;
    WriteStep step;
    Times times;
  };
  // Takes the first fault planned for op on path (a one-time fault is used up); null when none.
  const Fault* Trip(Op op, const std::string& path);

  std::unique_ptr<MemoryFileSystem> owned_;
  FileSystem* base_;
  std::vector<Fault> faults_;
  Fault tripped_{};
  int calls_[3] = {0, 0, 0};
};

}  // namespace tidra
