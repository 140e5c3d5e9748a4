// tidra-cli on copies of the sample prefix: what each clean-up lists, that a dry run lists the
// same and touches nothing, the backup that puts it all back, and the exit codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "backends/wine/wine_prefix_store.h"
#include "backends/wine/wine_server.h"
#include "core/app/cli.h"
#include "core/registry/reg_export.h"
#include "core/text/utf.h"
#include "testing/file_flag.h"
#include "testing/sample_prefix.h"
#include "testing/scoped_env.h"
#include "testing/scratch_folder.h"
#include "testing/whole_registry.h"
#include "testing/whole_file.h"
#include "testing/wine_file_ops.h"

namespace tidra {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::SamplePrefix;
namespace fs = std::filesystem;
using testsupport::Wine;

constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
const std::string kCountries = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

struct CliResult {
  int status;
  std::string out;
  std::string err;
  // Splits at line feeds, so the summary that ends a clean or a restore is the last element and
  // the lines before it are what was touched.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// ops: the file operations of the prefix store (null: the system's own).
CliResult Cli(std::vector<std::string> args, posix::FileOps* ops = nullptr) {
  std::ostringstream out, err;
  // Each call gets a new system, as if the program had been started anew, so what one run leaves
  // for the next is in the prefix's files. Tests that need a failing rename or another owner pass
  // their own file operations.
  wine::WineCliSystem system(ops);
  int status = RunCli(args, system, out, err);
  return {status, out.str(), err.str()};
}

// Builds the arguments and runs nothing. The prefix and the command are put in front, so a test
// can still append --dry-run or --backup to the result.
std::vector<std::string> Clean(const SamplePrefix& prefix, std::vector<std::string> options) {
  options.insert(options.begin(), {"--prefix", prefix.Dir().string(), "clean"});
  return options;
}

// The state of one registry file, beyond its content. The time of change shows a file that was
// written again with the same bytes, and mode and owner show one that was replaced by a new file
// without them.
struct FileState {
  std::string bytes;
  long long mtime_ns;
  mode_t mode;
  uid_t owner;
  gid_t group;
  bool operator==(const FileState&) const = default;
};

// Covers the three registry files and nothing else of the folder, so tests that must show that no
// other file appeared look at the folder themselves.
std::map<std::string, FileState> Snapshot(const SamplePrefix& prefix) {
  std::map<std::string, FileState> files;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    struct stat st {};
    stat(prefix.File(name).c_str(), &st);
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns give 2000000005 and two
    // writes within the same second still differ.
    files[name] = {prefix.Read(name), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_mode,
                   st.st_uid, st.st_gid};
  }
  return files;
}

// The last line, or an empty text when nothing was printed, so that a run that failed early gives
// a failed check and not a read past the end.
std::string Summary(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

// What Wine's regedit makes of a .reg file in the prefix (regedit /S), the file named as Wine
// sees it (drive Z: is /).
Wine::Result RegeditImport(const fs::path& prefix, const std::string& file) {
  // /tmp/p/backup.reg becomes Z:\tmp\p\backup.reg; regedit is a Windows program and takes the path
  // in that form.
  std::string windows_path = "Z:" + file;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  return Wine::Run(prefix, {"regedit", "/S", windows_path});
}

// All lines but the summary. A dry run and a real run word the summary differently, so comparing
// their lists needs it gone.
std::vector<std::string> Listed(std::vector<std::string> lines) {
  if (!lines.empty()) lines.pop_back();
  return lines;
}

class CleanOptionTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Runs the same options three times on one prefix. The dry run must leave the files untouched, the
// real one must delete just what the dry one listed, and the third must find nothing, which shows
// that the deletions were saved.
TEST_P(CleanOptionTest, ADryRunListsWhatTheRunDeletesAndChangesNothing) {
  SamplePrefix prefix;
  const auto before = Snapshot(prefix);
  std::vector<std::string> dry_args = Clean(prefix, GetParam());
  dry_args.push_back("--dry-run");
  const CliResult dry = Cli(dry_args);
  ASSERT_EQ(dry.status, 0) << dry.err;
  // Taken straight after the dry run: later in the test the files have changed and would no longer
  // show it.
  EXPECT_EQ(Snapshot(prefix), before);
  EXPECT_THAT(Summary(dry.Lines()), HasSubstr("would be deleted"));

  const CliResult real = Cli(Clean(prefix, GetParam()));
  ASSERT_EQ(real.status, 0) << real.err;
  // The order has to match as well, so the dry run is a true preview of the real one and not
  // merely the same set.
  EXPECT_EQ(Listed(real.Lines()), Listed(dry.Lines()));
  EXPECT_THAT(Summary(real.Lines()), ::testing::EndsWith(" deleted"));
  EXPECT_THAT(Summary(real.Lines()), Not(HasSubstr("would")));

  // Run again, it finds nothing more.
  const CliResult again = Cli(Clean(prefix, GetParam()));
  EXPECT_EQ(again.Lines(), std::vector<std::string>{"0 keys and 0 values deleted"});
}

// Each clean-up runs on its own and then all of them together. The two that keep an entry are
// given a name or number that the sample has, as an unknown one would stop the run.
INSTANTIATE_TEST_SUITE_P(
    EachOption, CleanOptionTest,
    ::testing::Values(std::vector<std::string>{"--user-software"}, std::vector<std::string>{"--machine-software"},
                      std::vector<std::string>{"--msdos"}, std::vector<std::string>{"--old-application"},
                      std::vector<std::string>{"--win16-bad-application"},
                      std::vector<std::string>{"--win32-bad-application"},
                      std::vector<std::string>{"--time-zone", "Tokyo Standard Time"},
                      std::vector<std::string>{"--country", "81"}, std::vector<std::string>{"--info-tips"},
                      std::vector<std::string>{"--cursor-data"}, std::vector<std::string>{"--all"}));

TEST(CliTest, TheCountryCleanUpKeepsOneOfTheSampleCountries) {
  SamplePrefix prefix;
  const CliResult run = Cli(Clean(prefix, {"--country", "$51"}));  // 81, as integer text
  ASSERT_EQ(run.status, 0) << run.err;
  // 239 keys go and one stays, so a run that also deleted the kept country would say 240.
  EXPECT_EQ(Summary(run.Lines()), "239 keys and 0 values deleted");
  // Contains compares whole lines, so the line for country 1 is not satisfied by that of 11 or 81.
  EXPECT_THAT(run.Lines(), Contains("- " + kCountries + "\\1"));
  EXPECT_THAT(run.Lines(), Not(Contains("- " + kCountries + "\\81")));

  // The prefix is opened anew, so the check reads what was saved to the file and not what the run
  // held in memory.
  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  RegNode* list = store->FindKey(kHKLM, u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->ChildAt(0).name, u"81");
}

TEST(CliTest, TimeZonesAreReachedThroughTheLinkAndListedWhereTheyReallyAre) {
  SamplePrefix prefix;
  // The zone is named in lower case but the sample spells it with capitals, so the name to keep
  // has to be matched without regard to case.
  const CliResult run = Cli(Clean(prefix, {"--time-zone", "tokyo standard time"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string zones = "- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\";
  EXPECT_THAT(run.Lines(), Contains(HasSubstr(zones + "Tasmania Standard Time")));
  EXPECT_THAT(run.Lines(), Not(Contains(HasSubstr(zones + "Tokyo Standard Time"))));
}

// A subkey named abc is added to the countries, and the clean-up needs each name as a number. It
// deletes the 239 others and then fails on abc. What went before the failure is still saved and
// counted, and the run ends with 1.
TEST(CliTest, ACountryThatIsNoNumberStopsTheRunAfterTheEarlierOnes) {
  SamplePrefix prefix;
  {
    // The store lives in a block of its own and is gone before the run opens the prefix, so the
    // run starts from what Commit wrote.
    std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
    KeyHandle key = 0;
    ASSERT_EQ(store->CreateKey(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\abc",
                               reg::kKeyAllAccess, &key),
              reg::kSuccess);
    store->CloseKey(key);
    store->Commit();
  }
  // A second clean-up is asked for after the one that fails, and the summary still counts the
  // countries alone.
  const CliResult run = Cli(Clean(prefix, {"--country", "81", "--info-tips"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("'abc' は整数ではありません"));
  EXPECT_EQ(Summary(run.Lines()), "239 keys and 0 values deleted");

  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  RegNode* list = store->FindKey(kHKLM, u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ChildCount(), 2u);  // 81 and abc
}

// The subkeys of a key of the prefix, by name, in the store's order.
std::vector<std::string> Children(const SamplePrefix& prefix, std::u16string_view key) {
  // Opens the prefix anew for each call, so a test sees the saved state. A key that is missing and
  // a key without subkeys both give an empty list.
  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  std::vector<std::string> names;
  if (RegNode* node = store->FindKey(kHKLM, key)) {
    for (std::size_t i = 0; i < node->ChildCount(); ++i) names.push_back(Utf16ToUtf8(node->ChildAt(i).name));
  }
  return names;
}

constexpr std::u16string_view kZoneKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
constexpr std::u16string_view kCountryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

TEST(CliTest, CleanAllKeepsTokyoGmtAndTheZoneThePrefixIsSetTo) {
  SamplePrefix prefix;  // set to Greenwich Standard Time
  const CliResult run = Cli(Clean(prefix, {"--all"}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Of the three, Greenwich stays because the prefix is set to it. The others stay without being
  // named on the command line, as --all brings its own names to keep; 81 stays among the countries
  // in the same way.
  EXPECT_EQ(Children(prefix, kZoneKey),
            (std::vector<std::string>{"GMT Standard Time", "Greenwich Standard Time", "Tokyo Standard Time"}));
  EXPECT_EQ(Children(prefix, kCountryKey), std::vector<std::string>{"81"});
}

// Sets up the chain that leads to the current country: CurrentID in Locations is 3, so Location3
// is the current one, and its Country is 49. Cleaning with 81 to keep must then leave both 49 and
// 81.
TEST(CliTest, TheCountryOfTheCurrentLocationStays) {
  SamplePrefix prefix;
  {
    std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
    KeyHandle key = 0;
    ASSERT_EQ(store->CreateKey(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations\\Location3",
                               reg::kKeyAllAccess, &key),
              reg::kSuccess);
    // A DWORD is stored with its lowest byte first, and 0x31 is 49. The length is given because
    // the text holds zero bytes: without it the string would end after the first one.
    ASSERT_EQ(store->SetValue(key, "Country", reg::kRegDword, std::string("\x31\0\0\0", 4)), reg::kSuccess);  // 49
    store->CloseKey(key);
    // CurrentID belongs to the parent key, not to the location. CreateKey made that parent on the
    // way to Location3, so it is there to be opened.
    ASSERT_EQ(store->OpenKey(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
                             reg::kKeyAllAccess, &key),
              reg::kSuccess);
    ASSERT_EQ(store->SetValue(key, "CurrentID", reg::kRegDword, std::string("\3\0\0\0", 4)), reg::kSuccess);
    store->CloseKey(key);
    store->Commit();
  }
  const CliResult run = Cli(Clean(prefix, {"--country", "81"}));
  ASSERT_EQ(run.status, 0) << run.err;
  // One fewer than the 239 of the plain run with the same option, as country 49 now stays too.
  EXPECT_EQ(Summary(run.Lines()), "238 keys and 0 values deleted");
  EXPECT_EQ(Children(prefix, kCountryKey), (std::vector<std::string>{"49", "81"}));
}

struct UnknownCase {
  std::vector<std::string> options;
  std::string says;  // the one line on standard error
};

// GoogleTest finds this overload by the argument's type and prints the options with a failed case,
// which would otherwise be shown as raw bytes.
void PrintTo(const UnknownCase& c, std::ostream* os) {
  for (const std::string& arg : c.options) *os << arg << ' ';
}

class UnknownKeptNameTest : public ::testing::TestWithParam<UnknownCase> {};

// Deleting every zone or country for a typo helps nobody: nothing is done, dry run or not.
TEST_P(UnknownKeptNameTest, ChangesNothingAndNamesTheCloseOnes) {
  // The same bad name is tried in a plain run, a dry run and one with a backup. The name must be
  // checked before any of their work starts, or the last would leave a backup file behind.
  for (const char* mode : {"", "--dry-run", "--backup"}) {
    SCOPED_TRACE(mode);
    SamplePrefix prefix;
    const auto before = Snapshot(prefix);
    const std::string backup = (prefix.Dir() / "backup.reg").string();
    std::vector<std::string> args = Clean(prefix, GetParam().options);
    if (mode == std::string("--dry-run")) args.push_back(mode);
    // The empty mode matches neither line, so that pass runs with the case's own options and
    // nothing more.
    if (mode == std::string("--backup")) args.insert(args.end(), {mode, backup});
    const CliResult run = Cli(args);
    EXPECT_EQ(run.status, 1);
    // The whole text is compared, so a close name that is suggested where none is expected fails
    // too, as for Mars.
    EXPECT_EQ(run.err, "tidra-cli: " + GetParam().says + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Snapshot(prefix), before);
    EXPECT_FALSE(std::filesystem::exists(backup));
  }
}

// A wrong name is fatal also when --all or a second, valid option stands beside it. $3E7 is
// hexadecimal: 3 * 256 + 14 * 16 + 7 = 999, so it gives the same message as the decimal form, with
// the number in decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownKeptNameTest,
    ::testing::Values(
        UnknownCase{{"--time-zone", "Tokio Standard Time"}, "no time zone \"Tokio Standard Time\"; close: \"Tokyo Standard Time\""},
        UnknownCase{{"--time-zone", "Tokio"}, "no time zone \"Tokio\"; close: \"Tokyo Standard Time\""},
        UnknownCase{{"--time-zone", "Mars"}, "no time zone \"Mars\""},
        UnknownCase{{"--all", "--time-zone", "Tokio"}, "no time zone \"Tokio\"; close: \"Tokyo Standard Time\""},
        UnknownCase{{"--country", "999"}, "no country 999; close: \"299\", \"599\", \"993\""},
        UnknownCase{{"--all", "--country", "$3E7"}, "no country 999; close: \"299\", \"599\", \"993\""},
        UnknownCase{{"--country", "81", "--time-zone", "Mars"}, "no time zone \"Mars\""}));

TEST(CliTest, APrefixWithoutZonesOrCountriesHasNothingToKeep) {
  SamplePrefix prefix;
  // The file is cut down to its header, so neither list exists. The stream is a temporary and
  // closes at the end of the statement, before the run reads the file.
  std::ofstream(prefix.File("system.reg"), std::ios::trunc)
      << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  const CliResult run = Cli(Clean(prefix, {"--time-zone", "Mars", "--country", "999"}));
  // The same names are refused when there is a list to look in. Without one there is nothing to
  // delete either, so they do no harm and the run succeeds.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Lines(), std::vector<std::string>{"0 keys and 0 values deleted"});
}

// A message carries the host path as the terminal shows it, whatever its letters.
TEST(CliTest, AFileNotUnderstoodIsNamedWithItsPathAndPlace) {
  SamplePrefix sample;
  const fs::path prefix = sample.Dir() / "日本語のプレフィックス";
  fs::create_directory(prefix);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) fs::copy_file(sample.File(name), prefix / name);
  std::ofstream(prefix / "system.reg", std::ios::trunc) << "WINE REGISTRY Version 2\n[Software\n";
  const CliResult run = Cli({"--prefix", prefix.string(), "clean", "--all", "--dry-run"});
  EXPECT_EQ(run.status, 1);
  // rfind from position 0 can match only at the start, so this tests how the message begins and
  // leaves the wording of the reason open.
  EXPECT_EQ(run.err.rfind("tidra-cli: " + (prefix / "system.reg").string() + ":2:2: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
}

// A clean-up whose keys are in a read-only file is passed over, as clean-ups pass over keys they
// cannot open; tidra-cli then says which and why, and fails. The others still do their work.
TEST(CliTest, AChosenCleanUpPassedOverForAReadOnlyFileIsReportedAndFails) {
  // others_deleted tells whether clean-ups apart from the ones passed over had work to do: with
  // one option chosen there are none, with --all there are.
  struct Case {
    const char* read_only;
    std::vector<std::string> options;
    std::vector<std::string> passed_over;
    bool others_deleted;
  };
  const Case cases[] = {
      {"system.reg", {"--machine-software"}, {"--machine-software"}, false},
      {"system.reg", {"--machine-software", "--dry-run"}, {"--machine-software"}, false},
      {"user.reg", {"--all"}, {"--user-software", "--cursor-data"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_only);
    SamplePrefix prefix;
    // The write permission is taken from everyone, the owner included, while reading stays
    // possible; the run can look into the file but must treat it as read-only.
    fs::permissions(prefix.File(c.read_only), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const CliResult run = Cli(Clean(prefix, c.options));
    EXPECT_EQ(run.status, 1);
    for (const std::string& option : c.passed_over) {
      EXPECT_THAT(run.err, HasSubstr(option + " was passed over: it needs " + prefix.File(c.read_only).string() +
                                     ", which is read-only"));
    }
    // Each message takes one line, so the number of line ends equals the number of clean-ups
    // passed over, and no other warning can hide among them.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(c.passed_over.size()));
    // With nothing else to do the summary must start with zeros; with --all it must not, which
    // shows that the clean-ups of the other files still ran.
    EXPECT_EQ(Summary(run.Lines()).starts_with("0 keys and 0 values"), !c.others_deleted) << run.out;
  }
}

// A registry file that a rename cannot replace (here immutable: chattr +i) counts as read-only
// from the start, even for root: its clean-ups are passed over and named, the others go, and the
// run does not stop half-way with some files saved.
TEST(CliTest, AnImmutableFileIsPassedOverAndTheOthersAreCleaned) {
  SamplePrefix prefix;
  const std::string user = prefix.File("user.reg").string();
  // The object holds the flag for the length of the test. It has to be dropped again at the end,
  // as a folder with an immutable file in it could not be removed.
  const testsupport::FileFlag immutable(user, FS_IMMUTABLE_FL);
  if (!immutable.set()) {
    // errno still holds the reason of the failed attempt, so the message can say why. A skip is
    // used and not a failure, since most users cannot set the flag.
    GTEST_SKIP() << "cannot make a file immutable here (" << std::strerror(errno)
                 << "): that needs root and a file system with the flag, which tmpfs lacks";
  }
  const testsupport::WholeFile before = testsupport::WholeFile::Of(user);
  const std::string system_before = prefix.Read("system.reg");
  const CliResult run = Cli(Clean(prefix, {"--all"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tidra-cli: --user-software was passed over: it needs " + user +
                         ", which is read-only\ntidra-cli: --cursor-data was passed over: it needs " + user +
                         ", which is read-only\n");
  // The listing must hold keys of the machine and none of the user: what was passed over must not
  // be reported as deleted.
  EXPECT_THAT(run.Lines(), Contains(HasSubstr("- HKEY_LOCAL_MACHINE\\")));
  EXPECT_THAT(run.Lines(), Not(Contains(HasSubstr("HKEY_CURRENT_USER"))));
  // user.reg is compared as a whole file and system.reg is required to differ, so the run saved
  // the one and did not touch the other.
  EXPECT_EQ(testsupport::WholeFile::Of(user), before);
  EXPECT_NE(prefix.Read("system.reg"), system_before);
}

// Should a rename fail all the same after another file was saved, the run lists what the saved
// file held, as gone, and says which files hold the clean and which do not.
TEST(CliTest, ASaveThatStopsAfterAFileWasSavedListsWhatThatFileHeld) {
  // Gives each of the two hives something to clean, then lets the second rename fail. The listing
  // must shrink to what the first file held, because only that is gone.
  SamplePrefix prefix;
  {
    // Something to clean in user.reg too.
    auto store = wine::WinePrefixStore::Open(prefix.Dir().string());
    // An empty key under Software is what --user-software removes, so the dry run is sure to have
    // a line for user.reg.
    KeyHandle key = 0;
    ASSERT_EQ(store->CreateKey(RootKeyValue(RegKey::HKEY_CURRENT_USER), "Software\\Empty", reg::kKeyAllAccess, &key),
              reg::kSuccess);
    store->CloseKey(key);
    store->Commit();
  }
  const CliResult dry = Cli(Clean(prefix, {"--all", "--dry-run"}));
  std::vector<std::string> saved;
  int keys = 0;
  int values = 0;
  // Builds the expected result from the dry run: lines of HKEY_CURRENT_USER belong to user.reg,
  // which will not be saved, and are left out. The others are counted for the summary.
  for (const std::string& line : Listed(dry.Lines())) {
    if (line.starts_with("- HKEY_CURRENT_USER\\")) continue;
    saved.push_back(line);
    // A line with a tab names a value and one without names a key. The conditional picks one of
    // the two counters, and the increment applies to that one.
    ++(line.find('\t') == std::string::npos ? keys : values);
  }
  // Both checks guard the test itself: there must be lines for the saved file and also some for
  // the other, or the comparison below would prove nothing.
  ASSERT_FALSE(saved.empty());
  ASSERT_LT(saved.size(), Listed(dry.Lines()).size());

  // The first rename, that of system.reg, goes through and the second fails. Each file is replaced
  // whole by a rename, so user.reg keeps its old content.
  wine::testing::FaultyOps ops(wine::testing::FaultyOps::Call::kRename, 2);  // user.reg's
  const CliResult run = Cli(Clean(prefix, {"--all"}), &ops);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listed(run.Lines()), saved);
  EXPECT_EQ(Summary(run.Lines()),
            std::to_string(keys) + " keys and " + std::to_string(values) + " values deleted");
  // The message names both files, so the user knows which half of the clean took effect, and ends
  // with the system's own reason.
  EXPECT_EQ(run.err, "tidra-cli: system.reg was saved; user.reg was left as it was: Cannot replace " +
                         prefix.File("user.reg").string() + ": Input/output error.\n");
}

// Another user's prefix, which Wine would not run in, is never written: a run that would write
// it says so in one line and creates nothing, neither in the prefix nor in /tmp; a dry run and an
// export, which only read, go ahead. Through a double that reports another owner, and for real
// as root.
TEST(CliTest, AnotherUsersPrefixIsOnlyRead) {
  // The first pass uses a double and runs for any user; the second changes the owner for real.
  // Both go through the same checks.
  for (const bool really : {false, true}) {
    SCOPED_TRACE(really ? "chown" : "double");
    if (really && geteuid() != 0) {
      // Ends this pass alone. GTEST_SKIP would mark the whole test as skipped although the pass
      // with the double has already been checked.
      std::cout << "[ SKIPPED  ] giving the prefix to another user needs root\n";
      continue;
    }
    SamplePrefix prefix;
    const std::string dir = prefix.Dir().string();
    // Those that stand already belong to an earlier folder of the same inode: the runs make none.
    std::vector<std::string> server_dirs = wine::ServerDirectories(dir);
    // Folders that are there already are dropped from the list, so the check at the end looks only
    // at those that a run could have made.
    std::erase_if(server_dirs, [](const std::string& server) { return fs::exists(server); });
    // The double reports the folder's owner as a number one above the caller's own, which is never
    // the caller, whoever runs the test.
    wine::testing::OwnerOps others(dir, geteuid() + 1);
    posix::FileOps* ops = really ? nullptr : &others;
    if (really) {
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    // The whole folder is recorded by name, not just the registry files, so a backup or a
    // temporary file left behind would show as an extra entry.
    std::map<std::string, testsupport::WholeFile> before;
    for (const auto& entry : fs::directory_iterator(dir)) {
      before[entry.path().string()] = testsupport::WholeFile::Of(entry.path().string());
    }

    // One of the two writing runs asks for a backup inside the prefix, so the refusal has to come
    // before the backup is written as well as before the clean.
    for (const std::vector<std::string>& writing :
         {Clean(prefix, {"--all"}), Clean(prefix, {"--all", "--backup", (prefix.Dir() / "b.reg").string()})}) {
      const CliResult run = Cli(writing, ops);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "tidra-cli: '" + dir + "' is not owned by you. Wine runs in a prefix only for its "
                         "owner, and Tidra changes nothing in it either: run Tidra as the user who owns it.\n");
      EXPECT_EQ(run.out, "");
    }
    const CliResult dry = Cli(Clean(prefix, {"--all", "--dry-run"}), ops);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(Summary(dry.Lines()), HasSubstr("would be deleted"));
    const CliResult exported = Cli({"--prefix", dir, "export", kCountries + "\\81"}, ops);
    EXPECT_EQ(exported.status, 0) << exported.err;

    std::map<std::string, testsupport::WholeFile> after;
    for (const auto& entry : fs::directory_iterator(dir)) {
      after[entry.path().string()] = testsupport::WholeFile::Of(entry.path().string());
    }
    // Compared once after all four runs: neither the refused ones nor the two that only read may
    // have changed, added or removed a file.
    EXPECT_EQ(after, before);
    for (const std::string& server : server_dirs) EXPECT_FALSE(fs::exists(server)) << server;
  }
}

TEST(CliTest, ABackupThatCannotBeWrittenStopsEverything) {
  SamplePrefix prefix;
  const auto before = Snapshot(prefix);
  // The folder of the backup does not exist. The backup has to be written before the first
  // deletion, so its failure can still stop the run with the registry intact.
  const CliResult run = Cli(Clean(prefix, {"--all", "--backup", (prefix.Dir() / "no/such/dir/b.reg").string()}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("nothing was deleted"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Snapshot(prefix), before);
}

// A backup or an export goes to a new file only: whatever stands at the path stays as it is, above
// all the prefix's own registry files under any name, and nothing is deleted.
class CliOutputFileTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// The four files cover the ways a path can be taken: a plain file, a symbolic link to a registry
// file, a hard link to one, and a symbolic link that leads nowhere.
TEST_P(CliOutputFileTest, IsNeverWrittenOverAnything) {
  SamplePrefix prefix;
  const std::filesystem::path dir = prefix.Dir();
  std::ofstream(dir / "kept.reg") << "an earlier backup";
  std::filesystem::create_symlink(dir / "user.reg", dir / "link.reg");
  std::filesystem::create_hard_link(dir / "system.reg", dir / "hard.reg");
  std::filesystem::create_symlink(dir / "nowhere.reg", dir / "dangling.reg");
  std::vector<std::string> args = {"--prefix", dir.string()};
  std::string file;
  for (const std::string& arg : GetParam()) {
    // Arguments ending in .reg stand for files in the prefix's folder and are made into full
    // paths; the others are passed as they are. The last such path is the one the message must
    // name.
    if (arg.ends_with(".reg")) file = (dir / arg).string();
    args.push_back(arg.ends_with(".reg") ? file : arg);
  }
  const auto before = Snapshot(prefix);

  const CliResult run = Cli(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(file));
  // An export has nothing to delete, so this part of the message is asked of clean alone.
  if (GetParam()[0] == "clean") {
    EXPECT_THAT(run.err, HasSubstr("nothing was deleted"));
  }
  EXPECT_EQ(Snapshot(prefix), before);
  EXPECT_EQ(prefix.Read("kept.reg"), "an earlier backup");
  // A plain test for existence follows the link and says that the dangling one is free. Opening it
  // for writing would then create its target, so the target must still be missing.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.reg"));
  // The test itself made four of the nine entries, and the sample brings the other five. A tenth
  // would be an output or a temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 9);  // nothing new
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOutputFileTest,
    ::testing::Values(std::vector<std::string>{"clean", "--all", "--backup", "kept.reg"},
                      std::vector<std::string>{"clean", "--all", "--dry-run", "--backup", "kept.reg"},
                      std::vector<std::string>{"clean", "--all", "--backup", "system.reg"},
                      std::vector<std::string>{"clean", "--user-software", "--backup", "system.reg"},
                      std::vector<std::string>{"clean", "--all", "--backup", "link.reg"},
                      std::vector<std::string>{"clean", "--all", "--backup", "hard.reg"},
                      std::vector<std::string>{"clean", "--all", "--backup", "dangling.reg"},
                      std::vector<std::string>{"export", "HKCU\\Software", "user.reg"},
                      std::vector<std::string>{"export", "HKCU\\Software", "link.reg"},
                      std::vector<std::string>{"export", "HKCU\\Software", "kept.reg"}));

// A dry run and an export only read the files, so a Wine server serving the prefix stops
// neither; one line says that the files may be older than what the server holds. A run that
// deletes is still refused.
TEST(CliTest, OnlyReadingGoesAheadWhileWineRuns) {
  SamplePrefix prefix;
  // The two commands are run first without a server to get their normal output. They change
  // nothing, so the same prefix can serve again once the server is there.
  const CliResult quiet_dry = Cli(Clean(prefix, {"--all", "--dry-run"}));
  const CliResult quiet_export = Cli({"--prefix", prefix.Dir().string(), "export", kCountries + "\\81"});
  const auto before = Snapshot(prefix);
  testsupport::FakeServer server(prefix.Dir());
  const std::string warning = "tidra-cli: warning: a Wine server is running for " +
                              prefix.Dir().string() +
                              "; its registry files may be older than what the server holds\n";

  const CliResult dry = Cli(Clean(prefix, {"--all", "--dry-run"}));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err, warning);
  // The warning goes to standard error and leaves the listing as it was, so output sent to a file
  // or another program is the same with or without a server.
  EXPECT_EQ(dry.out, quiet_dry.out);

  const CliResult exported = Cli({"--prefix", prefix.Dir().string(), "export", kCountries + "\\81"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, warning);
  EXPECT_EQ(exported.out, quiet_export.out);

  // The refusal prints nothing on standard output and leaves the files alone, as a running server
  // would later write its own state over any change.
  const CliResult run = Cli(Clean(prefix, {"--all"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("A Wine server is running"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Snapshot(prefix), before);
}

TEST(CliTest, TheHelpSaysThatTheFileMustBeNew) {
  const CliResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("must be new"));
  EXPECT_THAT(help.out, HasSubstr("registry files"));
}

// Every key and value that the run deleted, with its type and data, as the sample has it.
std::vector<ExportKey> Deleted(const CliResult& run, wine::WinePrefixStore& original) {
  // Turns the run's listing back into keys and values by looking each line up in an untouched
  // sample. A key line stands for the key with all its values, a value line for that value alone.
  std::vector<ExportKey> keys;
  for (const std::string& line : Listed(run.Lines())) {
    // The first two characters are the mark "- ". What follows is the path, and for a value a tab
    // and its name.
    std::string path = line.substr(2);
    std::string value;
    if (auto tab = path.find('\t'); tab != std::string::npos) {
      value = path.substr(tab + 1);
      path.resize(tab);
    }
    // FindKey takes a root and the path below it, so the path is cut after the first backslash:
    // HKEY_CURRENT_USER\Software\X gives Software\X.
    const std::string below = path.substr(path.find('\\') + 1);
    // 0x80000001 is the predefined handle of HKEY_CURRENT_USER. Any other path is looked up in the
    // machine's hive, so a listing with a third root would not be found and would fail below.
    const KeyHandle root = path.rfind("HKEY_CURRENT_USER", 0) == 0 ? 0x80000001 : kHKLM;
    RegNode* node = original.FindKey(root, Utf8ToUtf16(below));
    if (node == nullptr) {
      ADD_FAILURE() << "not in the sample: " << path;
      continue;
    }
    ExportKey key{Utf8ToUtf16(path), {}};
    for (const RegValue& v : node->Values()) {
      // An empty value name means that the line named a key, so all its values are taken. The
      // default value is listed as (Default) but has an empty name in the store, hence the
      // translation.
      if (value.empty() || v.name() == Utf8ToUtf16(value == "(Default)" ? "" : value)) key.values.push_back(v);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

TEST(CliTest, TheBackupPutsBackEverythingTheRunDeleted) {
  SamplePrefix prefix;
  const std::string backup = (prefix.Dir() / "backup.reg").string();
  const CliResult run = Cli(Clean(prefix, {"--all", "--backup", backup}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = testsupport::ReadBytes(backup).value_or("");
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the mark of UTF-16 with the low byte first, and the eight bytes after it spell Wind
  // in that form. This is what regedit writes for its version 5 files.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.substr(2, 8), std::string("W\0i\0n\0d\0", 8));

  if (!Wine::Available()) GTEST_SKIP() << "wine is not installed: the import with regedit was not tried";
  const Wine::Result import = RegeditImport(prefix.Dir(), backup);
  // Wine's server holds the registry in memory and writes the files as it ends, so it has to be
  // finished before the prefix is opened to look at the result.
  Wine::Finish(prefix.Dir());
  ASSERT_EQ(import.status, 0) << import.output;

  // A second copy of the sample gives the original data: the prefix under test has been cleaned
  // and filled again, so it cannot vouch for itself.
  SamplePrefix sample;
  std::unique_ptr<wine::WinePrefixStore> original = wine::WinePrefixStore::Open(sample.Dir().string());
  std::unique_ptr<wine::WinePrefixStore> restored = wine::WinePrefixStore::Open(prefix.Dir().string());
  for (const ExportKey& key : Deleted(run, *original)) {
    const std::u16string below = key.path.substr(key.path.find(u'\\') + 1);
    const KeyHandle root = key.path.rfind(u"HKEY_CURRENT_USER", 0) == 0 ? 0x80000001 : kHKLM;
    RegNode* node = restored->FindKey(root, below);
    ASSERT_NE(node, nullptr) << Utf16ToUtf8(key.path);
    for (const RegValue& value : key.values) {
      // Each value is checked for its type as well as its bytes, as a backup could bring back the
      // same data under another type.
      const RegValue* back = node->Value(value.name());
      ASSERT_NE(back, nullptr) << Utf16ToUtf8(key.path) << " " << Utf16ToUtf8(value.name());
      EXPECT_EQ(back->type(), value.type()) << Utf16ToUtf8(key.path) << " " << Utf16ToUtf8(value.name());
      EXPECT_EQ(back->data(), value.data()) << Utf16ToUtf8(key.path) << " " << Utf16ToUtf8(value.name());
    }
  }
}

TEST(CliTest, ExportWritesRegeditText) {
  SamplePrefix prefix;
  const CliResult run = Cli({"--prefix", prefix.Dir().string(), "export", kCountries + "\\81"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The lines end with CR LF and the values come in order of name. dword:00000051 is hexadecimal
  // for 81, the country's own number.
  EXPECT_EQ(run.out,
            "Windows Registry Editor Version 5.00\r\n\r\n[" + kCountries +
                "\\81]\r\n\"CountryCode\"=dword:00000051\r\n\"InternationalRule\"=\"001EFG\"\r\n"
                "\"LongDistanceRule\"=\"0FG\"\r\n\"Name\"=\"Japan\"\r\n\"SameAreaRule\"=\"G\"\r\n\r\n");
}

std::string BackupText(const std::string& file) {
  const std::string bytes = testsupport::ReadBytes(file).value_or("");
  std::u16string text;
  // Starts at 2 to pass the byte order mark and takes two bytes at a time, the low one first: 57
  // 00 becomes 0x0057, a W. An odd byte at the end is left out.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The bytes go through unsigned char first: where char is signed, one from 0x80 up would be
    // negative and would fill the high half with ones. The shift binds tighter than the bitwise
    // or, so no brackets are needed.
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf16ToUtf8(text);
}

// Where the link at path (below HKEY_LOCAL_MACHINE) points, read as the link itself; "" when no
// link stands there.
std::u16string LinkTarget(const SamplePrefix& prefix, std::u16string_view path) {
  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  KeyHandle key = 0;
  // kOptionOpenLink opens the link itself. Without it the path would lead on to the target, and
  // the check below would find an ordinary key.
  if (store->OpenKeyW(kHKLM, path, reg::kOptionOpenLink, reg::kKeyRead, &key) != reg::kSuccess) return u"";
  bool is_link = false;
  std::u16string target;
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;
  // All conditions must hold: the key says that it is a link, and its first value has the name and
  // the type of a link's target. Otherwise the result stays empty, the same as for no link.
  if (store->QueryIsLink(key, &is_link) == reg::kSuccess && is_link &&
      store->EnumValueW(key, 0, &name, &type, &data) == reg::kSuccess && name == u"SymbolicLinkValue" &&
      type == reg::kRegLink) {
    // The data is UTF-16 with the low byte first and holds the target as an absolute path of the
    // form \REGISTRY\Machine\...
    target = LeBytesToUtf16(data);
  }
  store->CloseKey(key);
  return target;
}

// The MS-DOS compatibility key holds a link back to itself and one to Software\Wine: each goes
// as the link, and nothing outside the key is touched. The backup keeps each link with its target,
// and restoring it makes the links again.
TEST(CliTest, ALinkInADeletedTreeGoesAsTheLinkAndItsTargetStays) {
  SamplePrefix prefix;
  // The same path is needed twice: with single backslashes as the program prints it, and with
  // doubled ones as Wine's registry files write it between brackets.
  const std::string app_compat = "Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat";
  const std::string file_path = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\MS-DOS Emulation\\\\AppCompat";
  // The three keys are appended to the file as text, one ordinary and two links. Loop points to
  // the key that holds it, so a deletion that followed links would go round in circles.
  std::ofstream(prefix.File("system.reg"), std::ios::app)
      << "\n[" << file_path << "\\\\Game.exe] 1797225980\n#time=1dd8b8ba6ea85ca\n\"Flags\"=dword:00000001\n"
      << testsupport::WineLinkSection(file_path + "\\\\Ext", "\\REGISTRY\\Machine\\Software\\Wine")
      << testsupport::WineLinkSection(file_path + "\\\\Loop", "\\REGISTRY\\Machine\\" + app_compat);
  // Wine's own key is exported before the clean, and must hold the Ports key. Ext points to it, so
  // this text shows whether anything was deleted through the link.
  const std::string wine_before = Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\Software\\Wine"}).out;
  ASSERT_THAT(wine_before, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]"));

  const std::string key = "- HKEY_LOCAL_MACHINE\\" + app_compat + "\\";
  // Each link counts as one key with no values, and nothing below a link is listed. That makes
  // three keys in all.
  const std::vector<std::string> listed = {key + "Ext", key + "Game.exe", key + "Loop",
                                           "3 keys and 0 values would be deleted"};
  const CliResult dry = Cli(Clean(prefix, {"--msdos", "--dry-run"}));
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.Lines(), listed);

  const std::string backup = (prefix.Dir() / "backup.reg").string();
  const CliResult run = Cli(Clean(prefix, {"--msdos", "--backup", backup}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listed(run.Lines()), Listed(listed));
  // Had the deletion followed Ext, the keys of Software\Wine would now be missing from this
  // export.
  EXPECT_EQ(Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\Software\\Wine"}).out, wine_before);
  EXPECT_EQ(Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\" + app_compat}).out,
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + app_compat + "]\r\n\r\n");
  // The backup holds the key that went and each link as a key holding its target alone.
  const std::string saved = BackupText(backup);
  // The ordinary key is saved with its value. A link is saved as a key with SymbolicLinkValue of
  // type 6, whose data starts with 5c,00, a backslash in UTF-16.
  EXPECT_THAT(saved, HasSubstr("[HKEY_LOCAL_MACHINE\\" + app_compat + "\\Game.exe]\r\n\"Flags\"=dword:00000001\r\n"));
  EXPECT_THAT(saved, HasSubstr("[HKEY_LOCAL_MACHINE\\" + app_compat +
                               "\\Ext]\r\n\"SymbolicLinkValue\"=hex(6):5c,00,52,00,45,00,47,00,"));
  EXPECT_THAT(saved, HasSubstr("[HKEY_LOCAL_MACHINE\\" + app_compat + "\\Loop]\r\n\"SymbolicLinkValue\"=hex(6):"));

  const CliResult restored = Cli({"--prefix", prefix.Dir().string(), "restore", backup});
  ASSERT_EQ(restored.status, 0) << restored.err;
  const std::string added = "+ HKEY_LOCAL_MACHINE\\" + app_compat + "\\";
  EXPECT_THAT(restored.Lines(), Contains(added + "Ext"));
  EXPECT_THAT(restored.Lines(), Contains(added + "Loop"));
  const std::u16string compat = Utf8ToUtf16(app_compat);
  // Read as links, both must point where they did. Had restore made ordinary keys of them,
  // LinkTarget would return an empty text.
  EXPECT_EQ(LinkTarget(prefix, compat + u"\\Ext"), u"\\REGISTRY\\Machine\\Software\\Wine");
  EXPECT_EQ(LinkTarget(prefix, compat + u"\\Loop"), u"\\REGISTRY\\Machine\\" + compat);
  // Through the link, keys are reached where they really are.
  EXPECT_EQ(Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\" + app_compat + "\\Ext\\Ports"}).out,
            Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\Software\\Wine\\Ports"}).out);
  EXPECT_EQ(Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\Software\\Wine"}).out, wine_before);
  // The same run again finds the same three to delete.
  EXPECT_EQ(Cli(Clean(prefix, {"--msdos", "--dry-run"})).Lines(), listed);
}

// A key or value whose name code page 932 cannot hold is out of the clean-ups' reach: it stays,
// and each one a chosen clean-up would have taken is named, with status 1. One that the clean-up
// would leave anyway is not named.
TEST(CliTest, WhatTheCleanUpsCannotReachIsNamed) {
  SamplePrefix prefix;
  {
    std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
    // Makes a key and, if a name is given, an empty text value in it: two zero bytes are the end
    // mark of a UTF-16 text. The wide calls are used because the names cannot pass through code
    // page 932.
    const auto make = [&store](KeyHandle root, std::u16string_view path, std::u16string_view value = u"") {
      KeyHandle key = 0;
      ASSERT_EQ(store->CreateKeyW(root, path, reg::kKeyAllAccess, &key), reg::kSuccess);
      if (!value.empty()) {
        ASSERT_EQ(store->SetValueW(key, value, reg::kRegSz, std::string(2, '\0')), reg::kSuccess);
      }
      store->CloseKey(key);
    };
    const KeyHandle hkcu = RootKeyValue(RegKey::HKEY_CURRENT_USER);
    make(hkcu, u"Software\\Caf\u00e9");
    // A counter-example: this key holds a value, so it is not empty and --user-software would
    // leave it whatever its name. It must not be named.
    make(hkcu, u"Software\\Full caf\u00e9", u"v");
    make(kHKLM, u"Software\\Classes\\CLSID\\{caf\u00e9}", u"InfoTip");
    // Another counter-example: the key has no InfoTip, so --info-tips has no business with it and
    // must stay silent.
    make(kHKLM, u"Software\\Classes\\CLSID\\{caf\u00e9 2}", u"Other");
    // Here the name that cannot be written is in the middle of a path. The message names that key
    // and not the one below it, as the way down ends there.
    make(kHKLM, u"Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat\\Game\\caf\u00e9\\x");
    make(hkcu, u"Control Panel\\Cursors\\Schemes", u"caf\u00e9");
    store->Commit();
  }
  const std::string compat = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat";
  const std::string why = ": its name cannot be written in code page 932";
  const struct {
    std::string option;
    std::string named;  // "" for nothing
  } cases[] = {
      {"--user-software", "--user-software passed over HKEY_CURRENT_USER\\Software\\Caf\u00e9" + why},
      {"--info-tips", "--info-tips passed over HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{caf\u00e9}" + why},
      {"--msdos", "--msdos passed over " + compat + "\\Game\\caf\u00e9" + why},
      {"--cursor-data", "--cursor-data passed over HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tcaf\u00e9" + why},
      {"--machine-software", ""},
  };
  for (const auto& c : cases) {
    // The dry run comes first, while all is still in place. The real run must then give the same
    // message and status: the key was passed over, so it is still there to be named.
    for (const bool dry_run : {true, false}) {
      std::vector<std::string> options = {c.option};
      if (dry_run) options.push_back("--dry-run");
      const CliResult run = Cli(Clean(prefix, options));
      EXPECT_EQ(run.status, c.named.empty() ? 0 : 1) << c.option << run.err;
      // An empty name in the table means that the option meets no such key in its own place,
      // though the prefix has several elsewhere. Its run must end quietly with 0.
      EXPECT_EQ(run.err, c.named.empty() ? "" : "tidra-cli: " + c.named + "\n") << c.option;
    }
  }
  // Read back through an export, the InfoTip that was passed over is still there, so the message
  // told the truth.
  const CliResult tips = Cli({"--prefix", prefix.Dir().string(), "export", "HKLM\\Software\\Classes\\CLSID\\{caf\u00e9}"});
  EXPECT_THAT(tips.out, HasSubstr("\"InfoTip\"=\"\""));
}

// Memory that runs out ends the command with one line saying so, not the runtime's bare name.
TEST(CliTest, RunningOutOfMemoryEndsWithOneLine) {
  // The exception is thrown when the registry is opened, before any work. RunCli has to catch it
  // and turn it into an exit status, or it would leave the test with the exception.
  struct Exhausted : wine::WineCliSystem {
    Registry OpenRegistry(const std::optional<std::string>&, bool) override { throw std::bad_alloc(); }
  } system;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"clean", "--all"}, system, out, err), 1);
  EXPECT_EQ(err.str(), "tidra-cli: out of memory: the command could not finish; nothing was written\n");
}

struct UsageCase {
  std::vector<std::string> args;
  int status;
  std::string says;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << ' ';
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, BadCallsSayWhatIsWrong) {
  SamplePrefix prefix;
  std::vector<std::string> args = GetParam().args;
  // The word PREFIX stands for the folder of the sample, which is not known when the table of
  // cases is built. Only an argument that is that word alone is replaced.
  for (std::string& arg : args) {
    if (arg == "PREFIX") arg = prefix.Dir().string();
  }
  const auto before = Snapshot(prefix);
  const CliResult run = Cli(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_THAT(run.err, HasSubstr(GetParam().says));
  // A usage error points to the help. The other status in the table, 1, is for a prefix that does
  // not exist, where the command itself was well formed.
  if (GetParam().status == 2) {
    EXPECT_THAT(run.err, HasSubstr("--help"));
  }
  EXPECT_EQ(Snapshot(prefix), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    ::testing::Values(UsageCase{{"--prefix", "PREFIX", "clean", "--everything"}, 2, "--everything"},
                      UsageCase{{"--prefix", "PREFIX", "clean"}, 2, "at least one"},
                      UsageCase{{"--prefix", "PREFIX", "clean", "--dry-run"}, 2, "at least one"},
                      UsageCase{{"--prefix", "PREFIX", "clean", "--country", "8.1"}, 2, "8.1"},
                      UsageCase{{"--prefix", "PREFIX", "clean", "--country"}, 2, "--country"},
                      UsageCase{{"--prefix", "PREFIX"}, 2, "no command"},
                      UsageCase{{"--prefix", "PREFIX", "tidy"}, 2, "tidy"},
                      UsageCase{{"--prefix", "PREFIX", "export"}, 2, "export"},
                      UsageCase{{"--prefix", "/nonexistent/prefix", "clean", "--all"}, 1, "/nonexistent/prefix"}));

using testing::ExpectSameRegistry;
using testing::WholeRegistry;

// Builds the arguments for a restore and runs nothing. Callers that need --force add it to the end
// of the result.
std::vector<std::string> Restore(const SamplePrefix& prefix, const std::string& file, bool dry_run = false) {
  std::vector<std::string> args = {"--prefix", prefix.Dir().string(), "restore", file};
  if (dry_run) args.push_back("--dry-run");
  return args;
}

// Backup, clean and restore give back the registry of before: every key, value, type and data.
TEST(CliRestoreTest, ABackupPutsTheRegistryBackExactly) {
  SamplePrefix prefix;
  const std::vector<ExportKey> before = WholeRegistry(prefix.Dir());
  const std::string backup = (prefix.Dir() / "backup.reg").string();
  const CliResult run = Cli(Clean(prefix, {"--all", "--backup", backup}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Makes sure that the clean took keys away. If it had done nothing, the comparison at the end
  // would hold without the restore having worked.
  ASSERT_NE(WholeRegistry(prefix.Dir()).size(), before.size());

  const CliResult dry = Cli(Restore(prefix, backup, true));
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(Summary(dry.Lines()), HasSubstr("would be written"));
  const CliResult restored = Cli(Restore(prefix, backup));
  ASSERT_EQ(restored.status, 0) << restored.err;
  // As with clean, the dry run must list just what the real one writes, in the same order.
  EXPECT_EQ(Listed(restored.Lines()), Listed(dry.Lines()));
  EXPECT_THAT(Summary(restored.Lines()), ::testing::EndsWith(" values written, 0 keys and 0 values deleted"));
  ExpectSameRegistry(WholeRegistry(prefix.Dir()), before);
}

// A file with a fault anywhere is refused whole: nothing is written, and the message names the
// file, the line and the column.
TEST(CliRestoreTest, ABrokenFileChangesNothing) {
  SamplePrefix prefix;
  const std::string file = (prefix.Dir() / "broken.reg").string();
  // The fault is in the last line, the sixth, where the g of "b"=hex:0g is the tenth character.
  // Before it stand a deletion and a good value, so a restore that wrote while it read would have
  // changed the prefix by then.
  std::ofstream(file) << "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Wine]\r\n"
                         "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=dword:1\r\n\"b\"=hex:0g\r\n";
  const auto before = Snapshot(prefix);
  const CliResult run = Cli(Restore(prefix, file));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tidra-cli: " + file + ":6:10: unexpected text after the entry\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Snapshot(prefix), before);

  // A file that is not there is reported by name too, with the status of a failure and not that of
  // a usage error.
  const CliResult missing = Cli(Restore(prefix, file + ".none"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr(file + ".none"));
}

// Restores file with a time and a memory limit, for a child process, and ends with status 0 when
// it was refused unopened, as a file that is not a regular one.
[[noreturn]] void ExitZeroIfRefusedUnopened(const SamplePrefix& prefix, const std::string& file) {
  // Ends the child by a signal after 20 seconds if a read hangs. The limit of 1 << 32 bytes, 4 GiB
  // of address space, stops a read that never ends from filling the memory.
  alarm(20);
  const rlimit memory{1L << 32, 1L << 32};
  setrlimit(RLIMIT_AS, &memory);
  const CliResult run = Cli(Restore(prefix, file));
  const std::string refusal = "tidra-cli: cannot read " + file + ": not a regular file (a folder, a FIFO or a device)\n";
  // The parent can see little of the child but its exit status, so all the checks are folded into
  // it: 0 only if the status, the empty output and the exact message are all right.
  std::exit(run.status == 1 && run.out.empty() && run.err == refusal ? 0 : 1);
}

// Anything but a regular file is refused before it is opened: a FIFO would wait for a writer and
// /dev/zero would never end. Each is tried in a child process, so that a reader that opens them
// fails the test at the limits instead of hanging it.
TEST(CliRestoreTest, OnlyARegularFileIsRead) {
  SamplePrefix prefix;
  const std::string fifo = (prefix.Dir() / "fifo.reg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (prefix.Dir() / "folder.reg").string();
  fs::create_directory(folder);
  const std::string socket_file = (prefix.Dir() / "socket.reg").string();
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A socket's path has to fit into a small fixed field. The address is set to zeros first, and
  // the strict comparison leaves room for the zero that ends the path.
  ASSERT_LT(socket_file.size(), sizeof address.sun_path);
  std::copy(socket_file.begin(), socket_file.end(), address.sun_path);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const auto before = Snapshot(prefix);
  for (const std::string& file : {fifo, std::string("/dev/zero"), folder, socket_file}) {
    // The statement runs in a child process and the parent looks at how it ended. A child killed
    // by the alarm has no exit code 0, so it counts as a failure.
    EXPECT_EXIT(ExitZeroIfRefusedUnopened(prefix, file), ::testing::ExitedWithCode(0), "") << file;
  }
  close(listening);
  EXPECT_EQ(Snapshot(prefix), before);
}

// Writing waits for Wine to end, as clean does; a dry run goes ahead with the warning.
TEST(CliRestoreTest, OnlyADryRunGoesAheadWhileWineRuns) {
  SamplePrefix prefix;
  const std::string file = (prefix.Dir() / "new.reg").string();
  std::ofstream(file) << "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"b\"\r\n";
  const auto before = Snapshot(prefix);
  testsupport::FakeServer server(prefix.Dir());
  const CliResult run = Cli(Restore(prefix, file));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("A Wine server is running"));
  const CliResult dry = Cli(Restore(prefix, file, true));
  EXPECT_EQ(dry.status, 0);
  EXPECT_THAT(dry.err, HasSubstr("warning"));
  // The key and its value get a line each, the value with a tab before its name. The summary uses
  // the singular for one and gives the deletions as zero.
  EXPECT_EQ(dry.Lines(), (std::vector<std::string>{"+ HKEY_CURRENT_USER\\Software\\New",
                                                   "+ HKEY_CURRENT_USER\\Software\\New\ta",
                                                   "1 key and 1 value would be written, 0 keys and 0 values would be deleted"}));
  EXPECT_EQ(Snapshot(prefix), before);
}

// A key the prefix will not let be written stops the restore at that line; what went before it is
// not committed either, so the prefix stays as it was.
TEST(CliRestoreTest, ARefusedWriteChangesNothing) {
  SamplePrefix prefix;
  const std::string file = (prefix.Dir() / "two.reg").string();
  std::ofstream(file) << "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\New]\r\n\"a\"=\"b\"\r\n"
                         "[HKEY_CURRENT_USER\\Software\\New]\r\n\"a\"=\"b\"\r\n";
  fs::permissions(prefix.File("user.reg"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = Snapshot(prefix);
  const CliResult run = Cli(Restore(prefix, file));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tidra-cli: line 4: cannot write HKEY_CURRENT_USER\\Software\\New: access denied\n");
  EXPECT_EQ(run.out, "");
  // system.reg is part of this check, so the first key, already accepted when the second was
  // refused, was not saved on its own.
  EXPECT_EQ(Snapshot(prefix), before);
}

// Hand-written files do to the prefix what Wine's regedit does: a REGEDIT4 file with deletion
// lines; one with regedit's leeway (blanks, comments and blank lines inside continued data, a
// final comma, empty path elements, string data without their zero, CR alone ending lines, the
// file ending after a continuation); and Windows 3.1's form. (Wine's regedit takes full root names
// only; the short ones are tested on their own.)
TEST(CliRestoreTest, RegeditFilesDoWhatWinesRegeditDoes) {
  // The files are applied one after another to the same prefix, so the second finds the Tidra Test
  // key that the first one made. Their line ends differ on purpose, and the text is written in
  // binary mode to keep them.
  const std::string files[] = {
      "REGEDIT4\r\n"
      "\r\n"
      "; countries and values go, keys come\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\1]\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\49]\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\81]\r\n"
      "\"SameAreaRule\"=-\r\n"
      "\"Name\"=\"Nippon \\\"JP\\\"\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tidra Test\\Sub]\r\n"
      "@=\"default\"\r\n"
      "\"n\"=dword:0000002a\r\n"
      "\"bin\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"multi\"=hex(7):61,00,62,00,00\r\n"
      "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Tidra Test\\Gone]\r\n",
      " \tREGEDIT4\r\r"
      "[HKEY_CURRENT_USER\\Software\\Tidra Test\\\\Leeway\\]\r"
      "\t\"spaced\" = dword:\t 7 ;c\r"
      "\"comma\"=hex:01,02,\r"
      "\"continued\"=hex:\\\r"
      "  01,\\ ;c\r"
      "\r"
      " \t\r"
      "  ;c\r"
      "  02\r"
      "\"expand\"=hex(2):25\r"
      "\"multi\"=hex(7):61,00,62\r"
      "\"end\"=hex(0):01,\\",
      "REGEDIT\r\n"
      "HKEY_CLASSES_ROOT\\TidraTest\\a = one\r\n"
      "HKEY_CLASSES_ROOT\\TidraTest\\\\b =  two \r\n"
      "HKEY_CLASSES_ROOT\\TidraTest\\c\\ three = 3\r\n"};
  // The parts of the registry that the three files touch. These are exported from both prefixes
  // below to compare the results.
  const char* keys[] = {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List",
                        "HKCU\\Software\\Tidra Test", "HKEY_CLASSES_ROOT\\TidraTest"};
  SamplePrefix ours;
  std::vector<std::string> summaries;
  for (const std::string& text : files) {
    const std::string file = (ours.Dir() / "hand.reg").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const CliResult run = Cli(Restore(ours, file));
    ASSERT_EQ(run.status, 0) << run.err;
    summaries.push_back(Summary(run.Lines()));
  }
  // The first file writes to the keys 81 and Sub with six values: Name, the default, n, bin, multi
  // and q. It deletes countries 1 and 49 and the value SameAreaRule; Gone was never there and is
  // not counted. The second has one key with six values, and the third three lines with a key and
  // a value each.
  EXPECT_EQ(summaries, (std::vector<std::string>{"2 keys and 6 values written, 2 keys and 1 value deleted",
                                                  "1 key and 6 values written, 0 keys and 0 values deleted",
                                                  "3 keys and 3 values written, 0 keys and 0 values deleted"}));

  if (!Wine::Available()) GTEST_SKIP() << "wine is not installed: the result was not compared with regedit's";
  // A second copy of the sample takes the same three files through Wine's regedit, in the same
  // order, so the two prefixes differ only in the program that read the files.
  SamplePrefix theirs;
  for (const std::string& text : files) {
    std::ofstream(theirs.Dir() / "hand.reg", std::ios::binary | std::ios::trunc) << text;
    const Wine::Result import = RegeditImport(theirs.Dir(), (theirs.Dir() / "hand.reg").string());
    ASSERT_EQ(import.status, 0) << import.output;
  }
  Wine::Finish(theirs.Dir());
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const CliResult mine = Cli({"--prefix", ours.Dir().string(), "export", key});
    const CliResult wines = Cli({"--prefix", theirs.Dir().string(), "export", key});
    EXPECT_EQ(mine.status, 0) << mine.err;
    // Compared as a truth value, because a listing of the differences of two long exports would
    // bury the message. The first 2000 characters of each are shown instead.
    EXPECT_TRUE(mine.out == wines.out) << "tidra-cli:\n" << mine.out.substr(0, 2000) << "\nregedit:\n"
                                        << wines.out.substr(0, 2000);
  }
}

std::vector<std::string> WithPrefix(std::vector<std::string> args, const SamplePrefix& prefix) {
  for (std::string& arg : args) {
    // Looks inside each argument, so --prefix=PREFIX is filled in as well. The search minds case,
    // so the option's own name in small letters is left alone.
    if (const std::size_t at = arg.find("PREFIX"); at != std::string::npos) arg.replace(at, 6, prefix.Dir().string());
  }
  return args;
}

struct FormCase {
  std::vector<std::string> args;  // a form of today's command line
  std::vector<std::string> same;  // another form that must do the same
};

void PrintTo(const FormCase& c, std::ostream* os) {
  for (const std::string& arg : c.same) *os << arg << ' ';
}

class CliFormTest : public ::testing::TestWithParam<FormCase> {};

// --name=value, global options after the command, and -n for --dry-run read as the old forms.
TEST_P(CliFormTest, ReadsAsTheOldForm) {
  SamplePrefix prefix;
  // Both forms run on the same prefix, so each case must be one that changes nothing: a dry run,
  // an export, a help text or a refusal. A real clean would leave the second form with nothing to
  // list.
  const CliResult old_form = Cli(WithPrefix(GetParam().args, prefix));
  const CliResult new_form = Cli(WithPrefix(GetParam().same, prefix));
  EXPECT_EQ(new_form.status, old_form.status) << new_form.err;
  EXPECT_EQ(new_form.out, old_form.out);
  EXPECT_EQ(new_form.err, old_form.err);
  // Two runs that both print nothing would count as equal, so at least one stream of the old form
  // must hold something.
  EXPECT_FALSE(old_form.out.empty() && old_form.err.empty());
}

// Stands after kCountries, as objects like these are set up in the order in which they appear in
// the file.
const std::string k81 = kCountries + "\\81";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFormTest,
    ::testing::Values(
        FormCase{{"--prefix", "PREFIX", "clean", "--country", "81", "--dry-run"},
                 {"--prefix=PREFIX", "clean", "--country=81", "--dry-run"}},
        FormCase{{"--prefix", "PREFIX", "clean", "--country", "81", "--dry-run"},
                 {"clean", "--country", "81", "--prefix", "PREFIX", "-n"}},
        FormCase{{"--prefix", "PREFIX", "clean", "--time-zone", "Tokyo Standard Time", "--msdos", "--dry-run"},
                 {"clean", "-n", "--time-zone=Tokyo Standard Time", "--prefix=PREFIX", "--msdos"}},
        FormCase{{"--prefix", "PREFIX", "clean", "--time-zone", "Mars"},
                 {"clean", "--time-zone", "Mars", "--prefix", "PREFIX"}},
        FormCase{{"--prefix", "PREFIX", "export", k81}, {"export", k81, "--prefix", "PREFIX"}},
        FormCase{{"--prefix", "PREFIX", "export", k81}, {"export", "--prefix=PREFIX", k81}},
        FormCase{{"--help"}, {"--prefix", "PREFIX", "--help"}},
        FormCase{{"--version"}, {"clean", "--version"}}));

// COMMAND --help: the command's usage line and its part of the help, status 0, nothing done.
TEST(CliTest, EachCommandHasItsOwnHelp) {
  // lacks is a piece of another command's help, so a command that simply printed the whole help
  // would fail. None of the cases names a prefix: the help must come before one is looked for.
  const struct {
    std::vector<std::string> args;
    std::string usage, has, lacks;
  } cases[] = {
      {{"clean", "--help"}, "Usage: tidra-cli [--prefix DIR] clean", "--user-software", "export writes"},
      {{"clean", "--all", "-h"}, "Usage: tidra-cli [--prefix DIR] clean", "-n, --dry-run", "restore puts"},
      {{"export", "--help"}, "Usage: tidra-cli [--prefix DIR] export KEY [FILE]", "export writes", "--user-software"},
      {{"restore", "--help"}, "Usage: tidra-cli [--prefix DIR] restore FILE [--dry-run]", "REGEDIT4", "--cursor-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CliResult run = Cli(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The usage line has to be the very start of the output, not merely somewhere in it.
    EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.has));
    EXPECT_THAT(run.out, Not(HasSubstr(c.lacks)));
  }
  EXPECT_THAT(Cli({"--help"}).out, HasSubstr("COMMAND --help"));
}

struct UsageErrorCase {
  std::vector<std::string> args;
  std::string says;  // the first line, after "tidra-cli: "
  std::string hint;  // the second line
};

void PrintTo(const UsageErrorCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << ' ';
}

class CliUsageErrorTest : public ::testing::TestWithParam<UsageErrorCase> {};

// Every usage error: status 2, one line saying what is wrong in our words, one line pointing to
// the help of the command given, nothing on standard output and nothing changed.
TEST_P(CliUsageErrorTest, EndsWithStatusTwoAndAHint) {
  SamplePrefix prefix;
  const auto before = Snapshot(prefix);
  const CliResult run = Cli(WithPrefix(GetParam().args, prefix));
  EXPECT_EQ(run.status, 2);
  // Exactly two lines are allowed. The hint points to the command's own help once a command has
  // been read, and to the general help before that.
  EXPECT_EQ(run.err, "tidra-cli: " + GetParam().says + "\n" + GetParam().hint + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Snapshot(prefix), before);
}

// Objects and not literals in each row, so a change of the wording is made in one place.
const std::string kTop = "Try 'tidra-cli --help'.";
const std::string kCleanHint = "Try 'tidra-cli clean --help'.";

// The hint shows how far the reading got: --prefix without a value gives the general hint when it
// stands alone, but that of clean when it follows clean --all. Rows with files such as a.reg need
// no such file, as the arguments are refused before one is opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageErrorTest,
    ::testing::Values(
        UsageErrorCase{{}, "no command given", kTop},
        UsageErrorCase{{"--prefix"}, "--prefix needs a value", kTop},
        UsageErrorCase{{"--prefix=PREFIX", "tidy"}, "unknown command 'tidy'", kTop},
        UsageErrorCase{{"--bogus"}, "unknown option '--bogus'", kTop},
        UsageErrorCase{{"clean", "--all", "--prefix"}, "--prefix needs a value", kCleanHint},
        UsageErrorCase{{"clean", "--prefix=PREFIX"}, "clean needs at least one clean-up option (or --all)", kCleanHint},
        UsageErrorCase{{"clean", "--prefix=PREFIX", "-n"}, "clean needs at least one clean-up option (or --all)", kCleanHint},
        UsageErrorCase{{"clean", "--all", "--everything"}, "unknown option for clean: '--everything'", kCleanHint},
        UsageErrorCase{{"clean", "--all", "stray"}, "unknown option for clean: 'stray'", kCleanHint},
        UsageErrorCase{{"clean", "--country=8.1"}, "--country takes a number, not '8.1'", kCleanHint},
        UsageErrorCase{{"clean", "--country"}, "--country needs a value", kCleanHint},
        UsageErrorCase{{"clean", "--all", "--time-zone"}, "--time-zone needs a value", kCleanHint},
        UsageErrorCase{{"clean", "--all", "--backup"}, "--backup needs a value", kCleanHint},
        UsageErrorCase{{"clean", "--all", "--dry-run=no"}, "--dry-run takes no value", kCleanHint},
        UsageErrorCase{{"restore", "a.reg", "--dry-run=1"}, "--dry-run takes no value", "Try 'tidra-cli restore --help'."},
        UsageErrorCase{{"export"}, "export takes KEY and an optional FILE", "Try 'tidra-cli export --help'."},
        UsageErrorCase{{"export", "HKLM", "a.reg", "b.reg"}, "export takes KEY and an optional FILE",
                       "Try 'tidra-cli export --help'."},
        UsageErrorCase{{"--prefix=PREFIX", "export", "HKEY_NOWHERE\\X"}, "KEY must start with a root such as HKEY_LOCAL_MACHINE",
                       "Try 'tidra-cli export --help'."},
        UsageErrorCase{{"restore"}, "restore takes FILE and an optional --dry-run", "Try 'tidra-cli restore --help'."},
        UsageErrorCase{{"restore", "a.reg", "b.reg"}, "restore takes FILE and an optional --dry-run",
                       "Try 'tidra-cli restore --help'."},
        UsageErrorCase{{"--prefix=PREFIX", "--prefix", "PREFIX", "export", "HKEY_CURRENT_USER"},
                       "--prefix is given once for export, which works on one prefix", "Try 'tidra-cli export --help'."},
        UsageErrorCase{{"restore", "a.reg", "--prefix=PREFIX", "--prefix=PREFIX"},
                       "--prefix is given once for restore, which works on one prefix", "Try 'tidra-cli restore --help'."},
        UsageErrorCase{{"restore", "a.reg", "--every-prefix"}, "--every-prefix is for clean; restore works on one prefix",
                       "Try 'tidra-cli restore --help'."},
        UsageErrorCase{{"--every-prefix", "--prefix=PREFIX", "clean", "--all"},
                       "--every-prefix takes every prefix; it goes without --prefix", kCleanHint},
        UsageErrorCase{{"clean", "--all", "--every-prefix=yes"}, "--every-prefix takes no value", kCleanHint},
        UsageErrorCase{{"restore", "a.reg", "--forced"}, "restore takes FILE and an optional --dry-run",
                       "Try 'tidra-cli restore --help'."}));

struct PrefixNameCase {
  const char* what;
  // Where "NAME" stands, the sample prefix's folder name; HOME is the folder that holds it.
  std::vector<std::string> args;
  int status;
  std::string says;  // in standard error; "NAME" and "HOME" as above
};

void PrintTo(const PrefixNameCase& c, std::ostream* os) { *os << c.what; }

class CliPrefixNameTest : public ::testing::TestWithParam<PrefixNameCase> {};

// How --prefix is read: a tilde the shell left is the home folder, a Proton compatdata folder is
// refused with the prefix inside it, and a second --prefix is never dropped without a word.
TEST_P(CliPrefixNameTest, NamesTheRightPrefixOrSaysWhy) {
  SamplePrefix prefix;
  // The folder that holds the sample plays the part of the home folder, so ~/NAME is the sample
  // itself and a tilde alone is a folder without registry files.
  const std::string home = prefix.Dir().parent_path().string();
  const std::string name = prefix.Dir().filename().string();
  // A compatdata folder beside it, holding a copy of the prefix in pfx/.
  const fs::path compatdata = prefix.Dir() / "compatdata" / "292030";
  fs::create_directories(compatdata / "pfx");
  for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::copy_file(prefix.File(file), compatdata / "pfx" / file);
  }
  // Puts the real names in the place of NAME and HOME wherever they occur, in the arguments and in
  // the expected message alike: HOME/NAME/ becomes the full path of the sample with a slash after
  // it.
  const auto fill = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"NAME", name}, {"HOME", home}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(fill(arg));
  // Holds for the rest of the test, so that the program expands the tilde to the scratch folder
  // and not to the home of whoever runs it.
  const testing::ScopedEnv scratch_home("HOME", home);
  const auto before = Snapshot(prefix);

  const CliResult run = Cli(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  // For the cases that succeed the expected text is empty, which any output contains, so for them
  // only the status and the untouched files count.
  EXPECT_THAT(run.err, HasSubstr(fill(GetParam().says)));
  EXPECT_EQ(Snapshot(prefix), before);
}

// A tilde is expanded only at the start and only before a slash or the end. Before another name or
// inside a path it stays as typed, and the message then repeats it in that form.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliPrefixNameTest,
    ::testing::Values(
        PrefixNameCase{"tilde after =", {"--prefix=~/NAME", "clean", "--all", "-n"}, 0, ""},
        PrefixNameCase{"tilde as a word", {"--prefix", "~/NAME/", "clean", "--all", "-n"}, 0, ""},
        PrefixNameCase{"tilde after the command", {"export", "HKEY_CURRENT_USER\\Software\\Wine", "--prefix", "~/NAME"}, 0, ""},
        PrefixNameCase{"tilde alone", {"--prefix", "~", "clean", "--all", "-n"}, 1, "HOME has no registry file"},
        PrefixNameCase{"another user's home", {"--prefix", "~nobody-here/NAME", "clean", "--all", "-n"}, 1,
                       "The Wine prefix ~nobody-here/NAME does not exist (a leading ~ is read as your home"},
        PrefixNameCase{"tilde inside", {"--prefix", "HOME/~/NAME", "clean", "--all", "-n"}, 1,
                       "HOME/~/NAME does not exist"},
        PrefixNameCase{"compatdata", {"--prefix", "HOME/NAME/compatdata/292030", "clean", "--all", "-n"}, 1,
                       "HOME/NAME/compatdata/292030 is a Proton compatdata folder, not a Wine prefix; its prefix is "
                       "HOME/NAME/compatdata/292030/pfx (--prefix HOME/NAME/compatdata/292030/pfx)"},
        PrefixNameCase{"compatdata with a slash", {"--prefix=~/NAME/compatdata/292030/", "export", "HKEY_CURRENT_USER"}, 1,
                       "its prefix is HOME/NAME/compatdata/292030/pfx"},
        PrefixNameCase{"compatdata's pfx", {"--prefix", "HOME/NAME/compatdata/292030/pfx", "clean", "--all", "-n"}, 0, ""}));

// Today's date in UTC, as the names of the backups of a run over several prefixes give it.
std::string Today() {
  // The time is rounded down to whole days since the epoch and then split into year, month and
  // day. The local time zone plays no part.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  // Four digits, two, two and the two hyphens make 10 characters, and the zero at the end makes
  // 11.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// The lines of the table that ends a run over several prefixes, from its heading on.
std::vector<std::string> Table(const CliResult& run) {
  std::vector<std::string> lines = run.Lines();
  // The two blanks tell the heading from the lines that announce a prefix, which have one blank
  // before the path. If there is no heading the result is empty, and the checks of its size fail.
  const auto heading = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("prefix  "); });
  return {heading, lines.end()};
}

// The cells of a table's line, split at runs of two blanks or more.
std::vector<std::string> Cells(const std::string& line) {
  // One blank stays inside a cell and two or more end it: "/a b  3  -" gives "/a b", "3" and "-".
  // Results such as "passed over: Wine runs in it" thus stay in one piece.
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find("  ", at);
    if (end == std::string::npos) end = line.size();
    cells.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
    if (at == std::string::npos) break;
  }
  return cells;
}

// A scratch home folder with nothing in it, and the environment that names it alone.
class ScratchHome {
 public:
  const fs::path& Path() const { return folder_.Path(); }

 private:
  // The folder comes first, since home_ takes its path. The three variables without a value are
  // removed for the test, so the real prefix and settings of the user cannot leak into a search
  // for prefixes.
  testing::ScratchFolder folder_{"tidra-home"};
  testing::ScopedEnv home_{"HOME", folder_.Path().string()};
  testing::ScopedEnv prefix_{"WINEPREFIX", std::nullopt};
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  testing::ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
};

// Each --prefix is cleaned in turn, each listing as a run on it alone lists, after a line that
// names it; the table says what went where.
TEST(CliManyTest, EachPrefixIsCleanedInTurnAndNamed) {
  SamplePrefix first, second, alone;
  // A third copy is cleaned on its own to get the expected listing. All three start from the same
  // sample, so each part of the joint run must equal this one.
  const CliResult single = Cli(Clean(alone, {"--all"}));
  ASSERT_EQ(single.status, 0) << single.err;

  // One --prefix stands before the command and one after it, and both must count, in the order
  // given.
  const CliResult run = Cli({"--prefix", first.Dir().string(), "clean", "--all", "--prefix", second.Dir().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> table = Table(run);
  ASSERT_EQ(table.size(), 3u) << run.out;
  // The output is a heading line and a single run's text for each prefix, then the table. Building
  // it whole shows that nothing else is printed in between.
  EXPECT_EQ(run.out, "prefix " + first.Dir().string() + "\n" + single.out + "prefix " + second.Dir().string() + "\n" +
                         single.out + table[0] + "\n" + table[1] + "\n" + table[2] + "\n");
  const std::string counts = Summary(single.Lines()).substr(0, Summary(single.Lines()).find(" deleted"));
  const std::string keys = counts.substr(0, counts.find(' '));
  // Takes the number between " and " and the last blank. In "239 keys and 0 values" the first is
  // at 8 and the last blank at 14, so one character is read from 13: the 0.
  const std::string values = counts.substr(counts.find(" and ") + 5, counts.rfind(' ') - counts.find(" and ") - 5);
  EXPECT_EQ(Cells(table[0]), (std::vector<std::string>{"prefix", "keys", "values", "backup", "result"}));
  EXPECT_EQ(Cells(table[1]), (std::vector<std::string>{first.Dir().string(), keys, values, "-", "done"}));
  EXPECT_EQ(Cells(table[2]), (std::vector<std::string>{second.Dir().string(), keys, values, "-", "done"}));
  for (const SamplePrefix* prefix : {&first, &second}) {
    // Each prefix is looked at again on its own, so the table's "done" is backed by the files and
    // not just by the report.
    EXPECT_EQ(Cli(Clean(*prefix, {"--all", "-n"})).Lines(), std::vector<std::string>{"0 keys and 0 values would be deleted"});
  }
}

// A prefix that Wine serves, and one that is not there, are passed over and named; the others
// are cleaned all the same, and the run fails.
TEST(CliManyTest, APrefixWineServesOrThatFailsIsPassedOverAndTheRunFails) {
  SamplePrefix served, free;
  const auto before = Snapshot(served);
  const testsupport::FakeServer server(served.Dir());
  // The two that cannot be cleaned come first, so the third shows that the run went on after each
  // of them.
  const CliResult run = Cli({"--prefix", served.Dir().string(), "--prefix", "/nonexistent/prefix", "--prefix",
                             free.Dir().string(), "clean", "--all"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Snapshot(served), before);
  EXPECT_NE(Snapshot(free), Snapshot(served));
  EXPECT_THAT(run.err, HasSubstr("tidra-cli: " + served.Dir().string() + " was passed over: "));
  EXPECT_THAT(run.err, HasSubstr("/nonexistent/prefix does not exist"));
  const std::vector<std::string> table = Table(run);
  ASSERT_EQ(table.size(), 4u) << run.out;
  // The two kinds of trouble are told apart in the last column: a prefix in use is passed over,
  // while one that does not exist has failed. Both show zeros and no backup.
  EXPECT_EQ(Cells(table[1]), (std::vector<std::string>{served.Dir().string(), "0", "0", "-", "passed over: Wine runs in it"}));
  EXPECT_EQ(Cells(table[2]), (std::vector<std::string>{"/nonexistent/prefix", "0", "0", "-", "failed"}));
  EXPECT_EQ(Cells(table[3]).back(), "done");
  // The missing prefix has its heading but no listing and no summary: the heading of the next one
  // follows at once.
  EXPECT_THAT(run.out, HasSubstr("prefix /nonexistent/prefix\nprefix " + free.Dir().string() + "\n- HKEY_"));
}

// With several prefixes --backup names a folder: one new file each, never over another, and
// each puts its own prefix back.
TEST(CliManyTest, EachPrefixGetsItsOwnNewBackupInTheFolder) {
  const ScratchHome home;
  SamplePrefix first, second;
  const std::vector<ExportKey> first_before = WholeRegistry(first.Dir());
  const std::vector<ExportKey> second_before = WholeRegistry(second.Dir());
  const testing::ScratchFolder backups("tidra-backups");
  // This is the name that the first backup would take, made from the launcher, the folder and the
  // date. A file is put there beforehand, so the run has to find another name.
  const std::string taken = backups / ("wine-" + first.Dir().filename().string() + "-" + Today() + ".reg");
  { std::ofstream(taken) << "another run's"; }

  // The first folder is given with a slash at the end. The backup's name must still have the
  // folder's name in it and not an empty one.
  const CliResult run = Cli({"--prefix", first.Dir().string() + "/", "--prefix", second.Dir().string(), "clean",
                             "--all", "--backup", backups.Path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The taken name leads to the same one with -2 before the ending. The second prefix has a name
  // of its own and needs no number.
  const std::string first_backup = backups / ("wine-" + first.Dir().filename().string() + "-" + Today() + "-2.reg");
  const std::string second_backup = backups / ("wine-" + second.Dir().filename().string() + "-" + Today() + ".reg");
  const std::vector<std::string> table = Table(run);
  ASSERT_EQ(table.size(), 3u) << run.out;
  EXPECT_EQ(Cells(table[1])[3], first_backup);
  EXPECT_EQ(Cells(table[2])[3], second_backup);
  EXPECT_EQ(testsupport::ReadBytes(taken), "another run's");

  // Each backup is put back into the prefix on whose row it was shown. Swapped backups would be
  // noticed at the restore or in the comparison after it.
  for (const auto& [prefix, backup, before] :
       {std::tuple{&first, first_backup, &first_before}, std::tuple{&second, second_backup, &second_before}}) {
    const CliResult restored = Cli(Restore(*prefix, backup));
    ASSERT_EQ(restored.status, 0) << restored.err;
    ExpectSameRegistry(WholeRegistry(prefix->Dir()), *before);
  }
}

TEST(CliManyTest, ABackupThatIsNoFolderStopsEverything) {
  SamplePrefix first, second;
  const auto before = Snapshot(first);
  // The path does not exist, and it is not made into a folder either. The check comes before the
  // first prefix is touched, as it concerns the whole run.
  const std::string file = (first.Dir() / "backup.reg").string();
  const CliResult run = Cli({"--prefix", first.Dir().string(), "--prefix", second.Dir().string(), "clean", "--all",
                             "--backup", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tidra-cli: with several prefixes, --backup names a folder for their backups, and " + file +
                         " is none; nothing was deleted\n");
  EXPECT_EQ(Snapshot(first), before);
  EXPECT_FALSE(fs::exists(file));
}

// --every-prefix cleans what "prefixes" lists, each backup named after its launcher and name,
// with what a file name cannot hold replaced.
TEST(CliManyTest, EveryPrefixCleansEachThatPrefixesLists) {
  const ScratchHome home;
  SamplePrefix sample;
  // Three places where prefixes are looked for, all below the scratch home: Wine's default folder,
  // a Steam game's compatdata and a Bottles bottle. Each gets a copy of the sample's registry
  // files.
  const fs::path steam = home.Path() / ".local/share/Steam/steamapps";
  const fs::path witcher = steam / "compatdata/292030/pfx";
  const fs::path bottle = home.Path() / ".local/share/bottles/bottles/Work";
  for (const fs::path& prefix : {home.Path() / ".wine", witcher, bottle}) {
    fs::create_directories(prefix);
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) fs::copy_file(sample.File(file), prefix / file);
  }
  std::ofstream(steam / "appmanifest_292030.acf") << "\"AppState\" { \"name\" \"The Witcher 3\" }";
  // In the file the backslash is doubled inside quotes, so the name read is Work: a/b\c. The
  // colon, the slash and the backslash cannot stand in the backup's name and each becomes an
  // underscore: Work_ a_b_c.
  std::ofstream(bottle / "bottle.yml") << "Name: \"Work: a/b\\\\c\"\n";
  const testing::ScratchFolder backups("tidra-backups");

  const CliResult listed = Cli({"prefixes"});
  // Makes sure that all three are found, so that a missing backup below cannot be blamed on the
  // search.
  ASSERT_EQ(listed.Lines().size(), 3u) << listed.out;
  const CliResult run = Cli({"clean", "--every-prefix", "--cursor-data", "--backup", backups.Path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.Lines(), Contains("prefix " + (home.Path() / ".wine").string()));
  EXPECT_THAT(run.Lines(), Contains("prefix " + witcher.string()));
  EXPECT_THAT(run.Lines(), Contains("prefix " + bottle.string()));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(backups.Path())) files.push_back(entry.path().filename().string());
  // A folder is read in no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"bottles-Work-Work_ a_b_c-" + Today() + ".reg",
                                             "steam-292030-The Witcher 3-" + Today() + ".reg",
                                             "wine-.wine-" + Today() + ".reg"}));
  // Cleaned, each has nothing more to give.
  std::vector<std::string> again = Cli({"clean", "--every-prefix", "--cursor-data", "-n"}).Lines();
  // Each of the three prefixes has two lines, its heading and its summary. The table after them is
  // cut off here.
  again.resize(6);
  EXPECT_EQ(again, (std::vector<std::string>{"prefix " + (home.Path() / ".wine").string(), "0 keys and 0 values would be deleted",
                                             "prefix " + witcher.string(), "0 keys and 0 values would be deleted",
                                             "prefix " + bottle.string(), "0 keys and 0 values would be deleted"}));
}

// Prefixes cleaned side by side: each gets a backup of its own, even where their names are alike,
// each backup names its own prefix, and each restores it to what it was.
TEST(CliManyTest, SideBySideEachPrefixGetsItsOwnBackupWhichRestoresIt) {
  SamplePrefix sample;
  const testing::ScratchFolder scratch("tidra-many");
  const fs::path backups = scratch.Path() / "backups";
  fs::create_directory(backups);
  std::vector<std::string> args;
  std::vector<fs::path> prefixes;
  std::map<fs::path, std::string> before;
  // Both hives as exported text, which leaves out the times of change. A prefix that was cleaned
  // and restored can therefore equal its former self.
  const auto registry = [](const fs::path& prefix) {
    return Cli({"--prefix", prefix.string(), "export", "HKLM"}).out +
           Cli({"--prefix", prefix.string(), "export", "HKEY_USERS"}).out;
  };
  for (int i = 0; i < 6; ++i) {
    // All six are named pfx, so their backups would have the same name. Without care two runs at
    // once could pick the same free name and one backup would be lost.
    const fs::path prefix = scratch.Path() / std::to_string(i) / "pfx";  // all named alike
    fs::create_directories(prefix);
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) fs::copy_file(sample.File(file), prefix / file);
    prefixes.push_back(prefix);
    before[prefix] = registry(prefix);
    args.insert(args.end(), {"--prefix", prefix.string()});
  }
  args.insert(args.end(), {"clean", "--all", "--backup", backups.string()});
  const CliResult run = Cli(args);
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(backups)) files.push_back(entry.path().string());
  // One file for each prefix: a smaller number would mean that a backup was written over another.
  ASSERT_EQ(files.size(), prefixes.size());
  std::set<fs::path> restored;
  for (const std::string& file : files) {
    const std::string bytes = testsupport::ReadBytes(file).value_or("");
    // The first two bytes are the byte order mark and are left out; the rest is turned into text
    // to read the comment in the second line.
    const std::vector<std::string> lines = testsupport::SplitLines(Utf16ToUtf8(LeBytesToUtf16(bytes.substr(2))));
    ASSERT_GE(lines.size(), 2u);
    const std::string head = "; tidra backup of ";
    ASSERT_TRUE(lines[1].starts_with(head)) << lines[1];
    // The path stands between the fixed opening and the last " at ", after which comes the time.
    // Searching from the end keeps a path that has " at " in it whole.
    const fs::path prefix = lines[1].substr(head.size(), lines[1].rfind(" at ") - head.size());
    ASSERT_TRUE(before.count(prefix)) << prefix;
    // The prefix must differ from its first state before the restore and equal it after, so the
    // restore is what brought it back.
    EXPECT_NE(registry(prefix), before[prefix]);
    EXPECT_EQ(Cli({"--prefix", prefix.string(), "restore", file}).status, 0);
    EXPECT_EQ(registry(prefix), before[prefix]) << prefix;
    restored.insert(prefix);
  }
  // A set counts each prefix once, so two backups that name the same one would make it smaller
  // than the list.
  EXPECT_EQ(restored.size(), prefixes.size());
}

// Every backup names, in a comment after its first line, the prefix it was taken of and when;
// restore puts it back into that prefix only, unless told otherwise.
TEST(CliRestoreTest, ABackupNamesItsPrefixAndGoesBackThereOnly) {
  SamplePrefix prefix, other;
  const std::string backup = (prefix.Dir() / "backup.reg").string();
  ASSERT_EQ(Cli(Clean(prefix, {"--all", "--backup", backup})).status, 0);
  const std::string bytes = testsupport::ReadBytes(backup).value_or("");
  const std::string text = Utf16ToUtf8(LeBytesToUtf16(bytes.substr(2)));
  const std::vector<std::string> lines = testsupport::SplitLines(text);
  ASSERT_GE(lines.size(), 3u);
  // SplitLines cuts at the line feed, so the carriage return is still there at the end of each
  // line.
  EXPECT_EQ(lines[0], "Windows Registry Editor Version 5.00\r");
  EXPECT_THAT(lines[1], ::testing::MatchesRegex("; tidra backup of " + prefix.Dir().string() +
                                                " at [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\r"));
  // The empty line after the comment is the one that follows the header in a plain export, so the
  // comment is slipped in without changing the layout.
  EXPECT_EQ(lines[2], "\r");

  // Into another prefix: refused, and nothing is written; a dry run warns; --force goes ahead.
  const auto before = Snapshot(other);
  const std::string elsewhere = "tidra-cli: warning: " + backup + " is a backup of " + prefix.Dir().string() +
                                ", not of " + other.Dir().string() + "\n";
  // The backup would fit the other prefix, as both come from the same sample. The refusal
  // therefore rests on the path in the comment and not on the content.
  const CliResult refused = Cli(Restore(other, backup));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "tidra-cli: " + backup + " is a backup of " + prefix.Dir().string() + ", not of " +
                             other.Dir().string() + "; nothing was written (--force restores it there all the same)\n");
  EXPECT_EQ(Snapshot(other), before);
  const CliResult dry = Cli(Restore(other, backup, true));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err, elsewhere);
  EXPECT_EQ(Snapshot(other), before);
  // Comes last, as it really writes into the other prefix. The warning stays although the user
  // asked for it, in the same words as in the dry run.
  std::vector<std::string> forced = Restore(other, backup);
  forced.push_back("--force");
  const CliResult done = Cli(forced);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err, elsewhere);

  // Into its own prefix, by another name of the folder too: no word of it.
  const fs::path link = prefix.Dir() / "same";
  // The link lies in the prefix and leads back to it, so its path differs from the one in the
  // comment while the folder is the same. No warning may come of it.
  fs::create_directory_symlink(prefix.Dir(), link);
  const CliResult home = Cli({"--prefix", link.string(), "restore", backup});
  EXPECT_EQ(home.status, 0) << home.err;
  EXPECT_EQ(home.err, "");
}

// regedit takes the comment as a comment: the backup's keys come back through Wine's regedit.
TEST(CliRestoreTest, WinesRegeditReadsABackupWithItsComment) {
  SamplePrefix prefix;
  const std::string backup = (prefix.Dir() / "backup.reg").string();
  ASSERT_EQ(Cli(Clean(prefix, {"--country", "81", "--backup", backup})).status, 0);
  // The length is given because the text has zero bytes in it; 12 bytes are six characters of the
  // comment's start. This makes sure that the file handed to regedit does hold the comment.
  ASSERT_THAT(testsupport::ReadBytes(backup).value_or(""), HasSubstr(std::string(";\0 \0t\0i\0d\0r\0a\0", 12)));
  if (!Wine::Available()) GTEST_SKIP() << "wine is not installed: the import with regedit was not tried";
  const Wine::Result import = RegeditImport(prefix.Dir(), backup);
  Wine::Finish(prefix.Dir());
  ASSERT_EQ(import.status, 0) << import.output;
  // Country 1 was deleted by the clean, since 81 was the one to keep. An export that finds it
  // again shows that regedit read past the comment to the keys.
  const CliResult exported = Cli({"--prefix", prefix.Dir().string(), "export", kCountries + "\\1"});
  EXPECT_EQ(exported.status, 0) << exported.err;
}

}  // namespace
}  // namespace tidra
