// tidra-cli on copies of the sample prefix: what each clean-up lists, that a dry run lists the
// same and touches nothing, the backup that puts it all back, and the exit codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "registry/reg_export.h"
#include "registry/wine_prefix_store.h"
#include "tests/support/sample_prefix.h"
#include "text/utf.h"

namespace tidra {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::SamplePrefix;
namespace fs = std::filesystem;
using testsupport::Wine;

// This is the predefined handle Windows gives HKEY_LOCAL_MACHINE. The store's FindKey and
// CreateKey take it together with a path that leaves out the root's name.
constexpr KeyHandle kHKLM = 0x80000002;
// The path starts with the root's name, as the tool prints and accepts it, so it can be compared
// with output lines but not handed to the store.
const std::string kCountries = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

struct CliResult {
  int status;
  std::string out;
  std::string err;
  // getline drops the newline and adds no empty entry after the last one, so the final element is
  // the last line printed, which Summary relies on.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Runs the tool inside the test process with string streams, which keeps the listing and the error
// text apart.
CliResult Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// Puts the prefix and the command in front of the options: {"--country", "81"} becomes --prefix
// <dir> clean --country 81. The options are taken by value, so the caller's list, often a test
// parameter, stays as it was.
std::vector<std::string> Clean(const SamplePrefix& prefix, std::vector<std::string> options) {
  options.insert(options.begin(), {"--prefix", prefix.Dir().string(), "clean"});
  return options;
}

// The time is kept beside the bytes so that a file rewritten with the same content still counts as
// touched.
struct FileState {
  std::string bytes;
  long long mtime_ns;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> Snapshot(const SamplePrefix& prefix) {
  std::map<std::string, FileState> files;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    struct stat st {};
    stat(prefix.File(name).c_str(), &st);
    // Seconds and nanoseconds become one number, 5 s and 7 ns giving 5000000007. The LL factor
    // keeps the product in at least 64 bits.
    files[name] = {prefix.Read(name), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return files;
}

// The tool prints its totals last. With no output this gives an empty string, since back() on an
// empty vector is undefined.
std::string Summary(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

// Everything but the totals: one line for each deleted key or value.
std::vector<std::string> Listed(std::vector<std::string> lines) {
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// The parameter is a list of words, not one string, because options such as --time-zone take their
// value as a separate argument.
class CleanOptionTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Three runs share one prefix, and their order matters: the dry run has to come before the real
// one, which removes the very keys and values to be listed.
TEST_P(CleanOptionTest, ADryRunListsWhatTheRunDeletesAndChangesNothing) {
  SamplePrefix prefix;
  const auto before = Snapshot(prefix);
  std::vector<std::string> dry_args = Clean(prefix, GetParam());
  dry_args.push_back("--dry-run");
  const CliResult dry = Cli(dry_args);
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(Snapshot(prefix), before);
  EXPECT_THAT(Summary(dry.Lines()), HasSubstr("would be deleted"));

  const CliResult real = Cli(Clean(prefix, GetParam()));
  ASSERT_EQ(real.status, 0) << real.err;
  // The lists must agree line by line and in order. The totals are left out because their wording
  // differs between the two runs.
  EXPECT_EQ(Listed(real.Lines()), Listed(dry.Lines()));
  // "would be deleted" ends with " deleted" too, so this check alone would pass for a dry run; the
  // next one tells them apart.
  EXPECT_THAT(Summary(real.Lines()), ::testing::EndsWith(" deleted"));
  EXPECT_THAT(Summary(real.Lines()), Not(HasSubstr("would")));

  // Run again, it finds nothing more.
  const CliResult again = Cli(Clean(prefix, GetParam()));
  // Compares the whole output, so a single listed line would fail it as well as a count above
  // zero.
  EXPECT_EQ(again.Lines(), std::vector<std::string>{"0 keys and 0 values deleted"});
}

INSTANTIATE_TEST_SUITE_P(
    EachOption, CleanOptionTest,
    ::testing::Values(std::vector<std::string>{"--user-software"}, std::vector<std::string>{"--machine-software"},
                      std::vector<std::string>{"--msdos"}, std::vector<std::string>{"--old-application"},
                      std::vector<std::string>{"--win16-bad-application"},
                      std::vector<std::string>{"--win32-bad-application"},
                      std::vector<std::string>{"--time-zone", "Tokyo Standard Time"},
                      std::vector<std::string>{"--country", "81"}, std::vector<std::string>{"--info-tips"},
                      std::vector<std::string>{"--cursor-data"}, std::vector<std::string>{"--all"}));

// The 239 belongs to the sample's data and changes if countries are added to or taken from the
// fixture. "$51" is hexadecimal: 5 * 16 + 1 = 81.
TEST(CliTest, TheCountryCleanUpKeepsOneOfTheSampleCountries) {
  SamplePrefix prefix;
  const CliResult run = Cli(Clean(prefix, {"--country", "$51"}));  // 81, as integer text
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Summary(run.Lines()), "239 keys and 0 values deleted");
  // Contains compares whole lines here, so a line ending in \10 or \81 cannot pass for the one
  // ending in \1.
  EXPECT_THAT(run.Lines(), Contains("- " + kCountries + "\\1"));
  EXPECT_THAT(run.Lines(), Not(Contains("- " + kCountries + "\\81")));

  // Opens the files afresh, so this checks what the run left on disk and not just what it printed.
  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  RegNode* list = store->FindKey(kHKLM, u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->ChildAt(0).name, u"81");
}

TEST(CliTest, TimeZonesAreReachedThroughTheLinkAndListedWhereTheyReallyAre) {
  SamplePrefix prefix;
  // The zone is given in lower case while the key is "Tokyo Standard Time", so the match has to
  // ignore case for the key to survive.
  const CliResult run = Cli(Clean(prefix, {"--time-zone", "tokyo standard time"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string zones = "- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\";
  // A substring is enough here, so lines for keys or values below a zone match too. In the
  // negative check this means that nothing under the kept zone may be listed either.
  EXPECT_THAT(run.Lines(), Contains(HasSubstr(zones + "Tasmania Standard Time")));
  EXPECT_THAT(run.Lines(), Not(Contains(HasSubstr(zones + "Tokyo Standard Time"))));
}

TEST(CliTest, ACountryThatIsNoNumberStopsTheRunAfterTheEarlierOnes) {
  SamplePrefix prefix;
  {
    // The added key has to be committed, and this store gone at the end of the block, before the
    // tool opens the same prefix.
    std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
    KeyHandle key = 0;
    ASSERT_EQ(store->CreateKey(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List\\abc",
                               reg::kKeyAllAccess, &key),
              reg::kSuccess);
    store->CloseKey(key);
    store->Commit();
  }
  const CliResult run = Cli(Clean(prefix, {"--country", "81", "--info-tips"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("'abc' は整数ではありません"));
  // The 239 deletions made before "abc" was reached stand and are still counted, although the run
  // fails. The error text says that 'abc' is not an integer.
  EXPECT_EQ(Summary(run.Lines()), "239 keys and 0 values deleted");

  std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
  RegNode* list = store->FindKey(kHKLM, u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ChildCount(), 2u);  // 81 and abc
}

// A clean-up whose keys are in a read-only file is passed over, as clean-ups pass over keys they
// cannot open; tidra-cli then says which and why, and fails. The others still do their work.
TEST(CliTest, AChosenCleanUpPassedOverForAReadOnlyFileIsReportedAndFails) {
  // passed_over holds the options that must be reported, and others_deleted tells whether the
  // remaining clean-ups find something to delete.
  struct Case {
    const char* read_only;
    std::vector<std::string> options;
    std::vector<std::string> passed_over;
    bool others_deleted;
  };
  // With system.reg locked, the one chosen clean-up cannot work, and a dry run must report that
  // too. With user.reg locked, --all loses two clean-ups while those on system.reg go on.
  const Case cases[] = {
      {"system.reg", {"--machine-software"}, {"--machine-software"}, false},
      {"system.reg", {"--machine-software", "--dry-run"}, {"--machine-software"}, false},
      {"user.reg", {"--all"}, {"--user-software", "--cursor-data"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_only);
    SamplePrefix prefix;
    // Replaces the whole mode, so nobody keeps the right to write.
    fs::permissions(prefix.File(c.read_only), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const CliResult run = Cli(Clean(prefix, c.options));
    EXPECT_EQ(run.status, 1);
    for (const std::string& option : c.passed_over) {
      EXPECT_THAT(run.err, HasSubstr(option + " was passed over: it needs " + prefix.File(c.read_only).string() +
                                     ", which is read-only"));
    }
    // One line for each option passed over and nothing else on the error stream. The cast gives
    // both sides a signed type.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(c.passed_over.size()));
    // The text stops before the verb so that it fits a dry run's totals as well. When
    // others_deleted is true, the totals must not start with two zeros.
    EXPECT_EQ(Summary(run.Lines()).starts_with("0 keys and 0 values"), !c.others_deleted) << run.out;
  }
}

TEST(CliTest, ABackupThatCannotBeWrittenStopsEverything) {
  SamplePrefix prefix;
  const auto before = Snapshot(prefix);
  // The folder of the backup does not exist, so opening the file has to fail before the first
  // deletion.
  const CliResult run = Cli(Clean(prefix, {"--all", "--backup", (prefix.Dir() / "no/such/dir/b.reg").string()}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("nothing was deleted"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Snapshot(prefix), before);
}

// Every key and value that the run deleted, with its type and data, as the sample has it.
std::vector<ExportKey> Deleted(const CliResult& run, wine::WinePrefixStore& original) {
  std::vector<ExportKey> keys;
  for (const std::string& line : Listed(run.Lines())) {
    // Drops the "- " that starts each listed line.
    std::string path = line.substr(2);
    std::string value;
    // A line for a value has the key's path, a tab and the value's name; a line without a tab
    // stands for a whole key.
    if (auto tab = path.find('\t'); tab != std::string::npos) {
      value = path.substr(tab + 1);
      path.resize(tab);
    }
    const std::string below = path.substr(path.find('\\') + 1);
    const KeyHandle root = path.rfind("HKEY_CURRENT_USER", 0) == 0 ? 0x80000001 : kHKLM;
    RegNode* node = original.FindKey(root, Utf8ToUtf16(below));
    if (node == nullptr) {
      // ASSERT macros need a function that returns void, so this records the failure and goes on
      // with the next line.
      ADD_FAILURE() << "not in the sample: " << path;
      continue;
    }
    ExportKey key{Utf8ToUtf16(path), {}};
    for (const RegValue& v : node->Values()) {
      // An empty name means the whole key was deleted, so all its values are taken. "(Default)" is
      // how the listing shows the value whose name is empty.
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
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The text is UTF-16LE after its byte order mark. The length 8 is needed because the literal
  // holds zero bytes, and without it the string would end after the "W".
  EXPECT_EQ(bytes.substr(2, 8), std::string("W\0i\0n\0d\0", 8));

  // Skipping comes after the checks on the file's first bytes, so those still run where Wine is
  // not installed.
  if (!Wine::Available()) GTEST_SKIP() << "wine is not installed: the import with regedit was not tried";
  // Wine maps drive Z: to the root folder by default, so /tmp/x/backup.reg becomes
  // Z:\tmp\x\backup.reg.
  std::string windows_path = "Z:" + backup;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  const Wine::Result import = Wine::Run(prefix.Dir(), {"regedit", "/S", windows_path});
  // Wine's server holds the registry in memory and writes the files later, so the prefix is read
  // again only after this call.
  Wine::Finish(prefix.Dir());
  ASSERT_EQ(import.status, 0) << import.output;

  // The run changed the first prefix, so the expected types and data come from a fresh copy of the
  // sample.
  SamplePrefix sample;
  std::unique_ptr<wine::WinePrefixStore> original = wine::WinePrefixStore::Open(sample.Dir().string());
  std::unique_ptr<wine::WinePrefixStore> restored = wine::WinePrefixStore::Open(prefix.Dir().string());
  for (const ExportKey& key : Deleted(run, *original)) {
    const std::u16string below = key.path.substr(key.path.find(u'\\') + 1);
    const KeyHandle root = key.path.rfind(u"HKEY_CURRENT_USER", 0) == 0 ? 0x80000001 : kHKLM;
    // A deleted key without values is still checked here, as it has to exist again.
    RegNode* node = restored->FindKey(root, below);
    ASSERT_NE(node, nullptr) << Utf16ToUtf8(key.path);
    for (const RegValue& value : key.values) {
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
  // The country code 81 appears as hexadecimal 00000051. Unlike the backup file, this output
  // begins directly with the text, without a byte order mark, and its lines end in CRLF.
  EXPECT_EQ(run.out,
            "Windows Registry Editor Version 5.00\r\n\r\n[" + kCountries +
                "\\81]\r\n\"CountryCode\"=dword:00000051\r\n\"InternationalRule\"=\"001EFG\"\r\n"
                "\"LongDistanceRule\"=\"0FG\"\r\n\"Name\"=\"Japan\"\r\n\"SameAreaRule\"=\"G\"\r\n\r\n");
}

struct UsageCase {
  std::vector<std::string> args;
  int status;
  std::string says;
};

// GoogleTest finds this by argument lookup and shows the arguments of a failing case instead of
// the struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << ' ';
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, BadCallsSayWhatIsWrong) {
  SamplePrefix prefix;
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    // The parameters are built before any test has a prefix, so the word PREFIX is swapped for the
    // real folder here.
    if (arg == "PREFIX") arg = prefix.Dir().string();
  }
  const auto before = Snapshot(prefix);
  const CliResult run = Cli(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_THAT(run.err, HasSubstr(GetParam().says));
  // Status 2 marks a call that is itself wrong and must point to --help. Status 1 is for a proper
  // call that fails, such as one on a prefix that does not exist.
  if (GetParam().status == 2) {
    EXPECT_THAT(run.err, HasSubstr("--help"));
  }
  EXPECT_EQ(Snapshot(prefix), before);
}

// --dry-run alone does not count as choosing a clean-up, and 8.1 is refused because a country has
// to be an integer.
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

}  // namespace
}  // namespace tidra
