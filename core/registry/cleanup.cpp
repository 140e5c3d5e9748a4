#include "core/registry/cleanup.h"

#include <optional>
#include <string>
#include <vector>

#include "core/registry/reg_export.h"
#include "core/registry/registry.h"
#include "core/registry/store.h"
#include "core/registry/winutil.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr std::string_view kTimeZones = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
constexpr std::string_view kCountryList =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";
constexpr std::string_view kTimeZoneInformation =
    "\\System\\CurrentControlSet\\Control\\TimeZoneInformation";
constexpr std::string_view kLocations =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
constexpr std::string_view kClsid = "\\CLSID";
constexpr std::string_view kCursorSchemes = "\\Control Panel\\Cursors\\Schemes";

// "HKEY_CURRENT_USER\Software" -> "\Software": the root name goes, its "\" stays, so the rest is
// taken from the root. A root name alone leaves "", the root key itself.
std::string_view ParentKeyPath(std::string_view path) {
  const std::size_t separator = FindByte(path, '\\');
  return separator == std::string_view::npos ? std::string_view() : path.substr(separator);
}

// The names of the parent's direct subkeys, taken once before anything changes. A parent that is
// missing or refuses full access gives none.
std::vector<std::string> SnapshotSubkeys(TRegistry& registry, std::string_view parent) {
  std::vector<std::string> names;
  registry.OpenPath(parent, false);
  registry.ListSubkeys(names);
  registry.CloseCurrent();
  return names;
}

std::string ChildPath(std::string_view parent, const std::string& name) {
  std::string child(parent);
  child.push_back('\\');
  child.append(name);
  return child;
}

// How TimeZoneInformation names the zone the system is set to: by its key's name, or, where
// that is not given, by the Std value its key holds. Both empty: it names none.
struct ZoneInUse {
  std::string key_name;       // TimeZoneKeyName
  std::string standard_name;  // StandardName, read only when TimeZoneKeyName gives nothing
};

ZoneInUse ReadZoneInUse(TRegistry& registry) {
  ZoneInUse zone;
  if (registry.OpenPath(kTimeZoneInformation, false)) {
    zone.key_name = registry.ReadString("TimeZoneKeyName").value_or("");
    if (zone.key_name.empty()) {
      zone.standard_name = registry.ReadString("StandardName").value_or("");
    }
  }
  registry.CloseCurrent();
  return zone;
}

// Whether the zone key called name, at child, is the zone in use. Matching by Std leaves the
// child open as the current key.
bool IsZoneInUse(TRegistry& registry, const ZoneInUse& zone, std::string_view name,
                 std::string_view child) {
  if (!zone.key_name.empty()) return SameTextIgnoreCase(name, zone.key_name);
  if (zone.standard_name.empty() || !registry.OpenPath(child, false)) return false;
  const std::optional<std::string> standard = registry.ReadString("Std");
  return standard && SameTextIgnoreCase(*standard, zone.standard_name);
}

// The code of the country that the current telephony location uses, as the DWORD is stored
// (two's complement, as integer text reads $FFFFFFFF). nullopt when any step of the way is missing
// or of another type.
std::optional<std::int32_t> ReadCountryInUse(TRegistry& registry) {
  std::optional<std::uint32_t> country;
  if (registry.OpenPath(kLocations, false)) {
    const std::optional<std::uint32_t> id = registry.ReadDword("CurrentID");
    // Relative to Locations, which is current.
    if (id && registry.OpenPath("Location" + std::to_string(*id), false)) {
      country = registry.ReadDword("Country");
    }
  }
  registry.CloseCurrent();
  if (!country) return std::nullopt;
  return static_cast<std::int32_t>(*country);
}

std::vector<std::string> MachineSubkeys(RegistryStore& store, std::string_view parent) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_LOCAL_MACHINE"));
  return SnapshotSubkeys(registry, parent);
}

// A key path taken from the root, as the wide functions take it: without its leading "\".
std::u16string FromRoot(std::string_view key_path) {
  if (!key_path.empty() && key_path.front() == '\\') key_path.remove_prefix(1);
  return Cp932ToUtf16(key_path);
}

// Whether code page 932 holds the name exactly, so that the code-page functions reach it.
bool Reachable(std::u16string_view name) { return Cp932ToUtf16(Utf16ToCp932(name)) == name; }

// A key opened through the wide functions for reading, closed with the object. With
// kOptionOpenLink a link opens as itself.
class WideKey {
 public:
  WideKey(RegistryStore& store, KeyHandle base, std::u16string_view subkey, std::uint32_t options = 0)
      : store_(store) {
    open_ = store_.OpenKeyW(base, subkey, options, reg::kKeyRead, &handle_) == reg::kSuccess;
  }
  // The key at a registry path ("HKEY_CURRENT_USER\\Software").
  WideKey(RegistryStore& store, std::string_view path)
      : WideKey(store, RootKeyFromPath(path), FromRoot(ParentKeyPath(path))) {}
  ~WideKey() {
    if (open_) store_.CloseKey(handle_);
  }
  WideKey(const WideKey&) = delete;
  WideKey& operator=(const WideKey&) = delete;

  bool IsOpen() const { return open_; }
  KeyHandle Handle() const { return handle_; }
  bool IsLink() const {
    bool is_link = false;
    return open_ && store_.QueryIsLink(handle_, &is_link) == reg::kSuccess && is_link;
  }
  bool Holds(std::string_view value) const {
    return open_ && store_.QueryValue(handle_, value, nullptr, nullptr) == reg::kSuccess;
  }
  std::vector<std::u16string> Subkeys() const {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; open_ && store_.EnumKeyW(handle_, i, &name) == reg::kSuccess; ++i) {
      names.push_back(name);
    }
    return names;
  }
  std::vector<std::u16string> ValueNames() const {
    std::vector<std::u16string> names;
    std::u16string name;
    std::uint32_t type = 0;
    std::string data;
    for (std::uint32_t i = 0; open_ && store_.EnumValueW(handle_, i, &name, &type, &data) == reg::kSuccess;
         ++i) {
      names.push_back(name);
    }
    return names;
  }
  // Where the key really is, as a registry path.
  std::u16string Path() const {
    std::u16string path;
    store_.QueryKeyPathW(handle_, &path);
    return RegistryPathOf(path, CurrentUserPath(store_));
  }
  // The registry path of its subkey called name.
  std::u16string PathOf(std::u16string_view name) const { return Path() + u'\\' + std::u16string(name); }

 private:
  RegistryStore& store_;
  KeyHandle handle_ = 0;
  bool open_ = false;
};

bool HoldsNothing(RegistryStore& store, KeyHandle parent, std::u16string_view name) {
  const WideKey key(store, parent, name);
  return key.IsOpen() && key.Subkeys().empty() && key.ValueNames().empty();
}

// The keys at and below name under parent that cp932 cannot name, the highest of each branch.
void CollectUnreachable(RegistryStore& store, const WideKey& parent, std::u16string_view name,
                        std::vector<std::u16string>& found) {
  if (!Reachable(name)) {
    found.push_back(parent.PathOf(name));
    return;
  }
  // Links go as themselves, whatever lies behind them.
  const WideKey key(store, parent.Handle(), name, reg::kOptionOpenLink);
  if (key.IsLink()) return;
  for (const std::u16string& child : key.Subkeys()) CollectUnreachable(store, key, child, found);
}

}  // namespace

std::vector<std::u16string> UnreachableEmptySubkeys(RegistryStore& store, std::string_view path) {
  const WideKey parent(store, path);
  std::vector<std::u16string> found;
  for (const std::u16string& name : parent.Subkeys()) {
    if (!Reachable(name) && HoldsNothing(store, parent.Handle(), name)) found.push_back(parent.PathOf(name));
  }
  return found;
}

std::vector<std::u16string> UnreachableSubtrees(RegistryStore& store, std::string_view path) {
  const WideKey parent(store, path);
  std::vector<std::u16string> found;
  for (const std::u16string& name : parent.Subkeys()) CollectUnreachable(store, parent, name, found);
  return found;
}

std::vector<std::u16string> UnreachableTimeZones(RegistryStore& store) {
  const WideKey zones(store, RootKeyValue(RegKey::HKEY_LOCAL_MACHINE), FromRoot(kTimeZones));
  std::vector<std::u16string> found;
  for (const std::u16string& name : zones.Subkeys()) {
    if (!Reachable(name)) found.push_back(zones.PathOf(name));
  }
  return found;
}

std::vector<std::u16string> UnreachableInfoTips(RegistryStore& store) {
  const WideKey classes(store, RootKeyValue(RegKey::HKEY_CLASSES_ROOT), FromRoot(kClsid));
  std::vector<std::u16string> found;
  for (const std::u16string& name : classes.Subkeys()) {
    if (!Reachable(name) && WideKey(store, classes.Handle(), name).Holds("InfoTip")) {
      found.push_back(classes.PathOf(name));
    }
  }
  return found;
}

std::vector<std::u16string> UnreachableCursorSchemes(RegistryStore& store) {
  const WideKey schemes(store, RootKeyValue(RegKey::HKEY_CURRENT_USER), FromRoot(kCursorSchemes));
  std::vector<std::u16string> found;
  for (const std::u16string& name : schemes.ValueNames()) {
    if (!Reachable(name)) found.push_back(schemes.Path() + u'\t' + name);
  }
  return found;
}

void PruneEmptySubkeys(RegistryStore& store, std::string_view path) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath(path));
  const std::string_view parent = ParentKeyPath(path);
  std::vector<std::string> contents;
  for (const std::string& name : SnapshotSubkeys(registry, parent)) {
    const std::string child = ChildPath(parent, name);
    // A child that cannot be opened has not been seen to be empty, so it stays.
    if (registry.OpenPath(child, false)) {
      registry.ListValues(contents);
      const std::size_t values = contents.size();
      registry.ListSubkeys(contents);
      if (values + contents.size() == 0) registry.DeleteTree(child);
    }
    registry.CloseCurrent();
  }
}

void DeleteAllSubkeys(RegistryStore& store, std::string_view path) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath(path));
  const std::string_view parent = ParentKeyPath(path);
  for (const std::string& name : SnapshotSubkeys(registry, parent)) {
    registry.DeleteTree(ChildPath(parent, name));
    registry.CloseCurrent();
  }
}

bool NamesZone(std::string_view kept, std::string_view zone) {
  return SameTextIgnoreCase(zone, kept) ||
         SameTextIgnoreCase(zone, std::string(kept) + std::string(kStandardTime));
}

void PruneTimeZones(RegistryStore& store, std::string_view kept) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_LOCAL_MACHINE"));
  const ZoneInUse in_use = ReadZoneInUse(registry);
  for (const std::string& name : SnapshotSubkeys(registry, kTimeZones)) {
    const std::string child = ChildPath(kTimeZones, name);
    if (!NamesZone(kept, name) && !NamesZone("GMT", name) &&
        !IsZoneInUse(registry, in_use, name, child)) {
      registry.DeleteTree(child);
    }
    registry.CloseCurrent();
  }
}

void PruneCountries(RegistryStore& store, std::int32_t kept) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_LOCAL_MACHINE"));
  const std::optional<std::int32_t> in_use = ReadCountryInUse(registry);
  for (const std::string& name : SnapshotSubkeys(registry, kCountryList)) {
    const std::optional<std::int32_t> code = ParseIntegerText(name);
    if (!code) {
      throw EConvertError("'" + name + Utf8ToCp932("' は整数ではありません"));
    }
    if (*code != kept && code != in_use) registry.DeleteTree(ChildPath(kCountryList, name));
    registry.CloseCurrent();
  }
}

std::vector<std::string> TimeZoneNames(RegistryStore& store) {
  return MachineSubkeys(store, kTimeZones);
}

std::vector<std::string> CountryNames(RegistryStore& store) {
  return MachineSubkeys(store, kCountryList);
}

void StripInfoTips(RegistryStore& store) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_CLASSES_ROOT"));
  for (const std::string& name : SnapshotSubkeys(registry, kClsid)) {
    // A child that does not open leaves no key current, so nothing is removed from it.
    registry.OpenPath(ChildPath(kClsid, name), false);
    registry.RemoveValue("InfoTip");
    registry.CloseCurrent();
  }
}

void PruneCursorSchemes(RegistryStore& store) {
  const std::string standard = Utf8ToCp932("Windows スタンダード");
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_CURRENT_USER"));
  std::vector<std::string> names;
  registry.OpenPath(kCursorSchemes, false);
  registry.ListValues(names);
  for (const std::string& name : names) {
    if (!SameTextIgnoreCase(name, standard)) registry.RemoveValue(name);
  }
  registry.CloseCurrent();
}

}  // namespace tidra
