/*
 * Checks what SystemAutoIniHost answers from a scratch prefix and fakes: the Windows folder as a
 * host path, whether a folder may hold the settings, and the message shown. Each test builds a
 * WinePrefix on the fixture's folder and hands the host a fake Windows directory and fake dialogs.
 * The tests change the fake's path or the PATH variable under a host that already exists, so the
 * host has to read both at each call rather than keep them from its construction.
 */
#include "backends/wine/system_auto_ini_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/wine/wine_prefix.h"
#include "testing/fake_system.h"
#include "testing/fake_ui.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;

// A prefix whose c: drive is drive_c, removed afterwards.
class SystemAutoIniHostTest : public ::testing::Test {
 protected:
  SystemAutoIniHostTest() {
    fs::create_directories(dir_ / "drive_c" / "windows");
    fs::create_directories(dir_ / "dosdevices");
    // The target is relative to the link's own folder, so from dosdevices it leads to this
    // prefix's drive_c wherever the scratch folder lies.
    fs::create_directory_symlink("../drive_c", dir_ / "dosdevices" / "c:");
  }
  const testing::ScratchFolder scratch_{"tidra-autoini"};
  // Refers into scratch_, so it must stay declared after it; both are ready before the
  // constructor's body runs.
  const fs::path& dir_ = scratch_.Path();
};

TEST_F(SystemAutoIniHostTest, MapsTheWindowsDirectoryToTheHost) {
  WinePrefix prefix(dir_.string());
  FakeWindowsDirectory windows("C:\\WINDOWS");
  FakeDialogs dialogs;
  SystemAutoIniHost host("/opt/tidra/tidra", prefix, windows, dialogs);
  EXPECT_EQ(host.ExecutablePath(), "/opt/tidra/tidra");
  EXPECT_EQ(host.WindowsDirectory(), dir_.string() + "/dosdevices/c:/windows/");

  windows.path = "C:\\windows\\";
  EXPECT_EQ(host.WindowsDirectory(), dir_.string() + "/dosdevices/c:/windows/");

  // A path without a drive, or no Windows directory at all: none.
  windows.path = "windows";
  EXPECT_EQ(host.WindowsDirectory(), "");
  windows.path = "";
  EXPECT_EQ(host.WindowsDirectory(), "");
}

// The folder rules together: a folder of the user's own keeps the settings unless it is one of
// the user's commands.
TEST_F(SystemAutoIniHostTest, KeepsSettingsOutOfTheUsersCommands) {
  WinePrefix prefix(dir_.string());
  FakeWindowsDirectory windows;
  FakeDialogs dialogs;
  SystemAutoIniHost host("/opt/tidra/tidra", prefix, windows, dialogs);
  fs::create_directories(dir_ / "build");
  fs::create_directories(dir_ / ".local" / "bin");
  const std::string build = (dir_ / "build").string() + "/";
  const std::string bin = (dir_ / ".local" / "bin").string() + "/";
  // Copied into saved, since a later setenv may invalidate the text that getenv points to.
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";

  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_TRUE(host.CanWriteFolder(build));
  EXPECT_FALSE(host.CanWriteFolder(bin));
  setenv("PATH", ("/usr/bin:" + build).c_str(), 1);
  EXPECT_FALSE(host.CanWriteFolder(build));
  unsetenv("PATH");
  EXPECT_TRUE(host.CanWriteFolder(build));
  // .local/bin is refused under each PATH tried, though none of them lists it.
  EXPECT_FALSE(host.CanWriteFolder(bin));
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(SystemAutoIniHostTest, ShowsThePlainMessage) {
  WinePrefix prefix(dir_.string());
  FakeWindowsDirectory windows;
  FakeDialogs dialogs;
  SystemAutoIniHost host("/opt/tidra/tidra", prefix, windows, dialogs);
  host.ShowMessage("Can not save to IniFile");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, FakeDialogs::Kind::kMessage);
  EXPECT_EQ(dialogs.shown[0].text, "Can not save to IniFile");
}

}  // namespace
}  // namespace tidra
