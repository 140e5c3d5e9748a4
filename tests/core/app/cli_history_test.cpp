// tidra-cli's history of runs on copies of the sample prefix, the history file in memory: what a
// clean records, history's listing, undo putting the runs back newest first, and its refusals.

#include "core/app/cli_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "backends/wine/wine_prefix_store.h"
#include "core/app/history.h"
#include "core/registry/reg_export.h"
#include "core/text/json.h"
#include "core/text/utf.h"
#include "testing/fake_user_files.h"
#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"
#include "testing/whole_registry.h"

namespace tidra {
namespace {

using ::testing::HasSubstr;
using testsupport::SamplePrefix;
namespace fs = std::filesystem;

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// One in-memory set of user files serves all the commands of a test, so a run recorded by one call
// is there for the history or undo of the next. The prefixes are real folders, which the tests
// make themselves.
class CliHistoryTest : public ::testing::Test {
 protected:
  CliResult Cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    // A new system for each call stands for a new start of the program: what passes from one
    // command to the next goes through the files alone.
    wine::WineCliSystem system(nullptr, &files);
    const int status = RunCli(args, system, out, err);
    return {status, out.str(), err.str()};
  }
  CliResult Clean(const SamplePrefix& prefix, const std::string& option, const std::string& backup = "") {
    std::vector<std::string> args = {"--prefix", prefix.Dir().string(), "clean", option};
    // An empty name means a run without --backup, which is still recorded but cannot be undone.
    if (!backup.empty()) args.insert(args.end(), {"--backup", backup});
    return Cli(args);
  }
  CliResult Undo(const SamplePrefix& prefix, bool dry_run = false) {
    std::vector<std::string> args = {"--prefix", prefix.Dir().string(), "undo"};
    if (dry_run) args.push_back("--dry-run");
    return Cli(args);
  }
  // A reference is returned, so a test can compare the history's text and also append to it, as
  // the test of the broken line does.
  std::string& HistoryFile() { return files.files[files.HistoryPath()]; }
  // The records, as history --json gives them, newest first.
  std::vector<HistoryRecord> Listed(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"history", "--json"});
    const CliResult run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // The output is checked as one JSON array before it is taken apart by lines, since the loop
    // below would accept lines that do not make up valid JSON together.
    EXPECT_EQ(ParseJson(run.out).type, JsonValue::Type::kArray);
    // One record a line, as the file holds it.
    std::vector<HistoryRecord> records;
    // The brackets stand on lines of their own and a comma ends each record but the last. Without
    // both, a line is in the form ParseHistoryLine reads.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line == "[" || line == "]") continue;
      if (line.ends_with(",")) line.pop_back();
      records.push_back(ParseHistoryLine(line));
    }
    return records;
  }

  testing::FakeUserFiles files;
};

using testing::ExpectSameRegistry;
using testing::WholeRegistry;

// Two cleans are undone one after the other. The registry is read before each of them, so each
// undo can be checked against the exact state it should bring back: first at_second, then
// at_first.
TEST_F(CliHistoryTest, UndoPutsBackTheRunsNewestFirstAndOnlyOnce) {
  SamplePrefix prefix;
  const testing::ScratchFolder backups("tidra-history");
  const std::vector<ExportKey> at_first = WholeRegistry(prefix.Dir());
  ASSERT_EQ(Clean(prefix, "--machine-software", backups / "first.reg").status, 0);
  const std::vector<ExportKey> at_second = WholeRegistry(prefix.Dir());
  ASSERT_EQ(Clean(prefix, "--time-zone=Tokyo", backups / "second.reg").status, 0);

  // The listing is newest first, so index 0 is the time zone run although it came second.
  std::vector<HistoryRecord> runs = Listed();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].cleanups, std::vector<std::string>{"--time-zone"});
  EXPECT_EQ(runs[0].backup, backups / "second.reg");
  EXPECT_EQ(runs[0].keys, 227);
  EXPECT_EQ(runs[1].cleanups, std::vector<std::string>{"--machine-software"});
  EXPECT_EQ(runs[1].keys, 2);
  for (const HistoryRecord& r : runs) {
    EXPECT_EQ(r.program, "tidra-cli");
    // The folders are compared as files, not as text, so the record may spell the path in another
    // way.
    EXPECT_TRUE(fs::equivalent(r.registry, prefix.Dir())) << r.registry;
    EXPECT_EQ(r.launcher, "wine");
    EXPECT_FALSE(r.failed);
    EXPECT_FALSE(r.IsUndo());
  }

  // A dry run shows what it would write, and writes and records nothing.
  const std::string before_dry = HistoryFile();
  // The dry run comes before the real undo: were it to write or record anything, the history would
  // differ here and the undo below would start from another state.
  const CliResult dry = Undo(prefix, true);
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("+ HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\"));
  EXPECT_THAT(dry.out, HasSubstr("would be written"));
  EXPECT_EQ(HistoryFile(), before_dry);

  const CliResult undo = Undo(prefix);
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_THAT(undo.out, HasSubstr("+ HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\"));
  EXPECT_THAT(undo.out, ::testing::EndsWith(" values written, 0 keys and 0 values deleted\n"));
  ExpectSameRegistry(WholeRegistry(prefix.Dir()), at_second);
  runs = Listed();
  ASSERT_EQ(runs.size(), 3u);
  // After one undo the list is the undo, the time zone run, the machine software run. The undo
  // names the run it reverted by id, and its backup is the file it put back.
  EXPECT_EQ(runs[0].undoes, runs[1].id);
  EXPECT_EQ(runs[0].backup, backups / "second.reg");
  const CliResult table = Cli({"history"});
  EXPECT_THAT(table.out, HasSubstr("undo of the run of " + runs[1].time));
  EXPECT_THAT(table.out, HasSubstr("done, undone"));

  ASSERT_EQ(Undo(prefix).status, 0);
  ExpectSameRegistry(WholeRegistry(prefix.Dir()), at_first);
  runs = Listed();
  ASSERT_EQ(runs.size(), 4u);
  // Now the list is second undo, first undo, time zone run, machine software run. The second undo
  // must therefore name index 3: it skips both the earlier undo and the run already undone.
  EXPECT_EQ(runs[0].undoes, runs[3].id);

  // Both cleans are undone and undos are not themselves undone, so a third one finds nothing. It
  // ends with 1 and adds no record: the list stays at four.
  const CliResult nothing = Undo(prefix);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_THAT(nothing.err, HasSubstr("is left to undo"));
  EXPECT_EQ(Listed().size(), 4u);
}

// Each case cleans a prefix, then spoils what the undo would need. The undo must fail with the
// reason and leave both system.reg and the history byte for byte as they were.
TEST_F(CliHistoryTest, UndoRefusesWhatItCannotPutBackAndWritesNothing) {
  const struct {
    const char* what;
    bool backup;
    // The lambdas below capture nothing, so they convert to this plain function pointer. Both
    // paths are passed to all of them, used or not.
    void (*spoil)(const fs::path& backup, const fs::path& other_backup);
    const char* says;
  } cases[] = {
      {"no backup", false, [](const fs::path&, const fs::path&) {}, "kept no backup, so it cannot be undone"},
      {"backup gone", true, [](const fs::path& b, const fs::path&) { fs::remove(b); }, "is gone; nothing was written"},
      {"another prefix's backup", true,
       [](const fs::path& b, const fs::path& other) { fs::copy_file(other, b, fs::copy_options::overwrite_existing); },
       "is a backup of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture lives through the whole loop, so the history of the last case is dropped by
    // hand.
    files.files.clear();
    SamplePrefix prefix, other;
    const testing::ScratchFolder backups("tidra-history");
    const fs::path other_backup = backups / "other.reg";
    // The other prefix is cleaned first, so the newest record belongs to the prefix under test and
    // its undo does not turn on a run elsewhere.
    ASSERT_EQ(Clean(other, "--machine-software", other_backup).status, 0);
    const fs::path backup = backups / "run.reg";
    ASSERT_EQ(Clean(prefix, "--machine-software", c.backup ? backup.string() : "").status, 0);
    c.spoil(backup, other_backup);
    const std::string history = HistoryFile();
    const std::string system = prefix.Read("system.reg");

    const CliResult undo = Undo(prefix);
    EXPECT_EQ(undo.status, 1);
    EXPECT_THAT(undo.err, HasSubstr(c.says));
    EXPECT_EQ(undo.out, "");
    EXPECT_EQ(prefix.Read("system.reg"), system);
    EXPECT_EQ(HistoryFile(), history);
  }
}

TEST_F(CliHistoryTest, WhatARunRecords) {
  SamplePrefix prefix;
  const testing::ScratchFolder scratch("tidra-history");
  // Nothing deleted: a dry run, a run that finds nothing, one that refuses before its first
  // deletion (a kept name that names nothing, a backup that cannot be saved).
  { std::ofstream(scratch / "taken.reg") << "x"; }
  // None of these four runs deletes anything, for four different reasons and with two different
  // statuses. The history staying empty shows that deletions decide whether a run is recorded, not
  // its exit status.
  EXPECT_EQ(Cli({"--prefix", prefix.Dir().string(), "clean", "--all", "-n"}).status, 0);
  EXPECT_EQ(Clean(prefix, "--info-tips").status, 0);
  EXPECT_EQ(Clean(prefix, "--time-zone=Mars").status, 1);
  EXPECT_EQ(Clean(prefix, "--country=81", scratch / "taken.reg").status, 1);
  EXPECT_EQ(HistoryFile(), "");
  ASSERT_EQ(Clean(prefix, "--all").status, 0);
  EXPECT_EQ(Listed().size(), 1u);

  // A run that deleted something and failed all the same is recorded with its errors.
  SamplePrefix second;
  // With user.reg read-only, the clean-ups of the user's hive are passed over while those of
  // system.reg go ahead, which gives a run that both deleted and failed.
  fs::permissions(second.File("user.reg"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const CliResult failed = Clean(second, "--all", scratch / "second.reg");
  EXPECT_EQ(failed.status, 1);
  const std::vector<HistoryRecord> runs = Listed();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].failed);
  const std::string user = second.File("user.reg").string();
  EXPECT_EQ(runs[0].message, "--user-software was passed over: it needs " + user + ", which is read-only; " +
                                 "--cursor-data was passed over: it needs " + user + ", which is read-only");
  EXPECT_EQ(runs[0].backup, scratch / "second.reg");
  EXPECT_GT(runs[0].keys, 0);
  // The record names the clean-ups that were asked for, so the two that were passed over count too
  // and --all gives the full table.
  EXPECT_EQ(runs[0].cleanups.size(), CleanupTable().size());
  // --prefix lists one prefix's runs, by any name of its folder.
  EXPECT_EQ(Listed({"--prefix", prefix.Dir().string() + "/"}).size(), 1u);
  // The slash and the dot at the end make other spellings of the same folders; filtering by plain
  // text would find no record.
  EXPECT_EQ(Listed({"--prefix", second.Dir().string() + "/."})[0].id, runs[0].id);
}

TEST_F(CliHistoryTest, EachPrefixOfARunOverSeveralIsRecorded) {
  SamplePrefix first, second;
  const CliResult run = Cli({"--prefix", first.Dir().string(), "--prefix", second.Dir().string(), "clean",
                             "--machine-software", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<HistoryRecord> runs = Listed();
  // One command over two prefixes leaves two records with ids of their own, so each prefix can be
  // listed, and undone, apart from the other.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].id, runs[1].id);
  EXPECT_EQ(Listed({"--prefix", first.Dir().string()}).size(), 1u);
  EXPECT_EQ(Listed({"--prefix", second.Dir().string()}).size(), 1u);
}

// A history that cannot be written is a warning: the run goes as it would, with its status.
TEST_F(CliHistoryTest, AHistoryThatCannotBeWrittenOnlyWarns) {
  SamplePrefix prefix;
  // The file is marked as failing before the run, so the clean itself succeeds and recording it is
  // the step that goes wrong.
  files.fail_writing.insert(files.HistoryPath());
  const CliResult run = Clean(prefix, "--machine-software");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("2 keys and 0 values deleted"));
  EXPECT_THAT(run.err, HasSubstr("tidra-cli: warning: the run was not recorded in the history: cannot write "));
}

// A line cut short or broken is named and passed over; the records around it are read.
TEST_F(CliHistoryTest, ABrokenLineIsNamedAndPassedOver) {
  SamplePrefix prefix;
  ASSERT_EQ(Clean(prefix, "--machine-software").status, 0);
  const std::string whole = HistoryFile();
  // The added half has no line end. The next record must still start a line of its own: joined to
  // the fragment it would be lost with it, and the list below would hold one record, not two.
  HistoryFile() += whole.substr(0, whole.size() / 2);  // cut in the middle, as a crash leaves it
  SamplePrefix second;
  ASSERT_EQ(Clean(second, "--machine-software").status, 0);
  const CliResult run = Cli({"history"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("history.jsonl, line 2: no record (cut short or broken); passed over"));
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(CliHistoryTest, AnEmptyHistorySaysSo) {
  const CliResult table = Cli({"history"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out, "");
  EXPECT_THAT(table.err, HasSubstr("no run is recorded in the history"));
  // On a terminal the empty list is a remark on standard error, but --json still prints a valid
  // empty array for a program that reads it.
  EXPECT_EQ(Cli({"history", "--json"}).out, "[]\n");
  EXPECT_EQ(Cli({"history", "--bogus"}).status, 2);
  EXPECT_EQ(Cli({"undo", "extra"}).status, 2);
}

}  // namespace
}  // namespace tidra
