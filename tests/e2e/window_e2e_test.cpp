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

TEST(WindowEndToEnd, PrefixServedByAWineServerIsLeftAlone) {
  SamplePrefix sample;
  struct stat st {};
  ASSERT_EQ(::stat(sample.prefix().c_str(), &st), 0);
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const fs::path server = fs::path("/tmp") / (".wine-" + std::to_string(::getuid())) / name;
  fs::create_directories(server);
  std::ofstream(server / "socket") << "";
  const std::string before = sample.Reg("system.reg");

  const int status = sample.Run("tick TimeZone\nclick cbGO\nclose\n");
  fs::remove_all(server);

  EXPECT_NE(status, 0);
  EXPECT_THAT(sample.Log(), HasSubstr("error\t"));
  EXPECT_THAT(sample.Log(), Not(HasSubstr("click")));
  EXPECT_EQ(sample.Reg("system.reg"), before);
}

}  // namespace
}  // namespace tidra::e2e
