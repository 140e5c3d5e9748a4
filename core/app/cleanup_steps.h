#pragma once
// The ten clean-ups of a run in the window's top-to-bottom order, each with the operation and the
// registry path it is called with. The window and tidra-cli both run them from here.

#include <array>
#include <cstdint>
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

inline constexpr std::array<CleanupStep, 10> kCleanupSteps = {
    CleanupStep::kUserSoftware,        CleanupStep::kMachineSoftware, CleanupStep::kMsdos,
    CleanupStep::kOldApplication,      CleanupStep::kWin16BadApplication,
    CleanupStep::kWin32BadApplication, CleanupStep::kTimeZone,        CleanupStep::kCountryList,
    CleanupStep::kInfoTips,            CleanupStep::kCursorData,
};

// Calls the step's operation. kept_zone (cp932, untrimmed) serves the time-zone step and
// kept_country the country step; the other steps take neither.
void RunCleanupStep(CleanupOperations& ops, CleanupStep step, std::string_view kept_zone,
                    std::int32_t kept_country);

// What the step would take but cannot reach, since the clean-ups go through the code-page
// functions: its keys and values whose names code page 932 cannot hold, as registry paths (a value
// as "PATH\tNAME"). See core/registry/cleanup.h.
std::vector<std::u16string> UnreachableInStep(RegistryStore& store, CleanupStep step);

}  // namespace tidra
