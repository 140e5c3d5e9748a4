#pragma once
// The six clean-up operations. Each creates and releases its own accessor, takes the names it
// works on once before changing anything, passes over what it cannot open or delete, and leaves
// its changes committed to the store when it returns (see TRegistry for a failing commit).

#include <cstdint>
#include <string_view>

namespace tidra {

class RegistryStore;

// Deletes every direct subkey of the key at the registry path that holds no value and no subkey.
// Only one level is looked at; the key itself stays.
void PruneEmptySubkeys(RegistryStore& store, std::string_view path);

// Deletes every direct subkey of the key at the registry path, with everything below it. The key
// and its values stay.
void DeleteAllSubkeys(RegistryStore& store, std::string_view path);

// Deletes every zone under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Time Zones
// but the one named kept and "GMT" (both compared with letter case ignored).
void PruneTimeZones(RegistryStore& store, std::string_view kept);

// Deletes every country under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Telephony\Country List
// whose name reads as a number other than kept. A name that is no integer
// text stops the pass with EConvertError "'%s' は整数ではありません"; what went before it stays
// deleted.
void PruneCountries(RegistryStore& store, std::int32_t kept);

// Removes the value "InfoTip" held directly by each subkey of HKEY_CLASSES_ROOT\CLSID.
void StripInfoTips(RegistryStore& store);

// Removes every value of HKEY_CURRENT_USER\Control Panel\Cursors\Schemes but
// "Windows スタンダード" (letter case ignored). Subkeys stay.
void PruneCursorSchemes(RegistryStore& store);

}  // namespace tidra
