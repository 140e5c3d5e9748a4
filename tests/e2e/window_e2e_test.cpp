// build/tidra on a sample prefix under Xvfb, its boxes answered by a script.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/sample_prefix.h"

namespace tidra::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kZones = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones\\\\";
const std::string kCountries =
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Telephony\\\\Country List\\\\";

TEST(WindowEndToEnd, RunOnANtPrefixCleansTheRegistryFilesAndReports) {
  SamplePrefix sample;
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
  EXPECT_THAT(system, Not(HasSubstr(kZones + "GMT Standard Time]")));  // only "GMT" is kept
  EXPECT_THAT(system, HasSubstr(kCountries + "81]"));
  EXPECT_THAT(system, Not(HasSubstr(kCountries + "49]")));
  EXPECT_TRUE(sample.ToolsLog().empty());  // no checker, no restart on the NT family
}

TEST(WindowEndToEnd, MissingPrefixIsReportedAndNothingIsCreated) {
  SamplePrefix sample;
  const fs::path missing = sample.root() / "no-such-prefix";
  EXPECT_NE(sample.Run("click cbGO\n", "", missing.string()), 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\t"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));  // the window never opened
  EXPECT_FALSE(fs::exists(missing));
}

// Makes the prefix look served by a Wine server (upstream's server directory with its socket)
// for the object's life.
class FakeServer {
 public:
  explicit FakeServer(const fs::path& prefix) {
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) ADD_FAILURE() << "no prefix";
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    dir_ = fs::path("/tmp") / (".wine-" + std::to_string(::getuid())) / name;
    fs::create_directories(dir_);
    std::ofstream(dir_ / "socket") << "";
  }
  ~FakeServer() { fs::remove_all(dir_); }

 private:
  fs::path dir_;
};

TEST(WindowEndToEnd, PrefixServedByAWineServerIsLeftAlone) {
  SamplePrefix sample;
  FakeServer server(sample.prefix());
  const std::string before = sample.Reg("system.reg");

  const int status = sample.Run("tick TimeZone\nclick cbGO\nclose\n");

  EXPECT_NE(status, 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\t"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));
  EXPECT_EQ(sample.Reg("system.reg"), before);
}

// The RunOnce line as Wine's file holds it: the program's path on drive Z:, then " msg".
std::string RunOnceLine() {
  std::string line = "\"Tidra\"=\"Z:";
  for (char c : fs::canonical(TIDRA_EXE).string()) {
    line += c == '/' ? std::string("\\\\") : std::string(1, c);
  }
  return line + " msg\"";
}

TEST(WindowEndToEnd, Windows98RunSchedulesTheCheckAndTheFollowUpRemovesIt) {
  SamplePrefix sample;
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
  EXPECT_THAT(system, HasSubstr(RunOnceLine()));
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
  SamplePrefix sample;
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
  SamplePrefix sample;
  const fs::path autoexec = sample.prefix() / "drive_c" / "AUTOEXEC.BAT";
  fs::create_directory(autoexec);  // cannot be read as a file: the follow-up fails
  FakeServer server(sample.prefix());
  EXPECT_EQ(sample.Run("", "msg"), 0);  // ended by itself, not by the test's timeout
  EXPECT_THAT(sample.Log(), HasSubstr("error\tファイル C:\\AUTOEXEC.BAT を作成できません"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("information\t")));
}

TEST(WindowEndToEnd, Windows98CancelLeavesEverythingAlone) {
  SamplePrefix sample;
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
  SamplePrefix sample;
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

}  // namespace
}  // namespace tidra::e2e
