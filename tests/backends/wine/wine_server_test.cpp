#include "backends/wine/wine_server.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/scratch_folder.h"
#include "testing/wine_file_ops.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch prefix and a scratch stand-in for /tmp.
class WineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_);
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    for (pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  std::string UpstreamDir() const {
    struct stat st{};
    stat(prefix_.c_str(), &st);
    char leaf[64];
    snprintf(leaf, sizeof leaf, "server-%llx-%llx", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino);
    return tmp_ + "/.wine-" + std::to_string(getuid()) + "/" + leaf;
  }

  // Takes the lock a Wine server takes in dir: byte 0 of its lock file, for this process's life.
  static bool LockAsAServer(const std::string& dir) {
    const int fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
  }

  // Whether a server starting now (another process) could take the lock in dir.
  static bool ServerCouldStart(const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) _exit(LockAsAServer(dir) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Plays the server: a child process that locks byte 0 of dir/lock and waits to be killed.
  pid_t HoldLockInChild(const std::string& dir) {
    fs::create_directories(dir);
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const char ok = LockAsAServer(dir) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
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

  const tidra::testing::ScratchFolder scratch_{"tidra-server-test"};
  const std::string root_ = scratch_.Path().string();
  const std::string prefix_ = scratch_ / "prefix";
  const std::string tmp_ = scratch_ / "tmp";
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
    EXPECT_THAT(e.what(), HasSubstr("process " + std::to_string(pid)));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -k"));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -w"));
  }
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), ServerRunning);
}

TEST_F(WineServerTest, DebiansLocationNamedInThePrefixIsCheckedToo) {
  std::ofstream(prefix_ + "/wineserver") << "wine-AbC123";
  const std::string dir = ServerDirectories(prefix_, tmp_)[0];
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

// A server killed outright leaves its socket; only the lock says whether one runs.
TEST_F(WineServerTest, ASocketLeftBehindIsNoServer) {
  fs::create_directories(UpstreamDir());
  std::ofstream(UpstreamDir() + "/lock");
  std::ofstream(UpstreamDir() + "/socket");
  EXPECT_NO_THROW(CheckNoServer(prefix_, tmp_));
  EXPECT_NO_THROW(ServerLock::Acquire(prefix_, tmp_));
}

// Two runs of Tidra that overlap: the one that finds the lock taken names the other Tidra, not a
// Wine server; a Wine server is still named as one.
TEST_F(WineServerTest, AnotherTidraHoldingTheLockIsNamedAsSuch) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t tidra = fork();
  if (tidra == 0) {
    ServerLock lock = ServerLock::Acquire(prefix_, tmp_);
    (void)!write(ready[1], "y", 1);
    pause();
    _exit(0);
  }
  children_.push_back(tidra);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] { CheckNoServer(prefix_, tmp_); }, [&] { ServerLock::Acquire(prefix_, tmp_); }}) {
    try {
      attempt();
      ADD_FAILURE() << "not refused";
    } catch (const TidraRunning& e) {
      EXPECT_THAT(e.what(), HasSubstr("Another Tidra (process " + std::to_string(tidra) + ")"));
      EXPECT_THAT(e.what(), HasSubstr(prefix_));
    }
  }
  kill(tidra, SIGKILL);
  waitpid(tidra, nullptr, 0);
  children_.clear();
  HoldLockInChild(UpstreamDir());
  try {
    CheckNoServer(prefix_, tmp_);
    ADD_FAILURE() << "not refused";
  } catch (const ServerRunning& e) {
    EXPECT_EQ(dynamic_cast<const TidraRunning*>(&e), nullptr);
    EXPECT_THAT(e.what(), HasSubstr("A Wine server is running"));
  }
}

// Without a wineserver file that Debian's Wine keeps (mode 0400), the next Wine would write a new
// one and start in a new folder that no lock covers; taking the lock writes it first, as Wine
// does, and locks that folder too.
TEST_F(WineServerTest, TheLockWritesTheWineserverFileAsWineWouldAndCoversItsFolder) {
  struct Case {
    const char* what;
    const char* content;  // null: no file
    mode_t mode;
    bool kept;
  };
  for (const Case& c : {Case{"none", nullptr, 0, false}, Case{"readable by all", "wine-Old123", 0644, false},
                        Case{"kept", "wine-Old123", 0400, true}}) {
    SCOPED_TRACE(c.what);
    const std::string file = prefix_ + "/wineserver";
    fs::remove(file);
    if (c.content != nullptr) {
      std::ofstream(file) << c.content;
      chmod(file.c_str(), c.mode);
    }
    {
      ServerLock lock = ServerLock::Acquire(prefix_, tmp_);
      struct stat st{};
      ASSERT_EQ(stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0400u);
      std::string name;
      std::ifstream(file) >> name;
      EXPECT_EQ(fs::file_size(file), name.size());  // no line end
      if (c.kept) {
        EXPECT_EQ(name, c.content);
      } else {
        EXPECT_THAT(name, ::testing::MatchesRegex("wine-[A-Za-z0-9]{6}"));
        ASSERT_EQ(stat((tmp_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
      }
      const std::vector<std::string> dirs = ServerDirectories(prefix_, tmp_);
      ASSERT_EQ(dirs.size(), 2u);
      EXPECT_EQ(dirs[0].substr(0, tmp_.size() + name.size() + 2), tmp_ + "/" + name + "/");
      for (const std::string& dir : dirs) EXPECT_FALSE(ServerCouldStart(dir)) << dir;
    }
    // Written once: the next lock uses it as it is.
    const std::string before = ServerDirectories(prefix_, tmp_)[0];
    ServerLock again = ServerLock::Acquire(prefix_, tmp_);
    EXPECT_EQ(ServerDirectories(prefix_, tmp_)[0], before);
  }
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(prefix_)) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"wineserver"});  // no temporary file is left
}

// The lock in two halves: the wineserver file waits under another name until the lock is
// taken, a server that started in between is found then, and halves dropped unused leave
// nothing behind.
TEST_F(WineServerTest, ALockTakenInTwoHalvesFindsAServerStartedBetweenAndLeavesNothingUnused) {
  const auto entries = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> tmp_before = entries(tmp_);
  {
    ServerLock::Pending pending = ServerLock::Prepare(prefix_, tmp_);
    EXPECT_FALSE(fs::exists(prefix_ + "/wineserver"));
  }
  EXPECT_TRUE(entries(prefix_).empty());
  EXPECT_EQ(entries(tmp_), tmp_before);

  ServerLock::Pending pending = ServerLock::Prepare(prefix_, tmp_);
  HoldLockInChild(UpstreamDir());
  EXPECT_THROW(pending.Acquire(), ServerRunning);
}

// A name Wine would use but Tidra cannot follow: the lock could not cover that server.
TEST_F(WineServerTest, AKeptNameOutsideTheTmpFolderIsRefused) {
  const std::string file = prefix_ + "/wineserver";
  std::ofstream(file) << "../etc";
  chmod(file.c_str(), 0400);
  EXPECT_THROW(ServerLock::Acquire(prefix_, tmp_), Exception);
}

TEST_F(WineServerTest, HoldingTheLockKeepsAServerFromStarting) {
  {
    ServerLock lock = ServerLock::Acquire(prefix_, tmp_);
    struct stat st{};
    ASSERT_EQ(stat(UpstreamDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(ServerCouldStart(UpstreamDir())) << "the lock was not held";
  }
  // Released with the object.
  EXPECT_NO_THROW(ServerLock::Acquire(prefix_, tmp_));
}

TEST_F(WineServerTest, APlantedLinkInTmpIsRefused) {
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

// Removes what Wine and the lock made in the real /tmp for the prefix.
void RemoveServerDirectories(const std::string& prefix) {
  for (const std::string& dir : ServerDirectories(prefix)) fs::remove_all(dir);
  std::string debian;
  std::ifstream(prefix + "/wineserver") >> debian;
  if (!debian.empty() && debian.find('/') == std::string::npos) fs::remove_all("/tmp/" + debian);
}

// The real thing, where Wine is installed. On a prefix that Wine never started in, a Wine
// starting while the lock is held fails instead of loading the registry being written; a running
// server is found; one killed outright (its socket stays) no longer keeps the prefix locked.
TEST_F(WineServerTest, ARealWineServer) {
  if (std::system("command -v wineserver >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "wineserver is not installed";
  }
  const std::string env = "WINEPREFIX='" + prefix_ + "' ";
  {
    ServerLock lock = ServerLock::Acquire(prefix_);
    EXPECT_NE(std::system((env + "wineserver -p 0 >/dev/null 2>&1").c_str()), 0);
  }
  ASSERT_EQ(std::system((env + "wineserver -p 30 >/dev/null 2>&1").c_str()), 0);
  bool refused = false;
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
  std::system((env + "wineserver -k9 >/dev/null 2>&1; " + env + "wineserver -w").c_str());
  EXPECT_TRUE(fs::exists(ServerDirectories(prefix_)[0] + "/socket"));
  EXPECT_NO_THROW(CheckNoServer(prefix_));
  EXPECT_NO_THROW(ServerLock::Acquire(prefix_));
  RemoveServerDirectories(prefix_);
}

}  // namespace
}  // namespace tidra::wine

namespace tidra::wine {
namespace {

// Each file system call of taking the lock, failed in turn (the first, second and third of its
// kind): the lock is refused or taken, never half made. No temporary file stays in the prefix;
// a wineserver file there is whole, mode 0400, and names a folder that exists; no folder of ours
// is left in the stand-in for /tmp but the one it names; and the lock can be taken afterwards.
class ServerLockFaultTest : public WineServerTest {};

TEST_F(ServerLockFaultTest, AFailedCallLeavesNothingHalfMade) {
  using Call = testing::FaultyOps::Call;
  for (const Call call : {Call::kOpen, Call::kWrite, Call::kFsync, Call::kClose, Call::kRename, Call::kMkdir,
                          Call::kLink, Call::kTemporaryFolder, Call::kLock, Call::kFstat, Call::kLstat}) {
    for (const int nth : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth));
      fs::remove_all(tmp_);
      fs::create_directories(tmp_);
      fs::remove(prefix_ + "/wineserver");
      testing::FaultyOps ops(call, nth);
      try {
        ServerLock lock = ServerLock::Acquire(prefix_, tmp_, ops);
      } catch (const Exception&) {
      }
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(prefix_)) left.push_back(entry.path().filename().string());
      EXPECT_THAT(left, ::testing::Each(::testing::Not(HasSubstr("tidra"))));
      std::string named;
      if (fs::exists(prefix_ + "/wineserver")) {
        std::ifstream(prefix_ + "/wineserver") >> named;
        EXPECT_EQ(fs::status(prefix_ + "/wineserver").permissions(), fs::perms::owner_read);
        EXPECT_TRUE(fs::is_directory(tmp_ + "/" + named)) << named;
      }
      for (const auto& entry : fs::directory_iterator(tmp_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("wine-")) {
          EXPECT_EQ(name, named);
        }
      }
      EXPECT_NO_THROW(ServerLock::Acquire(prefix_, tmp_));
    }
  }
}

}  // namespace
}  // namespace tidra::wine
