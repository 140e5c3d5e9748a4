// Root names, RootKeyFromPath, WriteRegString and the Windows directory helpers.

#include "core/registry/winutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/platform/windows_directory.h"
#include "core/registry/memory_store.h"
#include "core/registry/registry.h"
#include "testing/faulty_store.h"
#include "testing/registry_tree.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using testing::BuildTree;
using testing::Dump;
using testing::J;
using testing::StringValue;

// The rows must stay in handle order: the expected value starts at 0x80000000 and grows by one per
// row, so HKEY_DYN_DATA, the seventh, has to come out as 0x80000006.
TEST(RegKeyTest, NamesAndValuesInTheWindowsOrder) {
  const std::pair<RegKey, std::string_view> roots[] = {
      {RegKey::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
      {RegKey::HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {RegKey::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
      {RegKey::HKEY_USERS, "HKEY_USERS"},
      {RegKey::HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
      {RegKey::HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
      {RegKey::HKEY_DYN_DATA, "HKEY_DYN_DATA"},
  };
  KeyHandle expected = 0x80000000;
  for (const auto& [key, name] : roots) {
    EXPECT_EQ(RegKeyName(key), name);
    EXPECT_EQ(RootKeyValue(key), expected);
    // The root must also be found with a subkey behind it, so its name has to end at the
    // backslash.
    EXPECT_EQ(RootKeyFromPath(std::string(name) + "\\Software"), expected) << name;
    ++expected;
  }
}

TEST(RootKeyFromPathTest, RootNameMatchesExactlyOrFallsBackToCurrentUser) {
  // The text before the first backslash has to equal a root name byte for byte; otherwise the
  // result is 0x80000001, HKEY_CURRENT_USER. "HKEY_LOCAL\\MACHINE" offers just "HKEY_LOCAL" and
  // falls back, as does the empty path.
  const std::pair<std::string, KeyHandle> cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software", 0x80000002},
      {"HKEY_USERS\\.DEFAULT\\Control Panel", 0x80000003},
      {"HKEY_DYN_DATA", 0x80000006},  // a root name alone
      {"HKEY_CLASSES_ROOT", 0x80000000},
      {"hkey_local_machine\\Software", 0x80000001},  // letter case counts
      {"HKLM\\Software", 0x80000001},
      {"\\HKEY_LOCAL_MACHINE\\Software", 0x80000001},
      {"HKEY_LOCAL_MACHINEX\\Software", 0x80000001},
      {"HKEY_LOCAL_MACHINE \\Software", 0x80000001},
      {"HKEY_LOCAL\\MACHINE", 0x80000001},
      {"", 0x80000001},
      {"HKEY_CLASSES_ROOT\\" + J("表\\表示"), 0x80000000},
      {J("表") + "HKEY_LOCAL_MACHINE\\Software", 0x80000001},
  };
  for (const auto& [path, root] : cases) EXPECT_EQ(RootKeyFromPath(path), root) << path;
}

TEST(WriteRegStringTest, CreatesTheKeysAndReplacesTheValue) {
  MemoryStore store;
  const std::string run_once =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // The store starts without these keys, so one call has to create the whole chain down to
  // RunOnce.
  WriteRegString(store, run_once, "Tidra", J("Z:\\opt\\表\\tidra.exe msg"));
  EXPECT_EQ(StringValue(store, run_once, "Tidra"), J("Z:\\opt\\表\\tidra.exe msg"));
  // Value names ignore letter case: "tidra" finds the value "Tidra", replaces its data and leaves
  // the first spelling, so the dump holds one entry and not two.
  WriteRegString(store, run_once, "tidra", "second");
  EXPECT_THAT(Dump(store, run_once), ElementsAre("=Tidra"));
  EXPECT_EQ(StringValue(store, run_once, "Tidra"), "second");
  EXPECT_EQ(store.OpenHandleCount(), 0u);
}

TEST(WriteRegStringTest, ARootNameAloneWritesIntoTheRootKey) {
  MemoryStore store;
  BuildTree(store, {"HKEY_CURRENT_USER\\Software"});
  WriteRegString(store, "HKEY_CURRENT_USER", "v", "d");
  // In a dump "=v" is a value of the key itself and a bare name is a subkey; the subkey made
  // beforehand must survive the write.
  EXPECT_THAT(Dump(store, "HKEY_CURRENT_USER"), ElementsAre("=v", "Software"));
}

TEST(WriteRegStringTest, AnUnknownRootNameWritesBelowCurrentUser) {
  for (const char* path : {"HKLM\\Software\\X", "hkey_local_machine\\Software\\X"}) {
    // Each path gets a new store, or the first write would already satisfy the check of the
    // second.
    MemoryStore store;
    WriteRegString(store, path, "v", "d");
    // The unknown root name is dropped and does not become a key of its own.
    EXPECT_EQ(StringValue(store, "HKEY_CURRENT_USER\\Software\\X", "v"), "d") << path;
    EXPECT_THAT(Dump(store, "HKEY_LOCAL_MACHINE\\Software"), ElementsAre()) << path;
  }
}

TEST(WriteRegStringTest, KanjiKeyNamesStayWhole) {
  MemoryStore store;
  // In cp932 the second byte of 表 is 0x5C, the code of the backslash. A split by bytes would cut
  // the name in half, so exactly the keys 表 and 表示 must appear.
  WriteRegString(store, "HKEY_CURRENT_USER\\" + J("表\\表示"), J("表"), J("表"));
  EXPECT_THAT(Dump(store, "HKEY_CURRENT_USER\\" + J("表")),
              ElementsAre(J("表示"), J("表示") + "=" + J("表")));
}

TEST(WriteRegStringTest, AKeyThatCannotBeOpenedFailsNamingTheValue) {
  MemoryStore store;
  BuildTree(store, {"HKEY_CURRENT_USER\\Locked"});
  store.DenyFullAccess(RootKeyValue(RegKey::HKEY_CURRENT_USER), "Locked");
  // The second path leads through the locked key to one that does not exist, so it fails on the
  // way down instead of at the target.
  for (const char* path : {"HKEY_CURRENT_USER\\Locked", "HKEY_CURRENT_USER\\Locked\\Below"}) {
    try {
      WriteRegString(store, path, "Tidra", "x");
      ADD_FAILURE() << path;
    } catch (const ERegistryException& e) {
      // The message names the value, not the key path, so it is the same for both paths.
      EXPECT_EQ(e.what(), J("'Tidra' の設定に失敗しました"));
    }
    // Handles opened before the failure have to be closed while the exception leaves the call.
    EXPECT_EQ(store.OpenHandleCount(), 0u);
  }
  EXPECT_THAT(Dump(store, "HKEY_CURRENT_USER\\Locked"), ElementsAre());
}

TEST(WriteRegStringTest, TheWriteIsCommittedAndAFailedCommitRaises) {
  MemoryStore memory;
  testing::FaultyStore store(memory);
  WriteRegString(store, "HKEY_CURRENT_USER\\A", "v", "d");
  EXPECT_EQ(store.commits, 1);
  store.commit_error = "cannot write user.reg";
  // The value could be set, but the commit is refused; the caller has to hear of it.
  EXPECT_THROW(WriteRegString(store, "HKEY_CURRENT_USER\\A", "v", "e"), Exception);
  // Handles are counted in the wrapped store, after a good and a failed commit.
  EXPECT_EQ(memory.OpenHandleCount(), 0u);
}

TEST(AddTrailingBackslashTest, AddsOneUnlessTheLastCharacterIsOne) {
  // The empty directory gives a lone backslash here, which is why GetWindowsDir has to reject an
  // empty path itself.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\WINDOWS", "C:\\WINDOWS\\"},
      {"C:\\WINDOWS\\", "C:\\WINDOWS\\"},
      {"C:\\", "C:\\"},
      {"", "\\"},
      // 表 ends in the byte 0x5C but is no backslash.
      {J("C:\\表"), J("C:\\表") + "\\"},
      {J("C:\\表\\"), J("C:\\表\\")},
  };
  for (const auto& [dir, expected] : cases) EXPECT_EQ(AddTrailingBackslash(dir), expected) << dir;
}

// Reports a fixed path, so the tests do not depend on the machine's own Windows directory.
class FixedWindowsDirectory : public WindowsDirectory {
 public:
  explicit FixedWindowsDirectory(std::string path) : path_(std::move(path)) {}
  std::string Path() override { return path_; }

 private:
  std::string path_;
};

TEST(GetWindowsDirTest, EndsWithABackslash) {
  // 3 + 300 = 303 characters, more than the 260 of MAX_PATH, so a result built in a buffer of that
  // size would be cut.
  const std::string long_dir = "C:\\" + std::string(300, 'w');
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\windows", "C:\\windows\\"},
      {"C:\\windows\\", "C:\\windows\\"},
      {J("D:\\表"), J("D:\\表") + "\\"},
      {long_dir, long_dir + "\\"},  // whole, however long
  };
  for (const auto& [reported, expected] : cases) {
    FixedWindowsDirectory windows(reported);
    EXPECT_EQ(GetWindowsDir(windows), expected);
  }
}

TEST(GetWindowsDirTest, NoWindowsDirectoryIsAnError) {
  // An empty path stands for a directory that could not be found.
  FixedWindowsDirectory windows("");
  EXPECT_THROW(GetWindowsDir(windows), Exception);
}

}  // namespace
}  // namespace tidra
