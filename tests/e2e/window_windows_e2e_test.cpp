// tidra.exe under Wine on a virtual X server, on copies of the sample prefix: the clean-ups on the
// running registry through Wine's server, its boxes answered by the test hook's script, and on a
// prefix that Wine reports as Windows 98 the boot-time check and the follow-up run. The restart
// is the hook's double: it is noted in the log, never made.

#include <gmock/gmock.h>
#include <pwd.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ReadBytes;
using testsupport::SamplePrefix;
using testsupport::Wine;

const std::string kZones = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones\\\\";

std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string ReadText(const fs::path& path) { return ReadBytes(path).value_or(""); }

// A sample prefix and a scratch folder holding a copy of tidra.exe (its settings file lies beside
// it), the script and its log.
class WindowsWindowRun {
 public:
  WindowsWindowRun() { fs::copy_file(TIDRA_WINDOW_EXE, exe()); }

  const fs::path& prefix() const { return prefix_.Dir(); }
  fs::path exe() const { return root_ / "tidra.exe"; }

  // Makes Wine report the Windows version ("win98") for the prefix.
  void SetVersion(const std::string& name) {
    std::ofstream(prefix() / "user.reg", std::ios::app)
        << "\n[Software\\\\Wine] 1797225980\n\"Version\"=\"" << name << "\"\n";
  }

  // Sets the screen's density that Wine reports for the prefix, in dots per inch, where winecfg
  // sets it: the user's desktop settings and the current hardware profile's fonts (96 there in
  // the sample).
  void SetDpi(int dpi) {
    char value[16];
    std::snprintf(value, sizeof value, "%08x", dpi);
    std::ofstream(prefix() / "user.reg", std::ios::app)
        << "\n[Control Panel\\Desktop] 1797225980\n\"LogPixels\"=dword:" << value << "\n";
    const std::string was = "\"LogPixels\"=dword:00000060";
    std::string system = Reg("system.reg");
    for (std::size_t at = system.find(was); at != std::string::npos; at = system.find(was, at + 1)) {
      system.replace(at + was.size() - 8, 8, value);
    }
    std::ofstream(prefix() / "system.reg", std::ios::trunc) << system;
  }

  // A file in the scratch folder, in Windows' spelling and in Linux'.
  fs::path File(const std::string& name) const { return root_ / name; }

  // Runs the copy with the script's lines and waits for the prefix's server to write the
  // registry files; gives the exit status.
  int Run(const std::string& script, const std::string& arg = "") {
    std::ofstream(root_ / "script", std::ios::trunc) << script;
    fs::remove(root_ / "script.log");
    std::vector<std::string> command = {WindowsPath(exe())};
    if (!arg.empty()) command.push_back(arg);
    const Wine::Result run =
        Wine::Run(prefix(), command, {"TZ=UTC0", "TIDRA_TEST_SCRIPT=" + WindowsPath(root_ / "script")});
    Wine::Finish(prefix());
    return run.status;
  }
  std::string Log() const { return ReadText(root_ / "script.log"); }
  std::string Reg(const char* name) const { return prefix_.Read(name); }

 private:
  SamplePrefix prefix_;
  const tidra::testing::ScratchFolder scratch_{"tidra-exe-e2e"};
  const fs::path& root_ = scratch_.Path();
};

class WindowOnWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Wine::Available()) << "wine and its 64-bit built-in programs are needed";
    ASSERT_TRUE(fs::exists(TIDRA_WINDOW_EXE))
        << TIDRA_WINDOW_EXE << " is missing: scripts/build-windows.sh builds it";
  }
};

TEST_F(WindowOnWindowsTest, RunOnTheLiveRegistryCleansAndReportsAsTheNtFamilyDoes) {
  WindowsWindowRun sample;
  ASSERT_EQ(sample.Run("tick TimeZone\n"
                       "text MyTimeZone Tokyo Standard Time\n"
                       "click cbGO\n"
                       "close\n"),
            0);
  const std::string log = sample.Log();
  EXPECT_THAT(log, HasSubstr("message\tレジストリの整理が終わりました\n"));
  EXPECT_THAT(log, Not(HasSubstr("error\t")));
  EXPECT_THAT(log, Not(HasSubstr("failed\t")));
  EXPECT_THAT(log, Not(HasSubstr("restart")));

  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr(kZones + "Tokyo Standard Time]"));
  EXPECT_THAT(system, Not(HasSubstr(kZones + "Pacific Standard Time]")));
  EXPECT_THAT(system, HasSubstr(kZones + "GMT Standard Time]"));  // "GMT" spares it
  // The state as it was at the run, beside the program.
  EXPECT_THAT(ReadText(sample.exe().parent_path() / "tidra.ini"), HasSubstr("TimeZone=1"));
}

// The keep list in %APPDATA%\Tidra of the prefix's user (Wine names the user as the system does):
// the zone it names stays through the run, with the key below it, and the others go.
TEST_F(WindowOnWindowsTest, TheKeepListKeepsAZoneThroughTheRun) {
  WindowsWindowRun sample;
  const passwd* user = getpwuid(getuid());
  const fs::path list = sample.prefix() / "drive_c" / "users" / (user ? user->pw_name : "root") / "AppData" /
                        "Roaming" / "Tidra" / "keep.txt";
  fs::create_directories(list.parent_path());
  std::ofstream(list, std::ios::binary)
      << "# kept\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\"
         "pacific standard time\r\n";
  ASSERT_EQ(sample.Run("tick TimeZone\n"
                       "text MyTimeZone Tokyo Standard Time\n"
                       "click cbGO\n"
                       "close\n"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("message\tレジストリの整理が終わりました\n"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));
  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr(kZones + "Pacific Standard Time]"));
  EXPECT_THAT(system, HasSubstr(kZones + "Pacific Standard Time\\\\Dynamic DST]"));
  EXPECT_THAT(system, HasSubstr(kZones + "Tokyo Standard Time]"));
  EXPECT_THAT(system, Not(HasSubstr(kZones + "Alaskan Standard Time]")));
}

TEST_F(WindowOnWindowsTest, Windows98RunSchedulesTheCheckAndTheFollowUpRemovesIt) {
  WindowsWindowRun sample;
  sample.SetVersion("win98");
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  std::ofstream(autoexec) << "@ECHO OFF\r\n";

  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\ntick UseOpt\nclick cbGO\n"
                       "answer ok\nclose\n"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("confirm-ok\tレジストリの整理が終わりました\\r\\n\\r\\n"));
  EXPECT_THAT(sample.Log(), HasSubstr("did\trestart\n"));
  EXPECT_EQ(ReadText(autoexec), "@ECHO OFF\r\nscanreg /fix\r\nscanreg /opt\r\n");
  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce]"));
  EXPECT_THAT(system, HasSubstr("\"Tidra\"=\""));
  EXPECT_THAT(system, HasSubstr("tidra.exe msg\""));

  // The next start runs "tidra.exe msg": the lines go, the box shows, the program ends before
  // anyone could press a button. (Wine's own start of the prefix runs the RunOnce command too, so
  // the follow-up may run twice; the second finds nothing left to remove.)
  ASSERT_EQ(sample.Run("click cbGO\n", "msg"), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("information\tレジストリの最適化が完了しました\n"));
  EXPECT_THAT(sample.Log(), HasSubstr("skipped\tclick cbGO\n"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("confirm")));
  EXPECT_EQ(ReadText(autoexec), "@ECHO OFF\r\n");
}

// The layout is made for 96 dots per inch; at 144 the window is half as large again.
TEST_F(WindowOnWindowsTest, TheWindowScalesWithTheScreensDensity) {
  for (const auto& [dpi, width, height] : {std::tuple{96, 352, 293}, std::tuple{144, 528, 440}}) {
    SCOPED_TRACE(dpi);
    WindowsWindowRun sample;
    sample.SetDpi(dpi);
    ASSERT_EQ(sample.Run("grab " + WindowsPath(sample.File("window.png")) + "\nclose\n"), 0);
    EXPECT_EQ(testsupport::PngSize(sample.File("window.png")), std::make_pair(width, height));
  }
}

// The boxes read the same whatever the locale: under C.UTF-8 (how most people run Wine), whose
// box font has no Japanese, each box's text is drawn pixel for pixel as under ja_JP.UTF-8.
TEST_F(WindowOnWindowsTest, BoxesReadTheSameInAnyLocale) {
  ASSERT_TRUE(fs::exists(TIDRA_WINDOW_TEST_EXE)) << TIDRA_WINDOW_TEST_EXE << " is missing";
  const tidra::testing::ScratchFolder pictures("tidra-boxes");
  for (const char* locale : {"ja_JP.UTF-8", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    SamplePrefix prefix;
    const fs::path folder = pictures.Path() / locale;
    fs::create_directory(folder);
    const Wine::Result run = Wine::Run(
        prefix.Dir(),
        {WindowsPath(TIDRA_WINDOW_TEST_EXE), "--gtest_filter=Win32DialogsTest.PicturesOfEveryBox"},
        {std::string("LANG=") + locale, std::string("LC_ALL=") + locale,
         "TIDRA_BOX_PICTURES=" + WindowsPath(folder)});
    Wine::Finish(prefix.Dir());
    ASSERT_EQ(run.status, 0) << run.output;
  }
  for (int box = 0; box < 4; ++box) {
    SCOPED_TRACE(box);
    const std::string text = std::to_string(box) + "-text.png";
    const std::optional<testsupport::PngPixels> japanese =
        testsupport::ReadStoredPng(pictures.Path() / "ja_JP.UTF-8" / text);
    const std::optional<testsupport::PngPixels> plain =
        testsupport::ReadStoredPng(pictures.Path() / "C.UTF-8" / text);
    ASSERT_TRUE(japanese && plain);
    // The text's own pixels, wherever the two boxes' texts overlap; the rest is background.
    const int width = std::min(japanese->width, plain->width);
    const int height = std::min(japanese->height, plain->height);
    int differing = 0, inked = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t a = japanese->rgb[static_cast<std::size_t>(y * japanese->width + x)];
        const std::uint32_t b = plain->rgb[static_cast<std::size_t>(y * plain->width + x)];
        differing += a != b;
        inked += b != plain->rgb[0];
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 100);  // something is written at all
  }
}

}  // namespace
}  // namespace tidra
