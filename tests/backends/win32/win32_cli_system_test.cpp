// tidra-cli's system on Windows: where a chosen clean-up is passed over, and the new files.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "backends/win32/win32_cli_system.h"
#include "core/app/cli.h"
#include "core/platform/file_system.h"
#include "core/registry/store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

#include <windows.h>
#include <sddl.h>

namespace tidra::win32 {
namespace {

// HKEY_CURRENT_USER\Software\Tidra cli <process>: Open, which the user may change, and Locked, which
// lets everyone read it and no more; removed with the object.
class KeysOfTheTest {
 public:
  KeysOfTheTest() : path_(L"Software\\Tidra cli " + std::to_wstring(GetCurrentProcessId())) {
    for (const wchar_t* name : {L"\\Open", L"\\Locked"}) {
      HKEY key = nullptr;
      EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    SetAccess(L"D:P(A;;KR;;;WD)");
  }
  ~KeysOfTheTest() {
    SetAccess(L"D:(A;;KA;;;WD)");
    RegDeleteKeyW(HKEY_CURRENT_USER, (path_ + L"\\Open").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (path_ + L"\\Locked").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
  }
  std::string Path(const char* name) const {
    return "HKEY_CURRENT_USER\\" + std::string(path_.begin(), path_.end()) + "\\" + name;
  }

 private:
  void SetAccess(const wchar_t* sddl) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (path_ + L"\\Locked").c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
    RegCloseKey(key);
  }

  std::wstring path_;
};

TEST(Win32CliSystemTest, AStepIsPassedOverWhereTheUserMayNotDelete) {
  KeysOfTheTest keys;
  Win32CliSystem system(keys.Path("Locked"), keys.Path("Open"));
  EXPECT_EQ(system.ReadOnlyFileFor(HiveOf(CleanupStep::kMsdos)), keys.Path("Locked"));
  EXPECT_EQ(system.ReadOnlyFileFor(HiveOf(CleanupStep::kTimeZone)), keys.Path("Locked"));
  EXPECT_EQ(system.ReadOnlyFileFor(HiveOf(CleanupStep::kUserSoftware)), std::nullopt);
  EXPECT_EQ(system.ReadOnlyFileFor(HiveOf(CleanupStep::kCursorData)), std::nullopt);
  // Under Wine everything may be changed, as by an administrator.
  EXPECT_EQ(Win32CliSystem().ReadOnlyFileFor(HiveOf(CleanupStep::kMsdos)), std::nullopt);
}

TEST(Win32CliSystemTest, PrefixIsAUsageError) {
  Win32CliSystem system;
  try {
    system.OpenRegistry(std::string("C:\\prefix"), true);
    FAIL() << "--prefix was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUsage);
  }
  EXPECT_NE(system.OpenRegistry(std::nullopt, false).store, nullptr);
}

// The running system's registry is its own: there are no prefixes to list or to clean all of,
// and several --prefix are refused as one is.
TEST(Win32CliSystemTest, PrefixesAndEveryPrefixAreUsageErrors) {
  Win32CliSystem system;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prefixes"}, {"prefixes", "--json"}, {"clean", "--all", "--every-prefix"},
        {"clean", "--all", "--prefix", "C:\\a", "--prefix", "C:\\b"}}) {
    SCOPED_TRACE(args.back());
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, system, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(args[0] == "prefixes" || args.back() == "--every-prefix"
                                 ? "the system has no prefixes"
                                 : "on Windows tidra-cli works on the running system's registry"),
              std::string::npos)
        << err.str();
  }
}

// The help speaks of the running system's registry: nothing of a prefix or of --prefix, which is
// refused here, nor of registry files; "/?" asks for it as it does of the system's commands.
TEST(Win32CliSystemTest, TheHelpSpeaksOfTheRunningSystem) {
  Win32CliSystem system;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"clean", "--help"}, {"export", "--help"}, {"restore", "--help"},
        {"/?"}, {"clean", "/?"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, system, out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str().rfind("Usage: tidra-cli " + (args.size() > 1 ? args[0] : std::string("clean")), 0), 0u)
        << out.str();
    EXPECT_EQ(out.str().find("prefix"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("registry file"), std::string::npos) << out.str();
  }
  std::ostringstream out, err;
  RunCli({"--help"}, system, out, err);
  EXPECT_NE(out.str().find("registry of the running system"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("administrator's rights"), std::string::npos) << out.str();
}

TEST(Win32CliSystemTest, ABackupIsNeverWrittenOverAFile) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "tidra-cli-" + std::to_string(GetCurrentProcessId()) + ".reg";
  Win32CliSystem system;
  system.CreateNewFile(path, "first");
  try {
    system.CreateNewFile(path, "second");
    ADD_FAILURE() << "written over " << path;
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileCreate);
    EXPECT_EQ(std::string(e.what()), path + " already exists");
  }
  std::string data;
  EXPECT_TRUE(FileSystem::Default().ReadFile(path, &data));
  EXPECT_EQ(data, "first");
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace tidra::win32
