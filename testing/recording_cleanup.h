#pragma once
// The six clean-up operations written down instead of run: each call journals "Name(argument)",
// and one chosen call can raise instead.

#include <string>
#include <string_view>
#include <vector>

#include "core/app/cleanup_operations.h"
#include "core/text/exception.h"

namespace tidra::testing {

class RecordingCleanup : public CleanupOperations {
 public:
  explicit RecordingCleanup(std::vector<std::string>& journal) : journal_(journal) {}

  void PruneEmptySubkeys(std::string_view path) override { Note("PruneEmptySubkeys", path); }
  void DeleteAllSubkeys(std::string_view path) override { Note("DeleteAllSubkeys", path); }
  void PruneTimeZones(std::string_view kept) override { Note("PruneTimeZones", kept); }
  void PruneCountries(std::int32_t kept) override {
    Note("PruneCountries", std::to_string(kept));
  }
  void StripInfoTips() override { Note("StripInfoTips", ""); }
  void PruneCursorSchemes() override { Note("PruneCursorSchemes", ""); }

  // The operation whose journal entry begins with this text raises instead of returning.
  std::string fail_at;

 private:
  void Note(std::string_view op, std::string_view arg) {
    std::string entry = std::string(op) + "(" + std::string(arg) + ")";
    journal_.push_back(entry);
    if (!fail_at.empty() && entry.rfind(fail_at, 0) == 0) throw Exception("operation failed");
  }
  std::vector<std::string>& journal_;
};

}  // namespace tidra::testing
