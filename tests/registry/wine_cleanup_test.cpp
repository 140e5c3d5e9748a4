// The ten clean-ups on a copy of the fixture prefix: the files they leave load again, hold exactly
// what they should, keep the text of every key they did not touch, and are what Wine reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "registry/wine_format.h"
#include "registry/wine_prefix_store.h"
#include "tests/registry/wine_ten_cleanups.h"
#include "tests/registry/wine_test_prefix.h"
#include "tests/support/sample_prefix.h"
#include "text/cp932.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchPrefix;
using testsupport::SplitLines;
using testsupport::Wine;

// These paths are compared unit by unit, case included, with the ones Dump builds from the stored
// names, so they must be spelled just as the fixture spells its keys.
constexpr std::u16string_view kMachineSoftware = u"\\REGISTRY\\Machine\\Software";
constexpr std::u16string_view kUserSoftware = u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Software";
constexpr std::u16string_view kZones =
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
constexpr std::u16string_view kCountries =
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";
constexpr std::u16string_view kClsid = u"\\REGISTRY\\Machine\\Software\\Classes\\CLSID";
constexpr std::u16string_view kSchemes =
    u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Control Panel\\Cursors\\Schemes";
// Only keys below these four may go. The tests use Below, which is false for the path itself, so
// deleting one of the four keys would be reported as a failure.
const std::u16string kAppCompat[] = {
    u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\AppPatches",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps",
    u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\SessionManager\\CheckBadApps400"};

// What one key holds, as compared before and after the clean-ups. class_name stays empty for a key
// without a class, so has_class is what tells a missing class from an empty one.
struct KeyState {
  std::vector<RegValue> values;
  std::size_t subkeys = 0;
  bool is_link = false;
  bool has_class = false;
  std::u16string class_name;
};

bool SameValues(const std::vector<RegValue>& a, const std::vector<RegValue>& b) { return a == b; }

// Serves the failure messages only: the path goes through CP932 to become UTF-8 text a terminal
// can show. No comparison rests on it.
std::string Utf8(std::u16string_view s) { return Cp932ToUtf8(Utf16ToCp932(s)); }

// Every key of the namespace by its path, as stored.
std::map<std::u16string, KeyState> Dump(TreeStore& store) {
  std::map<std::u16string, KeyState> out;
  // An explicit stack takes the place of recursion. The root has the empty path, so its children
  // come out as "\NAME", the form the constants above use. The pointers refer into the store,
  // which must not change during the walk.
  std::vector<std::pair<const RegNode*, std::u16string>> todo{{&store.Root(), u""}};
  while (!todo.empty()) {
    // The pair is copied out, not bound by reference: pop_back and the later emplace_back would
    // leave a reference into the vector dangling.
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

// True only for a real descendant. The test for the separator keeps out siblings that share a
// beginning: "...\CheckBadApps400" starts with "...\CheckBadApps", but the next unit is '4', not a
// backslash. The size test comes first, so that index is in range.
bool Below(std::u16string_view path, std::u16string_view parent) {
  return path.size() > parent.size() && path.substr(0, parent.size()) == parent &&
         path[parent.size()] == u'\\';
}

// The search starts just past the separator that Below has checked. With parent "\A" (size 2) it
// starts at 3: "\A\B" has no further backslash and passes, "\A\B\C" has one at 4 and fails.
bool DirectChild(std::u16string_view path, std::u16string_view parent) {
  return Below(path, parent) && path.find(u'\\', parent.size() + 1) == std::u16string_view::npos;
}

// Folds the letters A to Z and leaves other characters as they are, which is enough for comparing
// with an ASCII value name.
std::u16string Folded(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

class TenCleanups : public ::testing::Test {
 protected:
  // Only cleaned_ is worked on; original_ stays as copied for comparison. The store is local to
  // this function, so the tests open the prefix anew and see what reached the files, not what was
  // in memory.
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

// Compares in both directions: a key that is gone must fall under one of the clean-ups, a key that
// stayed must hold the old values less the ones meant to go, and no key may be new.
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
      const bool zone = Below(path, kZones);
      const std::u16string kept = std::u16string(kCountries) + u"\\81";
      // Country 81 stays with everything below it, so neither its own path nor a deeper one counts
      // as a permitted deletion.
      const bool country = Below(path, kCountries) && path != kept && !Below(path, kept);
      // Emptiness is judged by the state before the clean-ups. A key that held only empty subkeys
      // has subkeys > 0 here and would be reported if it were deleted.
      const bool empty = (DirectChild(path, kMachineSoftware) || DirectChild(path, kUserSoftware)) &&
                         was.values.empty() && was.subkeys == 0;
      bool appcompat = false;
      for (const std::u16string& p : kAppCompat) appcompat = appcompat || Below(path, p);
      EXPECT_TRUE(zone || country || empty || appcompat) << "deleted: " << Utf8(path);
      // Adds the bool as 0 or 1. Only direct children are counted, so the subkeys that go with a
      // zone or a country do not raise the totals checked at the end.
      zones += zone && DirectChild(path, kZones);
      countries += country && DirectChild(path, kCountries);
      empty_software += empty;
      continue;
    }
    const KeyState& now = it->second;
    EXPECT_EQ(now.is_link, was.is_link) << Utf8(path);
    EXPECT_EQ(now.has_class, was.has_class) << Utf8(path);
    EXPECT_EQ(now.class_name, was.class_name) << Utf8(path);
    // The expected values start as the old ones and lose just what a clean-up removes. Since the
    // lists are compared whole, a changed, reordered or extra value shows up as well.
    std::vector<RegValue> expected = was.values;
    if (DirectChild(path, kClsid)) {
      // The name is folded first, so InfoTip and infotip are both expected to go. This holds only
      // for the direct children of CLSID; the same name deeper down must stay.
      std::erase_if(expected, [](const RegValue& v) { return Folded(std::u16string(v.name())) == u"infotip"; });
    }
    if (path == kSchemes) {
      // Under Schemes a single value is expected to stay. Both names are turned into CP932 bytes
      // for the comparison.
      std::erase_if(expected, [](const RegValue& v) {
        return Utf16ToCp932(v.name()) != Utf8ToCp932("Windows スタンダード");
      });
    }
    EXPECT_TRUE(SameValues(now.values, expected)) << "values changed: " << Utf8(path);
  }
  for (const auto& [path, now] : after) {
    EXPECT_TRUE(before.count(path)) << "added: " << Utf8(path);
  }
  // Exact totals guard against a clean-up that stops halfway. With 239 countries deleted and one
  // left, the list had 240 to begin with.
  EXPECT_EQ(zones, 139);
  EXPECT_EQ(countries, 239);
  EXPECT_EQ(after.at(std::u16string(kCountries)).subkeys, 1u);
  EXPECT_TRUE(after.count(std::u16string(kCountries) + u"\\81"));
  // at() throws when the key is missing, so this line also proves that the emptied key itself is
  // still there.
  EXPECT_EQ(after.at(std::u16string(kZones)).subkeys, 0u);
  // This key under Windows, not Windows NT, must come through as a link although the zones have
  // been deleted.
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
      // A section's path is relative to its file's branch. Joined like this it equals the path
      // Dump gives the same key, which makes the lookups in before and after possible.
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
      // Passes over keys whose values or number of subkeys changed, since their sections may
      // rightly be written anew. A parent that lost a child falls out here even if its own values
      // are the same.
      if (!SameValues(it->second.values, was.values) || it->second.subkeys != was.subkeys) continue;
      // For a path without a section in the new file, operator[] gives an empty text, so the
      // comparison fails with the path in the message instead of throwing.
      EXPECT_EQ(now_text[path], s.text) << Utf8(path);
      ++kept;
    }
  }
  // Without a lower bound the test would pass even if the loop compared nothing.
  EXPECT_GT(kept, 8000);
}

// What Wine itself reads from the cleaned files, through "wine reg query".
TEST_F(TenCleanups, AreWhatWineReads) {
  if (!Wine::Available()) {
    GTEST_SKIP() << "SKIPPED: wine or its 64-bit built-in programs are not installed, so the check "
                    "with \"wine reg query\" did not run";
  }
  // A prefix made of the cleaned files alone.
  const fs::path dir = cleaned_.root() + "/wine";
  fs::create_directories(dir);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::copy_file(cleaned_.File(name), dir / name);
  }
  // Gives the printed output, and the exit status only to callers that pass a pointer for it. A
  // failed query still returns text, which by itself looks like a key without subkeys.
  auto query = [&](const std::string& key, int* status = nullptr) {
    Wine::Result result = Wine::Run(dir, {"reg", "query", key});
    if (status != nullptr) *status = result.status;
    return result.output;
  };
  int zones_status = -1, policies_status = -1;
  const std::string countries =
      query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  const std::string zones =
      query("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones", &zones_status);
  const std::string japan =
      query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\81");
  const std::string geo = query("HKCU\\Control Panel\\International\\Geo");
  query("HKLM\\Software\\Policies", &policies_status);
  Wine::Finish(dir);

  // Picks the subkeys out of a listing by their full path. The line for the parent itself has no
  // backslash after it and is not taken.
  auto subkeys = [](const std::string& listing, const std::string& parent) {
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(listing)) {
      if (line.starts_with(parent + "\\")) out.push_back(line.substr(parent.size() + 1));
    }
    return out;
  };
  EXPECT_EQ(subkeys(countries, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                               "Telephony\\Country List"),
            std::vector<std::string>{"81"})
      << countries;
  // The status is needed besides the empty list below, because a query for a missing key would
  // list no subkeys either.
  EXPECT_EQ(zones_status, 0);  // the zones' key is there, empty
  EXPECT_TRUE(subkeys(zones, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\"
                             "Time Zones")
                  .empty())
      << zones;
  EXPECT_THAT(japan, ::testing::HasSubstr("Japan"));
  EXPECT_THAT(geo, ::testing::HasSubstr("244"));
  EXPECT_NE(policies_status, 0);  // an empty key of HKLM\Software: deleted
}

}  // namespace
}  // namespace tidra::wine
