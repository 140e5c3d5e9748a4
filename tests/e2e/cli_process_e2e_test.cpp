// The Linux tidra-cli as a process, where the process's own limits meet it: past the file-size
// limit (ulimit -f) it ends with one line and status 1, and the prefix's files stay as they were.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using testsupport::SamplePrefix;

struct Ended {
  bool by_signal = false;
  int status = -1;
  std::string err;
};

// Runs tidra-cli with args, its files limited to limit bytes; standard error read back.
Ended RunLimited(const std::vector<std::string>& args, rlim_t limit, const fs::path& err_file) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit files{limit, limit};
    setrlimit(RLIMIT_FSIZE, &files);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    setenv("LC_ALL", "C.UTF-8", 1);  // its English lines, whatever the locale the test runs in
    // A history of its own beside the error file, which the limit does not reach: the one the
    // tests share grows past it.
    setenv("XDG_STATE_HOME", err_file.parent_path().c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(TIDRA_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TIDRA_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFSIGNALED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          testsupport::ReadBytes(err_file).value_or("")};
}

// A file's bytes, mode and times of change.
std::map<std::string, std::string> Identity(const SamplePrefix& prefix) {
  std::map<std::string, std::string> files;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    struct stat st {};
    stat(prefix.File(name).c_str(), &st);
    files[name] = prefix.Read(name) + "|" + std::to_string(st.st_mode) + "|" + std::to_string(st.st_uid) +
                  "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

TEST(CliProcessTest, PastTheFileSizeLimitTheRunSaysSoAndWritesNothing) {
  SamplePrefix prefix;
  const std::map<std::string, std::string> before = Identity(prefix);
  const testing::ScratchFolder scratch("tidra-limits");
  const fs::path err = scratch.Path() / "err.txt";
  const fs::path backup = scratch.Path() / "b.reg";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--prefix", prefix.Dir().string(), "clean", "--all"},
        std::vector<std::string>{"--prefix", prefix.Dir().string(), "clean", "--all", "--backup",
                                 backup.string()}}) {
    const Ended ended = RunLimited(args, 64 * 1024, err);
    EXPECT_FALSE(ended.by_signal);
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("File too large"), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find(args.size() == 4 ? "Nothing was written" : "nothing was deleted"), std::string::npos)
        << ended.err;
    EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
    EXPECT_EQ(Identity(prefix), before);
  }
  EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace tidra
