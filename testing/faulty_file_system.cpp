/*
 * An in-memory file system, and a wrapper that makes chosen operations fail. In the wrapper a
 * read, write or delete is first counted, then checked against the planned faults, and reaches the
 * underlying file system only when none matches. Faults are tried in the order they were planned,
 * and a one-time fault disappears once it has matched. FileExists skips both the count and the
 * faults.
 */
#include "testing/faulty_file_system.h"

namespace tidra {

bool MemoryFileSystem::FileExists(const std::string& path) { return files.count(path) != 0; }

bool MemoryFileSystem::ReadFile(const std::string& path, std::string* data) {
  auto it = files.find(path);
  // A missing file leaves *data unchanged.
  if (it == files.end()) return false;
  *data = it->second;
  return true;
}

bool MemoryFileSystem::WriteFileAtomically(const std::string& path, std::string_view data) {
  if (directories.count(path) != 0) return false;
  files[path] = std::string(data);
  return true;
}

bool MemoryFileSystem::RemoveFile(const std::string& path) { return files.erase(path) != 0; }

// owned_ is declared before base_, so it is already built when base_ takes its pointer; swapping
// the members would break this.
FaultyFileSystem::FaultyFileSystem()
    : owned_(std::make_unique<MemoryFileSystem>()), base_(owned_.get()) {}

// The wrapped file system is not owned and must outlive this object.
FaultyFileSystem::FaultyFileSystem(FileSystem& base) : base_(&base) {}

// A fault with an empty path matches every path. With FailWrite(p, kBeforeTempComplete) followed
// by FailWrite(p), the first write of p breaks off halfway, the second before the rename, and the
// third goes through.
const FaultyFileSystem::Fault* FaultyFileSystem::Trip(Op op, const std::string& path) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op || (!it->path.empty() && it->path != path)) continue;
    // Copied before the erase, which would leave a pointer into faults_ dangling. The returned
    // pointer is good only until the next match overwrites tripped_.
    tripped_ = *it;
    if (it->times == Times::kOnce) faults_.erase(it);
    return &tripped_;
  }
  return nullptr;
}

bool FaultyFileSystem::FileExists(const std::string& path) { return base_->FileExists(path); }

bool FaultyFileSystem::ReadFile(const std::string& path, std::string* data) {
  ++calls_[static_cast<int>(Op::kRead)];
  if (Trip(Op::kRead, path)) return false;
  return base_->ReadFile(path, data);
}

bool FaultyFileSystem::WriteFileAtomically(const std::string& path, std::string_view data) {
  ++calls_[static_cast<int>(Op::kWrite)];
  const Fault* fault = Trip(Op::kWrite, path);
  if (!fault) return base_->WriteFileAtomically(path, data);
  // Go through the same steps a real failure takes: a temporary file beside the target, written
  // in part or in full, then removed. The target itself is never touched.
  const std::string temp = path + ".tidra-fault.tmp";
  // A file already under the temporary name is not ours: stop before overwriting and then removing
  // it.
  if (base_->FileExists(temp)) return false;
  // Half is rounded down: 5 bytes of data leave 2 in the temporary file.
  const std::string_view written =
      fault->step == WriteStep::kBeforeTempComplete ? data.substr(0, data.size() / 2) : data;
  // These calls go straight to base_, so Calls() shows one write and no delete for the whole
  // attempt.
  if (base_->WriteFileAtomically(temp, written)) base_->RemoveFile(temp);
  return false;
}

bool FaultyFileSystem::RemoveFile(const std::string& path) {
  ++calls_[static_cast<int>(Op::kDelete)];
  if (Trip(Op::kDelete, path)) return false;
  return base_->RemoveFile(path);
}

void FaultyFileSystem::FailRead(const std::string& path, Times times) {
  // The step only fills the field; ReadFile looks at nothing but whether a fault matched.
  faults_.push_back({Op::kRead, path, WriteStep::kBeforeRename, times});
}

void FaultyFileSystem::FailWrite(const std::string& path, WriteStep step, Times times) {
  faults_.push_back({Op::kWrite, path, step, times});
}

void FaultyFileSystem::FailDelete(const std::string& path, Times times) {
  faults_.push_back({Op::kDelete, path, WriteStep::kBeforeRename, times});
}

}  // namespace tidra
