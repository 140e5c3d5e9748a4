#pragma once
// The keep list and the history in memory: a map of path to bytes, with the paths fixed. A path
// in fail_reading or fail_writing throws as a file that cannot be read or written does.

#include <map>
#include <set>
#include <string>

#include "core/platform/user_files.h"
#include "core/text/exception.h"

namespace tidra::testing {

class FakeUserFiles : public UserFiles {
 public:
  std::string KeepListPath() override { return "/config/tidra/keep.txt"; }
  std::string HistoryPath() override { return "/state/tidra/history.jsonl"; }

  std::optional<std::string> ReadIfThere(const std::string& path) override {
    if (fail_reading.count(path)) throw Exception(ErrorKind::kFileOpen, "cannot read " + path);
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
  void Replace(const std::string& path, std::string_view bytes) override {
    if (fail_writing.count(path)) throw Exception(ErrorKind::kFileCreate, "cannot write " + path);
    files[path] = std::string(bytes);
  }
  void AppendLine(const std::string& path, std::string_view line) override {
    if (fail_writing.count(path)) throw Exception(ErrorKind::kFileCreate, "cannot write " + path);
    std::string& file = files[path];
    if (!file.empty() && file.back() != '\n') file.push_back('\n');
    file.append(line);
    file.push_back('\n');
  }

  std::map<std::string, std::string> files;
  std::set<std::string> fail_reading;
  std::set<std::string> fail_writing;
};

}  // namespace tidra::testing
