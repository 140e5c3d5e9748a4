// The six clean-up operations on small trees: what goes, what stays, and what a missing or
// locked parent, a changing tree, a bad country name or a failing commit do.

#include "core/registry/cleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/registry/memory_store.h"
#include "core/registry/winutil.h"
#include "core/text/exception.h"
#include "testing/faulty_store.h"
#include "testing/registry_tree.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using testing::BuildTree;
using testing::Dump;
using testing::J;
using testing::KeyExists;
using testing::Under;

// The operations for zones, countries, info tips and cursor schemes take no path and find their
// key themselves. These constants must match the keys they look at, or a test would build a tree
// that the operation does not visit.
constexpr char kTimeZones[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
constexpr char kCountries[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";
constexpr char kClsid[] = "HKEY_CLASSES_ROOT\\CLSID";
constexpr char kSchemes[] = "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes";

// Every operation must close every handle it opened, whichever way it left.
class CleanupTest : public ::testing::Test {
 protected:
  // This sees store_ alone. Tests that build a MemoryStore for each case have to check that
  // store's handle count themselves.
  void TearDown() override { EXPECT_EQ(store_.OpenHandleCount(), 0u); }
  MemoryStore store_;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A child goes when it has neither subkeys nor values of its own. An unnamed value counts as
// content, so "Unnamed=" stays.
TEST_F(CleanupTest, PruneEmptySubkeysDeletesOnlyEmptyDirectChildren) {
  const std::string parent = "HKEY_CURRENT_USER\\Software";
  struct Child {
    std::string entry;              // below the parent
    std::vector<std::string> left;  // what Dump shows of it afterwards
  };
  // In an entry a backslash leads to a subkey and "=" stands before a value's name, so
  // "OneValue=v" is a key OneValue holding a value v. An entry that creates two keys or a key and
  // a value is dumped as two lines, which is why left can be longer than the entry.
  const Child children[] = {
      {"Empty", {}},
      {J("表"), {}},
      {"OneValue=v", {"OneValue", "OneValue=v"}},
      {"Unnamed=", {"Unnamed", "Unnamed="}},
      {"EmptyChild\\Inner", {"EmptyChild", "EmptyChild\\Inner"}},  // one level only
      {J("表示\\表"), {J("表示"), J("表示\\表")}},
      {"Locked", {"Locked"}},  // cannot be opened for counting: not seen to be empty
  };
  std::vector<std::string> built = {parent + "=own", "HKEY_CURRENT_USER\\Sibling"};
  std::vector<std::string> expected = {"=own"};
  for (const Child& child : children) {
    built.push_back(parent + "\\" + child.entry);
    expected.insert(expected.end(), child.left.begin(), child.left.end());
  }
  BuildTree(store_, built);
  // Locked has no contents, so it would be deleted if the failed open were taken for a count of
  // zero.
  store_.DenyFullAccess(RootKeyValue(RegKey::HKEY_CURRENT_USER), "Software\\Locked");

  PruneEmptySubkeys(store_, parent);

  EXPECT_THAT(Dump(store_, parent), UnorderedElementsAreArray(expected));
  EXPECT_TRUE(KeyExists(store_, "HKEY_CURRENT_USER\\Sibling"));

  // Run again straight away: nothing more goes.
  const auto after = Dump(store_, parent);
  // Inner is empty but one level too deep for the first pass. EmptyChild therefore still has a
  // subkey, and the second pass finds nothing to delete either.
  PruneEmptySubkeys(store_, parent);
  EXPECT_EQ(Dump(store_, parent), after);
}

TEST_F(CleanupTest, PruneEmptySubkeysLeavesAChildItCannotOpen) {
  // The child could be deleted but not opened to count its contents: it was never seen empty.
  BuildTree(store_, {"HKEY_CURRENT_USER\\Software\\Guarded=v", "HKEY_CURRENT_USER\\Software\\Empty"});
  // The wrapper refuses to open Guarded while the tree itself stays in store_, where the result is
  // read. Empty must still go, which shows that a refused child is passed over and does not end
  // the pass.
  testing::FaultyStore faulty(store_);
  faulty.refuse_full_access = [](std::string_view subkey) { return subkey.ends_with("Guarded"); };
  PruneEmptySubkeys(faulty, "HKEY_CURRENT_USER\\Software");
  EXPECT_THAT(Dump(store_, "HKEY_CURRENT_USER\\Software"), ElementsAre("Guarded", "Guarded=v"));
}

// The key has no contents and would meet the test for an empty child, but the pass judges the
// children and not the key it was given.
TEST_F(CleanupTest, PruneEmptySubkeysNeverDeletesTheKeyItself) {
  BuildTree(store_, {"HKEY_LOCAL_MACHINE\\Software"});
  PruneEmptySubkeys(store_, "HKEY_LOCAL_MACHINE\\Software");
  EXPECT_TRUE(KeyExists(store_, "HKEY_LOCAL_MACHINE\\Software"));
}

TEST_F(CleanupTest, DeleteAllSubkeysKeepsTheKeyAndItsValues) {
  // In CP932 the second byte of 表 is 0x5C, the same as a backslash. A path split byte by byte
  // would break in the middle of that character, so it stands both in the parent's path here and
  // among the subkeys below.
  const std::string parent = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\" +
                             J("表") + "\\CheckBadApps";
  BuildTree(store_, Under(parent, {"=", "=Own", "A\\B\\C=deep", "A=v", "Empty", J("表\\表示=x"),
                                   "z"}));
  // This key's path begins with the whole text of the parent's path but is a key beside it.
  // Matching by text prefix instead of by key would delete it too.
  BuildTree(store_, {parent + "Sibling\\Child"});

  DeleteAllSubkeys(store_, parent);

  EXPECT_THAT(Dump(store_, parent), ElementsAre("=", "=Own"));
  EXPECT_TRUE(KeyExists(store_, parent + "Sibling\\Child"));
}

// The names of the direct subkeys of the key at path, sorted.
std::vector<std::string> ChildNames(RegistryStore& store, std::string_view path) {
  // Dump gives paths relative to the key, with values marked by "=", so an entry with neither sign
  // is a direct subkey. The search goes byte by byte: a name such as 表, whose second byte equals a
  // backslash, would be left out, so the tables that use this helper need names without such a
  // byte.
  std::vector<std::string> names;
  for (const std::string& entry : Dump(store, path)) {
    if (entry.find('\\') == std::string::npos && entry.find('=') == std::string::npos) {
      names.push_back(entry);
    }
  }
  return Sorted(names);
}

// A zone stays when its key name equals the kept name, or the kept name with " Standard Time"
// added, whatever the case. "Gmt" and "GMT Standard Time" stay for whichever name is given. So
// "Tokyo" keeps "Tokyo Standard Time", while "Tokyo Standard" would need a key "Tokyo Standard
// Standard Time" and keeps just the two GMT keys.
TEST_F(CleanupTest, PruneTimeZonesKeepsTheNamedZoneAndGmt) {
  struct Case {
    std::string kept;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"Tokyo Standard Time", {"Gmt", "GMT Standard Time", "Tokyo Standard Time"}},
      {"TOKYO standard TIME", {"Gmt", "GMT Standard Time", "Tokyo Standard Time"}},
      // The NT family's names: the kept name with " Standard Time".
      {"Tokyo", {"Gmt", "GMT Standard Time", "Tokyo Standard Time"}},
      {"tokyo", {"Gmt", "GMT Standard Time", "Tokyo Standard Time"}},
      {"Tokyo ", {"Gmt", "GMT Standard Time"}},  // no trimming
      {"Tokyo Standard", {"Gmt", "GMT Standard Time"}},
      {J("東京"), {"Gmt", "GMT Standard Time", J("東京")}},
      {J("ｔｏｋｙｏ"), {"Gmt", "GMT Standard Time", J("ＴＯＫＹＯ")}},  // full-width letters have case too
      {"", {"Gmt", "GMT Standard Time"}},
      {"Nowhere", {"Gmt", "GMT Standard Time"}},
      {" Tokyo Standard Time", {"Gmt", "GMT Standard Time"}},  // no trimming
      {J("Ｔｏｋｙｏ Standard Time"), {"Gmt", "GMT Standard Time"}},  // width counts
      {"GMT Standard Time", {"GMT Standard Time", "Gmt"}},
      {"GMT", {"GMT Standard Time", "Gmt"}},
      {"UTC", {"GMT Standard Time", "Gmt", "UTC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    MemoryStore store;
    // There is no TimeZoneInformation in this tree, so the kept name and the GMT rule alone
    // decide. The Tokyo zone has two levels of subkeys, so deleting it has to take a whole
    // subtree. "GMT Daylight Time" is there to show that starting with GMT is not enough to stay.
    BuildTree(store, Under(kTimeZones, {"=", "Gmt=Std", "GMT Standard Time=Std",
                                         "Tokyo Standard Time=Std",
                                         "Tokyo Standard Time\\Dynamic DST\\2007=x", J("東京"),
                                         J("ＴＯＫＹＯ"), "UTC", "GMT Daylight Time"}));
    PruneTimeZones(store, c.kept);
    EXPECT_THAT(ChildNames(store, kTimeZones), ElementsAreArray(Sorted(c.left)));
    // The unnamed value belongs to the Time Zones key itself and has to outlive the zones below
    // it.
    EXPECT_THAT(Dump(store, kTimeZones), ::testing::Contains("="));
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
}

// The arguments are not interchangeable: the first is the name asked for, the second the key's
// name, and the suffix is added to the first. "Tokyo" therefore names "Tokyo Standard Time" but
// not the other way round. An empty name with the suffix starts with a blank, so it matches no
// ordinary zone, just another empty name.
TEST_F(CleanupTest, NamesZoneTakesTheNameOrTheNameWithStandardTime) {
  EXPECT_TRUE(NamesZone("Tokyo", "Tokyo"));
  EXPECT_TRUE(NamesZone("Tokyo", "TOKYO STANDARD TIME"));
  EXPECT_TRUE(NamesZone("tokyo standard time", "Tokyo Standard Time"));
  EXPECT_FALSE(NamesZone("Tokyo", "Tokyo Daylight Time"));
  EXPECT_FALSE(NamesZone("Tokyo", "Tokyo  Standard Time"));
  EXPECT_FALSE(NamesZone("Tokyo Standard Time", "Tokyo"));
  EXPECT_FALSE(NamesZone("", "Tokyo Standard Time"));
  EXPECT_TRUE(NamesZone("", ""));
}

constexpr char kTimeZoneInformation[] =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\TimeZoneInformation";

// A value of TimeZoneInformation, as a test case sets it.
struct Setting {
  std::string name;
  std::uint32_t type;
  std::string text;  // REG_SZ / REG_EXPAND_SZ: without the zero; REG_DWORD: decimal
};

// An empty list writes nothing and so does not create the key, which is how a case gets a tree
// without TimeZoneInformation. Otherwise setting the first value creates the key if it is missing.
void Apply(RegistryStore& store, const std::string& key, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (s.type == reg::kRegDword) {
      // The largest text used, "4294967295", is the top of the 32-bit range and still fits.
      testing::SetDword(store, key, s.name, static_cast<std::uint32_t>(std::stoul(s.text)));
    } else {
      // The stored data must include the ending zero that the tables leave out, so an empty text
      // becomes one zero byte and not empty data.
      testing::SetValue(store, key, s.name, s.type, s.text + std::string(1, '\0'));
    }
  }
}

// A tree as Windows 95/98/Me keep it: zone keys without " Standard Time", each with its Std.
TEST_F(CleanupTest, PruneTimeZonesKeepsTheZoneTheSystemIsSetTo) {
  struct Case {
    const char* what;
    std::string kept;
    std::vector<Setting> information;  // values of TimeZoneInformation; empty: no such key
    std::vector<std::string> left;
  };
  const std::uint32_t sz = reg::kRegSz;
  // The system's zone is looked up in two steps. A TimeZoneKeyName that is a string and not empty
  // is compared with the key names and settles the matter: "Mars" names no key, so Pacific goes
  // although StandardName would match it. If it is missing, empty or of another type, StandardName
  // is compared with each zone's Std value, ignoring case but not blanks. The zone found is kept
  // in addition to the named one and GMT.
  const Case cases[] = {
      {"no TimeZoneInformation", "Tokyo", {}, {"GMT", "Tokyo"}},
      {"StandardName is a Std", "Tokyo", {{"StandardName", sz, "Pacific Standard Time"}},
       {"GMT", "Pacific", "Tokyo"}},
      {"case-blind", "Nowhere", {{"StandardName", sz, "PACIFIC standard time"}}, {"GMT", "Pacific"}},
      {"expandable string", "Nowhere",
       {{"StandardName", reg::kRegExpandSz, "Pacific Standard Time"}}, {"GMT", "Pacific"}},
      {"kept as well", "Tokyo", {{"StandardName", sz, "Tokyo Standard Time"}}, {"GMT", "Tokyo"}},
      {"empty kept name", "", {{"StandardName", sz, "Tokyo Standard Time"}}, {"GMT", "Tokyo"}},
      {"a key name is no Std", "Nowhere", {{"StandardName", sz, "Pacific"}}, {"GMT"}},
      {"blanks count", "Nowhere", {{"StandardName", sz, "Pacific Standard Time "}}, {"GMT"}},
      {"empty StandardName", "Nowhere", {{"StandardName", sz, ""}}, {"GMT"}},
      {"StandardName of another type", "Nowhere",
       {{"StandardName", reg::kRegMultiSz, "Pacific Standard Time"}}, {"GMT"}},
      {"empty TimeZoneKeyName", "Nowhere",
       {{"TimeZoneKeyName", sz, ""}, {"StandardName", sz, "Pacific Standard Time"}},
       {"GMT", "Pacific"}},
      {"TimeZoneKeyName of another type", "Nowhere",
       {{"TimeZoneKeyName", reg::kRegDword, "7"}, {"StandardName", sz, "Pacific Standard Time"}},
       {"GMT", "Pacific"}},
      {"TimeZoneKeyName names the key", "Nowhere", {{"TimeZoneKeyName", sz, "pacific"}},
       {"GMT", "Pacific"}},
      {"TimeZoneKeyName decides", "Nowhere",
       {{"TimeZoneKeyName", sz, "Tokyo"}, {"StandardName", sz, "Pacific Standard Time"}},
       {"GMT", "Tokyo"}},
      {"TimeZoneKeyName that names no key", "Nowhere",
       {{"TimeZoneKeyName", sz, "Mars"}, {"StandardName", sz, "Pacific Standard Time"}}, {"GMT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    // Mountain gets no Std value, so the comparison with StandardName also meets a zone that has
    // nothing to compare. It goes in each case.
    BuildTree(store, Under(kTimeZones, {"Tokyo", "GMT", "Pacific", "Mountain"}));
    // The Std text differs from the key's name on purpose. That lets the cases tell a match by Std
    // from a match by name: a StandardName of "Pacific" must find nothing.
    testing::SetString(store, std::string(kTimeZones) + "\\Tokyo", "Std", "Tokyo Standard Time");
    testing::SetString(store, std::string(kTimeZones) + "\\GMT", "Std", "GMT Standard Time");
    testing::SetString(store, std::string(kTimeZones) + "\\Pacific", "Std", "Pacific Standard Time");
    Apply(store, kTimeZoneInformation, c.information);

    PruneTimeZones(store, c.kept);

    EXPECT_THAT(ChildNames(store, kTimeZones), ElementsAreArray(Sorted(c.left)));
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
}

// Key names are compared as numbers, not as text. "$51", "+81" and "081" all read as 81 and stay
// together, and "$FFFFFFFF" wraps to -1 in a signed 32-bit integer. With 999 no key matches and
// all of them go, "1" together with its subkey.
TEST_F(CleanupTest, PruneCountriesKeepsKeysThatReadAsTheKeptCode) {
  struct Case {
    std::int32_t kept;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {81, {"$51", "+81", "081", "81"}},
      {44, {"44"}},
      {-1, {"$FFFFFFFF"}},
      {999, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    MemoryStore store;
    BuildTree(store, Under(kCountries, {"=Own", "1\\Sub=x", "44=Name", "81", "081", "$51", "+81",
                                        "$FFFFFFFF"}));
    PruneCountries(store, c.kept);
    std::vector<std::string> left;
    for (const std::string& entry : Dump(store, kCountries)) {
      if (entry.find('=') == std::string::npos && entry.find('\\') == std::string::npos) {
        left.push_back(entry);
      }
    }
    EXPECT_THAT(Sorted(left), ElementsAreArray(Sorted(c.left)));
    EXPECT_THAT(Dump(store, kCountries), ::testing::Contains("=Own"));
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
}

constexpr char kLocations[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

// The second country to keep is found through three values: CurrentID n leads to the subkey
// Location<n>, and its Country is a code like the kept one. Both numbers must be REG_DWORD. If a
// link is missing or of another type, the kept code alone decides.
TEST_F(CleanupTest, PruneCountriesKeepsTheCountryOfTheCurrentLocation) {
  const std::string locations = kLocations;
  struct Case {
    const char* what;
    std::int32_t kept;
    std::vector<Setting> locations;  // values of Locations
    std::vector<Setting> second;     // values of its subkey Location2
    std::vector<std::string> left;
  };
  const std::uint32_t dword = reg::kRegDword;
  // In "location 1" the code is 49, from Location1, so 44 goes although Location2 holds it. In
  // "two's complement" the Country 4294967295 has the same 32 bits as -1, which is what the key
  // "$FFFFFFFF" reads as.
  const Case cases[] = {
      {"location 2", 81, {{"CurrentID", dword, "2"}}, {{"Country", dword, "44"}}, {"044", "44", "81"}},
      {"location 1", 81, {{"CurrentID", dword, "1"}}, {{"Country", dword, "44"}}, {"49", "81"}},
      {"both the same", 44, {{"CurrentID", dword, "2"}}, {{"Country", dword, "44"}}, {"044", "44"}},
      {"a code no key bears", 999, {{"CurrentID", dword, "2"}}, {{"Country", dword, "44"}}, {"044", "44"}},
      {"no CurrentID", 81, {}, {{"Country", dword, "44"}}, {"81"}},
      {"CurrentID as text", 81, {{"CurrentID", reg::kRegSz, "2"}}, {{"Country", dword, "44"}}, {"81"}},
      {"no such location", 81, {{"CurrentID", dword, "3"}}, {{"Country", dword, "44"}}, {"81"}},
      {"no Country", 81, {{"CurrentID", dword, "2"}}, {}, {"81"}},
      {"Country as text", 81, {{"CurrentID", dword, "2"}}, {{"Country", reg::kRegSz, "44"}}, {"81"}},
      {"a country no key bears", 81, {{"CurrentID", dword, "2"}}, {{"Country", dword, "7"}}, {"81"}},
      {"two's complement", 81, {{"CurrentID", dword, "2"}}, {{"Country", dword, "4294967295"}},
       {"$FFFFFFFF", "81"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    BuildTree(store, Under(kCountries, {"1", "44", "044", "49", "81", "$FFFFFFFF"}));
    // Location2 exists even when a case gives it no values, so "no Country" tests a missing value
    // and not a missing key.
    BuildTree(store, Under(locations, {"Location2"}));
    // Location1 is a decoy with a country of its own. Unless CurrentID is 1, key 49 has to go,
    // which would fail if the pass took the first location or all of them.
    Apply(store, locations + "\\Location1", {{"Country", dword, "49"}});
    Apply(store, locations, c.locations);
    Apply(store, locations + "\\Location2", c.second);

    PruneCountries(store, c.kept);

    EXPECT_THAT(ChildNames(store, kCountries), ElementsAreArray(Sorted(c.left)));
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
}

TEST_F(CleanupTest, PruneCountriesStopsAtANameThatIsNoNumber) {
  testing::FaultyStore faulty(store_);
  // Wine's order: 1, 44, 5x, 81, 86. 1 and 44 go, 5x stops the pass, 81 and 86 are not visited.
  BuildTree(store_, Under(kCountries, {"81", "1", "5x", "44", "86"}));
  // The exception is caught by hand because its text is compared too: it must quote the offending
  // key name. The message is CP932 text, hence J.
  try {
    PruneCountries(faulty, 81);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), J("'5x' は整数ではありません"));
  }
  EXPECT_THAT(Dump(store_, kCountries), ElementsAre("5x", "81", "86"));
  // The pass commits on its way out through the exception too, so the loss of 1 and 44 reaches the
  // store although 81 and 86 were not looked at.
  EXPECT_EQ(faulty.commits, 1);  // the deletions so far are committed
}

TEST_F(CleanupTest, PruneCountriesStopsAtANameThatIsNoNumberWithALocationToo) {
  // Wine's order: 1, 44, 5x, 81, 86. 1 goes, 44 is the current location's, 5x stops the pass.
  BuildTree(store_, Under(kCountries, {"81", "1", "5x", "44", "86"}));
  // Zero is a valid location number and must not be taken for a missing CurrentID. It leads to
  // Location0, whose country 44 is kept until the pass stops at 5x.
  testing::SetDword(store_, kLocations, "CurrentID", 0);
  testing::SetDword(store_, std::string(kLocations) + "\\Location0", "Country", 44);
  EXPECT_THROW(PruneCountries(store_, 81), EConvertError);
  EXPECT_THAT(ChildNames(store_, kCountries), ElementsAre("44", "5x", "81", "86"));
}

// Two errors meet here: "8.1" is no integer, and the commit made while leaving fails as well. The
// caller must get the first one, since an exception from the commit would hide which key name
// stopped the pass. The commit is still tried once, and "1" is already gone from the tree.
TEST_F(CleanupTest, PruneCountriesKeepsTheConvertErrorWhenTheCommitFailsToo) {
  testing::FaultyStore faulty(store_);
  faulty.commit_error = "cannot write system.reg";
  BuildTree(store_, Under(kCountries, {"1", "8.1"}));
  EXPECT_THROW(PruneCountries(faulty, 81), EConvertError);
  EXPECT_EQ(faulty.commits, 1);
  EXPECT_THAT(Dump(store_, kCountries), ElementsAre("8.1"));
}

// The value is looked for in the direct subkeys of CLSID, ignoring case, so "{C}=infotip" goes
// too. The InfoTip of CLSID itself and the one in InprocServer32, a level deeper, stay. An entry
// without the value, such as {Empty}, is no error, and one that cannot be opened keeps its value
// while the pass goes on.
TEST_F(CleanupTest, StripInfoTipsRemovesOnlyTheDirectInfoTipOfEachEntry) {
  BuildTree(store_, Under(kClsid, {"=InfoTip", "{A}=InfoTip", "{A}=LocalizedString", "{A}=",
                                   "{A}\\InprocServer32=InfoTip", "{B}=Other", "{C}=infotip",
                                   J("{表}=InfoTip"), "{Locked}=InfoTip", "{Empty}"}));
  store_.DenyFullAccess(RootKeyValue(RegKey::HKEY_CLASSES_ROOT), "CLSID\\{Locked}");

  StripInfoTips(store_);

  EXPECT_THAT(Sorted(Dump(store_, kClsid)),
              ElementsAreArray(Sorted(std::vector<std::string>{"=InfoTip", "{A}", "{A}=", "{A}=LocalizedString",
                                       "{A}\\InprocServer32", "{A}\\InprocServer32=InfoTip", "{B}",
                                       "{B}=Other", "{C}", J("{表}"), "{Locked}",
                                       "{Locked}=InfoTip", "{Empty}"})));
}

TEST_F(CleanupTest, PruneCursorSchemesKeepsOnlyTheStandardScheme) {
  const std::string standard = J("Windows スタンダード");
  struct Case {
    std::vector<std::string> values;
    std::vector<std::string> left;
  };
  // The scheme's name is compared without regard to the case of its Latin letters, and the stored
  // spelling is left as it was. Other differences count. The empty name in the first case is the
  // unnamed value, which goes like the other schemes.
  const Case cases[] = {
      {{standard, "", "Magnified", "Windows Standard", J("表")}, {standard}},
      {{J("WINDOWS スタンダード")}, {J("WINDOWS スタンダード")}},
      {{J("wINDOWS スタンダード"), "Large"}, {J("wINDOWS スタンダード")}},
      {{J("Windows  スタンダード")}, {}},  // blanks count
      {{J("Windows ｽﾀﾝﾀﾞｰﾄﾞ")}, {}},        // width counts
      {{J("Windows すたんだーど")}, {}},    // kana type counts
      {{J("Windows　スタンダード")}, {}},   // an ideographic space is no ASCII space
      {{}, {}},
  };
  for (const Case& c : cases) {
    MemoryStore store;
    // The subkey is there to show that the pass deletes values alone: Sub and its value x are
    // expected in each case, even when no scheme is left.
    std::vector<std::string> entries = {std::string(kSchemes) + "\\Sub=x"};
    for (const std::string& v : c.values) entries.push_back(std::string(kSchemes) + "=" + v);
    BuildTree(store, entries);

    PruneCursorSchemes(store);

    // This comparison depends on order, and Dump lists a key's own values before its subkeys. No
    // case leaves more than one value, so their order among themselves does not matter.
    std::vector<std::string> expected;
    for (const std::string& v : c.left) expected.push_back("=" + v);
    expected.insert(expected.end(), {"Sub", "Sub=x"});
    EXPECT_EQ(Dump(store, kSchemes), expected) << c.values.size();
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
}

// The parent of each operation and the operation itself.
struct Operation {
  const char* name;
  // The full path of the key that run works on. The tests below leave it out, lock it or fill it,
  // so it must agree with the key that the operation opens.
  std::string parent;
  std::function<void(RegistryStore&)> run;
};

// The arguments are chosen to spare nothing: no zone is called "Nowhere" and no country key reads
// as 999 in the trees built from this list. A tree that comes through unchanged was therefore not
// touched, rather than kept by a matching name.
std::vector<Operation> AllOperations() {
  return {
      {"PruneEmptySubkeys", "HKEY_CURRENT_USER\\Software",
       [](RegistryStore& s) { PruneEmptySubkeys(s, "HKEY_CURRENT_USER\\Software"); }},
      {"DeleteAllSubkeys", "HKEY_LOCAL_MACHINE\\Software\\AppCompat",
       [](RegistryStore& s) { DeleteAllSubkeys(s, "HKEY_LOCAL_MACHINE\\Software\\AppCompat"); }},
      {"PruneTimeZones", kTimeZones, [](RegistryStore& s) { PruneTimeZones(s, "Nowhere"); }},
      {"PruneCountries", kCountries, [](RegistryStore& s) { PruneCountries(s, 999); }},
      {"StripInfoTips", kClsid, [](RegistryStore& s) { StripInfoTips(s); }},
      {"PruneCursorSchemes", kSchemes, [](RegistryStore& s) { PruneCursorSchemes(s); }},
  };
}

// Walks all root keys, so a change outside the operation's own key shows as well. The root's name
// is put before each entry to keep equal paths under different roots apart.
std::vector<std::string> DumpAll(RegistryStore& store) {
  std::vector<std::string> all;
  for (std::string_view root : kRegKeyNames) {
    for (const std::string& entry : Dump(store, root)) all.push_back(std::string(root) + entry);
  }
  return all;
}

TEST_F(CleanupTest, AMissingOrLockedParentChangesNothing) {
  for (const Operation& op : AllOperations()) {
    SCOPED_TRACE(op.name);
    {
      MemoryStore store;
      // Cuts the last name off the path to build a neighbour instead of the parent: for CLSID that
      // is HKEY_CLASSES_ROOT\Other\Empty. The empty key and the InfoTip value are bait for an
      // operation that fell back to the key above.
      const std::size_t last = op.parent.rfind('\\');
      BuildTree(store, {op.parent.substr(0, last) + "\\Other\\Empty",
                        op.parent.substr(0, last) + "=InfoTip"});
      const auto before = DumpAll(store);
      op.run(store);
      EXPECT_EQ(DumpAll(store), before);
      // Looking for the missing key must not create it.
      EXPECT_FALSE(KeyExists(store, op.parent));
      EXPECT_EQ(store.OpenHandleCount(), 0u);
    }
    {
      MemoryStore store;
      // The contents give each operation something to act on if it got past the lock: an empty
      // key, a number, an InfoTip and a plain value. "NaN" would also make PruneCountries raise an
      // error if it read the names.
      BuildTree(store, Under(op.parent, {"=Value", "Empty", "1", "Child=InfoTip", "NaN"}));
      const std::size_t first = op.parent.find('\\');
      // The store takes the root and the rest of the path apart, so the text after the first
      // backslash is passed.
      store.DenyFullAccess(RootKeyFromPath(op.parent), op.parent.substr(first + 1));
      const auto before = DumpAll(store);
      op.run(store);
      EXPECT_EQ(DumpAll(store), before);
      EXPECT_EQ(store.OpenHandleCount(), 0u);
    }
  }
}

TEST_F(CleanupTest, TheNamesAreTakenOnceBeforeAnyChange) {
  // Another program changes the key while the pass runs: a key added after the names were taken
  // is not visited, and one that went is passed over.
  const std::string parent = "HKEY_LOCAL_MACHINE\\Software\\AppCompat";
  std::vector<std::string> children;
  // Ten children, each with a subkey, so that the change made at the first deletion comes while
  // most of the names are still waiting.
  for (char c = 'a'; c <= 'j'; ++c) children.push_back(parent + "\\" + c + "\\sub");
  BuildTree(store_, children);
  testing::FaultyStore faulty(store_);
  bool interfered = false;
  faulty.before_delete_key = [&] {
    // The hook is called before each key deletion, but the interference must happen once. It works
    // on store_ directly, so its own deletions do not pass through the wrapper and call the hook
    // again.
    if (interfered) return;
    interfered = true;
    BuildTree(store_, {parent + "\\late"});
    KeyHandle key = 0;
    ASSERT_EQ(store_.OpenKey(RootKeyValue(RegKey::HKEY_LOCAL_MACHINE), "Software\\AppCompat\\j",
                             reg::kKeyAllAccess, &key),
              reg::kSuccess);
    // sub goes first so that j is empty when it is deleted. The handle is closed before that, and
    // leaving it open would also fail the handle count in TearDown.
    store_.DeleteKey(key, "sub");
    store_.CloseKey(key);
    store_.DeleteKey(RootKeyValue(RegKey::HKEY_LOCAL_MACHINE), "Software\\AppCompat\\j");
  };

  DeleteAllSubkeys(faulty, parent);

  // late was not among the names taken, so it stays. j was, and finding it gone must neither raise
  // an error nor stop the pass.
  EXPECT_THAT(Dump(store_, parent), ElementsAre("late"));
}

TEST_F(CleanupTest, EveryOperationCommitsAndAFailedCommitRaises) {
  for (const Operation& op : AllOperations()) {
    SCOPED_TRACE(op.name);
    MemoryStore memory;
    // One child that suits each operation: its name reads as a number, which PruneCountries needs
    // to get through, and its value is what StripInfoTips looks for.
    BuildTree(memory, Under(op.parent, {"2=InfoTip"}));
    testing::FaultyStore store(memory);
    op.run(store);
    // One commit is expected even from a pass that found nothing to change. PruneEmptySubkeys, for
    // one, leaves "2" alone because it holds a value.
    EXPECT_EQ(store.commits, 1);
    store.commit_error = "cannot write";
    // The second run works on what the first one left, so for some operations there is nothing
    // more to delete. The failed commit must still reach the caller as an exception, and the check
    // below shows that the handles are closed on that way out too.
    EXPECT_THROW(op.run(store), Exception);
    EXPECT_EQ(memory.OpenHandleCount(), 0u);
  }
}

}  // namespace
}  // namespace tidra
