#include "core/app/cleanup_steps.h"

#include "core/app/cleanup_operations.h"

namespace tidra {

void RunCleanupStep(CleanupOperations& ops, CleanupStep step, std::string_view kept_zone,
                    std::int32_t kept_country) {
  switch (step) {
    case CleanupStep::kUserSoftware:
      ops.PruneEmptySubkeys("HKEY_CURRENT_USER\\Software");
      break;
    case CleanupStep::kMachineSoftware:
      ops.PruneEmptySubkeys("HKEY_LOCAL_MACHINE\\Software");
      break;
    case CleanupStep::kMsdos:
      ops.DeleteAllSubkeys(
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS "
          "Emulation\\AppCompat");
      break;
    // "SessionManager" is one word in these three.
    case CleanupStep::kOldApplication:
      ops.DeleteAllSubkeys(
          "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches");
      break;
    case CleanupStep::kWin16BadApplication:
      ops.DeleteAllSubkeys(
          "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps");
      break;
    case CleanupStep::kWin32BadApplication:
      ops.DeleteAllSubkeys(
          "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\"
          "CheckBadApps400");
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

}  // namespace tidra
