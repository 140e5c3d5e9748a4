/*
 * Checks how the user's files are read, replaced and appended to on a real file system. Cases
 * shared through a common header run first; the rest cover what is particular to POSIX: the XDG
 * folders, file modes, FIFOs and several processes writing to one file. Tests that touch the disk
 * do so in a scratch folder of their own.
 */
#include "backends/wine/posix_user_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/scoped_env.h"
#include "testing/scratch_folder.h"
#include "tests/backends/user_files_cases.h"

namespace tidra::wine {
namespace {

TEST(PosixUserFilesTest, ReadsReplacesAndAppendsAsEverySystemDoes) {
  const testing::ScratchFolder folder;
  PosixUserFiles files;
  testing::CheckUserFiles(files, folder.Path().string(), "/");
}

TEST(PosixUserFilesTest, TheFilesAreInTheXdgFolders) {
  const testing::ScopedEnv config("XDG_CONFIG_HOME", "/c");
  const testing::ScopedEnv state("XDG_STATE_HOME", "/s");
  PosixUserFiles files;
  EXPECT_EQ(files.KeepListPath(), "/c/tidra/keep.txt");
  EXPECT_EQ(files.HistoryPath(), "/s/tidra/history.jsonl");
}

TEST(PosixUserFilesTest, NewFoldersAreTheUsersAloneAndAReplacedFileKeepsItsMode) {
  const testing::ScratchFolder folder;
  PosixUserFiles files;
  const std::string keep = folder / "tidra/keep.txt";
  files.Replace(keep, "a\n");
  // Nothing here made the folder "tidra", so Replace has to create it before it can write the
  // file.
  struct stat st {};
  ASSERT_EQ(stat((folder / "tidra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The mode is changed by hand so that the second Replace has something to carry over from the
  // old file.
  ASSERT_EQ(chmod(keep.c_str(), 0640), 0);
  files.Replace(keep, "b\n");
  ASSERT_EQ(stat(keep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(PosixUserFilesTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const testing::ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "keep.txt").c_str(), 0600), 0);
  PosixUserFiles files;
  // A plain open for reading blocks on a FIFO until someone opens it for writing. Nobody does
  // here, so such an open would hang the test rather than fail it.
  EXPECT_THROW(files.ReadIfThere(folder / "keep.txt"), Exception);
}

// Runs side by side append to one history: every line comes out whole, none lost.
TEST(PosixUserFilesTest, ProcessesAppendingTogetherNeverMixTheirLines) {
  const testing::ScratchFolder folder;
  const std::string history = folder / "history.jsonl";
  constexpr int kProcesses = 4;
  constexpr int kLines = 200;
  for (int p = 0; p < kProcesses; ++p) {
    if (fork() == 0) {
      PosixUserFiles files;
      for (int i = 0; i < kLines; ++i) {
        // Process and line number make each text unique, which the set below relies on, and the
        // padding brings each line above 300 bytes.
        files.AppendLine(history, "{\"process\":" + std::to_string(p) + ",\"line\":" + std::to_string(i) +
                                      ",\"pad\":\"" + std::string(300, 'x') + "\"}");
      }
      // The child must leave by _exit: returning would let it run the rest of the tests, and exit
      // would run the parent's exit handlers and flush its copied buffers a second time.
      _exit(0);
    }
  }
  // One wait for each child, so the history is read only when the writers are done.
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  PosixUserFiles files;
  std::istringstream lines(files.ReadIfThere(history).value());
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("{\"process\":") && line.ends_with("\"}")) << line;
    seen.insert(line);
  }
  // 4 processes with 200 lines each make 800 different lines; a lost one lowers the count.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kLines));
}

}  // namespace
}  // namespace tidra::wine
