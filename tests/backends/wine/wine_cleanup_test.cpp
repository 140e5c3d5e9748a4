// The ten clean-ups on a copy of the fixture prefix: the files they leave load again, hold exactly
// what they should, keep the text of every key they did not touch, and are what Wine reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backends/wine/wine_format.h"
#include "backends/wine/wine_prefix_store.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"
#include "testing/sample_prefix.h"
#include "testing/wine_ten_cleanups.h"
#include "testing/wine_test_prefix.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchPrefix;
using testsupport::SplitLines;
using testsupport::Wine;

constexpr std::u16string_view kMachineSoftware = u"\\REGISTRY\\Machine\\Software";
constexpr std::u16string_view kUserSoftware = u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Software";
constexpr std::u16string_view kZones =
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
constexpr std::u16string_view kCountries =
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";
constexpr std::u16string_view kClsid = u"\\REGISTRY\\Machine\\Software\\Classes\\CLSID";
constexpr std::u16string_view kSchemes =
    u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Control Panel\\Cursors\\Schemes";
// The zones a run with the kept name "Tokyo" leaves in the sample, which is set to Greenwich.
const std::u16string kKeptZones[] = {u"GMT Standard Time", u"Greenwich Standard Time",
                                     u"Tokyo Standard Time"};
const std::u16string kAppCompat[] = {
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps400"};

struct KeyState {
  std::vector<RegValue> values;
  std::size_t subkeys = 0;
  bool is_link = false;
  bool has_class = false;
  std::u16string class_name;
};

bool SameValues(const std::vector<RegValue>& a, const std::vector<RegValue>& b) { return a == b; }

std::string Utf8(std::u16string_view s) { return Cp932ToUtf8(Utf16ToCp932(s)); }

// Every key of the namespace by its path, as stored.
std::map<std::u16string, KeyState> Dump(TreeStore& store) {
  std::map<std::u16string, KeyState> out;
  std::vector<std::pair<const RegNode*, std::u16string>> todo{{&store.Root(), u""}};
  while (!todo.empty()) {
    auto [node, path] = todo.back();
    todo.pop_back();
    KeyState& k = out[path];
    k.values = node->Values();
    k.subkeys = node->ChildCount();
    k.is_link = node->is_link;
    k.has_class = node->class_name != nullptr;
    if (k.has_class) k.class_name = *node->class_name;
    for (std::size_t i = 0; i < node->ChildCount(); ++i) {
      const RegNode& child = node->ChildAt(i);
      todo.emplace_back(&child, path + u"\\" + child.name);
    }
  }
  return out;
}

bool Below(std::u16string_view path, std::u16string_view parent) {
  return path.size() > parent.size() && path.substr(0, parent.size()) == parent &&
         path[parent.size()] == u'\\';
}

bool DirectChild(std::u16string_view path, std::u16string_view parent) {
  return Below(path, parent) && path.find(u'\\', parent.size() + 1) == std::u16string_view::npos;
}

std::u16string Folded(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

class TenCleanups : public ::testing::Test {
 protected:
  void SetUp() override {
    PrefixStoreOptions options;
    options.server_tmp_root = cleaned_.tmp();
    auto store = WinePrefixStore::Open(cleaned_.dir(), options);
    testing::RunTenCleanups(*store);
    // Each clean-up committed its own work: nothing is left to write.
    for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
      EXPECT_FALSE(store->IsChanged(static_cast<WinePrefixStore::FileId>(f)));
    }
  }

  std::unique_ptr<WinePrefixStore> Open(const ScratchPrefix& prefix) {
    PrefixStoreOptions options;
    options.server_tmp_root = prefix.tmp();
    return WinePrefixStore::Open(prefix.dir(), options);
  }

  ScratchPrefix original_;
  ScratchPrefix cleaned_;
};

TEST_F(TenCleanups, LeaveExactlyWhatShouldStay) {
  auto before_store = Open(original_);
  auto after_store = Open(cleaned_);  // the written files load again
  const auto before = Dump(*before_store);
  const auto after = Dump(*after_store);

  int zones = 0, countries = 0, empty_software = 0;
  for (const auto& [path, was] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      // Gone: only what a clean-up deletes.
      bool zone = Below(path, kZones);
      for (const std::u16string& kept : kKeptZones) {
        const std::u16string kept_path = std::u16string(kZones) + u"\\" + kept;
        zone = zone && path != kept_path && !Below(path, kept_path);
      }
      const std::u16string kept = std::u16string(kCountries) + u"\\81";
      const bool country = Below(path, kCountries) && path != kept && !Below(path, kept);
      const bool empty = (DirectChild(path, kMachineSoftware) || DirectChild(path, kUserSoftware)) &&
                         was.values.empty() && was.subkeys == 0;
      bool appcompat = false;
      for (const std::u16string& p : kAppCompat) appcompat = appcompat || Below(path, p);
      EXPECT_TRUE(zone || country || empty || appcompat) << "deleted: " << Utf8(path);
      zones += zone && DirectChild(path, kZones);
      countries += country && DirectChild(path, kCountries);
      empty_software += empty;
      continue;
    }
    const KeyState& now = it->second;
    EXPECT_EQ(now.is_link, was.is_link) << Utf8(path);
    EXPECT_EQ(now.has_class, was.has_class) << Utf8(path);
    EXPECT_EQ(now.class_name, was.class_name) << Utf8(path);
    std::vector<RegValue> expected = was.values;
    if (DirectChild(path, kClsid)) {
      std::erase_if(expected, [](const RegValue& v) { return Folded(std::u16string(v.name())) == u"infotip"; });
    }
    if (path == kSchemes) {
      std::erase_if(expected, [](const RegValue& v) {
        return Utf16ToCp932(v.name()) != Utf8ToCp932("Windows スタンダード");
      });
    }
    EXPECT_TRUE(SameValues(now.values, expected)) << "values changed: " << Utf8(path);
  }
  for (const auto& [path, now] : after) {
    EXPECT_TRUE(before.count(path)) << "added: " << Utf8(path);
  }
  EXPECT_EQ(zones, 139 - 3);
  EXPECT_EQ(countries, 239);
  EXPECT_EQ(after.at(std::u16string(kCountries)).subkeys, 1u);
  EXPECT_TRUE(after.count(std::u16string(kCountries) + u"\\81"));
  EXPECT_EQ(after.at(std::u16string(kZones)).subkeys, 3u);
  for (const std::u16string& kept : kKeptZones) {
    EXPECT_TRUE(after.count(std::u16string(kZones) + u"\\" + kept)) << Utf8(kept);
  }
  EXPECT_TRUE(after.at(u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones").is_link);
  EXPECT_GT(empty_software, 0);
}

// Every key the clean-ups did not change keeps its section's text, byte for byte.
TEST_F(TenCleanups, KeepTheTextOfEveryKeyTheyDidNotChange) {
  auto before_store = Open(original_);
  auto after_store = Open(cleaned_);
  const auto before = Dump(*before_store);
  const auto after = Dump(*after_store);
  const std::pair<const char*, std::u16string> files[] = {
      {"system.reg", u"\\REGISTRY\\Machine"},
      {"user.reg", u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000"},
      {"userdef.reg", u"\\REGISTRY\\User\\.Default"}};
  int kept = 0;
  for (const auto& [name, branch] : files) {
    std::map<std::u16string, std::string> now_text;
    const std::string now_data = ScratchPrefix::Read(cleaned_.File(name));
    for (const Section& s : ParseSections(now_data, name)) {
      std::u16string path = branch;
      for (const std::u16string& e : s.path) path += u"\\" + e;
      now_text[path] = std::string(s.text);
    }
    const std::string old_data = ScratchPrefix::Read(ScratchPrefix::Fixture(name));
    for (const Section& s : ParseSections(old_data, name)) {
      std::u16string path = branch;
      for (const std::u16string& e : s.path) path += u"\\" + e;
      auto it = after.find(path);
      if (it == after.end()) continue;  // deleted
      const KeyState& was = before.at(path);
      if (!SameValues(it->second.values, was.values) || it->second.subkeys != was.subkeys) continue;
      EXPECT_EQ(now_text[path], s.text) << Utf8(path);
      ++kept;
    }
  }
  EXPECT_GT(kept, 8000);
}

// Wine on a prefix made of the files of a cleaned scratch prefix alone, for "wine reg query".
// Wine runs with the host's time zone set to tz (a POSIX TZ text), whatever the machine's is:
// Wine sets the prefix to the zone that matches it whenever it starts. The sample's zone,
// Greenwich, matches UTC.
class WineOnCopy {
 public:
  explicit WineOnCopy(const ScratchPrefix& cleaned, std::string tz = "UTC0")
      : dir_(cleaned.root() + "/wine"), tz_(std::move(tz)) {
    fs::create_directories(dir_);
    for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
      fs::copy_file(cleaned.File(name), dir_ / name);
    }
  }
  // What "wine reg query KEY ARGS..." printed; its exit status goes to status.
  std::string Query(const std::string& key, int* status = nullptr,
                    const std::vector<std::string>& args = {}) {
    std::vector<std::string> command = {"reg", "query", key};
    command.insert(command.end(), args.begin(), args.end());
    Wine::Result result = Wine::Run(dir_, command, {"TZ=" + tz_});
    if (status != nullptr) *status = result.status;
    return result.output;
  }
  // Ends the prefix's Wine server.
  void Finish() { Wine::Finish(dir_); }

 private:
  fs::path dir_;
  std::string tz_;
};

constexpr char kWineSkip[] =
    "SKIPPED: wine or its 64-bit built-in programs are not installed, so the check with \"wine reg "
    "query\" did not run";

constexpr char kZonesKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
constexpr char kZoneInformationKey[] =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\TimeZoneInformation";

// The names of the subkeys that a "reg query" listing shows of parent.
std::vector<std::string> Subkeys(const std::string& listing, const std::string& parent) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(listing)) {
    if (line.starts_with(parent + "\\")) out.push_back(line.substr(parent.size() + 1));
  }
  return out;
}

// The TimeZoneKeyName that a "reg query" listing of TimeZoneInformation shows; "" when none.
std::string KeyNameInUse(const std::string& listing) {
  const std::string label = "    TimeZoneKeyName    REG_SZ    ";
  for (const std::string& line : SplitLines(listing)) {
    if (line.starts_with(label)) return line.substr(label.size());
  }
  return "";
}

// What Wine itself reads from the cleaned files, through "wine reg query".
TEST_F(TenCleanups, AreWhatWineReads) {
  if (!Wine::Available()) GTEST_SKIP() << kWineSkip;
  WineOnCopy wine(cleaned_);
  int zones_status = -1, zone_status = -1, policies_status = -1;
  const std::string countries =
      wine.Query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  const std::string zones = wine.Query(kZonesKey, &zones_status);
  const std::string in_use = KeyNameInUse(wine.Query(kZoneInformationKey, nullptr, {"/v", "TimeZoneKeyName"}));
  wine.Query(std::string(kZonesKey) + "\\" + in_use, &zone_status);
  const std::string japan =
      wine.Query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\81");
  const std::string geo = wine.Query("HKCU\\Control Panel\\International\\Geo");
  wine.Query("HKLM\\Software\\Policies", &policies_status);
  wine.Finish();

  EXPECT_EQ(Subkeys(countries, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                               "Telephony\\Country List"),
            std::vector<std::string>{"81"})
      << countries;
  EXPECT_EQ(zones_status, 0);
  EXPECT_EQ(Subkeys(zones, kZonesKey),
            (std::vector<std::string>{"GMT Standard Time", "Greenwich Standard Time", "Tokyo Standard Time"}))
      << zones;
  // The zone the prefix is set to is still there for Wine to find.
  EXPECT_EQ(in_use, "Greenwich Standard Time");
  EXPECT_EQ(zone_status, 0);
  EXPECT_THAT(japan, ::testing::HasSubstr("Japan"));
  EXPECT_THAT(geo, ::testing::HasSubstr("244"));
  EXPECT_NE(policies_status, 0);  // an empty key of HKLM\Software: deleted
}

// Copies of the sample set to other zones: the run keeps the zone in use instead of Greenwich, and
// Wine still finds it.
TEST(ZoneInUse, StaysWhicheverZoneThePrefixIsSetTo) {
  struct Case {
    const char* what;
    const char* key_name;       // TimeZoneKeyName; nullptr: the value is removed
    const char* standard_name;  // StandardName
    const char* in_use;         // the zone's key
    const char* tz;             // the host's time zone that Wine matches to the zone
  };
  const Case cases[] = {
      {"set to Pacific", "Pacific Standard Time", "Pacific Standard Time", "Pacific Standard Time",
       "PST8PDT,M3.2.0,M11.1.0"},
      // UTC is the one zone of the sample whose Std is not its key's name.
      {"named by StandardName alone", nullptr, "Coordinated Universal Time", "UTC", "UTC0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchPrefix cleaned;
    PrefixStoreOptions options;
    options.server_tmp_root = cleaned.tmp();
    {
      auto store = WinePrefixStore::Open(cleaned.dir(), options);
      KeyHandle key = 0;
      ASSERT_EQ(store->OpenKey(0x80000002, "System\\CurrentControlSet\\Control\\TimeZoneInformation",
                               reg::kKeyAllAccess, &key),
                reg::kSuccess);
      auto text = [](const char* s) { return std::string(s) + std::string(1, '\0'); };
      if (c.key_name != nullptr) {
        ASSERT_EQ(store->SetValue(key, "TimeZoneKeyName", reg::kRegSz, text(c.key_name)), reg::kSuccess);
      } else {
        ASSERT_EQ(store->DeleteValue(key, "TimeZoneKeyName"), reg::kSuccess);
      }
      ASSERT_EQ(store->SetValue(key, "StandardName", reg::kRegSz, text(c.standard_name)), reg::kSuccess);
      store->CloseKey(key);
      store->Commit();
    }
    testing::RunTenCleanups(*WinePrefixStore::Open(cleaned.dir(), options));

    std::vector<std::u16string> left;
    auto store = WinePrefixStore::Open(cleaned.dir(), options);
    const RegNode* zones =
        store->FindKey(0x80000002, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones");
    ASSERT_NE(zones, nullptr);
    for (std::size_t i = 0; i < zones->ChildCount(); ++i) left.push_back(zones->ChildAt(i).name);
    std::vector<std::u16string> expected = {u"GMT Standard Time", u"Tokyo Standard Time",
                                            Utf8ToUtf16(c.in_use)};
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    if (!Wine::Available()) continue;
    // Wine, started in the host zone that matches, sets the prefix to that zone again and finds it.
    WineOnCopy wine(cleaned, c.tz);
    const std::string name = KeyNameInUse(wine.Query(kZoneInformationKey, nullptr, {"/v", "TimeZoneKeyName"}));
    int status = -1;
    wine.Query(std::string(kZonesKey) + "\\" + name, &status);
    wine.Finish();
    EXPECT_EQ(name, c.in_use);
    EXPECT_EQ(status, 0) << name;
  }
  if (!Wine::Available()) GTEST_SKIP() << kWineSkip;
}

}  // namespace
}  // namespace tidra::wine
