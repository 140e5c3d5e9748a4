#pragma once
// The six clean-up operations. Each creates and releases its own accessor, takes the names it
// works on once before changing anything, passes over what it cannot open or delete, and leaves
// its changes committed to the store when it returns (see TRegistry for a failing commit).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class RegistryStore;

// Deletes every direct subkey of the key at the registry path that holds no value and no subkey.
// Only one level is looked at; the key itself stays.
void PruneEmptySubkeys(RegistryStore& store, std::string_view path);

// Deletes every direct subkey of the key at the registry path, with everything below it. The key
// and its values stay.
void DeleteAllSubkeys(RegistryStore& store, std::string_view path);

// Deletes every zone under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Time Zones
// but those that kept or "GMT" names (see NamesZone) and the zone the system is set to. That zone
// is read from HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\TimeZoneInformation: the key
// named by its TimeZoneKeyName when that is a non-empty string, otherwise the zone whose Std equals
// its non-empty StandardName (letter case ignored), as Windows 95/98/Me and older NT name it.
void PruneTimeZones(RegistryStore& store, std::string_view kept);

// Whether the kept zone name names the zone key called zone: zone is the kept name itself or, as
// the NT family names its zones, the kept name followed by kStandardTime. Letter case ignored;
// kept is taken as it is, blanks and all.
bool NamesZone(std::string_view kept, std::string_view zone);
inline constexpr std::string_view kStandardTime = " Standard Time";

// Deletes every country under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Telephony\Country List
// whose name reads as a number other than kept and other than the country of the current
// telephony location (HKEY_LOCAL_MACHINE\...\Telephony\Locations: its DWORD CurrentID names the
// subkey Location<CurrentID>, whose DWORD Country is the code). A name that is no integer
// text stops the pass with EConvertError "'%s' は整数ではありません"; what went before it stays
// deleted.
void PruneCountries(RegistryStore& store, std::int32_t kept);

// The names of the zone keys that PruneTimeZones and of the country keys that PruneCountries go
// through, in the store's order; empty when the list is missing or refuses full access. They
// change nothing.
std::vector<std::string> TimeZoneNames(RegistryStore& store);
std::vector<std::string> CountryNames(RegistryStore& store);

// Removes the value "InfoTip" held directly by each subkey of HKEY_CLASSES_ROOT\CLSID.
void StripInfoTips(RegistryStore& store);

// Removes every value of HKEY_CURRENT_USER\Control Panel\Cursors\Schemes but
// "Windows スタンダード" (letter case ignored). Subkeys stay.
void PruneCursorSchemes(RegistryStore& store);

// What each clean-up above would take but cannot reach. The clean-ups work through the store's
// code-page functions, as the system they were made for does, so a key or value whose name code
// page 932 cannot hold is never opened there and silently stays. These find such entries through
// the wide functions, so that a caller can name them; they change nothing. Each gives registry
// paths where the entries really are ("HKEY_CLASSES_ROOT\CLSID\{…}"), a value as "PATH\tNAME":
// - UnreachableEmptySubkeys: the empty direct subkeys of path (PruneEmptySubkeys);
// - UnreachableSubtrees: the keys below path that stop DeleteAllSubkeys, the highest of each
//   branch;
// - UnreachableTimeZones: the zones PruneTimeZones cannot compare;
// - UnreachableInfoTips: the class entries holding an InfoTip (StripInfoTips);
// - UnreachableCursorSchemes: the schemes PruneCursorSchemes would remove.
std::vector<std::u16string> UnreachableEmptySubkeys(RegistryStore& store, std::string_view path);
std::vector<std::u16string> UnreachableSubtrees(RegistryStore& store, std::string_view path);
std::vector<std::u16string> UnreachableTimeZones(RegistryStore& store);
std::vector<std::u16string> UnreachableInfoTips(RegistryStore& store);
std::vector<std::u16string> UnreachableCursorSchemes(RegistryStore& store);

}  // namespace tidra
