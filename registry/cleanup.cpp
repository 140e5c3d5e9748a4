#include "registry/cleanup.h"

#include <string>
#include <vector>

#include "registry/registry.h"
#include "registry/winutil.h"
#include "text/compare.h"
#include "text/cp932.h"
#include "text/exception.h"
#include "text/integer_text.h"

namespace tidra {
namespace {

constexpr std::string_view kTimeZones = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
constexpr std::string_view kCountryList =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";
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

}  // namespace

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

void PruneTimeZones(RegistryStore& store, std::string_view kept) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_LOCAL_MACHINE"));
  for (const std::string& name : SnapshotSubkeys(registry, kTimeZones)) {
    if (!SameTextIgnoreCase(name, kept) && !SameTextIgnoreCase(name, "GMT")) {
      registry.DeleteTree(ChildPath(kTimeZones, name));
    }
    registry.CloseCurrent();
  }
}

void PruneCountries(RegistryStore& store, std::int32_t kept) {
  TRegistry registry(store);
  registry.SelectRoot(RootKeyFromPath("HKEY_LOCAL_MACHINE"));
  for (const std::string& name : SnapshotSubkeys(registry, kCountryList)) {
    const std::optional<std::int32_t> code = ParseIntegerText(name);
    if (!code) {
      throw EConvertError("'" + name + Utf8ToCp932("' は整数ではありません"));
    }
    if (*code != kept) registry.DeleteTree(ChildPath(kCountryList, name));
    registry.CloseCurrent();
  }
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
