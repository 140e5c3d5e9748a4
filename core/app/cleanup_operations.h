#pragma once
// The six clean-up operations as the window reaches them: one interface, so that tests can record
// the calls of a run, and one implementation that hands them to core/registry/cleanup.h.

#include <cstdint>
#include <string_view>

namespace tidra {

class RegistryStore;

class CleanupOperations {
 public:
  virtual ~CleanupOperations() = default;
  virtual void PruneEmptySubkeys(std::string_view path) = 0;
  virtual void DeleteAllSubkeys(std::string_view path) = 0;
  virtual void PruneTimeZones(std::string_view kept) = 0;
  virtual void PruneCountries(std::int32_t kept) = 0;
  virtual void StripInfoTips() = 0;
  virtual void PruneCursorSchemes() = 0;
};

class StoreCleanupOperations : public CleanupOperations {
 public:
  explicit StoreCleanupOperations(RegistryStore& store) : store_(store) {}
  void PruneEmptySubkeys(std::string_view path) override;
  void DeleteAllSubkeys(std::string_view path) override;
  void PruneTimeZones(std::string_view kept) override;
  void PruneCountries(std::int32_t kept) override;
  void StripInfoTips() override;
  void PruneCursorSchemes() override;

 private:
  RegistryStore& store_;
};

}  // namespace tidra
