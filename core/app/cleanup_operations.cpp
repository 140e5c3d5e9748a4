/*
 * Forwards each clean-up method to the free function of the same name, passing store_ and the
 * caller's argument, if any.
 */
#include "core/app/cleanup_operations.h"

#include "core/registry/cleanup.h"

namespace tidra {

void StoreCleanupOperations::PruneEmptySubkeys(std::string_view path) {
  // Without tidra:: the name would find this one-argument method, which hides the free function,
  // and not compile.
  tidra::PruneEmptySubkeys(store_, path);
}
void StoreCleanupOperations::DeleteAllSubkeys(std::string_view path) {
  tidra::DeleteAllSubkeys(store_, path);
}
void StoreCleanupOperations::PruneTimeZones(std::string_view kept) {
  tidra::PruneTimeZones(store_, kept);
}
void StoreCleanupOperations::PruneCountries(std::int32_t kept) {
  tidra::PruneCountries(store_, kept);
}
void StoreCleanupOperations::StripInfoTips() { tidra::StripInfoTips(store_); }
void StoreCleanupOperations::PruneCursorSchemes() { tidra::PruneCursorSchemes(store_); }

}  // namespace tidra
