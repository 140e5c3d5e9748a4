#include "core/app/cleanup_steps.h"

#include "core/app/cleanup_operations.h"
#include "core/registry/cleanup.h"

namespace tidra {
namespace {

// The registry path the steps that are given one work in; "" for the others.
std::string_view StepPath(CleanupStep step) {
  switch (step) {
    case CleanupStep::kUserSoftware:
      return "HKEY_CURRENT_USER\\Software";
    case CleanupStep::kMachineSoftware:
      return "HKEY_LOCAL_MACHINE\\Software";
    case CleanupStep::kMsdos:
      return "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS "
             "Emulation\\AppCompat";
    // "SessionManager" is one word in these three.
    case CleanupStep::kOldApplication:
      return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches";
    case CleanupStep::kWin16BadApplication:
      return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps";
    case CleanupStep::kWin32BadApplication:
      return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\"
             "CheckBadApps400";
    default:
      return "";
  }
}

}  // namespace

void RunCleanupStep(CleanupOperations& ops, CleanupStep step, std::string_view kept_zone,
                    std::int32_t kept_country) {
  switch (step) {
    case CleanupStep::kUserSoftware:
    case CleanupStep::kMachineSoftware:
      ops.PruneEmptySubkeys(StepPath(step));
      break;
    case CleanupStep::kMsdos:
    case CleanupStep::kOldApplication:
    case CleanupStep::kWin16BadApplication:
    case CleanupStep::kWin32BadApplication:
      ops.DeleteAllSubkeys(StepPath(step));
      break;
    case CleanupStep::kTimeZone:
      ops.PruneTimeZones(kept_zone);
      break;
    case CleanupStep::kCountryList:
      ops.PruneCountries(kept_country);
      break;
    case CleanupStep::kInfoTips:
      ops.StripInfoTips();
      break;
    case CleanupStep::kCursorData:
      ops.PruneCursorSchemes();
      break;
  }
}

std::vector<std::u16string> UnreachableInStep(RegistryStore& store, CleanupStep step) {
  switch (step) {
    case CleanupStep::kUserSoftware:
    case CleanupStep::kMachineSoftware:
      return UnreachableEmptySubkeys(store, StepPath(step));
    case CleanupStep::kMsdos:
    case CleanupStep::kOldApplication:
    case CleanupStep::kWin16BadApplication:
    case CleanupStep::kWin32BadApplication:
      return UnreachableSubtrees(store, StepPath(step));
    case CleanupStep::kTimeZone:
      return UnreachableTimeZones(store);
    case CleanupStep::kCountryList:
      return {};  // a name that is no number stops the country clean-up, and says so
    case CleanupStep::kInfoTips:
      return UnreachableInfoTips(store);
    case CleanupStep::kCursorData:
      return UnreachableCursorSchemes(store);
  }
  return {};
}

}  // namespace tidra
