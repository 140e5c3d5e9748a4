#pragma once
// The ten clean-ups of a run, in one table in the window's top-to-bottom order: for each, its
// check box on the form and that box's caption, the registry key it works in, tidra-cli's option
// and help line, and its operation. The window, its form's description, tidra-cli and the systems'
// checks of what may be written all read them from here, so that a clean-up is added as one row
// (and its operation, in cleanup_steps.cpp).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class CleanupOperations;
class RegistryStore;

enum class CleanupStep {
  kUserSoftware,
  kMachineSoftware,
  kMsdos,
  kOldApplication,
  kWin16BadApplication,
  kWin32BadApplication,
  kTimeZone,
  kCountryList,
  kInfoTips,
  kCursorData,
};

// The part of the registry a clean-up writes: the machine's (system.reg, HKEY_LOCAL_MACHINE,
// and HKEY_CLASSES_ROOT, which Wine keeps inside it) or the user's (user.reg, HKEY_CURRENT_USER).
enum class RegistryHive : std::uint8_t { kMachine, kUser };

// What a clean-up keeps that the user names: nothing, a time zone (a name, from an edit) or a
// country (a number, from a spin edit).
enum class KeptValue : std::uint8_t { kNone, kTimeZone, kCountry };

struct CleanupRow {
  CleanupStep step;
  const char* control;  // the check box's name on the form
  const char* caption;  // the check box's caption, UTF-8
  const char* key;      // the registry key it works in, or under where it finds its own keys
  const char* option;   // tidra-cli's option
  KeptValue kept;
  const char* kept_control;  // the form's field the kept value is read from; "" for none
  const char* value_name;    // the option's value as the help names it; "" for none
  const char* help;          // tidra-cli's help for the option, its lines joined by "\n"
  // The operation. kept_zone (cp932, untrimmed) serves a row that keeps a time zone, and
  // kept_country one that keeps a country; the others take neither.
  void (*run)(CleanupOperations& ops, const CleanupRow& row, std::string_view kept_zone,
              std::int32_t kept_country);
  // What the operation would take but cannot reach, since the clean-ups go through the code-page
  // functions: its keys and values whose names code page 932 cannot hold, as registry paths (a
  // value as "PATH\tNAME"). See core/registry/cleanup.h.
  std::vector<std::u16string> (*unreachable)(RegistryStore& store, const CleanupRow& row);
};

// The clean-ups in the window's top-to-bottom order, which is also the order they run in.
std::span<const CleanupRow> CleanupTable();
const CleanupRow& CleanupRowOf(CleanupStep step);

// A key under HKEY_CURRENT_USER is the user's; every other root lives in the machine's hive.
constexpr RegistryHive HiveOf(const CleanupRow& row) {
  return std::string_view(row.key).starts_with("HKEY_CURRENT_USER") ? RegistryHive::kUser
                                                                     : RegistryHive::kMachine;
}
inline RegistryHive HiveOf(CleanupStep step) { return HiveOf(CleanupRowOf(step)); }

inline void RunCleanupStep(CleanupOperations& ops, const CleanupRow& row,
                           std::string_view kept_zone, std::int32_t kept_country) {
  row.run(ops, row, kept_zone, kept_country);
}
inline void RunCleanupStep(CleanupOperations& ops, CleanupStep step, std::string_view kept_zone,
                           std::int32_t kept_country) {
  RunCleanupStep(ops, CleanupRowOf(step), kept_zone, kept_country);
}

inline std::vector<std::u16string> UnreachableInStep(RegistryStore& store, const CleanupRow& row) {
  return row.unreachable(store, row);
}
inline std::vector<std::u16string> UnreachableInStep(RegistryStore& store, CleanupStep step) {
  return UnreachableInStep(store, CleanupRowOf(step));
}

}  // namespace tidra
