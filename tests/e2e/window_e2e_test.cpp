// build/tidra on a sample prefix under Xvfb, its boxes answered by a script.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/keep_cases.h"
#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"
#include "testing/whole_file.h"

namespace tidra::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::FakeServer;
using testsupport::ReadBytes;

std::string ReadText(const fs::path& path) { return ReadBytes(path).value_or(""); }

const std::string kZones = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones\\\\";
const std::string kCountries =
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Telephony\\\\Country List\\\\";

// A sample prefix and a scratch folder that holds a copy of build/tidra (so that its settings
// file, which lies beside the executable, belongs to this test alone), the script with its log,
// the user's state folder (state/, where the backups go), and stand-ins for Wine's tools on PATH
// that record how they were called.
class WindowRun {
 public:
  WindowRun() {
    fs::copy_file(TIDRA_EXE, exe());
    fs::create_directories(root_ / "bin");
    for (const char* tool : {"wine", "wineboot"}) {
      fs::path script = root_ / "bin" / tool;
      std::ofstream(script) << "#!/bin/sh\necho \"" << tool << " $WINEPREFIX $*\" >> "
                            << (root_ / "tools.log").string() << "\n";
      fs::permissions(script, fs::perms::owner_all);
    }
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  const fs::path& prefix() const { return prefix_.Dir(); }
  const fs::path& root() const { return root_; }
  fs::path exe() const { return root_ / "tidra"; }

  // Makes the prefix emulate a Windows version ("win98").
  void SetVersion(const std::string& name) {
    std::ofstream(prefix() / "user.reg", std::ios::app)
        << "\n[Software\\\\Wine] 1797225980\n\"Version\"=\"" << name << "\"\n";
  }

  // Runs the copy of tidra with the script's lines; gives its exit status. The log of boxes and
  // commands is Log() afterwards.
  int Run(const std::string& script, const std::string& args = "",
          const std::string& prefix_dir = "", const std::string& env = "") {
    std::ofstream(root_ / "script", std::ios::trunc) << script;
    fs::remove(root_ / "script.log");
    // X resources (Xft.dpi) are merged by xrdb first; the server keeps them only when it does
    // not reset as xrdb, its last client, leaves.
    std::string program = "'" + exe().string() + "' " + args;
    std::string server = "-a";
    if (!x_resources_.empty()) {
      std::ofstream(root_ / "resources", std::ios::trunc) << x_resources_;
      program = "sh -c \"xrdb -nocpp -merge '" + (root_ / "resources").string() + "' && exec " +
                program + "\"";
      server = "-a -s '-screen 0 1280x1024x24 -noreset'";
    }
    std::string command = "env -u QT_QPA_PLATFORM PATH='" + (root_ / "bin").string() +
                          ":/usr/bin:/bin' WINEPREFIX='" +
                          (prefix_dir.empty() ? prefix().string() : prefix_dir) +
                          "' XDG_STATE_HOME='" + (root_ / "state").string() +
                          "' TIDRA_TEST_SCRIPT='" + (root_ / "script").string() + "' " + env +
                          " timeout 120 xvfb-run " + server + " " + program + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // X resources for the display of the runs that follow, as xrdb reads them.
  void SetXResources(const std::string& lines) { x_resources_ = lines; }
  std::string Log() const { return ReadText(root_ / "script.log"); }
  std::string ToolsLog() const { return ReadText(root_ / "tools.log"); }
  std::string Reg(const char* name) const { return prefix_.Read(name); }
  std::string Settings() const { return ReadText(root_ / "tidra.ini"); }

 private:
  testsupport::SamplePrefix prefix_;
  const tidra::testing::ScratchFolder scratch_{"tidra-e2e"};
  const fs::path& root_ = scratch_.Path();
  std::string x_resources_;
};

TEST(WindowEndToEnd, RunOnANtPrefixCleansTheRegistryFilesAndReports) {
  WindowRun sample;
  const int status = sample.Run(
      "tick TimeZone\n"
      "text MyTimeZone Tokyo Standard Time\n"
      "tick CountryList\n"
      "click cbGO\n"
      "close\n");
  EXPECT_EQ(status, 0);
  const std::string log = sample.Log();
  EXPECT_THAT(log, HasSubstr("message\tレジストリの整理が終わりました\n"));
  EXPECT_THAT(log, Not(HasSubstr("error\t")));
  EXPECT_THAT(log, Not(HasSubstr("failed\t")));

  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr(kZones + "Tokyo Standard Time]"));
  EXPECT_THAT(system, Not(HasSubstr(kZones + "Pacific Standard Time]")));
  EXPECT_THAT(system, HasSubstr(kZones + "GMT Standard Time]"));  // "GMT" spares it
  EXPECT_THAT(system, HasSubstr(kZones + "Greenwich Standard Time]"));  // the prefix's zone
  EXPECT_THAT(system, HasSubstr(kCountries + "81]"));
  EXPECT_THAT(system, Not(HasSubstr(kCountries + "49]")));
  EXPECT_TRUE(sample.ToolsLog().empty());  // no checker, no restart on the NT family
}

// The keep list in the user's settings folder: every entry of the shared table stays through a
// run with every box ticked, and nothing else does.
TEST(WindowEndToEnd, TheKeepListKeepsItsEntriesThroughTheRun) {
  WindowRun sample;
  const fs::path root = sample.exe().parent_path();
  const fs::path additions = root / "additions.reg";
  std::ofstream(additions, std::ios::binary) << testing::kKeepSampleAdditions;
  const std::string cli = "XDG_CONFIG_HOME='" + (root / "no-config").string() + "' '" + TIDRA_CLI + "' --prefix '" +
                          sample.prefix().string() + "' ";
  ASSERT_EQ(std::system((cli + "restore '" + additions.string() + "' >/dev/null").c_str()), 0);
  const testing::KeepSampleCase all = testing::KeepSampleCases().back();
  fs::create_directories(root / "config" / "tidra");
  std::ofstream list(root / "config" / "tidra" / "keep.txt", std::ios::binary);
  for (const std::string& line : all.list) list << line << "\n";
  list.close();

  std::string script;
  for (const char* box : {"UserSoftware", "MachineSoftware", "MSDOS", "OldApplication", "Win16BadApplication",
                          "Win32BadApplication", "TimeZone", "CountryList", "InfoTips", "CursorData"}) {
    script += std::string("tick ") + box + "\n";
  }
  ASSERT_EQ(sample.Run(script + "click cbGO\nclose\n", "", "", "XDG_CONFIG_HOME='" + (root / "config").string() + "'"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("message\tレジストリの整理が終わりました\n"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));

  // What a run without the list would still take is what the list kept.
  FILE* pipe = popen((cli + "clean --all --dry-run").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  std::vector<std::string> deleted;
  for (const std::string& line : testsupport::SplitLines(out)) {
    if (line.starts_with("- ")) deleted.push_back(line);
  }
  std::vector<std::string> kept = all.kept;
  std::sort(deleted.begin(), deleted.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(deleted, kept);
}

// The zones whose sections a system.reg holds, sorted.
std::vector<std::string> ZoneSections(const std::string& system) {
  std::vector<std::string> zones;
  for (std::size_t at = system.find("\n" + kZones); at != std::string::npos;
       at = system.find("\n" + kZones, at + 1)) {
    const std::size_t from = at + 1 + kZones.size();
    const std::string name = system.substr(from, system.find(']', from) - from);
    if (name.find("\\\\") == std::string::npos) zones.push_back(name);
  }
  std::sort(zones.begin(), zones.end());
  return zones;
}

// The window's built-in values, "Tokyo" and 81, on a prefix set to Greenwich.
TEST(WindowEndToEnd, TheBuiltInRunKeepsTokyoGmtAndTheZoneInUse) {
  WindowRun sample;
  ASSERT_EQ(sample.Run("tick TimeZone\ntick CountryList\nclick cbGO\nclose\n"), 0);
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));
  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(ZoneSections(system),
              ElementsAre("GMT Standard Time", "Greenwich Standard Time", "Tokyo Standard Time"));
  EXPECT_THAT(system, HasSubstr(kCountries + "81]"));
  EXPECT_THAT(system, Not(HasSubstr(kCountries + "1]")));
}

// The settings file beside the executable carries the options from one start to the next when
// the window is closed, and the quit button drops what was changed since the last save.
TEST(WindowEndToEnd, OptionsSurviveACloseAndNotAQuit) {
  WindowRun sample;
  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\ntick TimeZone\n"
                       "text MyTimeZone Tokyo Standard Time\nclose\n"),
            0);
  EXPECT_THAT(sample.Settings(), HasSubstr("[Tidra]\r\n"));
  EXPECT_THAT(sample.Settings(), HasSubstr("\r\nTimeZone=1\r\nMyTimeZone=Tokyo Standard Time\r\n"));

  // Started again, the window runs with the options of the last start.
  ASSERT_EQ(sample.Run("click cbGO\nclose\n"), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("message\tレジストリの整理が終わりました\n"));
  std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr(kZones + "Tokyo Standard Time]"));
  EXPECT_THAT(system, Not(HasSubstr(kZones + "Pacific Standard Time]")));

  // Changed, then quit: the next start has the saved options, not these.
  ASSERT_EQ(sample.Run("untick TimeZone\ntick CountryList\ntext MyCountry 49\nclick cbCancel\n"),
            0);
  EXPECT_THAT(sample.Settings(), HasSubstr("\r\nTimeZone=1\r\n"));
  EXPECT_THAT(sample.Settings(), HasSubstr("\r\nCountryList=0\r\n"));
  ASSERT_EQ(sample.Run("click cbGO\nclose\n"), 0);
  system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr(kCountries + "49]"));  // CountryList came back clear
  EXPECT_THAT(system, HasSubstr(kCountries + "1]"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));
}

TEST(WindowEndToEnd, MissingPrefixIsReportedAndNothingIsCreated) {
  WindowRun sample;
  const fs::path missing = sample.root() / "no-such-prefix";
  EXPECT_NE(sample.Run("click cbGO\n", "", missing.string()), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\t"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));  // the window never opened
  EXPECT_FALSE(fs::exists(missing));
}

TEST(WindowEndToEnd, PrefixServedByAWineServerIsLeftAlone) {
  WindowRun sample;
  FakeServer server(sample.prefix());
  const std::string before = sample.Reg("system.reg");

  const int status = sample.Run("tick TimeZone\nclick cbGO\nclose\n");

  EXPECT_NE(status, 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\t"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));
  EXPECT_EQ(sample.Reg("system.reg"), before);
}

// Another user's prefix, which Wine would not run in, is never written, not even by root: the
// window says so in its error box and never opens, the follow-up run included, and nothing is
// created in the prefix.
TEST(WindowEndToEnd, AnotherUsersPrefixIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the prefix to another user needs root";
  WindowRun sample;
  ASSERT_EQ(chown(sample.prefix().c_str(), 65534, 65534), 0);
  auto files = [&sample] {
    std::map<std::string, testsupport::WholeFile> files;
    for (const auto& entry : fs::directory_iterator(sample.prefix())) {
      files[entry.path().string()] = testsupport::WholeFile::Of(entry.path().string());
    }
    return files;
  };
  const auto before = files();
  for (const char* args : {"", "msg"}) {
    SCOPED_TRACE(args);
    EXPECT_NE(sample.Run("tick TimeZone\nclick cbGO\nclose\n", args), 0);
    EXPECT_THAT(sample.Log(), HasSubstr("error\t'" + sample.prefix().string() + "' is not owned by you."));
    EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));
  }
  EXPECT_EQ(files(), before);
}

// The RunOnce line as Wine's file holds it: the program's path on drive Z:, then " msg".
std::string RunOnceLine(const fs::path& exe) {
  std::string line = "\"Tidra\"=\"Z:";
  for (char c : fs::canonical(exe).string()) {
    line += c == '/' ? std::string("\\\\") : std::string(1, c);
  }
  return line + " msg\"";
}

TEST(WindowEndToEnd, Windows98RunSchedulesTheCheckAndTheFollowUpRemovesIt) {
  WindowRun sample;
  sample.SetVersion("win98");
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  std::ofstream(autoexec) << "@ECHO OFF\n";

  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\ntick UseOpt\nclick cbGO\n"
                       "answer ok\nclose\n"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("confirm-ok\tレジストリの整理が終わりました\\r\\n\\r\\n"));
  EXPECT_EQ(ReadText(autoexec), "@ECHO OFF\r\nscanreg /fix\r\nscanreg /opt\r\n");
  const std::string system = sample.Reg("system.reg");
  EXPECT_THAT(system, HasSubstr("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce]"));
  EXPECT_THAT(system, HasSubstr(RunOnceLine(sample.exe())));
  EXPECT_EQ(sample.ToolsLog(), "wineboot " + sample.prefix().string() + " --restart\n");

  // The system's next start runs "tidra msg": the lines go, the box shows, the program ends
  // before anyone could press a button.
  ASSERT_EQ(sample.Run("click cbGO\n", "msg"), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("information\tレジストリの最適化が完了しました\n"));
  EXPECT_THAT(sample.Log(), HasSubstr("skipped\tclick cbGO\n"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("confirm")));
  EXPECT_EQ(ReadText(autoexec), "@ECHO OFF\r\n");
}

// wineboot --restart runs the RunOnce command while its server runs, and waits for it.
TEST(WindowEndToEnd, FollowUpRunsWhileWinebootsServerServesThePrefix) {
  WindowRun sample;
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  std::ofstream(autoexec) << "scanreg /fix\r\nscanreg /opt\r\n";
  const std::string before = sample.Reg("system.reg") + sample.Reg("user.reg");
  FakeServer server(sample.prefix());

  EXPECT_EQ(sample.Run("", "msg"), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("information\tレジストリの最適化が完了しました\n"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));
  EXPECT_FALSE(fs::exists(autoexec));
  EXPECT_EQ(sample.Reg("system.reg") + sample.Reg("user.reg"), before);
}

TEST(WindowEndToEnd, FailedFollowUpUnderAServerStillEnds) {
  WindowRun sample;
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  fs::create_directory(autoexec);  // cannot be read as a file: the follow-up fails
  FakeServer server(sample.prefix());
  EXPECT_EQ(sample.Run("", "msg"), 0);  // ended by itself, not by the test's timeout
  EXPECT_THAT(sample.Log(), HasSubstr("error\tファイル C:\\AUTOEXEC.BAT を作成できません"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("information\t")));
}

// The toolkit's own options are no options of the program: "msg" after one is not the first
// argument, and none of them changes the window or stops the program.
TEST(WindowEndToEnd, TheToolkitTakesNothingFromTheCommandLine) {
  WindowRun sample;
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  const std::string lines = "scanreg /fix\r\nscanreg /opt\r\n";
  std::ofstream(autoexec) << lines;
  ASSERT_EQ(sample.Run("grab " + (sample.root() / "plain.png").string() + "\nclose\n"), 0);
  for (const char* args : {"-reverse msg", "-style fusion msg", "-platform offscreen msg",
                           "-platform foo", "-reverse"}) {
    SCOPED_TRACE(args);
    fs::remove(sample.root() / "with.png");
    EXPECT_EQ(sample.Run("grab " + (sample.root() / "with.png").string() + "\nclose\n", args), 0);
    EXPECT_THAT(sample.Log(), Not(HasSubstr("information\t")));
    EXPECT_EQ(ReadText(autoexec), lines);
    EXPECT_TRUE(ReadText(sample.root() / "with.png") == ReadText(sample.root() / "plain.png"))
        << "the window looks different";
  }
}

// The layout is made for 96 dots per inch; the toolkit scales it by its scale factor, which
// follows the desktop's density (Xft.dpi) unless the user sets one.
TEST(WindowEndToEnd, TheWindowScalesWithTheDensity) {
  struct Case {
    const char* env;
    const char* x_resources;
    int width, height;
  };
  for (const Case& c : {Case{"QT_SCALE_FACTOR=1", "", 352, 293},
                        Case{"QT_SCALE_FACTOR=1.5", "", 528, 440},
                        Case{"", "Xft.dpi: 96\n", 352, 293},
                        Case{"", "Xft.dpi: 144\n", 528, 440}}) {
    SCOPED_TRACE(std::string(c.env) + c.x_resources);
    WindowRun sample;
    sample.SetXResources(c.x_resources);
    const fs::path picture = sample.root() / "window.png";
    ASSERT_EQ(sample.Run("grab " + picture.string() + "\nclose\n", "", "", c.env), 0);
    EXPECT_EQ(testsupport::PngSize(picture), std::make_pair(c.width, c.height));
  }
}

TEST(WindowEndToEnd, Windows98CancelLeavesEverythingAlone) {
  WindowRun sample;
  sample.SetVersion("win98");
  const std::string before = sample.Reg("system.reg");
  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\nclick cbGO\nanswer cancel\n"
                       "close\n"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("confirm-cancel\t"));
  EXPECT_FALSE(fs::exists(sample.prefix() / "drive_c" / "AUTOEXEC.BAT"));
  EXPECT_EQ(sample.Reg("system.reg"), before);
  EXPECT_TRUE(sample.ToolsLog().empty());
}

TEST(WindowEndToEnd, WindowsMeStartsTheCheckerWithWine) {
  WindowRun sample;
  sample.SetVersion("winme");
  const fs::path command = sample.prefix() / "drive_c" / "windows" / "command";
  fs::create_directories(command);
  std::ofstream(command / "scanreg.exe") << "";
  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\nclick cbGO\nclose\n"), 0);
  EXPECT_THAT(sample.Log(), Not(HasSubstr("confirm")));
  // Started detached: give it a moment to write.
  for (int i = 0; i < 100 && sample.ToolsLog().empty(); ++i) ::usleep(20000);
  EXPECT_EQ(sample.ToolsLog(),
            "wine " + sample.prefix().string() + " C:\\windows\\COMMAND\\scanreg.exe /fix\n");
}

// What build/tidra-cli prints for a command, with its exit status in front.
std::string Cli(const std::string& args) {
  const std::string command = std::string("'") + TIDRA_CLI + "' " + args + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n" + output;
  }
  return "popen failed";
}

// The whole registry of the prefix as tidra-cli exports it.
std::string Registry(const fs::path& prefix) {
  return Cli("--prefix '" + prefix.string() + "' export HKLM") +
         Cli("--prefix '" + prefix.string() + "' export HKEY_USERS");
}

std::vector<fs::path> Backups(const fs::path& root) {
  std::vector<fs::path> files;
  const fs::path folder = root / "state" / "tidra" / "backups";
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  }
  return files;
}

// Every run keeps what it deletes; tidra-cli restore puts it back.
TEST(WindowEndToEnd, ARunLeavesOneBackupThatRestoresThePrefix) {
  WindowRun sample;
  const std::string before = Registry(sample.prefix());
  ASSERT_EQ(sample.Run("tick TimeZone\ntick CountryList\ntick InfoTips\nclick cbGO\nclose\n"), 0);
  EXPECT_THAT(sample.Log(), Not(HasSubstr("error\t")));
  EXPECT_NE(Registry(sample.prefix()), before);
  const std::vector<fs::path> backups = Backups(sample.root());
  ASSERT_EQ(backups.size(), 1u);
  const std::string name = backups[0].filename().string();
  EXPECT_TRUE(name.starts_with(sample.prefix().filename().string() + "-20")) << name;
  EXPECT_TRUE(name.ends_with(".reg")) << name;
  EXPECT_EQ(ReadText(backups[0]).substr(0, 2), "\xFF\xFE");

  // The file says which prefix it was taken of (its text is UTF-16; the path is ASCII here), and
  // it goes into no other without --force.
  std::string text = ReadText(backups[0]);
  std::erase(text, '\0');
  EXPECT_THAT(text, HasSubstr("\r\n; tidra backup of " + sample.prefix().string() + " at 20"));
  testsupport::SamplePrefix other;
  const std::string other_before = other.Read("system.reg");
  const std::string refused = Cli("--prefix '" + other.Dir().string() + "' restore '" + backups[0].string() + "'");
  EXPECT_TRUE(refused.starts_with("1\n")) << refused;
  EXPECT_THAT(refused, HasSubstr("is a backup of " + sample.prefix().string()));
  EXPECT_EQ(other.Read("system.reg"), other_before);

  const std::string restored = Cli("--prefix '" + sample.prefix().string() + "' restore '" + backups[0].string() + "'");
  EXPECT_TRUE(restored.starts_with("0\n")) << restored.substr(0, 500);
  EXPECT_TRUE(Registry(sample.prefix()) == before) << "the prefix did not come back";

  // A run that deletes nothing keeps no file.
  ASSERT_EQ(sample.Run("untick UserSoftware\nuntick MachineSoftware\nuntick TimeZone\nuntick CountryList\n"
                       "untick InfoTips\nclick cbGO\nclose\n"),
            0);
  EXPECT_THAT(sample.Log(), HasSubstr("message\t"));
  EXPECT_EQ(Backups(sample.root()).size(), 1u);
}

// Steam names every game's prefix "pfx": the window's backups of one are named after the game.
TEST(WindowEndToEnd, AProtonPrefixsBackupsAreNamedAfterTheGame) {
  WindowRun sample;
  const fs::path home = sample.root() / "home";
  const fs::path steamapps = home / ".local" / "share" / "Steam" / "steamapps";
  const fs::path pfx = steamapps / "compatdata" / "292030" / "pfx";
  fs::create_directories(pfx.parent_path());
  fs::copy(sample.prefix(), pfx, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::ofstream(steamapps / "appmanifest_292030.acf")
      << "\"AppState\"\n{\n\t\"appid\"\t\t\"292030\"\n\t\"name\"\t\t\"The Witcher 3\"\n}\n";
  ASSERT_EQ(sample.Run("tick TimeZone\nclick cbGO\nclose\n", "", pfx.string(), "HOME='" + home.string() + "'"), 0);
  const std::vector<fs::path> backups = Backups(sample.root());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].filename().string().starts_with("steam-292030-The Witcher 3-20"))
      << backups[0].filename();
}

// Started without WINEPREFIX (from the desktop menu) where the launchers keep two prefixes, the
// window asks which to clean; the user picks with the keyboard (X events from outside, as xdotool
// sends them), and the next start offers the same one first.
TEST(WindowEndToEnd, WithoutWinePrefixTheUserPicksAmongTheLaunchersPrefixes) {
  WindowRun sample;
  const fs::path home = sample.root() / "home";
  const fs::path a = home / ".local" / "share" / "wineprefixes" / "a";
  const fs::path b = home / ".local" / "share" / "wineprefixes" / "b";
  for (const fs::path& prefix : {a, b}) {
    fs::create_directories(prefix.parent_path());
    fs::copy(sample.prefix(), prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  const std::string untouched = ReadText(a / "system.reg");
  // Runs the window with the script, waits for the list and presses the keys in it.
  const auto start = [&](const std::string& script, const std::string& keys) {
    std::ofstream(sample.root() / "script", std::ios::trunc) << script;
    const std::string command =
        "env -u QT_QPA_PLATFORM -u WINEPREFIX PATH='" + (sample.root() / "bin").string() +
        ":/usr/bin:/bin' HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (sample.root() / "config").string() +
        "' XDG_STATE_HOME='" + (sample.root() / "state").string() + "' TIDRA_TEST_SCRIPT='" +
        (sample.root() / "script").string() + "' timeout 120 xvfb-run -a sh -c '\"$0\" & "
        "id=$(xdotool search --sync --name \"^Tidra$\" | head -n 1); xdotool windowfocus --sync \"$id\"; "
        "sleep 0.5; xdotool key " + keys + "; wait $!' '" + sample.exe().string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  ASSERT_EQ(start("tick TimeZone\nclick cbGO\nclose\n", "Down Return"), 0);
  EXPECT_EQ(ReadText(a / "system.reg"), untouched);
  const std::string once = ReadText(b / "system.reg");
  EXPECT_NE(once, untouched) << "the second prefix was not cleaned";
  EXPECT_EQ(ReadText(sample.root() / "config" / "tidra" / "prefix"), b.string() + "\n");

  ASSERT_EQ(start("tick CountryList\nclick cbGO\nclose\n", "Return"), 0);
  EXPECT_EQ(ReadText(a / "system.reg"), untouched);
  EXPECT_NE(ReadText(b / "system.reg"), once) << "the last pick was not offered first";
}

TEST(WindowEndToEnd, ARunWhoseBackupCannotBeSavedDeletesNothing) {
  WindowRun sample;
  fs::create_directories(sample.root() / "state");
  std::ofstream(sample.root() / "state" / "tidra") << "a file where the folder should be";
  const std::string before = sample.Reg("system.reg") + sample.Reg("user.reg");
  ASSERT_EQ(sample.Run("tick TimeZone\ntick CountryList\nclick cbGO\nclose\n"), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\tファイル " + (sample.root() / "state").string() + "/tidra/backups/"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("message\t")));
  EXPECT_EQ(sample.Reg("system.reg") + sample.Reg("user.reg"), before);
}

// The exit status and what standard error holds after a shell command; the command's own
// standard error is the file given to it as "$ERR".
std::pair<int, std::string> RunWithErrors(const fs::path& folder, const std::string& command) {
  const fs::path errors = folder / "stderr";
  const std::string line = "ERR='" + errors.string() + "'; " + command + " 2>\"$ERR\"";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(errors)};
}

// Without a display the window ends with status 1 and one line pointing to tidra-cli, before
// Qt is asked to open anything: Qt's own way is to abort (status 134) with lines of its own.
TEST(WindowEndToEnd, WithoutADisplayTheWindowSaysSoInOneLine) {
  WindowRun sample;
  const std::string line =
      "tidra: the window needs a display, and none can be opened here; "
      "tidra-cli does the same work from a terminal\n";
  struct Case {
    const char* name;
    std::string environment;
  };
  for (const Case& c : {
           Case{"NoDisplayAtAll", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
           Case{"EmptyDisplay", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="},
           Case{"DisplayThatCannotBeOpened", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:99999"},
           Case{"WaylandThatCannotBeOpened", "-u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=none-9"},
           Case{"PlatformThatCannotStart", "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"},
       }) {
    SCOPED_TRACE(c.name);
    const auto [status, errors] = RunWithErrors(
        sample.root(), "env " + c.environment + " WINEPREFIX='" + sample.prefix().string() +
                           "' TIDRA_TEST_SCRIPT='" + (sample.root() / "script").string() + "' '" +
                           sample.exe().string() + "' </dev/null >/dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, line);
    EXPECT_FALSE(fs::exists(sample.root() / "script.log"));  // the window never opened
  }
}

// The line is in the user's language, whether the program finds no display named or Qt finds the
// one named unopenable; the window's own texts are Japanese in any locale. build/tidra itself
// runs, as it finds its catalogue beside it (build/locale); it ends before it writes anything.
TEST(WindowEndToEnd, WithoutADisplayTheLineIsInTheUsersLanguage) {
  WindowRun sample;
  const std::string line =
      "tidra: ウィンドウにはディスプレイが必要ですが、ここでは開けません。"
      "端末からは tidra-cli で同じ作業ができます\n";
  for (const char* environment : {"-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                  "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:99999"}) {
    SCOPED_TRACE(environment);
    const auto [status, errors] = RunWithErrors(
        sample.root(), std::string("env -u LANGUAGE ") + environment + " LC_ALL=ja_JP.UTF-8 WINEPREFIX='" +
                           sample.prefix().string() + "' '" + TIDRA_EXE + "' </dev/null >/dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, line);
  }
}

// The window manager reads the program's icon from the window's _NET_WM_ICON.
TEST(WindowEndToEnd, TheWindowShowsItsIconToTheWindowManager) {
  WindowRun sample;
  const auto [status, icons] = RunWithErrors(
      sample.root(),
      "env -u QT_QPA_PLATFORM WINEPREFIX='" + sample.prefix().string() + "' XDG_STATE_HOME='" +
          (sample.root() / "state").string() +
          "' timeout 120 xvfb-run -a sh -c '\"$0\" & pid=$!; "
          "for i in $(seq 100); do xprop -name Tidra _NET_WM_ICON >&2 && break; sleep 0.1; done; "
          "kill $pid' '" +
          sample.exe().string() + "' >/dev/null");
  EXPECT_EQ(status, 0) << icons;
  EXPECT_THAT(icons, HasSubstr("_NET_WM_ICON(CARDINAL) = "));
  EXPECT_THAT(icons, HasSubstr("Icon (16 x 16):"));
}

}  // namespace
}  // namespace tidra::e2e
