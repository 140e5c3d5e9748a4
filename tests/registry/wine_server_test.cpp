/*
 * Checks how CheckNoServer and ServerLock::Acquire tell from the lock and socket files in a server
 * folder whether a wineserver is using a prefix. The fixture puts a prefix and a tmp folder under
 * one scratch root, and UpstreamDir works out which server folder belongs to that prefix. Record
 * locks do not conflict within one process, so a forked child plays whichever side must be
 * somebody else, and TearDown kills the lasting ones before it removes the folders. The last test
 * starts the real wineserver in its default location and is skipped where none is installed.
 */
#include "registry/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch prefix and a scratch stand-in for /tmp.
class WineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tidra-server-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    prefix_ = root_ + "/prefix";
    tmp_ = root_ + "/tmp";
    fs::create_directories(prefix_);
    fs::create_directories(tmp_);
  }
  // The children sleep in pause() and would not end by themselves. waitpid reaps each one, so its
  // lock is gone before the folder is removed.
  void TearDown() override {
    for (pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  // The folder is named after the prefix's device and inode in hexadecimal: device 0x803 and inode
  // 0x1a2b give "server-803-1a2b". The user id before it is decimal. The prefix must exist, or
  // stat leaves both numbers at zero.
  std::string UpstreamDir() const {
    struct stat st{};
    stat(prefix_.c_str(), &st);
    char leaf[64];
    snprintf(leaf, sizeof leaf, "server-%llx-%llx", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino);
    return tmp_ + "/.wine-" + std::to_string(getuid()) + "/" + leaf;
  }

  // Plays the server: a child process that locks byte 0 of dir/lock and waits to be killed.
  pid_t HoldLockInChild(const std::string& dir) {
    fs::create_directories(dir);
    // The pipe makes the parent wait until the child has tried for the lock. Without it the test
    // could look before the lock is taken.
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
      struct flock fl{};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      const char ok = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      // The lock lasts only as long as the process that holds it, so the child has to stay alive
      // until TearDown.
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, 'y');
    children_.push_back(pid);
    return pid;
  }

  std::string root_, prefix_, tmp_;
  std::vector<pid_t> children_;
};

TEST_F(WineServerTest, NoServerDirectoryMeansNoServer) {
  EXPECT_NO_THROW(CheckNoServer(prefix_, tmp_));
  EXPECT_FALSE(fs::exists(tmp_ + "/.wine-" + std::to_string(getuid())));  // checking creates nothing
}

TEST_F(WineServerTest, ALockHeldByAnotherProcessIsARunningServer) {
  const pid_t pid = HoldLockInChild(UpstreamDir());
  try {
    CheckNoServer(prefix_, tmp_);
    FAIL();
  } catch (const ServerRunning& e) {
    EXPECT_THAT(e.what(), HasSubstr(prefix_));
    // The message must name the process that holds the lock, which here is the forked child.
    EXPECT_THAT(e.what(), HasSubstr("process " + std::to_string(pid)));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -k"));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -w"));
  }
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), ServerRunning);
}

TEST_F(WineServerTest, DebiansLocationNamedInThePrefixIsCheckedToo) {
  std::ofstream(prefix_ + "/wineserver") << "wine-AbC123";
  // The folder named in the prefix's wineserver file comes first in the list.
  const std::string dir = ServerDirectories(prefix_, tmp_)[0];
  // 13 is the length of "/wine-AbC123/", both slashes included.
  EXPECT_EQ(dir.substr(0, tmp_.size() + 13), tmp_ + "/wine-AbC123/");
  HoldLockInChild(dir);
  EXPECT_THROW(CheckNoServer(prefix_, tmp_), ServerRunning);
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), ServerRunning);
}

TEST_F(WineServerTest, ANameThatLeavesTheTmpFolderIsIgnored) {
  for (const char* name : {"../etc", "a/b", "..", ""}) {
    std::ofstream(prefix_ + "/wineserver", std::ios::trunc) << name;
    EXPECT_EQ(ServerDirectories(prefix_, tmp_), std::vector<std::string>{UpstreamDir()}) << name;
  }
}

TEST_F(WineServerTest, ASocketWithoutALockHolderStillRefuses) {
  fs::create_directories(UpstreamDir());
  // The temporary stream creates an empty file and closes it at once, so the lock file exists but
  // nobody holds a lock on it.
  std::ofstream(UpstreamDir() + "/lock");
  std::ofstream(UpstreamDir() + "/socket");
  EXPECT_THROW(CheckNoServer(prefix_, tmp_), ServerRunning);
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), ServerRunning);
  fs::remove(UpstreamDir() + "/socket");
  EXPECT_NO_THROW(CheckNoServer(prefix_, tmp_));  // a stale lock file alone is no server
}

TEST_F(WineServerTest, HoldingTheLockKeepsAServerFromStarting) {
  {
    ServerLock lock = ServerLock::Acquire(prefix_, tmp_);
    struct stat st{};
    ASSERT_EQ(stat(UpstreamDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A starting server (another process) finds the lock taken.
    const pid_t pid = fork();
    if (pid == 0) {
      // Opened without O_CREAT, so the child also fails if Acquire made no lock file. The try must
      // come from another process: in this one F_SETLK would succeed, and closing the file would
      // drop the lock under test.
      const int fd = open((UpstreamDir() + "/lock").c_str(), O_RDWR);
      struct flock fl{};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      // Exit status 0 means that the file opened and the lock was refused; anything else fails the
      // test.
      _exit(fd >= 0 && fcntl(fd, F_SETLK, &fl) != 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was not held";
  }
  // Released with the object.
  EXPECT_NO_THROW(ServerLock::Acquire(prefix_, tmp_));
}

TEST_F(WineServerTest, APlantedLinkInTmpIsRefused) {
  // The link leads to an existing folder of the same user, so the refusal has to come from its
  // being a link.
  fs::create_directory_symlink(root_, tmp_ + "/.wine-" + std::to_string(getuid()));
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), Exception);
}

TEST_F(WineServerTest, AMissingPrefixIsAClearError) {
  try {
    CheckNoServer(root_ + "/nowhere", tmp_);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr(root_ + "/nowhere"));
  }
}

// The real thing, where Wine is installed: a running wineserver for the prefix is found.
TEST_F(WineServerTest, FindsARealWineServer) {
  if (std::system("command -v wineserver >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "wineserver is not installed";
  }
  const std::string env = "WINEPREFIX='" + prefix_ + "' ";
  // With -p 30 the server stays for 30 seconds after its last client, long enough to be found
  // although no program runs in the prefix.
  ASSERT_EQ(std::system((env + "wineserver -p 30 >/dev/null 2>&1").c_str()), 0);
  bool refused = false;
  // The server may need a moment to take its lock, so this tries up to 50 times with 100 ms
  // between, about five seconds in all.
  for (int i = 0; i < 50 && !refused; ++i) {
    try {
      CheckNoServer(prefix_);
      usleep(100000);
    } catch (const ServerRunning&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_THROW(ServerLock::Acquire(prefix_), ServerRunning);
  std::system((env + "wineserver -k >/dev/null 2>&1; " + env + "wineserver -w").c_str());
  EXPECT_NO_THROW(CheckNoServer(prefix_));
  // This test used the default location, outside root_, so TearDown would leave these folders
  // behind.
  for (const std::string& dir : ServerDirectories(prefix_)) fs::remove_all(dir);
  std::string debian;
  std::ifstream(prefix_ + "/wineserver") >> debian;
  if (!debian.empty() && debian.find('/') == std::string::npos) fs::remove_all("/tmp/" + debian);
}

}  // namespace
}  // namespace tidra::wine
