#pragma once
// The ten clean-ups of a run with every option ticked, as the main window calls them: the kept
// zone "Tokyo" and the kept country 81. Each commits its changes to the store when it returns.

#include "core/registry/cleanup.h"
#include "core/registry/store.h"

namespace tidra::wine::testing {

inline void RunTenCleanups(RegistryStore& store) {
  PruneEmptySubkeys(store, "HKEY_CURRENT_USER\\Software");
  PruneEmptySubkeys(store, "HKEY_LOCAL_MACHINE\\Software");
  DeleteAllSubkeys(store,
                   "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS "
                   "Emulation\\AppCompat");
  DeleteAllSubkeys(store,
                   "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches");
  DeleteAllSubkeys(store,
                   "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps");
  DeleteAllSubkeys(
      store, "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps400");
  PruneTimeZones(store, "Tokyo");
  PruneCountries(store, 81);
  StripInfoTips(store);
  PruneCursorSchemes(store);
}

}  // namespace tidra::wine::testing
