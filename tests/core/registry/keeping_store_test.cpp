// The keeping layer: the ten clean-ups run through it keep exactly what the list names, where the
// keys really are (HKEY_CLASSES_ROOT, HKEY_USERS, links), and name what they spared.

#include "core/registry/keeping_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/registry/memory_store.h"
#include "core/registry/recording_store.h"
#include "core/text/utf.h"
#include "testing/registry_tree.h"
#include "testing/wine_ten_cleanups.h"

namespace tidra {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::BuildTree;
using testing::MakeLink;
using testing::Under;

// Measures what a keep list changes by running the same clean-ups on two equal in-memory
// registries, one bare and one behind a KeepingStore. Everything() turns each registry into a set
// of names, and the difference between the sets is what the list saved. The parameterized cases
// give the list, that difference and the expected report from Spared(). Two further tests call the
// layer directly and stack it on a RecordingStore. Lists and reports use HKEY names, while the
// collected sets use the \REGISTRY names that QueryKeyPathW returns.
const std::string kVersion = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kNtVersion = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion";
// This and the next two constants are \REGISTRY names, for comparison with what Collect() gathers.
// kVersion and kNtVersion above are HKEY names, for building the sample and writing lists.
const std::string kZones = "\\REGISTRY\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const std::string kUser = "\\REGISTRY\\User\\S-1-5-21-0-0-0-1000";
const std::string kAppCompat = "\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat";

// Builds the registry that every test here starts from. In the tree notation a "=" sets off a
// value name, so "Schemes=Mine" is the value Mine of the key Schemes, not data. The sample must
// come out the same on each call, since the parameterized test compares two separately built
// copies.
void BuildSample(MemoryStore& store) {
  BuildTree(store, Under("HKEY_CURRENT_USER\\Software", {"Empty", "Kept=v", "Deep\\Er\\Est"}));
  BuildTree(store, Under("HKEY_LOCAL_MACHINE\\Software", {"Empty", "Wine=v", "Wine\\Ports"}));
  BuildTree(store, Under(kVersion + "\\MS-DOS Emulation\\AppCompat",
                         {"Game.exe=Flags", "Game.exe\\Sub=x", "Other"}));
  // Makes a second path to Wine\Ports, through AppCompat\Ext, so that a kept key can be reached
  // under a name other than its own.
  MakeLink(store, kVersion + "\\MS-DOS Emulation\\AppCompat\\Ext", "HKEY_LOCAL_MACHINE\\Software\\Wine");
  BuildTree(store, Under(kNtVersion + "\\Time Zones",
                         {"Tokyo Standard Time=Std", "GMT Standard Time", "Tasmania Standard Time=Std",
                          "Mars Standard Time\\Dynamic DST=2020"}));
  // The 9x path to the zones is a link to the NT one. Entries and deletions may use either
  // spelling and must meet at the same key.
  MakeLink(store, kVersion + "\\Time Zones", kNtVersion + "\\Time Zones");
  BuildTree(store, Under(kVersion + "\\Telephony\\Country List", {"1=Name", "49", "81"}));
  BuildTree(store, Under("HKEY_CLASSES_ROOT\\CLSID", {"{a}=InfoTip", "{a}=Other", "{b}=InfoTip"}));
  BuildTree(store, Under("HKEY_CURRENT_USER\\Control Panel\\Cursors",
                         {"Schemes=Mine", "Schemes=Yours", "Schemes=Windows " + testing::J("スタンダード")}));
}

// Every key of the registry by its full name, and every value as "KEY\tNAME"; links as themselves.
void Collect(RegistryStore& store, KeyHandle key, std::set<std::string>& out) {
  // The path is asked of the open key and not put together from the names walked, so it is the
  // key's real full name.
  std::u16string path, name;
  store.QueryKeyPathW(key, &path);
  out.insert(Utf16ToUtf8(path));
  bool is_link = false;
  store.QueryIsLink(key, &is_link);
  // The link itself is already in the set. Going on would list keys under it that belong
  // elsewhere.
  if (is_link) return;
  std::uint32_t type = 0;
  std::string data;
  for (std::uint32_t i = 0; store.EnumValueW(key, i, &name, &type, &data) == reg::kSuccess; ++i) {
    out.insert(Utf16ToUtf8(path + u"\t" + name));
  }
  for (std::uint32_t i = 0; store.EnumKeyW(key, i, &name) == reg::kSuccess; ++i) {
    KeyHandle child = 0;
    // Opening with kOptionOpenLink gives a handle to the link and not to its target, which is what
    // lets the check for links above see it. A child that cannot be opened is left out of the set.
    if (store.OpenKeyW(key, name, reg::kOptionOpenLink, reg::kKeyRead, &child) != reg::kSuccess) continue;
    Collect(store, child, out);
    store.CloseKey(child);
  }
}

std::set<std::string> Everything(RegistryStore& store) {
  std::set<std::string> out;
  // Two roots are enough: the current user's keys are found below HKEY_USERS, as kUser shows, and
  // those of HKEY_CLASSES_ROOT below Machine\Software\Classes.
  for (RegKey root : {RegKey::HKEY_LOCAL_MACHINE, RegKey::HKEY_USERS}) {
    KeyHandle key = 0;
    // The empty subkey gives an open handle to the root itself, which Collect() can query like any
    // other key and which is closed here afterwards.
    store.OpenKeyW(RootKeyValue(root), u"", 0, reg::kKeyRead, &key);
    Collect(store, key, out);
    store.CloseKey(key);
  }
  return out;
}

// Goes through the real parser, so the cases are written as lines of the file, with a tab before a
// value name, and a misspelled line raises an error instead of silently keeping nothing.
KeepList List(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return ParseKeepList(text, "keep.txt");
}

struct KeepCase {
  // Used as the suffix of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  std::vector<std::string> list;
  std::vector<std::string> stays;   // what the run leaves that it takes without the list
  std::vector<std::string> spared;  // what the layer says it spared, in order
};

class KeepingStoreTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepingStoreTest, TheTenCleanUpsKeepExactlyWhatTheListNames) {
  MemoryStore plain;
  BuildSample(plain);
  wine::testing::RunTenCleanups(plain);
  // The baseline: what the clean-ups leave when no layer stands between them and the store.
  const std::set<std::string> without = Everything(plain);

  MemoryStore store;
  BuildSample(store);
  KeepingStore keeping(store, List(GetParam().list));
  wine::testing::RunTenCleanups(keeping);
  std::set<std::string> stays;
  // Read from the store below and not through the layer, so this shows what is really left. An
  // entry counts as saved when it is here but missing from the baseline.
  for (const std::string& entry : Everything(store)) {
    if (without.count(entry) == 0) stays.insert(entry);
  }
  // Nothing that goes without the list stays when it has it.
  for (const std::string& entry : without) EXPECT_EQ(Everything(store).count(entry), 1u) << entry;
  // Compared as sets, so the order of "stays" in a case does not matter, whereas "spared" below
  // must match in order.
  EXPECT_EQ(stays, std::set<std::string>(GetParam().stays.begin(), GetParam().stays.end()));
  std::vector<std::string> spared;
  for (const std::u16string& path : keeping.Spared()) spared.push_back(Utf16ToUtf8(path));
  EXPECT_THAT(spared, ElementsAreArray(GetParam().spared));
}

// A spared key is reported under its real HKEY path in the store's own letter case: the entry
// "...CurrentVersion\Time Zones\tasmania standard time" comes back as "Tasmania Standard Time"
// below the Windows NT key. The report names what the list covers, so keeping Schemes as a key
// saves the values Mine and Yours but yields one line, while keeping only the value Mine yields
// the key, a tab and the value. Listed keys that no clean-up tries to delete, such as Deep\Er, are
// not reported at all.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeepingStoreTest,
    ::testing::Values(
        KeepCase{"Nothing", {}, {}, {}},
        KeepCase{"AKeyNoCleanUpTakes", {"HKEY_LOCAL_MACHINE\\Software\\Wine"}, {}, {}},
        // Spelled through the 9x key, a link to the NT one.
        KeepCase{"ATimeZoneThroughALink",
                 {kVersion + "\\Time Zones\\tasmania standard time"},
                 {kZones + "\\Tasmania Standard Time", kZones + "\\Tasmania Standard Time\tStd"},
                 {kNtVersion + "\\Time Zones\\Tasmania Standard Time"}},
        // The kept key goes first, its parent on the way after it.
        KeepCase{"AKeyBelowAZone",
                 {kNtVersion + "\\Time Zones\\Mars Standard Time\\Dynamic DST"},
                 {kZones + "\\Mars Standard Time", kZones + "\\Mars Standard Time\\Dynamic DST",
                  kZones + "\\Mars Standard Time\\Dynamic DST\t2020"},
                 {kNtVersion + "\\Time Zones\\Mars Standard Time\\Dynamic DST"}},
        // The user's key as HKEY_USERS names it.
        KeepCase{"AnEmptyKeyOfTheUser",
                 {"HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Empty"},
                 {kUser + "\\Software\\Empty"},
                 {"HKEY_CURRENT_USER\\Software\\Empty"}},
        // A key that does not exist yet keeps the empty key on its way.
        KeepCase{"APathNotThereYet",
                 {"HKEY_CURRENT_USER\\Software\\Empty\\Not\\Yet"},
                 {kUser + "\\Software\\Empty"},
                 {"HKEY_CURRENT_USER\\Software\\Empty"}},
        KeepCase{"ACursorScheme",
                 {"HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tmine"},
                 {kUser + "\\Control Panel\\Cursors\\Schemes\tMine"},
                 {"HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tMine"}},
        // HKEY_LOCAL_MACHINE\Software\Classes is what HKEY_CLASSES_ROOT stands for.
        KeepCase{"OneClasssInfoTip",
                 {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{B}\tINFOTIP"},
                 {"\\REGISTRY\\Machine\\Software\\Classes\\CLSID\\{b}\tInfoTip"},
                 {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{b}\tInfoTip"}},
        KeepCase{"EveryValueOfAKeptKey",
                 {"HKEY_CLASSES_ROOT\\CLSID"},
                 {"\\REGISTRY\\Machine\\Software\\Classes\\CLSID\\{a}\tInfoTip",
                  "\\REGISTRY\\Machine\\Software\\Classes\\CLSID\\{b}\tInfoTip"},
                 {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID"}},
        // A kept value keeps its key; what else is below the key goes.
        KeepCase{"AValueInATreeThatGoes",
                 {kVersion + "\\MS-DOS Emulation\\AppCompat\\Game.exe\tFlags"},
                 {kAppCompat + "\\Game.exe", kAppCompat + "\\Game.exe\tFlags"},
                 {kVersion + "\\MS-DOS Emulation\\AppCompat\\Game.exe\tFlags"}},
        // A path through a link keeps the link as itself, not only where it leads.
        KeepCase{"ALinkOnTheWay",
                 {kVersion + "\\MS-DOS Emulation\\AppCompat\\Ext\\Ports"},
                 {kAppCompat + "\\Ext"},
                 {kVersion + "\\MS-DOS Emulation\\AppCompat\\Ext"}},
        KeepCase{"SeveralEachSparedOnce",
                 {"HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes", "HKEY_CURRENT_USER\\Software\\Deep\\Er",
                  "HKEY_CURRENT_USER\\Software\\Deep\\Er\\Est"},
                 {kUser + "\\Control Panel\\Cursors\\Schemes\tMine", kUser + "\\Control Panel\\Cursors\\Schemes\tYours"},
                 {"HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes"}}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST(KeepingStoreTest, ADeletionByNameFollowsALinkAsTheStoreDoes) {
  MemoryStore store;
  BuildSample(store);
  // Only Ports is listed; Wine is merely on the way to it.
  KeepingStore keeping(store, List({"HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports"}));
  const KeyHandle hklm = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
  // The name runs through the link AppCompat\Ext into Wine, so the deletion is aimed at the kept
  // Wine\Ports although the path does not say so.
  EXPECT_EQ(keeping.DeleteKey(hklm, "Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Ext\\Ports"),
            reg::kAccessDenied);
  EXPECT_TRUE(testing::KeyExists(store, "HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports"));
  // Others pass, and what the store below says passes back.
  EXPECT_EQ(keeping.DeleteKey(hklm, "Software\\Empty"), reg::kSuccess);
  EXPECT_EQ(keeping.DeleteKey(hklm, "Software\\Missing"), reg::kFileNotFound);
  // Refused while the kept Ports lies below it, yet the report at the end does not name Wine.
  EXPECT_EQ(keeping.DeleteKey(hklm, "Software\\Wine"), reg::kAccessDenied);
  KeyHandle wine = 0;
  ASSERT_EQ(keeping.OpenKey(hklm, "Software\\Wine", reg::kKeyAllAccess, &wine), reg::kSuccess);
  EXPECT_EQ(keeping.DeleteValueW(wine, u"v"), reg::kSuccess);  // on the way, not kept itself
  keeping.CloseKey(wine);
  // Deletions that passed, and the one that failed because its key was missing, leave nothing in
  // this list.
  EXPECT_THAT(keeping.Spared(), ::testing::ElementsAre(u"HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports"));
}

TEST(KeepingStoreTest, OverTheRecordingLayerTheRecordLeavesOutWhatIsKept) {
  MemoryStore store;
  BuildSample(store);
  RecordingStore recording(store);
  // The keeping layer must be the outer one: a refused deletion then never reaches the recording
  // layer. The entry names a path that does not exist, so it is the existing key Software\Empty
  // that has to be protected.
  KeepingStore keeping(recording, List({"HKEY_CURRENT_USER\\Software\\Empty\\Not\\Yet"}));
  wine::testing::RunTenCleanups(keeping);
  for (const RecordedDeletion& deletion : recording.Record()) {
    // The test on the start of the path covers the key itself and anything recorded below it.
    EXPECT_FALSE(Utf16ToUtf8(deletion.path).starts_with(kUser + "\\Software\\Empty")) << Utf16ToUtf8(deletion.path);
  }
  // The report names the key that was really there, not the longer path from the list.
  EXPECT_THAT(keeping.Spared(), ::testing::ElementsAre(u"HKEY_CURRENT_USER\\Software\\Empty"));
}

}  // namespace
}  // namespace tidra
