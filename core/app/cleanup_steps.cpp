/*
 * Binds each clean-up to two small adapters: one deletes through CleanupOperations, the other asks
 * the RegistryStore what that deletion would have to leave behind. The adapters in each role share
 * one signature, so a row can hold them as plain function pointers, and each ignores the arguments
 * it has no use for. A caller takes a row from the table and passes it back into its own function,
 * which is how an adapter shared by several rows learns its key. The table is constant, so nothing
 * here carries state from one call to the next.
 */
#include "core/app/cleanup_steps.h"

#include "core/app/cleanup_operations.h"
#include "core/registry/cleanup.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra {
namespace {

// The operations, each over its row's key or finding its own keys under it.

void PruneEmpty(CleanupOperations& ops, const CleanupRow& row, std::string_view, std::int32_t) {
  ops.PruneEmptySubkeys(row.key);
}
// Reads the same row.key as PruneEmpty; if the two differed, the report would describe another key
// than the one cleaned.
std::vector<std::u16string> UnreachableEmpty(RegistryStore& store, const CleanupRow& row) {
  return UnreachableEmptySubkeys(store, row.key);
}

void DeleteAll(CleanupOperations& ops, const CleanupRow& row, std::string_view, std::int32_t) {
  ops.DeleteAllSubkeys(row.key);
}
std::vector<std::u16string> UnreachableAll(RegistryStore& store, const CleanupRow& row) {
  return UnreachableSubtrees(store, row.key);
}

// The row is ignored, so editing its key in the table does not move this deletion. Clean has
// already converted kept_zone to cp932 and checked that it names a zone.
void TimeZones(CleanupOperations& ops, const CleanupRow&, std::string_view kept_zone,
               std::int32_t) {
  ops.PruneTimeZones(kept_zone);
}
std::vector<std::u16string> UnreachableZones(RegistryStore& store, const CleanupRow&) {
  return UnreachableTimeZones(store);
}

void Countries(CleanupOperations& ops, const CleanupRow&, std::string_view,
               std::int32_t kept_country) {
  ops.PruneCountries(kept_country);
}
// An empty list adds nothing to Clean's warnings. The bad name surfaces later as a kConvert
// exception, on which RunChosen skips the remaining steps, InfoTips and CursorData.
std::vector<std::u16string> UnreachableCountries(RegistryStore&, const CleanupRow&) {
  return {};  // a name that is no number stops the country clean-up, and says so
}

// The row's key is not passed on, yet it still matters: HiveOf reads its root to pick the hive for
// the read-only check.
void InfoTips(CleanupOperations& ops, const CleanupRow&, std::string_view, std::int32_t) {
  ops.StripInfoTips();
}
std::vector<std::u16string> UnreachableTips(RegistryStore& store, const CleanupRow&) {
  return UnreachableInfoTips(store);
}

void CursorSchemes(CleanupOperations& ops, const CleanupRow&, std::string_view, std::int32_t) {
  ops.PruneCursorSchemes();
}
std::vector<std::u16string> UnreachableSchemes(RegistryStore& store, const CleanupRow&) {
  return UnreachableCursorSchemes(store);
}

using S = CleanupStep;
using V = KeptValue;

// Position matters twice: it is the index for CleanupRowOf and the order of the run. A row's kept
// field decides whether the command line registers its option as a flag or with a value.
constexpr CleanupRow kTable[] = {
    {S::kUserSoftware, "UserSoftware", "HKEY_CURRENT_USER\\Softwareの整理",
     "HKEY_CURRENT_USER\\Software", "--user-software", V::kNone, "", "",
     TrLater("empty keys directly under HKEY_CURRENT_USER\\Software"), PruneEmpty, UnreachableEmpty},
    {S::kMachineSoftware, "MachineSoftware", "HKEY_LOCAL_MACHINE\\Softwareの整理",
     "HKEY_LOCAL_MACHINE\\Software", "--machine-software", V::kNone, "", "",
     TrLater("empty keys directly under HKEY_LOCAL_MACHINE\\Software"), PruneEmpty, UnreachableEmpty},
    {S::kMsdos, "MSDOS", "MS-DOS用アプリケーション互換情報の削除",
     "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS "
     "Emulation\\AppCompat",
     "--msdos", V::kNone, "", "", TrLater("MS-DOS application compatibility entries"), DeleteAll,
     UnreachableAll},
    // "SessionManager" is one word in these three.
    {S::kOldApplication, "OldApplication", "旧バージョンのアプリケーション用パッチ情報の削除",
     "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches",
     "--old-application", V::kNone, "", "", TrLater("application patch entries"), DeleteAll,
     UnreachableAll},
    {S::kWin16BadApplication, "Win16BadApplication",
     "旧バージョンのアプリケーション(16bit)用互換情報の削除",
     "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps",
     "--win16-bad-application", V::kNone, "", "", TrLater("16-bit application compatibility entries"),
     DeleteAll, UnreachableAll},
    {S::kWin32BadApplication, "Win32BadApplication",
     "旧バージョンのアプリケーション(32bit)用互換情報の削除",
     "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps400",
     "--win32-bad-application", V::kNone, "", "", TrLater("32-bit application compatibility entries"),
     DeleteAll, UnreachableAll},
    {S::kTimeZone, "TimeZone", "不要なタイムゾーン情報の削除",
     "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones",
     "--time-zone", V::kTimeZone, "MyTimeZone", "NAME",
     TrLater("every time zone but NAME (or \"NAME Standard Time\"), GMT (or\n"
     "\"GMT Standard Time\") and the zone in use; NAME must name one"),
     TimeZones, UnreachableZones},
    {S::kCountryList, "CountryList", "不要な国情報の削除",
     "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List",
     "--country", V::kCountry, "MyCountry", "CODE",
     TrLater("every telephony country but CODE and that of the current\n"
     "location; CODE must name one"),
     Countries, UnreachableCountries},
    {S::kInfoTips, "InfoTips", "InfoTipの文字情報を除去する", "HKEY_CLASSES_ROOT", "--info-tips",
     V::kNone, "", "", TrLater("the InfoTip value of every class entry"), InfoTips, UnreachableTips},
    {S::kCursorData, "CursorData", "マウスカーソルのデザインデータを削除",
     "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes", "--cursor-data", V::kNone, "", "",
     TrLater("every cursor scheme but the standard one"), CursorSchemes, UnreachableSchemes},
};

// Each row stands at its step's place, so that a step finds its row directly.
constexpr bool InStepOrder() {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    // Swapping the TimeZone and CountryList rows, for example, gives step 7 at i = 6 and fails.
    // Only existing rows are compared, so a step added last without a row passes here.
    if (static_cast<std::size_t>(kTable[i].step) != i) return false;
  }
  return true;
}
// Without this check a misplaced row would make a step run another step's deletion.
static_assert(InStepOrder(), "the table's rows follow CleanupStep's order");

}  // namespace

std::span<const CleanupRow> CleanupTable() { return kTable; }

const CleanupRow& CleanupRowOf(CleanupStep step) {
  const auto index = static_cast<std::size_t>(step);
  // A negative step wraps to a huge unsigned index, so this one comparison covers both ends.
  if (index >= std::size(kTable)) throw Exception("no such clean-up");
  return kTable[index];
}

}  // namespace tidra
