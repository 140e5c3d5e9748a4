// The Linux tidra-cli as a process over a history file that a process killed by SIGKILL left cut
// in the middle of a line: history reads it all the same, naming the broken line, and the next
// run's record starts on a line of its own.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using testsupport::SamplePrefix;

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tidra-cli with args, its state folder (the history's) state_home.
Ended Cli(const std::vector<std::string>& args, const fs::path& state_home) {
  const testing::ScratchFolder outputs("tidra-output");
  const fs::path out_file = outputs.Path() / "out", err_file = outputs.Path() / "err";
  const pid_t child = fork();
  if (child == 0) {
    dup2(open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(TIDRA_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TIDRA_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadBytes(out_file).value_or(""),
          testsupport::ReadBytes(err_file).value_or("")};
}

// A process that appends the first half of line to file, in one write, and is killed by SIGKILL
// before it writes the rest: what a run killed in the middle of its append leaves. Gives how the
// process ended.
int KilledHalfwayThrough(const fs::path& file, const std::string& line) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    const std::string half = line.substr(0, line.size() / 2);
    if (fd < 0 || write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(CliHistoryProcessTest, AHistoryCutByAKilledProcessIsStillRead) {
  const testing::ScratchFolder state("tidra-state");
  const fs::path history = state.Path() / "tidra" / "history.jsonl";
  SamplePrefix first, second;
  ASSERT_EQ(Cli({"--prefix", first.Dir().string(), "clean", "--machine-software"}, state.Path()).status, 0);
  const std::vector<std::string> written = testsupport::SplitLines(testsupport::ReadBytes(history).value_or(""));
  ASSERT_EQ(written.size(), 1u);

  const int killed = KilledHalfwayThrough(history, written[0] + "\n");
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  const std::string cut = testsupport::ReadBytes(history).value_or("");
  ASSERT_NE(cut.back(), '\n');

  Ended listed = Cli({"history", "--json"}, state.Path());
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.err.find(history.string() + ", line 2: no record (cut short or broken); passed over"),
            std::string::npos)
      << listed.err;
  EXPECT_EQ(testsupport::SplitLines(listed.out).size(), 3u) << listed.out;  // [, the run, ]

  // The next record starts on a line of its own; the broken line stays as it was, and is named.
  ASSERT_EQ(Cli({"--prefix", second.Dir().string(), "clean", "--machine-software"}, state.Path()).status, 0);
  const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadBytes(history).value_or(""));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], written[0]);
  EXPECT_EQ(lines[1], cut.substr(written[0].size() + 1));
  EXPECT_TRUE(lines[2].starts_with("{\"id\": ")) << lines[2];
  listed = Cli({"history", "--json"}, state.Path());
  EXPECT_EQ(testsupport::SplitLines(listed.out).size(), 4u) << listed.out;
  EXPECT_NE(listed.out.find(second.Dir().string()), std::string::npos);
  EXPECT_NE(listed.err.find(", line 2: "), std::string::npos) << listed.err;

  // The table reads the same file, and undo passes over the broken line to the newest run.
  const Ended table = Cli({"history"}, state.Path());
  EXPECT_EQ(testsupport::SplitLines(table.out).size(), 3u) << table.out;  // the headings, two runs
  EXPECT_EQ(Cli({"--prefix", second.Dir().string(), "undo"}, state.Path()).status, 1);  // no backup
}

}  // namespace
}  // namespace tidra
