/*
 * Checks how a Wine prefix is made to answer as Windows would: paths are mapped between drive
 * letters and host folders, the version and the Windows directory are read from the registry, and
 * programs are started through wine and wineboot. The fixtures build on each other: PrefixDir lays
 * out a small prefix on disk, PrefixSystemTest adds an in-memory registry and the system that
 * reads it, and WineToolsTest puts fake tools on PATH. Tests change the folder or the registry
 * first and then ask the same objects again.
 */
#include "backends/wine/prefix_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends/wine/wine_prefix.h"
#include "core/registry/memory_store.h"
#include "core/text/cp932.h"

#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

constexpr KeyHandle kHkcu = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kHklm = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);

// A prefix folder with drive_c/windows, c: linked to drive_c and z: to "/", removed afterwards.
class PrefixDir : public ::testing::Test {
 protected:
  PrefixDir() {
    fs::create_directories(dir_ / "drive_c" / "windows");
    fs::create_directories(dir_ / "dosdevices");
    // The target is relative to dosdevices, so the link leads to this prefix's own drive_c
    // wherever the scratch folder lies.
    fs::create_directory_symlink("../drive_c", dir_ / "dosdevices" / "c:");
    fs::create_directory_symlink("/", dir_ / "dosdevices" / "z:");
  }
  std::string Dir() const { return dir_.string(); }
  static void Touch(const fs::path& p, const std::string& text = "") {
    // The parent folders come first, since opening the stream would fail without them.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

  const tidra::testing::ScratchFolder scratch_{"tidra-prefix"};
  // A reference into scratch_, which must therefore stay declared above it: members are built in
  // the order of their declaration.
  const fs::path& dir_ = scratch_.Path();
};

using WinePrefixTest = PrefixDir;

TEST_F(WinePrefixTest, WindowsPathsMapThroughTheDriveLinks) {
  WinePrefix prefix(Dir());
  // Expected paths run through the link c: and not through drive_c, because the mapping does not
  // resolve the link.
  const std::string c = Dir() + "/dosdevices/c:";
  struct Case {
    const char* windows;
    std::string host;
  };
  // A part that exists takes its spelling from the disk, so WINDOWS becomes windows; a part that
  // does not exist keeps the spelling given, so COMMAND stays in capitals.
  const Case cases[] = {
      {"C:\\AUTOEXEC.BAT", c + "/AUTOEXEC.BAT"},
      {"c:\\windows\\COMMAND\\scanreg.exe", c + "/windows/COMMAND/scanreg.exe"},
      {"C:\\WINDOWS\\", c + "/windows"},  // found ignoring case
      {"C:\\", c},
      {"C:", c},
      {"C:/windows/../x.txt", c + "/x.txt"},
      {"C:\\..\\..\\x.txt", c + "/x.txt"},  // never above the drive's root
      {"Z:\\tmp", Dir() + "/dosdevices/z:/tmp"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.windows);
    auto host = prefix.ToHostPath(k.windows);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, k.host);
  }
  // A bare name, a network share and an empty path have no drive letter, so there is no link to go
  // through and the result is empty.
  EXPECT_FALSE(prefix.ToHostPath("AUTOEXEC.BAT"));
  EXPECT_FALSE(prefix.ToHostPath("\\\\server\\share"));
  EXPECT_FALSE(prefix.ToHostPath(""));
}

TEST_F(WinePrefixTest, ExistingFileIsFoundIgnoringLetterCase) {
  Touch(dir_ / "drive_c" / "autoexec.bat", "x");
  WinePrefix prefix(Dir());
  EXPECT_EQ(prefix.ToHostPath("C:\\AUTOEXEC.BAT"), Dir() + "/dosdevices/c:/autoexec.bat");
}

TEST_F(WinePrefixTest, DoubleByteNamesMapToUtf8) {
  // 表 ends in 0x5C, which is no separator.
  WinePrefix prefix(Dir());
  // Cutting the code page 932 text at each 5C byte would tear 表 apart and leave a stray 95, so the
  // path has to be read character by character.
  auto host = prefix.ToHostPath(Utf8ToCp932("C:\\表\\ファイル.txt"));
  ASSERT_TRUE(host);
  EXPECT_EQ(*host, Dir() + "/dosdevices/c:/表/ファイル.txt");
}

TEST_F(WinePrefixTest, HostPathsAreNamedThroughTheDeepestDrive) {
  Touch(dir_ / "drive_c" / "Program Files" / "tidra");
  WinePrefix prefix(Dir());
  // Both drives contain this file, as z: covers the whole file system. The name uses C: because
  // its target lies deeper.
  EXPECT_EQ(prefix.ToWindowsPath((dir_ / "drive_c" / "Program Files" / "tidra").string()),
            "C:\\Program Files\\tidra");
  EXPECT_EQ(prefix.ToWindowsPath("/usr/bin/env"), "Z:\\usr\\bin\\env");
  EXPECT_EQ(prefix.ToWindowsPath((dir_ / "drive_c").string()), "C:\\");

  fs::remove(dir_ / "dosdevices" / "z:");
  EXPECT_EQ(prefix.ToWindowsPath("/usr/bin/env"), "\\\\?\\unix\\usr\\bin\\env");
}

// A registry with the values the version and the Windows directory are read from.
class PrefixSystemTest : public PrefixDir {
 protected:
  void SetString(KeyHandle root, const std::string& key, const std::string& name,
                 const std::string& value) {
    KeyHandle h = 0;
    // Tests call this again for a key they have already made, so creating an existing key has to
    // succeed too.
    ASSERT_EQ(store.CreateKey(root, key, reg::kKeyAllAccess, &h), reg::kSuccess);
    std::string data = value;
    // Registry strings are stored together with their closing NUL, which counts as part of the
    // data.
    data.push_back('\0');
    ASSERT_EQ(store.SetValue(h, name, reg::kRegSz, data), reg::kSuccess);
    store.CloseKey(h);
  }
  void SetDword(KeyHandle root, const std::string& key, const std::string& name,
                std::uint32_t v) {
    KeyHandle h = 0;
    ASSERT_EQ(store.CreateKey(root, key, reg::kKeyAllAccess, &h), reg::kSuccess);
    // A DWORD is stored lowest byte first, whatever the host's own order: 10 becomes 0A 00 00 00.
    std::string data = {static_cast<char>(v), static_cast<char>(v >> 8),
                        static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    ASSERT_EQ(store.SetValue(h, name, reg::kRegDword, data), reg::kSuccess);
    store.CloseKey(h);
  }
  OsVersionInfoA Version() {
    OsVersionInfoA info{};
    // As on Windows, the caller states the size of the structure before the call.
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(system.GetVersionExA(info));
    return info;
  }

  static constexpr const char* kNt = "Software\\Microsoft\\Windows NT\\CurrentVersion";
  MemoryStore store;
  WinePrefix prefix{Dir()};
  // The system works on the store and the prefix above, so it has to be declared after them; it is
  // then built last and destroyed first. Values that a test sets later are seen through it.
  PrefixSystem system{prefix, store, "/usr/bin/tidra"};
};

TEST_F(PrefixSystemTest, WineVersionSettingGivesWhatWindowsReports) {
  struct Case {
    const char* name;
    std::uint32_t platform, major, minor;
  };
  // The platform is 0 for Win32s, 1 for the Windows 95 line and 2 for the NT line.
  const Case cases[] = {
      {"win95", 1, 4, 0},  {"win98", 1, 4, 10}, {"WinME", 1, 4, 90}, {"nt40", 2, 4, 0},
      {"win2k", 2, 5, 0},  {"winxp", 2, 5, 1},  {"win7", 2, 6, 1},   {"win10", 2, 10, 0},
      {"win31", 0, 3, 10},
  };
  // A version in the registry that the setting has to outrank; if it did not, win95 would come out
  // as 6.1 on the NT platform.
  SetString(kHklm, kNt, "CurrentVersion", "6.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetString(kHkcu, "Software\\Wine", "Version", c.name);
    OsVersionInfoA info = Version();
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    // Five fields of 4 bytes and a text of 128 make 148, and the call must leave that size
    // standing.
    EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
  }
}

TEST_F(PrefixSystemTest, WithoutASettingTheRegistryDecides) {
  // Nothing at all: Wine 8's default, Windows 7.
  OsVersionInfoA info = Version();
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.dwMinorVersion, 1u);

  // This value alone moves the answer from the NT line to the Windows 95 line: "4.10.2222" is
  // split at its dots, and the second part gives the minor version 10.
  SetString(kHklm, "Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.10.2222");
  info = Version();
  EXPECT_EQ(info.dwPlatformId, 1u);
  EXPECT_EQ(info.dwMinorVersion, 10u);

  // The NT key comes first; an unknown setting is passed over.
  SetString(kHkcu, "Software\\Wine", "Version", "win99");
  // The 4.10 value from above is still in the registry, so this also shows which of the two keys
  // is asked first.
  SetString(kHklm, kNt, "CurrentVersion", "5.1");
  SetString(kHklm, kNt, "CurrentBuildNumber", "2600");
  info = Version();
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);

  // The two numbers outrank the text "5.1", which is still there. A minor version of 0 has to
  // count as given, or the 1 of the text would show through.
  SetDword(kHklm, kNt, "CurrentMajorVersionNumber", 10);
  SetDword(kHklm, kNt, "CurrentMinorVersionNumber", 0);
  info = Version();
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
}

TEST_F(PrefixSystemTest, WindowsDirectoryComesFromTheRegistryOrWinesDefault) {
  EXPECT_EQ(system.Path(), "C:\\windows");
  SetString(kHklm, kNt, "SystemRoot", "D:\\WINNT");
  // The same object gives the new directory, so the value is read when asked for and not kept from
  // the first call.
  EXPECT_EQ(system.Path(), "D:\\WINNT");
}

TEST_F(PrefixSystemTest, ExecutableIsNamedAsWindowsInThePrefixNamesIt) {
  // The program handed to the fixture lies outside drive_c, so its name goes through z:.
  EXPECT_EQ(system.ModuleFileName(), "Z:\\usr\\bin\\tidra");
}

TEST(ArgvArgumentsTest, FirstArgumentIsArgvOneInCodePage932) {
  char program[] = "tidra", msg[] = "msg", other[] = "x", japanese[] = "表";
  char* only_program[] = {program, nullptr};
  char* msg_second[] = {program, other, msg, nullptr};
  char* msg_first[] = {program, msg, other, nullptr};
  char* kanji[] = {program, japanese, nullptr};
  // A count of 1 means the program name alone, which gives an empty text rather than an error.
  EXPECT_EQ(ArgvArguments(1, only_program).FirstArgument(), "");
  EXPECT_EQ(ArgvArguments(3, msg_second).FirstArgument(), "x");
  EXPECT_EQ(ArgvArguments(3, msg_first).FirstArgument(), "msg");
  // The argument arrives in UTF-8 and is given back as the two code page 932 bytes of 表.
  EXPECT_EQ(ArgvArguments(2, kanji).FirstArgument(), "\x95\x5c");
}

// Fake `wine` and `wineboot` on PATH that record their arguments and WINEPREFIX.
class WineToolsTest : public PrefixSystemTest {
 protected:
  WineToolsTest() {
    const char* path = std::getenv("PATH");
    // The text is copied because the pointer from getenv may no longer hold once setenv changes
    // PATH.
    old_path_ = path ? path : "";
    fs::create_directories(dir_ / "bin");
  }
  ~WineToolsTest() override { ::setenv("PATH", old_path_.c_str(), 1); }

  void InstallTool(const std::string& name) {
    fs::path tool = dir_ / "bin" / name;
    // Each call adds one line, the prefix and the arguments joined by blanks, such as
    // "<prefix>|--restart". The stream is closed at the end of the statement, before the script
    // can be run; a file still open for writing could not be executed.
    std::ofstream(tool) << "#!/bin/sh\necho \"$WINEPREFIX|$*\" >> " << (dir_ / "calls").string()
                        << "\n";
    fs::permissions(tool, fs::perms::owner_all);
  }
  // PATH is replaced and not extended, so an installed Wine cannot be picked up. The scripts still
  // run: they name /bin/sh in full, and echo is built into the shell.
  void UseOnlyFakeTools() { ::setenv("PATH", (dir_ / "bin").c_str(), 1); }
  std::string Calls(int expected_lines) {
    // The tools are started detached: wait for them to write.
    for (int i = 0; i < 200; ++i) {
      // Opened anew on each of up to 200 rounds, 10 ms apart, as the file may not exist yet.
      // Newlines are counted, so a line only partly written is not taken for a finished one.
      std::ifstream in(dir_ / "calls");
      std::stringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      if (std::count(s.begin(), s.end(), '\n') >= expected_lines) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After about two seconds the wait ends with an empty text, and the caller's comparison fails
    // instead of hanging.
    return {};
  }

  std::string old_path_;
};

TEST_F(WineToolsTest, RestartRunsWinebootForThePrefixWhenWineIsInstalled) {
  UseOnlyFakeTools();
  system.RequestRestart();  // no wineboot: nothing happens
  InstallTool("wineboot");
  system.RequestRestart();
  // One line only: the request made before the tool was installed has left no trace.
  EXPECT_EQ(Calls(1), Dir() + "|--restart\n");
}

TEST_F(WineToolsTest, HiddenStartNeedsTheProgramInThePrefixAndWine) {
  UseOnlyFakeTools();
  InstallTool("wine");
  // Wine is there, but the prefix has no scanreg.exe yet, so the start is refused.
  EXPECT_FALSE(system.StartHidden("C:\\WINDOWS\\COMMAND\\scanreg /fix"));
  EXPECT_FALSE(system.StartHidden(""));
  Touch(dir_ / "drive_c" / "windows" / "command" / "scanreg.exe");
  EXPECT_TRUE(system.StartHidden("C:\\WINDOWS\\COMMAND\\scanreg /fix"));
  // The command gave no ending, and wine gets the name with .exe added. The capitals stay as they
  // were given, although the file on disk is windows/command/scanreg.exe, and the arguments follow
  // unchanged.
  EXPECT_EQ(Calls(1), Dir() + "|C:\\WINDOWS\\COMMAND\\scanreg.exe /fix\n");

  // Now the program is there and wine is not, which has to refuse the start just the same.
  fs::remove(dir_ / "bin" / "wine");
  EXPECT_FALSE(system.StartHidden("C:\\WINDOWS\\COMMAND\\scanreg /fix"));
}

TEST_F(PrefixSystemTest, FilesAtWindowsPathsLiveInTheDrive) {
  PrefixFileSystem files(prefix, FileSystem::Default());
  EXPECT_FALSE(files.FileExists("C:\\AUTOEXEC.BAT"));
  // No such file exists yet, so it is created with the capitals given; the calls after this reach
  // it under other spellings.
  ASSERT_TRUE(files.WriteFileAtomically("C:\\AUTOEXEC.BAT", "scanreg /fix\r\n"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "drive_c" / "AUTOEXEC.BAT"));
  EXPECT_TRUE(files.FileExists("c:\\autoexec.bat"));
  std::string data;
  ASSERT_TRUE(files.ReadFile("C:\\autoexec.BAT", &data));
  EXPECT_EQ(data, "scanreg /fix\r\n");
  EXPECT_FALSE(files.FileExists("C:\\WINDOWS"));  // a directory
  EXPECT_TRUE(files.RemoveFile("C:\\AUTOEXEC.BAT"));
  EXPECT_FALSE(fs::exists(dir_ / "drive_c" / "AUTOEXEC.BAT"));
  // There is no link q: in dosdevices, so the path leads nowhere and the file counts as missing.
  EXPECT_FALSE(files.FileExists("Q:\\AUTOEXEC.BAT"));
  // A name without a drive cannot be mapped, and the write is refused rather than made in the
  // current folder.
  EXPECT_FALSE(files.WriteFileAtomically("AUTOEXEC.BAT", "x"));
}

}  // namespace
}  // namespace tidra
