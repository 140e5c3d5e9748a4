// tidra-cli and the keep list, on copies of the sample prefix: each list of the shared table keeps
// exactly its entries through clean --all and says what it spared; --keep does it for one run;
// an empty list leaves the run as it is without one; a bad line stops the run before anything
// goes; and keep list, add and remove edit the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "core/app/cli.h"
#include "testing/keep_cases.h"
#include "testing/sample_prefix.h"
#include "testing/scoped_env.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::SamplePrefix;
namespace fs = std::filesystem;

struct CliResult {
  int status;
  std::string out;
  std::string err;
  // Returns the output lines that start with head, or all of them without one. A line starting
  // with "- " is something deleted and one with "= " something kept; the last line is the summary.
  std::vector<std::string> Lines(std::string_view head = "") const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(head)) lines.push_back(line);
    }
    return lines;
  }
};

CliResult Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The system gets no files of its own, so the program looks for the settings where
  // XDG_CONFIG_HOME points; the fixture sets it to a scratch folder to keep the tests off the real
  // keep list.
  wine::WineCliSystem system;
  const int status = RunCli(args, system, out, err);
  return {status, out.str(), err.str()};
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  // The settings folder does not exist at the start of a test, so it is made before the file is
  // opened.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The user's settings folder in a scratch folder of its own, for the test's life.
class KeepListFixture : public ::testing::Test {
 protected:
  // Only the path is worked out here. The file is missing until a test writes it or runs keep add,
  // and a missing file means no list.
  fs::path KeepFile() const { return config_.Path() / "tidra" / "keep.txt"; }
  void SetList(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteAll(KeepFile(), text);
  }
  // The sample prefix with what the table needs added.
  void AddToSample(const SamplePrefix& prefix) {
    const fs::path file = config_.Path() / "additions.reg";
    WriteAll(file, testing::kKeepSampleAdditions);
    // The additions go in through the program's own restore, so this step needs no Wine. A failed
    // ASSERT leaves this helper only, not the test that called it.
    const CliResult restored = Cli({"--prefix", prefix.Dir().string(), "restore", file.string()});
    ASSERT_EQ(restored.status, 0) << restored.err;
  }
  // Builds the arguments and runs nothing, so callers pass the result to Cli. The options follow
  // clean --all.
  std::vector<std::string> Clean(const SamplePrefix& prefix, std::vector<std::string> options) {
    options.insert(options.begin(), {"--prefix", prefix.Dir().string(), "clean", "--all"});
    return options;
  }

  // The folder must stand before the variable, which takes its path. Destruction goes the other
  // way round, so the variable is put back before the folder goes.
  const testing::ScratchFolder config_{"tidra-keep"};
  const testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.Path().string()};
};

// Drops each line that is listed in gone and leaves the others in their order, so the result can
// be compared with a listing directly.
std::vector<std::string> Without(std::vector<std::string> lines, const std::vector<std::string>& gone) {
  std::erase_if(lines, [&](const std::string& line) { return std::count(gone.begin(), gone.end(), line) > 0; });
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The shared fixture is also used by tests without parameters, so the parameter is mixed in here
// and not in the fixture.
class KeepSampleTest : public KeepListFixture, public ::testing::WithParamInterface<testing::KeepSampleCase> {};

// Four runs on one prefix: a dry run without a list gives the full set of deletions, a dry and a
// real run follow with the list, and a last dry run without it shows what is left. The second
// listing must be the first minus the kept lines, and the last must be those kept lines alone.
TEST_P(KeepSampleTest, CleanAllKeepsExactlyTheListsEntries) {
  const testing::KeepSampleCase& c = GetParam();
  SamplePrefix prefix;
  AddToSample(prefix);
  const CliResult before = Cli(Clean(prefix, {"--dry-run"}));
  ASSERT_EQ(before.status, 0) << before.err;
  // Guards the table itself: an entry that would not be deleted anyway could be left standing
  // without the list having done anything.
  for (const std::string& line : c.kept) ASSERT_THAT(before.Lines("- "), ::testing::Contains(line));

  SetList(c.list);
  const CliResult dry = Cli(Clean(prefix, {"--dry-run"}));
  const CliResult run = Cli(Clean(prefix, {}));
  ASSERT_EQ(run.status, 0) << run.err;
  // The order is compared too: sparing an entry must not move the ones around it.
  EXPECT_EQ(run.Lines("- "), Without(before.Lines("- "), c.kept));
  EXPECT_THAT(run.Lines("= "), ElementsAreArray(c.spared));
  EXPECT_EQ(dry.Lines("- "), run.Lines("- "));
  EXPECT_EQ(dry.Lines("= "), run.Lines("= "));
  // The number at the end counts the lines reported as kept, so a case that spares two entries
  // ends with ", 2 kept".
  EXPECT_THAT(run.Lines().back(), ::testing::EndsWith(" deleted, " + std::to_string(c.spared.size()) + " kept"));
  EXPECT_THAT(dry.Lines().back(),
              ::testing::EndsWith(" would be deleted, " + std::to_string(c.spared.size()) + " kept"));

  // What was kept is all that is left for a run without the list.
  fs::remove(KeepFile());
  const CliResult after = Cli(Clean(prefix, {"--dry-run"}));
  // Both sides are sorted because the table's order of kept lines need not be the order in which a
  // run comes upon them.
  EXPECT_EQ(Sorted(after.Lines("- ")), Sorted(c.kept));
}

INSTANTIATE_TEST_SUITE_P(Lists, KeepSampleTest, ::testing::ValuesIn(testing::KeepSampleCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(KeepListFixture, KeepAddsAKeyForOneRun) {
  const testing::KeepSampleCase zone = testing::KeepSampleCases().front();
  SamplePrefix prefix;
  // The option is given in both spellings, as two words and with an equals sign. The second key
  // adds no kept line, as the expected lines are those of the zone alone.
  const CliResult run = Cli(Clean(prefix, {"--dry-run", "--keep", zone.list.front(), "--keep=HKEY_CURRENT_USER\\X"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.Lines("= "), ElementsAreArray(zone.spared));
  // Keys from the command line hold for that run and must not find their way into the user's list.
  EXPECT_FALSE(fs::exists(KeepFile()));

  // The short root name is refused here as well, but with status 2: a bad argument is a usage
  // error, while a bad line in the file ends with 1.
  const CliResult bad = Cli(Clean(prefix, {"--keep", "HKCU\\Software"}));
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("--keep: 'HKCU\\Software' names no root key"));
}

// Both hives as an export gives them, which holds no times of change.
std::string Registry(const SamplePrefix& prefix) {
  std::string text;
  for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS"}) text += Cli({"--prefix", prefix.Dir().string(), "export", root}).out;
  return text;
}

// An empty list, or one of comments, is no list: the same output and the same registry. (Long
// texts are compared whole, without a listing of their differences.)
TEST_F(KeepListFixture, AnEmptyListLeavesTheRunAsItIsWithoutOne) {
  SamplePrefix without;
  const CliResult plain = Cli(Clean(without, {}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string cleaned = Registry(without);
  // The second text holds a comment, an empty line and a line of blanks, so all three kinds have
  // to be skipped without counting as entries.
  for (const std::string text : {"", "# nothing kept yet\n\n   \n"}) {
    WriteAll(KeepFile(), text);
    SamplePrefix with;
    // A new copy of the sample is used for each text, since a prefix cleaned before would have
    // nothing left to compare.
    const CliResult run = Cli(Clean(with, {}));
    EXPECT_TRUE(run.out == plain.out);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_TRUE(Registry(with) == cleaned);
  }
}

TEST_F(KeepListFixture, ABadLineStopsTheRunBeforeAnythingIsDeleted) {
  SamplePrefix prefix;
  const std::string system_reg = prefix.Read("system.reg");
  // The bad entry stands on the third line, after a comment and a good entry. The message must say
  // 3, so lines that are skipped count as well.
  WriteAll(KeepFile(), "# mine\nHKEY_CURRENT_USER\\Software\\A\nSoftware\\B\n");
  // The dry run fails in the same way and prints no listing, so it does not promise a run that
  // would be refused.
  for (const bool dry_run : {false, true}) {
    const CliResult run = Cli(Clean(prefix, dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tidra-cli: " + KeepFile().string() + ":3: 'Software\\B' names no root key such as "
                       "HKEY_LOCAL_MACHINE\n");
  }
  EXPECT_EQ(prefix.Read("system.reg"), system_reg);
}

TEST_F(KeepListFixture, ManyPrefixesHonourTheList) {
  SamplePrefix first, second;
  const testing::KeepSampleCase zone = testing::KeepSampleCases().front();
  SetList(zone.list);
  const CliResult run =
      Cli({"--prefix", first.Dir().string(), "--prefix", second.Dir().string(), "clean", "--all", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same kept line appears twice, once for each prefix: the list is applied to both of them
  // and not used up by the first.
  EXPECT_EQ(run.Lines("= "), std::vector<std::string>(2, zone.spared.front()));
}

TEST_F(KeepListFixture, KeepEditsTheListAndSaysWhatItDidNot) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\Vendor";
  CliResult listed = Cli({"keep", "list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "");
  EXPECT_THAT(listed.err, HasSubstr("has no entries"));

  EXPECT_EQ(Cli({"keep", "add", key}).status, 0);
  EXPECT_EQ(Cli({"keep", "add", "HKEY_CLASSES_ROOT\\CLSID\\{a}", "InfoTip"}).status, 0);
  // A key alone takes the line as it is, and a key with a value has a tab between the two. That is
  // why a tab or a line end inside an argument is refused further down.
  EXPECT_EQ(ReadAll(KeepFile()), key + "\nHKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n");
  // Registry names ignore case, so this is the entry already there. It is reported, but with
  // status 0, as the list already says what was asked for.
  const CliResult again = Cli({"keep", "add", "hkey_current_user\\software\\vendor"});
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.err, HasSubstr("is in the keep list already"));
  listed = Cli({"keep", "list"});
  EXPECT_EQ(listed.out, key + "\nHKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n");

  EXPECT_EQ(Cli({"keep", "remove", key}).status, 0);
  EXPECT_EQ(ReadAll(KeepFile()), "HKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n");
  // Removing what is not there ends with 1, unlike adding twice: the user named an entry that the
  // list does not hold, perhaps through a typing error.
  const CliResult missing = Cli({"keep", "remove", key});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("is not in the keep list"));

  // Usage errors touch nothing.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"keep"}, {"keep", "drop", key}, {"keep", "add"}, {"keep", "add", "HKLM\\X"},
                                             {"keep", "list", "extra"}, {"keep", "add", key, "v", "w"},
                                             {"--prefix", "/tmp", "keep", "list"},
                                             // A line end or a tab would make other lines or entries of it.
                                             {"keep", "add", key, "a\nHKEY_LOCAL_MACHINE"}, {"keep", "add", key, "a\rb"},
                                             {"keep", "add", key + "\nHKEY_LOCAL_MACHINE"}, {"keep", "add", key + "\tv"},
                                             {"keep", "remove", key + "\r"}}) {
    const CliResult usage = Cli(args);
    EXPECT_EQ(usage.status, 2) << args.back() << usage.err;
  }
  // The text is still that of the last good edit, so none of the refused calls above wrote to the
  // file.
  EXPECT_EQ(ReadAll(KeepFile()), "HKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n");

  // A list that does not read is not edited.
  WriteAll(KeepFile(), "Software\n");
  // Adding to a list with a bad line would mean writing back lines that were not understood, so
  // the command names the line and leaves the file alone.
  const CliResult refused = Cli({"keep", "add", key});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr(":1: 'Software' names no root key"));
  EXPECT_EQ(ReadAll(KeepFile()), "Software\n");
}

}  // namespace
}  // namespace tidra
