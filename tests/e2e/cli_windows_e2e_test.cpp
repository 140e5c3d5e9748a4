// tidra-cli.exe under Wine against the Linux tidra-cli, on copies of the sample prefix: the same
// lines, and the same registry after the run, whether the files are edited offline or the running
// registry is changed through Wine's server. The registries are compared as the Linux store loads
// them (an export of each hive, which holds no timestamps).

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/keep_cases.h"
#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using testsupport::SamplePrefix;
using testsupport::Wine;

// Wine sets the prefix to the zone of the host's time zone whenever it starts; the sample's zone,
// Greenwich, is that of UTC.
const std::vector<std::string> kWineEnv = {"TZ=UTC0"};

std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out;
};

Result Shell(const std::string& command) {
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The Linux tidra-cli on a prefix; standard error dropped. locale: LC_ALL for it, where given.
Result Linux(const fs::path& prefix, const std::vector<std::string>& args, const std::string& locale = "") {
  std::string command = (locale.empty() ? "" : "LC_ALL=" + Quote(locale) + " ") + Quote(TIDRA_CLI) + " --prefix " +
                        Quote(prefix.string());
  for (const std::string& arg : args) command += " " + Quote(arg);
  return Shell(command + " 2>/dev/null");
}

// tidra-cli.exe under Wine in the prefix. locale: Wine's LC_ALL, which sets the user's language,
// where given.
Result Windows(const fs::path& prefix, const std::vector<std::string>& args, const std::string& locale = "") {
  std::vector<std::string> command = {TIDRA_CLI_EXE};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<std::string> env = kWineEnv;
  if (!locale.empty()) env.push_back("LC_ALL=" + locale);
  const Wine::Result run = Wine::Run(prefix, command, env);
  return {run.status, run.output};
}

// Starts Wine in the prefix for a command that changes nothing, and waits for its server to end:
// what Wine itself writes whenever it starts is then in the files.
void StartWineOnce(const fs::path& prefix) {
  Wine::Run(prefix, {"reg", "query", "HKLM\\Software\\Wine"}, kWineEnv);
  Wine::Finish(prefix);
}

// Both hives as the Linux store reads them.
std::string Registry(const fs::path& prefix) {
  std::string text;
  for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS"}) {
    const Result exported = Linux(prefix, {"export", root});
    EXPECT_EQ(exported.status, 0) << root;
    text += exported.out;
  }
  return text;
}

// Where two long texts first part, for a failure message that stays short.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = testsupport::SplitLines(a), y = testsupport::SplitLines(b);
  const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  if (i == x.end() && j == y.end()) return "none";
  return "line " + std::to_string(i - x.begin() + 1) + ": \"" + (i == x.end() ? "(end)" : *i) + "\" against \"" +
         (j == y.end() ? "(end)" : *j) + "\"";
}

std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

class CliOnWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Wine::Available()) << "wine and its 64-bit built-in programs are needed";
    ASSERT_TRUE(fs::exists(TIDRA_CLI_EXE)) << TIDRA_CLI_EXE << " is missing: scripts/build-windows.sh builds it";
  }
};

TEST_F(CliOnWindowsTest, DryRunPrintsWhatLinuxPrintsAndChangesNothing) {
  SamplePrefix linux, windows, untouched;
  const Result expected = Linux(linux.Dir(), {"clean", "--all", "--dry-run"});
  ASSERT_EQ(expected.status, 0);
  const Result dry = Windows(windows.Dir(), {"clean", "--all", "--dry-run"});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(dry.status, 0);
  EXPECT_GT(expected.out.size(), 1000u);
  EXPECT_EQ(dry.out, expected.out) << FirstDifference(dry.out, expected.out);

  StartWineOnce(untouched.Dir());
  const std::string after = Registry(windows.Dir());
  const std::string before = Registry(untouched.Dir());
  EXPECT_EQ(after, before) << FirstDifference(after, before);
}

TEST_F(CliOnWindowsTest, RunLeavesTheRegistryLinuxLeavesAndItsBackupPutsEverythingBack) {
  SamplePrefix linux, windows, untouched;
  StartWineOnce(untouched.Dir());
  const std::string before = Registry(untouched.Dir());

  StartWineOnce(linux.Dir());
  const Result expected = Linux(linux.Dir(), {"clean", "--all"});
  ASSERT_EQ(expected.status, 0);
  const fs::path backup = windows.Dir() / "backup.reg";
  const Result run = Windows(windows.Dir(), {"clean", "--all", "--backup", WindowsPath(backup)});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected.out) << FirstDifference(run.out, expected.out);
  const std::string cleaned = Registry(windows.Dir());
  const std::string cleaned_by_linux = Registry(linux.Dir());
  EXPECT_EQ(cleaned, cleaned_by_linux) << FirstDifference(cleaned, cleaned_by_linux);
  EXPECT_NE(cleaned, before);

  ASSERT_TRUE(fs::exists(backup));
  const Wine::Result import = Wine::Run(windows.Dir(), {"regedit", "/S", WindowsPath(backup)}, kWineEnv);
  Wine::Finish(windows.Dir());
  EXPECT_EQ(import.status, 0);
  const std::string restored = Registry(windows.Dir());
  EXPECT_EQ(restored, before) << FirstDifference(restored, before);
}

// Link keys in a deleted tree: tidra-cli.exe's backup keeps each with its target, and its restore
// makes the links again, through the prefix's Wine server.
TEST_F(CliOnWindowsTest, ABackupPutsBackTheLinksTheRunDeleted) {
  SamplePrefix windows;
  const std::string app_compat = "Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat";
  const std::string in_file = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\MS-DOS Emulation\\\\AppCompat";
  std::ofstream(windows.File("system.reg"), std::ios::app)
      << testsupport::WineLinkSection(in_file + "\\\\Ext", "\\REGISTRY\\Machine\\Software\\Wine")
      << testsupport::WineLinkSection(in_file + "\\\\Loop", "\\REGISTRY\\Machine\\" + app_compat);
  StartWineOnce(windows.Dir());
  const std::string before = Registry(windows.Dir());
  const std::string wine_key = Linux(windows.Dir(), {"export", "HKLM\\Software\\Wine"}).out;
  ASSERT_EQ(Linux(windows.Dir(), {"export", "HKLM\\" + app_compat + "\\Ext"}).out, wine_key);

  const fs::path backup = windows.Dir() / "backup.reg";
  const Result run = Windows(windows.Dir(), {"clean", "--msdos", "--backup", WindowsPath(backup)});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\\AppCompat\\Ext\n"), std::string::npos) << run.out;
  EXPECT_EQ(Linux(windows.Dir(), {"export", "HKLM\\" + app_compat + "\\Ext"}).status, 1);

  const Result restored = Windows(windows.Dir(), {"restore", WindowsPath(backup)});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(restored.status, 0) << restored.out;
  // Each link is a link again: through it, its target.
  EXPECT_EQ(Linux(windows.Dir(), {"export", "HKLM\\" + app_compat + "\\Ext"}).out, wine_key);
  EXPECT_EQ(Linux(windows.Dir(), {"export", "HKLM\\" + app_compat + "\\Loop"}).out,
            Linux(windows.Dir(), {"export", "HKLM\\" + app_compat}).out);
  const std::string after = Registry(windows.Dir());
  EXPECT_EQ(after, before) << FirstDifference(after, before);
}

// tidra-cli.exe records a clean in the history in the user's %LOCALAPPDATA% of the prefix, lists
// it, and undo puts the run back from its backup and is listed first.
TEST_F(CliOnWindowsTest, ACleanIsRecordedAndUndoPutsItBack) {
  SamplePrefix windows;
  StartWineOnce(windows.Dir());
  const std::string before = Registry(windows.Dir());
  const fs::path backup = windows.Dir() / "backup.reg";
  const Result run = Windows(windows.Dir(), {"clean", "--time-zone=Tokyo", "--backup", WindowsPath(backup)});
  ASSERT_EQ(run.status, 0);
  const Result listed = Windows(windows.Dir(), {"history", "--json"});
  EXPECT_EQ(listed.status, 0);
  const std::vector<std::string> records = testsupport::SplitLines(listed.out);
  ASSERT_EQ(records.size(), 3u) << listed.out;  // [, the run, ]
  const std::string& record = records[1];
  for (const std::string& part :
       {std::string("\"program\": \"tidra-cli\", \"registry\": \"the system's registry\", \"launcher\": null, "
                    "\"name\": null, \"cleanups\": [\"--time-zone\"], \"keys\": 227, \"values\": 0, \"backup\": "),
        std::string("\"result\": \"done\", \"message\": null, \"undoes\": null}")}) {
    EXPECT_NE(record.find(part), std::string::npos) << record;
  }
  const std::size_t id_at = record.find("{\"id\": \"") + 8;
  const std::string id = record.substr(id_at, record.find('"', id_at) - id_at);

  const Result undo = Windows(windows.Dir(), {"undo"});
  const Result after = Windows(windows.Dir(), {"history", "--json"});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(undo.status, 0) << undo.out;
  EXPECT_NE(undo.out.find(" values written, 0 keys and 0 values deleted\n"), std::string::npos) << undo.out;
  const std::string restored = Registry(windows.Dir());
  EXPECT_EQ(restored, before) << FirstDifference(restored, before);
  const std::vector<std::string> now = testsupport::SplitLines(after.out);
  ASSERT_EQ(now.size(), 4u) << after.out;
  EXPECT_NE(now[1].find("\"undoes\": \"" + id + "\"}"), std::string::npos) << id << " " << now[1];
  bool found = false;
  for (const auto& user : fs::directory_iterator(windows.Dir() / "drive_c" / "users")) {
    found = found || fs::exists(user.path() / "AppData" / "Local" / "Tidra" / "history.jsonl");
  }
  EXPECT_TRUE(found);
}

TEST_F(CliOnWindowsTest, RunsWhileThePrefixsWineServerIsUp) {
  SamplePrefix linux, windows;
  StartWineOnce(linux.Dir());
  const Result expected = Linux(linux.Dir(), {"clean", "--all", "--dry-run"});
  StartWineOnce(windows.Dir());
  const std::string server = "WINEPREFIX=" + Quote(windows.Dir().string()) + " wineserver";
  ASSERT_EQ(Shell(server + " -p 2>/dev/null").status, 0);
  // The files may not be written now; the running registry may be changed through the server.
  EXPECT_EQ(Linux(windows.Dir(), {"clean", "--all"}).status, 1);
  const Result dry = Windows(windows.Dir(), {"clean", "--all", "--dry-run"});
  const Result run = Windows(windows.Dir(), {"clean", "--all"});
  const Result again = Windows(windows.Dir(), {"clean", "--all", "--dry-run"});
  Shell(server + " -k 2>/dev/null");
  Wine::Finish(windows.Dir());
  EXPECT_EQ(dry.out, expected.out) << FirstDifference(dry.out, expected.out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(expected.out).replace(expected.out.rfind(" would be deleted"), 17, " deleted"));
  EXPECT_EQ(again.out, "0 keys and 0 values would be deleted\n");
}

// The catalogue built into tidra-cli.exe is the one the Linux tidra-cli reads: under a Japanese
// locale both print the same Japanese summary after the same deletion lines.
TEST_F(CliOnWindowsTest, SpeaksJapaneseWhereTheUsersLanguageIsJapanese) {
  SamplePrefix linux, windows;
  const Result expected = Linux(linux.Dir(), {"clean", "--all", "--dry-run"}, "ja_JP.UTF-8");
  ASSERT_EQ(expected.status, 0);
  const Result dry = Windows(windows.Dir(), {"clean", "--all", "--dry-run"}, "ja_JP.UTF-8");
  Wine::Finish(windows.Dir());
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(expected.out.find("を削除します (予行)\n"), std::string::npos);
  EXPECT_EQ(dry.out, expected.out) << FirstDifference(dry.out, expected.out);
}

// The keep list where each finds it: tidra-cli.exe in %APPDATA%\Tidra of the prefix's user (Wine
// names the user as the system does), the Linux tidra-cli under XDG_CONFIG_HOME.
class KeepListOnWindowsTest : public CliOnWindowsTest,
                              public ::testing::WithParamInterface<testing::KeepSampleCase> {
 protected:
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  static fs::path WindowsList(const SamplePrefix& prefix) {
    const passwd* user = getpwuid(getuid());
    return prefix.Dir() / "drive_c" / "users" / (user ? user->pw_name : "root") / "AppData" / "Roaming" / "Tidra" /
           "keep.txt";
  }
  // The sample with what the table needs added, and Wine's own changes made.
  void Prepare(const SamplePrefix& prefix) {
    Write(config_.Path() / "additions.reg", testing::kKeepSampleAdditions);
    ASSERT_EQ(Linux(prefix.Dir(), {"restore", (config_.Path() / "additions.reg").string()}).status, 0);
    StartWineOnce(prefix.Dir());
  }
  Result LinuxWithList(const fs::path& prefix, const std::vector<std::string>& args) {
    std::string command = "XDG_CONFIG_HOME=" + Quote(config_.Path().string()) + " " + Quote(TIDRA_CLI) +
                          " --prefix " + Quote(prefix.string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    return Shell(command + " 2>/dev/null");
  }

  const testing::ScratchFolder config_{"tidra-keep"};
};

TEST_P(KeepListOnWindowsTest, CleanAllKeepsWhatTheLinuxRunKeeps) {
  const testing::KeepSampleCase& c = GetParam();
  std::string list;
  for (const std::string& line : c.list) list += line + "\r\n";  // as Notepad writes it
  SamplePrefix linux, windows;
  Prepare(linux);
  Prepare(windows);
  Write(config_.Path() / "tidra" / "keep.txt", list);
  Write(WindowsList(windows), list);

  const Result expected = LinuxWithList(linux.Dir(), {"clean", "--all"});
  ASSERT_EQ(expected.status, 0);
  const Result run = Windows(windows.Dir(), {"clean", "--all"});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected.out) << FirstDifference(run.out, expected.out);
  for (const std::string& line : c.spared) EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line;
  const std::string cleaned = Registry(windows.Dir());
  const std::string cleaned_by_linux = Registry(linux.Dir());
  EXPECT_EQ(cleaned, cleaned_by_linux) << FirstDifference(cleaned, cleaned_by_linux);
}

INSTANTIATE_TEST_SUITE_P(Lists, KeepListOnWindowsTest, ::testing::ValuesIn(testing::KeepSampleCases()),
                         [](const auto& info) { return info.param.name; });

// A list of comments alone is no list: the run prints what it prints without one.
TEST_F(CliOnWindowsTest, AnEmptyKeepListLeavesTheRunAsItIs) {
  SamplePrefix with, without;
  const Result plain = Windows(without.Dir(), {"clean", "--all", "--dry-run"});
  Wine::Finish(without.Dir());
  const passwd* user = getpwuid(getuid());
  const fs::path list = with.Dir() / "drive_c" / "users" / (user ? user->pw_name : "root") / "AppData" / "Roaming" /
                        "Tidra" / "keep.txt";
  fs::create_directories(list.parent_path());
  std::ofstream(list, std::ios::binary) << "# nothing yet\r\n";
  const Result run = Windows(with.Dir(), {"clean", "--all", "--dry-run"});
  Wine::Finish(with.Dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plain.out) << FirstDifference(run.out, plain.out);
}

TEST_F(CliOnWindowsTest, PrefixIsAUsageErrorOnWindows) {
  SamplePrefix windows;
  const Result run = Windows(windows.Dir(), {"--prefix", windows.Dir().string(), "clean", "--all"});
  Wine::Finish(windows.Dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tidra
