#include "backends/wine/wine_prefix_store.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "backends/wine/wine_format.h"
#include "backends/wine/wine_server.h"
#include "core/registry/cleanup.h"
#include "core/registry/forwarding_store.h"
#include "core/registry/registry.h"
#include "core/registry/winutil.h"
#include "core/text/utf.h"
#include "testing/file_flag.h"
#include "testing/sample_prefix.h"
#include "testing/whole_file.h"
#include "testing/wine_file_ops.h"
#include "testing/wine_ten_cleanups.h"
#include "testing/wine_test_prefix.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::FaultyOps;
using testing::FlagOps;
using testing::OwnerOps;
using testing::ScratchPrefix;
using testsupport::AccessList;
using testsupport::FileFlag;
using testsupport::SplitLines;
using testsupport::WholeFile;

constexpr KeyHandle kHkcu = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kHklm = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kHku = RootKeyValue(RegKey::HKEY_USERS);
constexpr const char* kFiles[] = {"system.reg", "user.reg", "userdef.reg"};
constexpr std::uint32_t kNobody = 65534;

// The same text but for the timestamps of sections.
::testing::AssertionResult SameButTimestamps(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = SplitLines(a), lb = SplitLines(b);
  for (std::size_t i = 0; i < std::min(la.size(), lb.size()); ++i) {
    if (la[i] == lb[i]) continue;
    const bool times = la[i].starts_with("#time=") && lb[i].starts_with("#time=");
    const bool heads = la[i].starts_with("[") && lb[i].starts_with("[") &&
                       la[i].substr(0, la[i].rfind("] ")) == lb[i].substr(0, lb[i].rfind("] "));
    if (!times && !heads) {
      return ::testing::AssertionFailure() << "line " << i + 1 << ":\n" << la[i] << "\n" << lb[i];
    }
  }
  if (la.size() != lb.size()) {
    return ::testing::AssertionFailure() << la.size() << " lines against " << lb.size();
  }
  return ::testing::AssertionSuccess();
}

// Runs `body` in a child process and gives its exit status, or -1 when it had not ended after
// ten seconds (it is then killed): a call that blocks for ever fails the test instead of hanging it.
int ExitStatusOfChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

class WinePrefixStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<WinePrefixStore> OpenStore(posix::FileOps* ops = nullptr) {
    PrefixStoreOptions options;
    options.ops = ops;
    options.server_tmp_root = prefix_.tmp();
    return WinePrefixStore::Open(prefix_.dir(), options);
  }
  std::string Original(const char* name) { return ScratchPrefix::Read(ScratchPrefix::Fixture(name)); }
  std::string OnDisk(const char* name) { return ScratchPrefix::Read(prefix_.File(name)); }
  ino_t Inode(const char* name) {
    struct stat st{};
    stat(prefix_.File(name).c_str(), &st);
    return st.st_ino;
  }
  // Opening the prefix fails with a FormatError at that place of that file.
  void ExpectRefusedAt(const char* name, int line, int column, const std::string& problem) {
    try {
      OpenStore();
      ADD_FAILURE() << "opened";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.file(), prefix_.File(name));
      EXPECT_EQ(e.line(), line);
      EXPECT_EQ(e.column(), column);
      EXPECT_THAT(e.problem(), HasSubstr(problem));
    }
  }
  // What the folder holds, but the wineserver file that the first commit writes as Wine would.
  std::vector<std::string> PrefixEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(prefix_.dir())) {
      if (e.path().filename() != "wineserver") names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The three registry files, each whole.
  std::map<std::string, WholeFile> Files() {
    std::map<std::string, WholeFile> files;
    for (const char* name : kFiles) files[name] = WholeFile::Of(prefix_.File(name));
    return files;
  }

  ScratchPrefix prefix_;
};

TEST_F(WinePrefixStoreTest, EveryFixtureFileComesBackByteForByte) {
  auto store = OpenStore();
  for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
    EXPECT_TRUE(store->Serialize(static_cast<WinePrefixStore::FileId>(f)) == Original(kFiles[f]))
        << kFiles[f];
    EXPECT_FALSE(store->IsChanged(static_cast<WinePrefixStore::FileId>(f)));
  }
  const ino_t before = Inode("system.reg");
  store->Commit();  // nothing changed: nothing written
  EXPECT_EQ(Inode("system.reg"), before);
}

// The branches and roots as the format maps them; the user branch from user.reg's second line.
TEST_F(WinePrefixStoreTest, RootsMapToTheThreeFiles) {
  auto store = OpenStore();
  std::string data;
  std::uint32_t type = 0;
  KeyHandle key = 0;
  ASSERT_EQ(store->OpenKey(kHkcu, "Software\\Wine\\Fonts", reg::kKeyRead, &key), reg::kSuccess);
  EXPECT_EQ(store->QueryValue(key, "Codepages", &type, &data), reg::kSuccess);
  store->CloseKey(key);
  ASSERT_EQ(store->OpenKey(kHkcu, "Control Panel\\International", reg::kKeyRead, &key), reg::kSuccess);
  store->CloseKey(key);
  ASSERT_EQ(store->OpenKey(0x80000003, "S-1-5-21-0-0-0-1000\\Control Panel", reg::kKeyRead, &key),
            reg::kSuccess);
  store->CloseKey(key);
  ASSERT_EQ(store->OpenKey(0x80000003, ".Default\\Software", reg::kKeyRead, &key), reg::kSuccess);
  store->CloseKey(key);
  EXPECT_NE(store->OpenKey(0x80000004, "", reg::kKeyRead, &key), reg::kSuccess);
  EXPECT_NE(store->OpenKey(0x80000006, "", reg::kKeyRead, &key), reg::kSuccess);
}

// A change, written, and its reverse: the file is Wine's original again but for the timestamps of
// the keys that changed.
struct ChangeCase {
  const char* what;
  void (*change)(RegistryStore&);
  void (*reverse)(RegistryStore&);
  WinePrefixStore::FileId file = WinePrefixStore::kSystem;
  // False when the keys that changed have no section (they only hold subkeys): then the file
  // comes back exactly.
  bool retimed = true;
};

void SetFontValue(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.OpenKey(kHklm, "Software\\Wine\\Ports", reg::kKeyAllAccess, &k), reg::kSuccess);
  ASSERT_EQ(s.SetValue(k, "Extra", reg::kRegSz, std::string("x\0", 2)), reg::kSuccess);
  s.CloseKey(k);
}
void RemoveFontValue(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.OpenKey(kHklm, "Software\\Wine\\Ports", reg::kKeyAllAccess, &k), reg::kSuccess);
  ASSERT_EQ(s.DeleteValue(k, "Extra"), reg::kSuccess);
  s.CloseKey(k);
}
// ContextMenuHandlers is a leaf without values: a subkey makes its section vanish.
constexpr const char* kLeaf = "Software\\Classes\\*\\shellex\\ContextMenuHandlers";
void AddSubkeyToLeaf(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.CreateKey(kHklm, std::string(kLeaf) + "\\New", reg::kKeyAllAccess, &k), reg::kSuccess);
  s.CloseKey(k);
}
void RemoveSubkeyOfLeaf(RegistryStore& s) {
  ASSERT_EQ(s.DeleteKey(kHklm, std::string(kLeaf) + "\\New"), reg::kSuccess);
}
void DeleteBorlandInit(RegistryStore& s) {
  ASSERT_EQ(s.DeleteKey(kHklm, "Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT"),
            reg::kSuccess);
}
void RecreateBorlandInit(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.CreateKey(kHklm, "Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT",
                        reg::kKeyAllAccess, &k),
            reg::kSuccess);
  ASSERT_EQ(s.SetValue(k, "SHAREDMEMLOCATION", reg::kRegSz, std::string("9000\0", 5)),
            reg::kSuccess);
  s.CloseKey(k);
}

// In user.reg: a value of the keyboard settings. In userdef.reg: a new key beside its two.
void SetKeyboardValue(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.OpenKey(kHkcu, "Control Panel\\Keyboard", reg::kKeyAllAccess, &k), reg::kSuccess);
  ASSERT_EQ(s.SetValue(k, "KeyboardDelay", reg::kRegSz, std::string("3\0", 2)), reg::kSuccess);
  s.CloseKey(k);
}
void RestoreKeyboardValue(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.OpenKey(kHkcu, "Control Panel\\Keyboard", reg::kKeyAllAccess, &k), reg::kSuccess);
  ASSERT_EQ(s.SetValue(k, "KeyboardDelay", reg::kRegSz, std::string("1\0", 2)), reg::kSuccess);
  s.CloseKey(k);
}
constexpr const char* kDefaultExplorer = ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
void AddDefaultKey(RegistryStore& s) {
  KeyHandle k = 0;
  ASSERT_EQ(s.CreateKey(0x80000003, std::string(kDefaultExplorer) + "\\Tidra", reg::kKeyAllAccess, &k),
            reg::kSuccess);
  s.CloseKey(k);
}
void RemoveDefaultKey(RegistryStore& s) {
  ASSERT_EQ(s.DeleteKey(0x80000003, std::string(kDefaultExplorer) + "\\Tidra"), reg::kSuccess);
}

class ChangeAndReverse : public WinePrefixStoreTest,
                         public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeAndReverse, LeavesOnlyTimestampsChanged) {
  const WinePrefixStore::FileId changed = GetParam().file;
  const char* name = kFiles[changed];
  {
    auto store = OpenStore();
    GetParam().change(*store);
    for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
      EXPECT_EQ(store->IsChanged(static_cast<WinePrefixStore::FileId>(f)), f == changed) << kFiles[f];
    }
    store->Commit();
  }
  EXPECT_TRUE(OnDisk(name) != Original(name));
  {
    auto store = OpenStore();  // the written file loads again
    GetParam().reverse(*store);
    store->Commit();
  }
  const std::string after = OnDisk(name);
  EXPECT_EQ(after != Original(name), GetParam().retimed);  // the changed keys carry new times
  EXPECT_TRUE(SameButTimestamps(after, Original(name)));
  for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
    if (f != changed) {
      EXPECT_TRUE(OnDisk(kFiles[f]) == Original(kFiles[f])) << kFiles[f];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeAndReverse,
    ::testing::Values(ChangeCase{"value", SetFontValue, RemoveFontValue},
                      ChangeCase{"leaf", AddSubkeyToLeaf, RemoveSubkeyOfLeaf},
                      ChangeCase{"key", DeleteBorlandInit, RecreateBorlandInit},
                      ChangeCase{"user value", SetKeyboardValue, RestoreKeyboardValue,
                                 WinePrefixStore::kUser},
                      ChangeCase{"default key", AddDefaultKey, RemoveDefaultKey,
                                 WinePrefixStore::kUserDefault, false}));

// As in Wine, setting a value to the type and data it holds already changes nothing: the key
// keeps its time and the file is not written.
TEST_F(WinePrefixStoreTest, SettingAValueToWhatItHoldsIsNoChange) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;
    bool changes;
  };
  const Case cases[] = {
      {"KeyboardDelay", reg::kRegSz, std::string("1\0", 2), false},
      {"KEYBOARDDELAY", reg::kRegSz, std::string("1\0", 2), false},
      {"KeyboardDelay", reg::kRegExpandSz, std::string("1\0", 2), true},
      {"KeyboardDelay", reg::kRegSz, std::string("2\0", 2), true},
      {"KeyboardDelay", reg::kRegSz, std::string("1\0\0", 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type) + " " + std::to_string(c.data.size()));
    const ino_t before = Inode("user.reg");
    auto store = OpenStore();
    KeyHandle k = 0;
    ASSERT_EQ(store->OpenKey(kHkcu, "Control Panel\\Keyboard", reg::kKeyAllAccess, &k), reg::kSuccess);
    ASSERT_EQ(store->SetValue(k, c.name, c.type, c.data), reg::kSuccess);
    store->CloseKey(k);
    EXPECT_EQ(store->IsChanged(WinePrefixStore::kUser), c.changes);
    if (c.changes) continue;  // not committed: the next case starts from the fixture again
    store->Commit();
    EXPECT_EQ(Inode("user.reg"), before);
    EXPECT_TRUE(OnDisk("user.reg") == Original("user.reg"));
  }
}

TEST_F(WinePrefixStoreTest, AChangeRewritesOnlyTheSectionsItConcerns) {
  auto store = OpenStore();
  AddSubkeyToLeaf(*store);
  const std::string out = store->Serialize(WinePrefixStore::kSystem);
  const std::string orig = Original("system.reg");
  const std::string old_section =
      "\n[Software\\\\Classes\\\\*\\\\shellex\\\\ContextMenuHandlers] 1797225971\n"
      "#time=1dd8b8ba12c7a94\n";
  const std::size_t at = orig.find(old_section);
  ASSERT_NE(at, std::string::npos);
  // The leaf's section has gone; its new child has one, with the time of the change.
  EXPECT_EQ(out.substr(0, at), orig.substr(0, at));
  const std::string rest = out.substr(at);
  ASSERT_TRUE(rest.starts_with("\n[Software\\\\Classes\\\\*\\\\shellex\\\\ContextMenuHandlers\\\\New] "));
  const std::size_t end = rest.find("\n\n");
  const std::vector<std::string> head = SplitLines(rest.substr(1, end));
  ASSERT_EQ(head.size(), 2u);
  EXPECT_THAT(head[1], ::testing::StartsWith("#time="));
  const std::uint64_t seconds = std::stoull(head[0].substr(head[0].rfind(' ') + 1));
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 5.0);
  EXPECT_EQ(rest.substr(end + 1), orig.substr(at + old_section.size()));
}

// Deleting the link by name deletes its target once the zones below it are gone, as Wine's own
// "reg delete" does; the link stays.
TEST_F(WinePrefixStoreTest, TimeZonesAreReachedAndDeletedThroughTheLink) {
  const std::string link = "Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
  {
    auto store = OpenStore();
    KeyHandle k = 0;
    ASSERT_EQ(store->OpenKey(kHklm, link, reg::kKeyAllAccess, &k), reg::kSuccess);
    std::uint32_t zones = 0;
    ASSERT_EQ(store->QueryInfoKey(k, &zones, nullptr), reg::kSuccess);
    EXPECT_EQ(zones, 139u);
    EXPECT_EQ(store->DeleteKey(kHklm, link), reg::kAccessDenied);  // still has subkeys
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
      std::string name;
      if (store->EnumKey(k, i, &name) != reg::kSuccess) break;
      names.push_back(name);
    }
    store->CloseKey(k);
    for (const std::string& zone : names) {
      const std::string path = link + "\\" + zone;
      store->DeleteKey(kHklm, path + "\\Dynamic DST");
      ASSERT_EQ(store->DeleteKey(kHklm, path), reg::kSuccess) << zone;
    }
    ASSERT_EQ(store->DeleteKey(kHklm, link), reg::kSuccess);
    store->Commit();
  }
  const std::string out = OnDisk("system.reg");
  EXPECT_EQ(out.find("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones"),
            std::string::npos);
  // The link's section is untouched.
  const std::string orig = Original("system.reg");
  const std::string head = "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Time Zones] ";
  const std::size_t at = orig.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::string section = orig.substr(at, orig.find("\n\n", at + 1) - at);
  EXPECT_THAT(section, HasSubstr("#link\n"));
  EXPECT_THAT(out, HasSubstr(section));
  auto store = OpenStore();
  KeyHandle k = 0;
  EXPECT_EQ(store->OpenKey(kHklm, link, reg::kKeyRead, &k), reg::kFileNotFound);
}

// The user.reg key named with three emoji: "???" through the "A" interface, so an open by that
// name fails; its section survives a rewrite of the file untouched.
TEST_F(WinePrefixStoreTest, ANameCp932CannotHoldIsPassedOverAndKept) {
  auto store = OpenStore();
  KeyHandle k = 0;
  ASSERT_EQ(store->OpenKey(kHkcu, "Control Panel\\International", reg::kKeyAllAccess, &k),
            reg::kSuccess);
  std::vector<std::string> names;
  for (std::uint32_t i = 0;; ++i) {
    std::string name;
    if (store->EnumKey(k, i, &name) != reg::kSuccess) break;
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "Geo");
  EXPECT_THAT(names[1], ::testing::MatchesRegex("\\?+"));
  KeyHandle odd = 0;
  EXPECT_EQ(store->OpenKey(k, names[1], reg::kKeyAllAccess, &odd), reg::kFileNotFound);
  EXPECT_NE(store->DeleteKey(k, names[1]), reg::kSuccess);
  ASSERT_EQ(store->SetValue(k, "x", reg::kRegDword, std::string(4, '\0')), reg::kSuccess);
  store->CloseKey(k);
  store->Commit();
  EXPECT_THAT(OnDisk("user.reg"),
              HasSubstr("\n[Control Panel\\\\International\\\\\\xd83c\\xdf0e\\xd83c\\xdf0f\\xd83c\\xdf0d] "
                        "1797225964\n#time=1dd8b8b9d1abbbe\n\"Currencies\"=\"USD\"\n"));
}

// Ten keys to Wine (its case mapping is not Unicode's full one), each with its own value, stay
// ten keys with their own values through a run of the clean-ups that rewrites the file.
TEST_F(WinePrefixStoreTest, KeysWineKeepsApartStayApart) {
  const char* names[] = {"i", "k", "s", "\\x130", "\\x17f", "\\x1c5", "\\x1c6", "\\x3c9", "\\x2126", "\\x212a"};
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  text += "\n[Software\\\\Empty] 1700000000\n#time=1d9e1d2c2d50000\n";
  for (const char* name : names) {
    text += std::string("\n[Software\\\\FoldTest\\\\") + name + "] 1700000000\n#time=1d9e1d2c2d50000\n" +
            "\"Name\"=\"" + name + "\"\n";
  }
  ScratchPrefix::WriteText(prefix_.File("system.reg"), text);
  {
    auto store = OpenStore();
    testing::RunTenCleanups(*store);
  }
  const std::string after = OnDisk("system.reg");
  EXPECT_EQ(after.find("[Software\\\\Empty]"), std::string::npos);  // the file was rewritten
  EXPECT_TRUE(after == text.substr(0, text.find("\n[Software\\\\Empty]")) +
                           text.substr(text.find("\n[Software\\\\FoldTest")))
      << after;
  auto store = OpenStore();
  const RegNode* fold = store->Find(u"\\REGISTRY\\Machine\\Software\\FoldTest");
  ASSERT_NE(fold, nullptr);
  EXPECT_EQ(fold->ChildCount(), 10u);
}

TEST_F(WinePrefixStoreTest, AFileTheUserCannotWriteGivesReadAccessOnly) {
  chmod(prefix_.File("user.reg").c_str(), 0444);
  auto store = OpenStore();
  EXPECT_TRUE(store->IsReadOnly(WinePrefixStore::kUser));
  KeyHandle k = 0;
  EXPECT_EQ(store->OpenKey(kHkcu, "Control Panel", reg::kKeyAllAccess, &k), reg::kAccessDenied);
  EXPECT_EQ(store->CreateKey(kHkcu, "Software\\New", reg::kKeyAllAccess, &k), reg::kAccessDenied);
  EXPECT_EQ(store->DeleteKey(kHkcu, "Control Panel\\International\\Geo"), reg::kAccessDenied);
  ASSERT_EQ(store->OpenKey(kHkcu, "Control Panel", reg::kKeyRead, &k), reg::kSuccess);
  store->CloseKey(k);
  // The other files stay writable.
  ASSERT_EQ(store->OpenKey(kHklm, "Software", reg::kKeyAllAccess, &k), reg::kSuccess);
  store->CloseKey(k);
  EXPECT_FALSE(store->IsChanged(WinePrefixStore::kUser));
}

// Whether a registry file may be written is read from its mode bits and owner, as the kernel
// decides for anyone but root. Root, whom the kernel lets write any file, takes one as read-only
// only when it has no write bit at all.
TEST_F(WinePrefixStoreTest, WritabilityFollowsModeBitsAndOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away, and becoming another user, need root";
  constexpr uid_t kUser = 54322;
  constexpr uid_t kOther = 54321;
  constexpr gid_t kOthersGroup = 54321;
  struct Case {
    mode_t mode;
    bool own;
    bool for_user;
    bool for_root;
  } cases[] = {{0644, true, true, true},   {0444, true, false, false}, {0464, true, false, true},
               {0646, false, true, true},  {0664, false, false, true}, {0644, false, false, true},
               {0400, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << (c.own ? " own" : " other's"));
    const std::string path = prefix_.File("userdef.reg");
    ASSERT_EQ(chown(path.c_str(), c.own ? 0 : kOther, kOthersGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(OpenStore()->IsReadOnly(WinePrefixStore::kUserDefault), !c.for_root);
    // The same file as another user sees it, in a process that has become that user.
    posix::FileIdentity identity;
    identity.uid = c.own ? kUser : kOther;
    identity.gid = kOthersGroup;
    identity.mode = S_IFREG | c.mode;
    EXPECT_EQ(ExitStatusOfChild([&identity] {
                if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) return 2;
                return posix::ModeAllowsWriting(identity) ? 1 : 0;
              }),
              c.for_user ? 1 : 0);
  }
}

// Deleting everything below HKEY_USERS takes none of the branches the files hold, and the
// files stay as they were.
TEST_F(WinePrefixStoreTest, TheBranchesOfTheFilesNeverGo) {
  {
    auto store = OpenStore();
    DeleteAllSubkeys(*store, "HKEY_USERS\\");
    for (KeyHandle root : {kHklm, kHkcu, kHku}) EXPECT_EQ(store->DeleteKey(root, ""), reg::kAccessDenied);
    for (const char* branch : {".Default", "S-1-5-21-0-0-0-1000"}) {
      EXPECT_EQ(store->DeleteKey(kHku, branch), reg::kAccessDenied) << branch;
    }
    KeyHandle k = 0;
    ASSERT_EQ(store->OpenKey(kHku, ".Default\\Software\\Microsoft", reg::kKeyAllAccess, &k), reg::kSuccess);
    store->CloseKey(k);
    store->Commit();
  }
  for (const char* file : kFiles) EXPECT_TRUE(OnDisk(file) == Original(file)) << file;
}

// A key that none of the three files holds takes no write: it would never be saved.
TEST_F(WinePrefixStoreTest, KeysNoFileHoldsAreReadOnly) {
  auto store = OpenStore();
  EXPECT_THROW(WriteRegString(*store, "HKEY_USERS\\S-1-5-99\\Soft", "v", "x"), ERegistryException);
  KeyHandle k = 0;
  EXPECT_EQ(store->CreateKey(kHku, "S-1-5-99", reg::kKeyAllAccess, &k), reg::kAccessDenied);
  EXPECT_EQ(store->OpenKey(kHku, "", reg::kKeyAllAccess, &k), reg::kAccessDenied);
  ASSERT_EQ(store->OpenKey(kHku, "", reg::kKeyRead, &k), reg::kSuccess);
  store->CloseKey(k);
  // Through HKEY_USERS, the two user branches are their files'.
  WriteRegString(*store, "HKEY_USERS\\.Default\\Soft", "v", "default");
  WriteRegString(*store, "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Soft", "v", "user");
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
  EXPECT_THAT(OnDisk("userdef.reg"), HasSubstr("\n[Soft] "));
  EXPECT_THAT(OnDisk("user.reg"), HasSubstr("\n[Soft] "));
}

TEST_F(WinePrefixStoreTest, TheCurrentUserIsTheOneUserRegNames) {
  std::string text = Original("user.reg");
  const std::string sid = "S-1-5-21-0-0-0-1000";
  text.replace(text.find(sid), sid.size(), "S-1-5-21-1-2-3-1001");
  ScratchPrefix::WriteText(prefix_.File("user.reg"), text);
  auto store = OpenStore();
  KeyHandle k = 0;
  ASSERT_EQ(store->OpenKey(kHkcu, "Control Panel\\International", reg::kKeyRead, &k), reg::kSuccess);
  store->CloseKey(k);
  ASSERT_EQ(store->OpenKey(0x80000003, "S-1-5-21-1-2-3-1001\\Control Panel", reg::kKeyRead, &k),
            reg::kSuccess);
  store->CloseKey(k);
  EXPECT_TRUE(store->Serialize(WinePrefixStore::kUser) == text);
}

TEST_F(WinePrefixStoreTest, MissingPrefixOrFilesNameThePath) {
  const std::string missing = prefix_.root() + "/no-such-prefix";
  EXPECT_THROW(
      {
        try {
          WinePrefixStore::Open(missing);
        } catch (const Exception& e) {
          EXPECT_THAT(e.what(), HasSubstr(missing));
          throw;
        }
      },
      Exception);
  for (const char* name : kFiles) {
    ScratchPrefix other;
    fs::remove(other.File(name));
    try {
      WinePrefixStore::Open(other.dir());
      ADD_FAILURE() << name;
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(other.File(name)));
    }
  }
  try {
    WinePrefixStore::Open(prefix_.File("system.reg"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("is not a folder"));
  }
}

TEST_F(WinePrefixStoreTest, ABrokenFileIsReportedWithFileLineAndColumn) {
  std::string text = Original("userdef.reg");
  text.insert(text.find("\"AppData\""), "\"Broken\"=wrong\n");
  ScratchPrefix::WriteText(prefix_.File("userdef.reg"), text);
  ExpectRefusedAt("userdef.reg", 9, 10, "unknown value type");
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
}

TEST_F(WinePrefixStoreTest, AKeyPathDeeperThanWindowsAllowsIsAFormatError) {
  std::string path = "Software";
  for (int i = 0; i < 512; ++i) path += "\\\\k";
  ScratchPrefix::WriteText(prefix_.File("userdef.reg"),
                           "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\.Default\n"
                           "\n[Software] 1700000000\n\n[" + path + "] 1700000000\n");
  ExpectRefusedAt("userdef.reg", 6, 1, "deeper than 512 levels");
}

// A user.reg that names the default user's branch would be loaded into userdef.reg's keys, and
// each file written with the other's.
TEST_F(WinePrefixStoreTest, AUserRegNamingTheDefaultUsersBranchIsRefused) {
  for (const char* sid : {".Default", ".DEFAULT"}) {
    std::string text = Original("user.reg");
    const std::string own = "S-1-5-21-0-0-0-1000";
    text.replace(text.find(own), own.size(), sid);
    ScratchPrefix::WriteText(prefix_.File("user.reg"), text);
    ExpectRefusedAt("user.reg", 2, 41, "userdef.reg");
  }
  EXPECT_TRUE(OnDisk("userdef.reg") == Original("userdef.reg"));
}

// Wine drops bytes that are not UTF-8; had the store read them its own way, the value would have
// come back changed once a clean-up rewrote its key. The file is refused instead.
TEST_F(WinePrefixStoreTest, TextThatIsNotUtf8IsRefused) {
  std::string text = Original("system.reg");
  const std::string clsid = "\n[Software\\\\Classes\\\\CLSID\\\\";
  const std::size_t at = text.find("\n", text.find(clsid) + 1) + 1;
  text.insert(text.find("\n", at) + 1, "\"InfoTip\"=\"tip\"\n\"Other\"=\"caf\xff x\"\n");
  ScratchPrefix::WriteText(prefix_.File("system.reg"), text);
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + text.find("\"Other\""), '\n')) + 1;
  ExpectRefusedAt("system.reg", line, 13, "not UTF-8");
}

// A FIFO where a registry file or Debian's wineserver file belongs would block an open until
// someone wrote to it; it is refused at once instead.
TEST_F(WinePrefixStoreTest, SomethingOtherThanARegularFileIsRefusedAtOnce) {
  for (const char* name : {"system.reg", "userdef.reg", "wineserver"}) {
    ScratchPrefix prefix;
    fs::remove(prefix.File(name));
    ASSERT_EQ(mkfifo(prefix.File(name).c_str(), 0400), 0);
    const int status = ExitStatusOfChild([&prefix, name] {
      try {
        PrefixStoreOptions options;
        options.server_tmp_root = prefix.tmp();
        WinePrefixStore::Open(prefix.dir(), options);
      } catch (const Exception& e) {
        return std::string(e.what()).find(prefix.File(name) + " is not a regular file") == 0 ? 0 : 1;
      }
      return 2;
    });
    EXPECT_EQ(status, 0) << name << (status == -1 ? ": blocked" : "");
  }
  // The reader itself does not wait either, should a FIFO take the file's place after a check.
  const std::string fifo = prefix_.root() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ExitStatusOfChild([&fifo] {
              posix::SourceFile file;
              posix::FileIdentity identity;
              return !file.Open(fifo, &identity) && errno == EINVAL ? 0 : 1;
            }),
            0);
  fs::create_directory(prefix_.File("wineserver"));
  EXPECT_THROW(OpenStore(), Exception);
}

TEST_F(WinePrefixStoreTest, CommitKeepsPermissionsAndLeavesNoTemporaryFile) {
  chmod(prefix_.File("system.reg").c_str(), 0640);
  const std::vector<std::string> entries = PrefixEntries();
  auto store = OpenStore();
  SetFontValue(*store);
  store->Commit();
  struct stat st{};
  stat(prefix_.File("system.reg").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
  EXPECT_EQ(PrefixEntries(), entries);
  EXPECT_FALSE(store->IsChanged(WinePrefixStore::kSystem));
  // Further changes after a commit are written by the next one.
  RemoveFontValue(*store);
  store->Commit();
  EXPECT_TRUE(SameButTimestamps(OnDisk("system.reg"), Original("system.reg")));
}

// A run killed while it wrote leaves its temporary file behind; the next commit removes those of
// processes that have ended, and only those.
TEST_F(WinePrefixStoreTest, TemporaryFilesOfEndedRunsAreRemoved) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  auto temp = [this](const char* file, pid_t pid, int n) {
    return prefix_.File(std::string(".") + file + ".tidra-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp");
  };
  const std::vector<std::string> gone = {temp("system.reg", ended, 3), temp("userdef.reg", ended, 0),
                                         temp("wineserver", ended, 0)};
  const std::vector<std::string> kept = {temp("system.reg", running, 1), temp("system.reg", getpid(), 7),
                                         temp("other.reg", ended, 1), prefix_.File(".system.reg.tidra-x-1.tmp")};
  for (const std::string& path : gone) ScratchPrefix::WriteText(path, "partial");
  for (const std::string& path : kept) ScratchPrefix::WriteText(path, "partial");
  auto store = OpenStore();
  SetFontValue(*store);
  store->Commit();
  for (const std::string& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
}

TEST_F(WinePrefixStoreTest, AFileChangedOnDiskSinceLoadingIsNotOverwritten) {
  auto store = OpenStore();
  SetFontValue(*store);
  const std::string theirs = Original("system.reg") + "\n[Theirs] 1\n";
  ScratchPrefix::WriteText(prefix_.File("system.reg"), theirs);
  try {
    store->Commit();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr(prefix_.File("system.reg")));
    EXPECT_THAT(e.what(), HasSubstr("changed by another program"));
  }
  EXPECT_TRUE(OnDisk("system.reg") == theirs);
}

// A child process that plays the server of the prefix: it holds the lock in the first server
// directory until it is killed.
pid_t PlayServer(const ScratchPrefix& prefix) {
  const std::string dir = ServerDirectories(prefix.dir(), prefix.tmp())[0];
  fs::create_directories(dir);
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    fcntl(fd, F_SETLK, &fl);
    (void)!write(ready[1], "y", 1);
    pause();
    _exit(0);
  }
  char c;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  return started ? child : -1;
}

TEST_F(WinePrefixStoreTest, ARunningServerStopsLoadingAndWriting) {
  auto store = OpenStore();
  SetFontValue(*store);
  const pid_t child = PlayServer(prefix_);
  ASSERT_GT(child, 0);
  EXPECT_THROW(store->Commit(), ServerRunning);
  EXPECT_THROW(OpenStore(), ServerRunning);
  // Loaded for reading all the same, it still writes nothing.
  PrefixStoreOptions reading;
  reading.server_tmp_root = prefix_.tmp();
  reading.load_while_served = true;
  auto served = WinePrefixStore::Open(prefix_.dir(), reading);
  SetFontValue(*served);
  EXPECT_THROW(served->Commit(), ServerRunning);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
  store->Commit();  // the server has gone
  EXPECT_TRUE(OnDisk("system.reg") != Original("system.reg"));
}

// A link to the registry file: the file it names is replaced, the link stays a link.
TEST_F(WinePrefixStoreTest, ALinkedFileIsReplacedWhereItLies) {
  const std::string elsewhere = prefix_.root() + "/elsewhere.reg";
  fs::rename(prefix_.File("system.reg"), elsewhere);
  fs::create_symlink(elsewhere, prefix_.File("system.reg"));
  auto store = OpenStore();
  SetFontValue(*store);
  store->Commit();
  EXPECT_TRUE(fs::is_symlink(prefix_.File("system.reg")));
  EXPECT_TRUE(ScratchPrefix::Read(elsewhere) == store->Serialize(WinePrefixStore::kSystem));
}

TEST_F(WinePrefixStoreTest, AFileWithSeveralHardLinksIsRefused) {
  fs::create_hard_link(prefix_.File("system.reg"), prefix_.root() + "/second-name.reg");
  auto store = OpenStore();
  SetFontValue(*store);
  try {
    store->Commit();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("hard links"));
  }
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
}

// The server lock fails while the new files wait to be put in place: the registry files stay as
// they were (or are all saved, where the call was not needed), no temporary file of either stays,
// and the same store then saves.
TEST_F(WinePrefixStoreTest, AFailedServerLockLeavesEveryFileWhole) {
  const std::vector<std::string> entries = PrefixEntries();
  int refused = 0;
  for (const FaultyOps::Call call : {FaultyOps::Call::kTemporaryFolder, FaultyOps::Call::kWrite,
                                     FaultyOps::Call::kFsync, FaultyOps::Call::kLink,
                                     FaultyOps::Call::kMkdir, FaultyOps::Call::kLock}) {
    SCOPED_TRACE(static_cast<int>(call));
    fs::remove_all(prefix_.tmp());
    fs::create_directories(prefix_.tmp());
    FaultyOps server_ops(call, 1);
    PrefixStoreOptions options;
    options.server_ops = &server_ops;
    options.server_tmp_root = prefix_.tmp();
    auto store = WinePrefixStore::Open(prefix_.dir(), options);
    SetFontValue(*store);
    // A call that is only a head start (the server's folder, made again when the lock is taken)
    // may fail without harm: then the save goes through.
    bool saved = true;
    try {
      store->Commit();
    } catch (const Exception&) {
      saved = false;
      ++refused;
    }
    EXPECT_TRUE(OnDisk("system.reg") == (saved ? store->Serialize(WinePrefixStore::kSystem) : Original("system.reg")));
    EXPECT_EQ(PrefixEntries(), entries);
    server_ops.Disarm();
    store->Commit();
    EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
    // Back as it was for the next call.
    fs::copy_file(ScratchPrefix::Fixture("system.reg"), prefix_.File("system.reg"),
                  fs::copy_options::overwrite_existing);
    fs::remove(prefix_.File("wineserver"));
  }
  EXPECT_GE(refused, 5);  // all but the server's folder, which the lock makes again
}

struct FaultCase {
  const char* step;
  FaultyOps::Call call;
  int nth;  // 2: the second file's
};

class InterruptedCommit : public WinePrefixStoreTest,
                          public ::testing::WithParamInterface<FaultCase> {};

// Two files change; wherever the save breaks off before the renames, both stay as they were and
// no temporary file is left; the same store then saves both.
TEST_P(InterruptedCommit, LeavesEveryFileWhole) {
  const std::vector<std::string> entries = PrefixEntries();
  FaultyOps ops(GetParam().call, GetParam().nth);
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  KeyHandle k = 0;
  ASSERT_EQ(store->CreateKey(kHkcu, "Software\\Tidra", reg::kKeyAllAccess, &k), reg::kSuccess);
  store->CloseKey(k);
  try {
    store->Commit();
    FAIL() << GetParam().step;
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr(".reg")) << e.what();
  }
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
  EXPECT_TRUE(OnDisk("user.reg") == Original("user.reg"));
  EXPECT_EQ(PrefixEntries(), entries);
  ops.Disarm();
  store->Commit();
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
  EXPECT_TRUE(OnDisk("user.reg") == store->Serialize(WinePrefixStore::kUser));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedCommit,
    ::testing::Values(FaultCase{"create first temp", FaultyOps::Call::kOpen, 1},
                      FaultCase{"create second temp", FaultyOps::Call::kOpen, 2},
                      FaultCase{"write first temp", FaultyOps::Call::kWrite, 1},
                      FaultCase{"write second temp", FaultyOps::Call::kWrite, 3},
                      FaultCase{"flush temp", FaultyOps::Call::kFsync, 2},
                      FaultCase{"close temp", FaultyOps::Call::kClose, 1},
                      FaultCase{"set the mode", FaultyOps::Call::kChmod, 2},
                      FaultCase{"rename first", FaultyOps::Call::kRename, 1}));

// The digest that tells whether a file read again is the file read before: the same however the
// bytes come in pieces, and another for a changed byte (in a whole piece of 256 bytes or in the
// unfinished last one), pieces in another order, two words swapped, or another length.
TEST(ContentHashTest, DependsOnTheBytesAloneAndSeesChanges) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7919 % 251);
  const std::uint64_t whole = posix::HashOf(text);
  for (std::size_t cut : {1u, 3u, 8u, 13u, 64u}) {
    posix::ContentHash pieces;
    for (std::size_t at = 0; at < text.size(); at += cut) pieces.Add(std::string_view(text).substr(at, cut));
    EXPECT_EQ(pieces.Value(), whole) << cut;
  }
  for (std::size_t at = 0; at < text.size(); at += 37) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_NE(posix::HashOf(changed), whole) << at;
  }
  EXPECT_NE(posix::HashOf(text.substr(256, 256) + text.substr(0, 256) + text.substr(512)), whole);
  EXPECT_NE(posix::HashOf(text.substr(4, 4) + text.substr(0, 4) + text.substr(8)), whole);
  EXPECT_NE(posix::HashOf(text + '\0'), whole);
  EXPECT_NE(posix::HashOf(""), posix::HashOf(std::string(1, '\0')));
  EXPECT_EQ(posix::HashOf(std::string_view()), posix::HashOf(""));  // an empty file's bytes: no pointer at all
}

// Chunks for the tree start on a large page's boundary, where the system can give large pages,
// and hold every byte asked for.
TEST(LargePageMemoryTest, ChunksAreAlignedToLargePagesAndWhole) {
  constexpr std::size_t kLargePage = 2 << 20;
  posix::LargePageMemory& memory = posix::LargePageMemory::Instance();
  for (std::size_t size : {std::size_t{1}, kLargePage, 3 * kLargePage + 1}) {
    SCOPED_TRACE(size);
    auto* chunk = static_cast<char*>(memory.Allocate(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % kLargePage, 0u);
    chunk[0] = 1;
    chunk[size - 1] = 2;
    EXPECT_EQ(chunk[0] + chunk[size - 1], size == 1 ? 4 : 3);
    memory.Free(chunk, size);
  }
}

// Lets another writer act on the prefix at one moment of a commit: at the first write to the
// new file (while it is being written) or when it is closed (complete, just before the rename).
class MeddlingOps : public posix::FileOps {
 public:
  enum class Moment { kFirstWrite, kClose };
  MeddlingOps(Moment moment, std::function<void()> meddle) : moment_(moment), meddle_(std::move(meddle)) {}
  ssize_t Write(int fd, const char* d, std::size_t n) override {
    At(Moment::kFirstWrite);
    return posix::FileOps::Write(fd, d, n);
  }
  int Close(int fd) override {
    At(Moment::kClose);
    return posix::FileOps::Close(fd);
  }

 private:
  void At(Moment moment) {
    if (moment == moment_ && meddle_) std::exchange(meddle_, nullptr)();
  }
  Moment moment_;
  std::function<void()> meddle_;
};

struct RaceCase {
  const char* what;
  MeddlingOps::Moment moment;
  // What the other writer does to system.reg; gives the text it leaves there.
  std::string (*meddle)(const ScratchPrefix& prefix, const std::string& original);
};

// Rewrites the file in place (the same inode): the same size, with one value changed.
std::string RewriteSameSize(const ScratchPrefix& prefix, const std::string& original) {
  std::string theirs = original;
  const std::string product = "\"ProductName\"=\"Microsoft Windows 7\"";
  theirs.replace(theirs.find(product), product.size(), "\"ProductName\"=\"Microsoft Windows 8\"");
  ScratchPrefix::WriteText(prefix.File("system.reg"), theirs);
  return theirs;
}
std::string RewriteLarger(const ScratchPrefix& prefix, const std::string& original) {
  const std::string theirs = original + "\n[Theirs] 1700000000\n\"Name\"=\"Count\"\n";
  ScratchPrefix::WriteText(prefix.File("system.reg"), theirs);
  return theirs;
}
// Puts another file in its place, as mv does.
std::string MoveAnotherFileOver(const ScratchPrefix& prefix, const std::string& original) {
  const std::string theirs = RewriteSameSize(prefix, original);
  const std::string other = prefix.root() + "/other.reg";
  ScratchPrefix::WriteText(other, theirs);
  fs::rename(other, prefix.File("system.reg"));
  return theirs;
}

class RaceWithAnotherWriter : public WinePrefixStoreTest,
                              public ::testing::WithParamInterface<RaceCase> {};

// Whatever the other writer did while the new file was written, its file stays as it left it,
// nothing of Tidra's is written, and the commit fails saying so.
TEST_P(RaceWithAnotherWriter, LeavesTheOtherWritersFile) {
  const std::vector<std::string> entries = PrefixEntries();
  std::string theirs;
  MeddlingOps ops(GetParam().moment, [&] { theirs = GetParam().meddle(prefix_, Original("system.reg")); });
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  try {
    store->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("changed by another program"));
  }
  EXPECT_TRUE(OnDisk("system.reg") == theirs);
  EXPECT_EQ(PrefixEntries(), entries);
  EXPECT_TRUE(store->IsChanged(WinePrefixStore::kSystem));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RaceWithAnotherWriter,
    ::testing::Values(RaceCase{"SameSizeWhileWritten", MeddlingOps::Moment::kFirstWrite, RewriteSameSize},
                      RaceCase{"LargerWhileWritten", MeddlingOps::Moment::kFirstWrite, RewriteLarger},
                      RaceCase{"MovedOverWhileWritten", MeddlingOps::Moment::kFirstWrite, MoveAnotherFileOver},
                      RaceCase{"SameSizeBeforeTheRename", MeddlingOps::Moment::kClose, RewriteSameSize},
                      RaceCase{"MovedOverBeforeTheRename", MeddlingOps::Moment::kClose, MoveAnotherFileOver}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.what); });

// The new files are written before the lock is taken: a server that starts meanwhile stops the
// commit all the same, and nothing of it stays in the prefix.
TEST_F(WinePrefixStoreTest, AServerStartingWhileTheNewFilesAreWrittenStopsTheCommit) {
  const std::vector<std::string> entries = PrefixEntries();
  pid_t child = -1;
  MeddlingOps ops(MeddlingOps::Moment::kFirstWrite, [&] { child = PlayServer(prefix_); });
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  EXPECT_THROW(store->Commit(), ServerRunning);
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
  EXPECT_EQ(PrefixEntries(), entries);
  store->Commit();
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
}

// Once the first file is in place, a failed rename of the second leaves each file whole: the
// first new, the second old, as the error says; the next commit writes the second.
TEST_F(WinePrefixStoreTest, AFailedSecondRenameLeavesEachFileWhole) {
  FaultyOps ops(FaultyOps::Call::kRename, 2);
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  KeyHandle k = 0;
  ASSERT_EQ(store->CreateKey(kHkcu, "Software\\Tidra", reg::kKeyAllAccess, &k), reg::kSuccess);
  store->CloseKey(k);
  try {
    store->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "system.reg was saved; user.reg was left as it was: Cannot replace " +
                                         prefix_.File("user.reg") + ": Input/output error.");
  }
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
  EXPECT_TRUE(OnDisk("user.reg") == Original("user.reg"));
  EXPECT_FALSE(store->IsChanged(WinePrefixStore::kSystem));
  EXPECT_TRUE(store->IsChanged(WinePrefixStore::kUser));
  store->Commit();
  EXPECT_TRUE(OnDisk("user.reg") == store->Serialize(WinePrefixStore::kUser));
}

// user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::r--: mode 0664, whose group bits are
// the mask's, not the group's.
const std::string kFileAccessList = AccessList(6, {{kNobody, 6}}, 4, 6, 4);
const std::string kFolderDefault = AccessList(7, {{kNobody, 7}}, 5, 7, 5);

struct AttributeCase {
  const char* what;
  std::map<std::string, std::string> file;  // user.reg's attributes
  std::string folder_default;               // the prefix folder's default access list, if any
};
void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.what; }

class SavedFileAttributes : public WinePrefixStoreTest,
                            public ::testing::WithParamInterface<AttributeCase> {
 protected:
  void SetUp() override {
    const std::string user = prefix_.File("user.reg");
    ASSERT_EQ(chmod(user.c_str(), 0664), 0);
    auto set = [](const std::string& path, const char* name, const std::string& value) {
      return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
    };
    for (const auto& [name, value] : GetParam().file) {
      if (!set(user, name.c_str(), value)) GTEST_SKIP() << "the file system takes no " << name << ": " << strerror(errno);
    }
    if (!GetParam().folder_default.empty() && !set(prefix_.dir(), "system.posix_acl_default", GetParam().folder_default)) {
      GTEST_SKIP() << "the file system takes no default access list: " << strerror(errno);
    }
  }
  void ChangeUserReg(WinePrefixStore& store) {
    KeyHandle k = 0;
    ASSERT_EQ(store.CreateKey(kHkcu, "Software\\Tidra", reg::kKeyAllAccess, &k), reg::kSuccess);
    store.CloseKey(k);
  }
};

// The new file carries the old one's access list and extended attributes, its mode with the
// list's mask unwidened, and none of the folder's default list that a new file gets.
TEST_P(SavedFileAttributes, AreTheOldFilesAndNoMore) {
  const std::string user = prefix_.File("user.reg");
  const WholeFile before = WholeFile::Of(user);
  auto store = OpenStore();
  ChangeUserReg(*store);
  store->Commit();
  WholeFile after = WholeFile::Of(user);
  EXPECT_TRUE(after.bytes == store->Serialize(WinePrefixStore::kUser));
  after.bytes = before.bytes;
  EXPECT_EQ(after, before);
}

// When they cannot be carried over, the save refuses, naming the file, and writes nothing.
TEST_P(SavedFileAttributes, ThatCannotBeCarriedOverStopTheCommit) {
  const auto before = Files();
  const std::vector<std::string> entries = PrefixEntries();
  for (FaultyOps::Call call : {FaultyOps::Call::kListAttributes, FaultyOps::Call::kGetAttribute,
                               FaultyOps::Call::kSetAttribute, FaultyOps::Call::kChmod}) {
    SCOPED_TRACE(static_cast<int>(call));
    FaultyOps ops(call, 1);
    auto store = OpenStore(&ops);
    ChangeUserReg(*store);
    if (call == FaultyOps::Call::kSetAttribute && GetParam().file.empty()) continue;  // none to set
    try {
      store->Commit();
      ADD_FAILURE() << "committed";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(prefix_.File("user.reg") + ": Input/output error"));
    }
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(PrefixEntries(), entries);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedFileAttributes,
    ::testing::Values(
        AttributeCase{"AccessListAndAttribute", {{"system.posix_acl_access", kFileAccessList}, {"user.tidra", "kept"}}, ""},
        AttributeCase{"FoldersDefaultAccessList", {}, kFolderDefault},
        AttributeCase{"Both", {{"system.posix_acl_access", kFileAccessList}}, kFolderDefault}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.what); });

// A file that a rename cannot replace, for a flag on it or on its folder or the folder's
// permissions, is read-only from the start: the clean-ups that need it pass over its keys, and a
// save of the others never stops half-way on it.
TEST_F(WinePrefixStoreTest, AFileARenameCannotReplaceIsReadOnly) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: the folder
    int flags;
    mode_t folder_mode;
  } cases[] = {{"immutable file", "user.reg", FS_IMMUTABLE_FL, 0700},
               {"append-only file", "user.reg", FS_APPEND_FL, 0700},
               {"immutable folder", nullptr, FS_IMMUTABLE_FL, 0700},
               {"append-only folder", nullptr, FS_APPEND_FL, 0700},
               {"folder without write bits", nullptr, 0, 0555}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlagOps ops;
    ops.flags_[fs::canonical(c.file ? prefix_.File(c.file) : prefix_.dir())] = c.flags;
    ASSERT_EQ(chmod(prefix_.dir().c_str(), c.folder_mode), 0);
    auto store = OpenStore(&ops);
    ASSERT_EQ(chmod(prefix_.dir().c_str(), 0700), 0);
    EXPECT_TRUE(store->IsReadOnly(WinePrefixStore::kUser));
    EXPECT_EQ(store->IsReadOnly(WinePrefixStore::kSystem), c.file == nullptr);
    KeyHandle k = 0;
    EXPECT_EQ(store->OpenKey(kHkcu, "Control Panel", reg::kKeyAllAccess, &k), reg::kAccessDenied);
  }
  // And nothing else makes a file read-only.
  FlagOps none;
  auto store = OpenStore(&none);
  for (int f = 0; f < WinePrefixStore::kFileCount; ++f) EXPECT_FALSE(store->IsReadOnly(static_cast<WinePrefixStore::FileId>(f)));
}

// A file made so after it was loaded is found before the first rename, and nothing is written.
TEST_F(WinePrefixStoreTest, AFileMadeUnreplaceableSinceLoadingStopsTheCommitBeforeAnyRename) {
  FlagOps ops;
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  KeyHandle k = 0;
  ASSERT_EQ(store->CreateKey(kHkcu, "Software\\Tidra", reg::kKeyAllAccess, &k), reg::kSuccess);
  store->CloseKey(k);
  const auto before = Files();
  const std::vector<std::string> entries = PrefixEntries();
  ops.flags_[fs::canonical(prefix_.File("user.reg"))] = FS_IMMUTABLE_FL;
  try {
    store->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), prefix_.File("user.reg") + " is read-only. Nothing was written.");
  }
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(PrefixEntries(), entries);
}

// The flag set for real, as chattr +i sets it: even root cannot replace the file.
TEST_F(WinePrefixStoreTest, AnImmutableFileIsReadOnlyEvenForRoot) {
  const FileFlag immutable(prefix_.File("user.reg"), FS_IMMUTABLE_FL);
  if (!immutable.set()) {
    GTEST_SKIP() << "cannot make a file immutable here (" << strerror(errno)
                 << "): that needs root and a file system with the flag, which tmpfs lacks";
  }
  const WholeFile before = WholeFile::Of(prefix_.File("user.reg"));
  auto store = OpenStore();
  EXPECT_TRUE(store->IsReadOnly(WinePrefixStore::kUser));
  EXPECT_FALSE(store->IsReadOnly(WinePrefixStore::kSystem));
  SetFontValue(*store);
  store->Commit();
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
  EXPECT_EQ(WholeFile::Of(prefix_.File("user.reg")), before);
}

// In a sticky folder (as /tmp is) the kernel lets only the file's owner, the folder's or root
// rename over a file; so for anyone else the file is read-only.
TEST_F(WinePrefixStoreTest, InAStickyFolderOnlyAnOwnerMayReplace) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  constexpr uid_t kUser = 54322;
  constexpr uid_t kOther = 54321;
  const std::string folder = prefix_.root() + "/sticky";
  const std::string file = folder + "/user.reg";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(prefix_.root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ScratchPrefix::WriteText(file, "x");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  struct Case {
    uid_t file_owner;
    uid_t folder_owner;
    mode_t folder_mode;
    bool may;
  } cases[] = {{kOther, kOther, 01777, false},
               {kUser, kOther, 01777, true},
               {kOther, kUser, 01777, true},
               {kOther, kOther, 0777, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file_owner << " " << c.folder_owner << " " << std::oct << c.folder_mode);
    EXPECT_EQ(ExitStatusOfChild([&] {
                if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) return 2;
                OwnerOps ops(folder, c.folder_owner, c.folder_mode);
                posix::FileIdentity identity;
                identity.uid = c.file_owner;
                identity.gid = kOther;
                identity.mode = S_IFREG | 0666;
                return posix::MayReplace(ops, file, identity) ? 1 : 0;
              }),
              c.may ? 1 : 0);
  }
}

// Wine serves a prefix only to its owner, and so Tidra writes only the user's own: of another
// user's prefix nothing is written and nothing created, neither the registry files nor the
// server's files there and in /tmp. Reading it is allowed, and so is a dry run.
void ExpectReadButNeverWritten(const ScratchPrefix& prefix, posix::FileOps* ops,
                               const std::function<std::map<std::string, WholeFile>()>& files) {
  const auto before = files();
  PrefixStoreOptions options;
  options.ops = ops;
  options.server_tmp_root = prefix.tmp();
  const std::string refusal = "'" + prefix.dir() + "' is not owned by you. Wine runs in a prefix only for "
                              "its owner, and Tidra changes nothing in it either: run Tidra as the user "
                              "who owns it.";
  try {
    WinePrefixStore::Open(prefix.dir(), options);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), refusal);
  }
  options.only_reading = true;
  auto store = WinePrefixStore::Open(prefix.dir(), options);
  SetFontValue(*store);
  try {
    store->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), refusal);
  }
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(fs::exists(prefix.File("wineserver")));
  EXPECT_TRUE(fs::is_empty(prefix.tmp()));
}

TEST_F(WinePrefixStoreTest, AnotherUsersPrefixIsReadButNeverWritten) {
  OwnerOps ops(prefix_.dir(), geteuid() + 1);
  ExpectReadButNeverWritten(prefix_, &ops, [this] { return Files(); });
}

TEST_F(WinePrefixStoreTest, AnotherUsersPrefixIsNeverWrittenByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the prefix to another user needs root";
  ASSERT_EQ(chown(prefix_.dir().c_str(), kNobody, kNobody), 0);
  ExpectReadButNeverWritten(prefix_, nullptr, [this] { return Files(); });
}

// Every key's values as the tree gives them, by path.
std::map<std::u16string, std::vector<RegValue>> AllValues(TreeStore& store) {
  std::map<std::u16string, std::vector<RegValue>> out;
  std::vector<const RegNode*> todo{&store.Root()};
  while (!todo.empty()) {
    const RegNode* node = todo.back();
    todo.pop_back();
    out[node->Path()] = node->Values();
    for (std::size_t i = 0; i < node->ChildCount(); ++i) todo.push_back(&node->ChildAt(i));
  }
  return out;
}

// The store decodes a key's values from the bytes it loaded when they are first used: after
// commits have replaced the file, a key untouched so far still gives what was loaded, and a key
// written anew is written the same again.
TEST_F(WinePrefixStoreTest, ValuesFirstUsedAfterCommitsAreTheOnesLoaded) {
  const auto loaded = AllValues(*OpenStore());
  auto store = OpenStore();
  SetFontValue(*store);
  store->Commit();
  RemoveFontValue(*store);
  store->Commit();
  SetFontValue(*store);
  store->Commit();
  auto now = AllValues(*store);
  const std::u16string ports = u"\\REGISTRY\\Machine\\Software\\Wine\\Ports";
  ASSERT_EQ(now[ports].size(), loaded.at(ports).size() + 1);
  now[ports] = loaded.at(ports);
  EXPECT_TRUE(now == loaded);
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
  EXPECT_TRUE(AllValues(*OpenStore()) == AllValues(*store));
}

// Files Wine did not write itself: what Wine accepts loads, and a file with a change keeps the
// text of every section that did not change.
TEST_F(WinePrefixStoreTest, HandEditedFilesKeepTheirUnchangedText) {
  const std::string hand =
      "WINE REGISTRY Version 2\r\n"
      ";; All keys relative to REGISTRY\\\\User\\\\.Default\r\n"
      "\r\n"
      "[Software\\\\A]\r\n"
      "  \"x\" = dword:1   \r\n"
      "; a comment\r\n"
      "[Software\\\\B] 1700000000\n"
      "\"y\"=hex:01, 02,\\\n"
      "    03\n"
      "[Software\\\\A]\n"
      "\"z\"=\"second section\"\n"
      "\n"
      "; trailing\n";
  ScratchPrefix::WriteText(prefix_.File("userdef.reg"), hand);
  auto store = OpenStore();
  KeyHandle k = 0;
  ASSERT_EQ(store->OpenKey(0x80000003, ".Default\\Software\\A", reg::kKeyRead, &k), reg::kSuccess);
  std::uint32_t values = 0;
  store->QueryInfoKey(k, nullptr, &values);
  EXPECT_EQ(values, 2u);  // both sections of A
  store->CloseKey(k);
  ASSERT_EQ(store->CreateKey(0x80000003, ".Default\\Software\\C", reg::kKeyAllAccess, &k),
            reg::kSuccess);
  store->CloseKey(k);
  store->Commit();
  const std::string out = OnDisk("userdef.reg");
  // B's text is as it was; A, read from two sections, is written as one; C is new.
  EXPECT_THAT(out, HasSubstr("[Software\\\\B] 1700000000\n\"y\"=hex:01, 02,\\\n    03\n"));
  EXPECT_THAT(out, HasSubstr("\"x\"=dword:00000001\n\"z\"=\"second section\"\n"));
  EXPECT_THAT(out, HasSubstr("\n[Software\\\\C] "));
  EXPECT_THAT(out, ::testing::StartsWith(hand.substr(0, hand.find("\r\n\r\n") + 2)));
  EXPECT_THAT(out, ::testing::EndsWith("; trailing\n"));
  EXPECT_NO_THROW(OpenStore());
}

// Whatever window the files are read through, down to a byte (shorter than every section), they
// load to the same keys and are written back the same.
TEST_F(WinePrefixStoreTest, AnyWindowReadsAndWritesTheSame) {
  std::map<std::u16string, std::vector<RegValue>> values;
  std::string changed;
  for (std::size_t window : {std::size_t{1} << 21, std::size_t{1}, std::size_t{100}, std::size_t{70000}}) {
    SCOPED_TRACE(window);
    PrefixStoreOptions options;
    options.server_tmp_root = prefix_.tmp();
    options.window = window;
    auto store = WinePrefixStore::Open(prefix_.dir(), options);
    for (int f = 0; f < WinePrefixStore::kFileCount; ++f) {
      EXPECT_TRUE(store->Serialize(static_cast<WinePrefixStore::FileId>(f)) == Original(kFiles[f])) << kFiles[f];
    }
    if (values.empty()) values = AllValues(*store);
    EXPECT_TRUE(AllValues(*store) == values);
    DeleteBorlandInit(*store);
    if (changed.empty()) changed = store->Serialize(WinePrefixStore::kSystem);
    EXPECT_TRUE(SameButTimestamps(store->Serialize(WinePrefixStore::kSystem), changed));
  }
}

// Looking up a value a key's section surely lacks, as the InfoTip clean-up does for every class,
// decodes none of its values; one it holds is found in any case.
TEST_F(WinePrefixStoreTest, ALookupOfAnAbsentValueDecodesNothing) {
  auto store = OpenStore();
  const char* key_path = "Software\\Classes\\CLSID\\{0000031A-0000-0000-C000-000000000046}";
  const RegNode* node = store->Find(u"\\REGISTRY\\Machine\\" + Utf8ToUtf16(key_path));
  ASSERT_NE(node, nullptr);
  KeyHandle k = 0;
  ASSERT_EQ(store->OpenKey(kHklm, key_path, reg::kKeyAllAccess, &k), reg::kSuccess);
  std::string data;
  EXPECT_EQ(store->QueryValue(k, "InfoTip", nullptr, &data), reg::kFileNotFound);
  EXPECT_EQ(store->DeleteValue(k, "InfoTip"), reg::kFileNotFound);
  EXPECT_FALSE(node->ValuesDecoded());
  EXPECT_EQ(store->QueryValue(k, "", nullptr, &data), reg::kSuccess);
  EXPECT_EQ(data, std::string("ClassMoniker", 13));
  store->CloseKey(k);
}

// All reading of the three files goes through one window of memory: values read from keys of
// the files by turns, with a file written out meanwhile, are the values each file holds.
TEST_F(WinePrefixStoreTest, ValuesReadFromTheFilesByTurnsAreEachFilesOwn) {
  const auto expected = AllValues(*OpenStore());
  auto store = OpenStore();
  std::vector<std::vector<const RegNode*>> keys;
  for (const std::u16string& branch : {u"\\REGISTRY\\Machine" + std::u16string(),
                                       u"\\REGISTRY\\User\\" + store->UserSid(),
                                       u"\\REGISTRY\\User\\.Default" + std::u16string()}) {
    std::vector<const RegNode*>& in_file = keys.emplace_back();
    std::vector<const RegNode*> todo{store->Find(branch)};
    while (!todo.empty()) {
      const RegNode* node = todo.back();
      todo.pop_back();
      in_file.push_back(node);
      for (std::size_t i = node->ChildCount(); i-- > 0;) todo.push_back(&node->ChildAt(i));
    }
  }
  std::size_t read = 0;
  for (std::size_t i = 0; read < keys[0].size() + keys[1].size() + keys[2].size(); ++i) {
    for (const auto& in_file : keys) {
      if (i >= in_file.size()) continue;
      EXPECT_TRUE(in_file[i]->Values() == expected.at(in_file[i]->Path())) << Utf16ToUtf8(in_file[i]->Path());
      ++read;
    }
    if (i == 20) {
      EXPECT_TRUE(store->Serialize(WinePrefixStore::kUser) == Original("user.reg"));
    }
  }
}

// Reads of system.reg that give other bytes from a chosen place on, as if another program had
// changed the file within one tick of the file system's clock, so that its identity stayed the
// same; or that fail, as a failing disk does.
class AlteringOps : public posix::FileOps {
 public:
  explicit AlteringOps(std::string path) : path_(std::move(path)) {}
  ssize_t Pread(int fd, char* into, std::size_t size, off_t offset) override {
    if (fail && IsTheFile(fd)) {
      errno = EIO;
      return -1;
    }
    const ssize_t n = posix::FileOps::Pread(fd, into, size, offset);
    if (altered >= 0 && altered >= offset && altered < offset + n && IsTheFile(fd)) into[altered - offset] ^= 1;
    return n;
  }
  off_t altered = -1;
  bool fail = false;

 private:
  bool IsTheFile(int fd) const {
    struct stat a{}, b{};
    return fstat(fd, &a) == 0 && stat(path_.c_str(), &b) == 0 && a.st_ino == b.st_ino;
  }
  std::string path_;
};

// The value as the "A" interface gives it, without its terminator.
std::string ProductName(RegistryStore& store) {
  KeyHandle k = 0;
  EXPECT_EQ(store.OpenKey(kHklm, "Software\\Microsoft\\Windows NT\\CurrentVersion", reg::kKeyRead, &k),
            reg::kSuccess);
  struct Closer {
    RegistryStore& store;
    KeyHandle key;
    ~Closer() { store.CloseKey(key); }
  } closer{store, k};
  std::uint32_t type = 0;
  std::string data;
  EXPECT_EQ(store.QueryValue(k, "ProductName", &type, &data), reg::kSuccess);
  return data.substr(0, data.find('\0'));
}

// Text of a key changed in the file after loading, however the change came: the key's values are
// never read from it, and no commit writes anything.
TEST_F(WinePrefixStoreTest, TextChangedInTheFileIsNeverUsed) {
  const std::string original = Original("system.reg");
  const off_t product = static_cast<off_t>(original.find("Microsoft Windows 7"));
  struct Case {
    const char* what;
    bool on_disk;  // written to the file for real, not only read so
  } cases[] = {{"read so, the identity unchanged", false}, {"rewritten in place, the same size", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchPrefix::WriteText(prefix_.File("system.reg"), original);
    const std::vector<std::string> entries = PrefixEntries();
    AlteringOps ops(prefix_.File("system.reg"));
    auto store = OpenStore(&ops);
    SetFontValue(*store);
    if (c.on_disk) {
      RewriteSameSize(prefix_, original);
    } else {
      ops.altered = product;
    }
    try {
      ProductName(*store);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("changed by another program"));
    }
    try {
      store->Commit();
      ADD_FAILURE() << "committed";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("changed by another program"));
    }
    EXPECT_EQ(PrefixEntries(), entries);
    EXPECT_TRUE(store->IsChanged(WinePrefixStore::kSystem));
    if (!c.on_disk) {
      EXPECT_TRUE(OnDisk("system.reg") == original);
      // Read right again, the same store commits.
      ops.altered = -1;
      EXPECT_EQ(ProductName(*store), "Microsoft Windows 7");
      store->Commit();
      EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
    }
  }
}

// A change in text that the commit does not copy, because its keys were deleted, is found all the
// same: the whole file is checked.
TEST_F(WinePrefixStoreTest, AChangeInTheTextOfDeletedKeysStopsTheCommit) {
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  text += "\n[Software\\\\A] 1700000000\n#time=1d9e1d2c2d50000\n\"v\"=dword:1\n";
  for (int i = 0; i < 3000; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\n[Software\\\\Gone\\\\Key%05d] 1700000000\n#time=1d9e1d2c2d50000\n\"v\"=\"%064d\"\n", i, i);
    text += line;
  }
  text += "\n[Software\\\\Z] 1700000000\n#time=1d9e1d2c2d50000\n\"v\"=dword:2\n";
  ScratchPrefix::WriteText(prefix_.File("system.reg"), text);
  for (bool altered : {true, false}) {
    SCOPED_TRACE(altered);
    AlteringOps ops(prefix_.File("system.reg"));
    PrefixStoreOptions options;
    options.ops = &ops;
    options.server_tmp_root = prefix_.tmp();
    options.window = 1 << 16;  // the blocks in the middle are read for no key's text
    auto store = WinePrefixStore::Open(prefix_.dir(), options);
    struct NoCommit : ForwardingStore {
      using ForwardingStore::ForwardingStore;
      void Commit() override {}
    } view(*store);
    DeleteAllSubkeys(view, "HKEY_LOCAL_MACHINE\\Software\\Gone");
    if (altered) {
      ops.altered = static_cast<off_t>(text.size() / 2);
      EXPECT_THROW(store->Commit(), Exception);
      EXPECT_TRUE(OnDisk("system.reg") == text);
    } else {
      store->Commit();
      EXPECT_EQ(OnDisk("system.reg").find("Key0"), std::string::npos);
    }
  }
}

// A read that fails fails the use that needed it, and the commit, which writes nothing; the same
// store works once the reads do.
TEST_F(WinePrefixStoreTest, AFailedReadFailsItsUseAndTheCommit) {
  const std::vector<std::string> entries = PrefixEntries();
  AlteringOps ops(prefix_.File("system.reg"));
  auto store = OpenStore(&ops);
  SetFontValue(*store);
  ops.fail = true;
  EXPECT_THROW(ProductName(*store), Exception);
  try {
    store->Commit();
    ADD_FAILURE() << "committed";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot read back " + prefix_.File("system.reg")));
  }
  EXPECT_TRUE(OnDisk("system.reg") == Original("system.reg"));
  EXPECT_EQ(PrefixEntries(), entries);
  ops.fail = false;
  EXPECT_EQ(ProductName(*store), "Microsoft Windows 7");
  store->Commit();
  EXPECT_TRUE(OnDisk("system.reg") == store->Serialize(WinePrefixStore::kSystem));
}

}  // namespace
}  // namespace tidra::wine
