/*
 * Checks the real file system, reached through FileSystem::Default() and
 * posix::CreateNewFileAtomically, in a scratch folder, and then holds the faulty and in-memory
 * doubles to the same behaviour. A typical test prepares names with plain streams and
 * std::filesystem, makes the call, and compares contents, mode and the full list of names left in
 * the folder, so that a forgotten temporary file makes it fail. The umask, the file size limit and
 * the SIGXFSZ handler belong to the whole process, so tests that change them in the parent put
 * them back before checking the result. Tests that need a killed or a running writer fork a child
 * for it.
 */
#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/faulty_file_system.h"
#include "testing/scratch_folder.h"
#include "testing/whole_file.h"

namespace tidra {
namespace {

namespace fsys = std::filesystem;
using testsupport::WholeFile;

// googletest builds a new fixture object for each test, so each starts with its own scratch
// folder. The helpers go round fs_ on purpose: an error in the code under test cannot hide itself
// in the preparation or in the check.
class RealFileSystemTest : public ::testing::Test {
 protected:

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The stream is a temporary object, so it is flushed and closed at the end of the statement and
  // the bytes are in the file before the next call. An existing file is truncated and keeps its
  // mode.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // A missing file also reads as an empty string, so a comparison with "" proves the file exists
  // only together with Entries().
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The iterator skips just "." and "..", so hidden names such as ".b1.reg.tidra-..." are listed
  // too. It does not go into subfolders.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fsys::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // Follows symlinks. The mask drops the file type and keeps the permission, set-ID and sticky
  // bits: 0100644 gives 0644.
  static mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  FileSystem& fs_ = FileSystem::Default();
  const tidra::testing::ScratchFolder scratch_{"tidra-fs"};
  // Refers into scratch_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const fsys::path& dir_ = scratch_.Path();
};

TEST_F(RealFileSystemTest, FileExistsOnlyForRegularFiles) {
  Put("file", "x");
  fsys::create_directory(Path("dir"));
  fsys::create_symlink(Path("file"), Path("link"));
  fsys::create_symlink(Path("gone"), Path("dangling"));
  EXPECT_TRUE(fs_.FileExists(Path("file")));
  EXPECT_TRUE(fs_.FileExists(Path("link")));
  EXPECT_FALSE(fs_.FileExists(Path("dir")));
  EXPECT_FALSE(fs_.FileExists(Path("missing")));
  EXPECT_FALSE(fs_.FileExists(Path("dangling")));
}

TEST_F(RealFileSystemTest, ReadsEveryByte) {
  // The length is given because of the NUL inside: without it the string would end after the first
  // three bytes.
  std::string bytes("a\r\n\0\x95\x5c\xff", 7);
  bytes += std::string(200000, 'z');  // more than one read
  Put("file", bytes);
  // Old text in the output shows that a read replaces it and does not append. The empty file below
  // is read into the same string, which then still holds 200007 bytes.
  std::string read = "stale";
  ASSERT_TRUE(fs_.ReadFile(Path("file"), &read));
  EXPECT_EQ(read, bytes);
  Put("empty", "");
  ASSERT_TRUE(fs_.ReadFile(Path("empty"), &read));
  EXPECT_EQ(read, "");
}

TEST_F(RealFileSystemTest, ReadFailsForMissingFileOrDirectory) {
  fsys::create_directory(Path("dir"));
  // A failed read must leave the caller's string as it was.
  std::string read = "kept";
  EXPECT_FALSE(fs_.ReadFile(Path("missing"), &read));
  EXPECT_FALSE(fs_.ReadFile(Path("dir"), &read));
  EXPECT_EQ(read, "kept");
}

TEST_F(RealFileSystemTest, WriteCreatesAndReplacesLeavingNoTemporaryFile) {
  // The contents shrink from 6 bytes to 1 to 0, so a write that left the tail of the old file
  // behind would show.
  ASSERT_TRUE(fs_.WriteFileAtomically(Path("file"), std::string("new\0\r\n", 6)));
  EXPECT_EQ(Get("file"), std::string("new\0\r\n", 6));
  ASSERT_TRUE(fs_.WriteFileAtomically(Path("file"), "x"));
  EXPECT_EQ(Get("file"), "x");
  ASSERT_TRUE(fs_.WriteFileAtomically(Path("file"), ""));
  EXPECT_EQ(Get("file"), "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"file"}));
}

TEST_F(RealFileSystemTest, NewFileFollowsUmask) {
  // The mask is put back before ASSERT_TRUE, which leaves the test on failure. The expected mode
  // is 0666 without the bits of 022, which is 0644.
  const mode_t old_mask = ::umask(022);
  const bool ok = fs_.WriteFileAtomically(Path("file"), "x");
  ::umask(old_mask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Mode(Path("file")), 0644u);
}

TEST_F(RealFileSystemTest, ReplaceKeepsTheOldMode) {
  // 0200 is the odd one: its owner may write the file but not read it, so for an ordinary user the
  // replacement must work without reading the old contents. The chmod to 0600 at the end of each
  // round lets Get read the file and the next Put open it.
  for (mode_t mode : {0600u, 0640u, 0755u, 0200u}) {
    Put("file", "old");
    ASSERT_EQ(::chmod(Path("file").c_str(), mode), 0);
    ASSERT_TRUE(fs_.WriteFileAtomically(Path("file"), "new")) << std::oct << mode;
    EXPECT_EQ(Mode(Path("file")), mode);
    ::chmod(Path("file").c_str(), 0600);
    EXPECT_EQ(Get("file"), "new");
  }
}

// A replaced file (the settings file, AUTOEXEC.BAT) keeps its access list and other extended
// attributes, its mode with the list's mask unwidened, and gains none from the folder's default
// access list.
TEST_F(RealFileSystemTest, ReplaceKeepsTheAccessListAndAttributesAndAddsNone) {
  const std::string file = Path("file");
  Put("file", "old");
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  const std::string list = testsupport::AccessList(6, {{65534, 6}}, 4, 6, 4);
  // Linux applies a folder's default list to files created in it, so a temporary file made here
  // would inherit this one. It differs from the file's own list so that such an inheritance shows
  // in the comparison.
  const std::string folder_default = testsupport::AccessList(7, {{65534, 7}}, 5, 7, 5);
  // The chain stops at the first call that fails, so errno in the skip message belongs to that
  // call.
  if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
      ::setxattr(file.c_str(), "user.tidra", "kept", 4, 0) != 0 ||
      ::setxattr(dir_.c_str(), "system.posix_acl_default", folder_default.data(), folder_default.size(), 0) != 0) {
    GTEST_SKIP() << "the file system takes no access lists or extended attributes: " << std::strerror(errno);
  }
  // Taken after the attributes are set and before the write. Only the bytes are then changed in
  // the expectation, so everything else WholeFile compares must survive the replacement.
  WholeFile expected = WholeFile::Of(file);
  expected.bytes = "new";
  ASSERT_TRUE(fs_.WriteFileAtomically(file, "new"));
  EXPECT_EQ(WholeFile::Of(file), expected);
  EXPECT_EQ(Entries(), (std::set<std::string>{"file"}));
}

TEST_F(RealFileSystemTest, ReadOnlyFileIsNotReplaced) {
  // Root could rename over it; the file's own mode says no, as on Windows.
  Put("file", "old");
  // A rename asks for write permission on the folder, not on the file it replaces, so the refusal
  // has to come from looking at the mode. 0444 has no write bit for any class.
  ASSERT_EQ(::chmod(Path("file").c_str(), 0444), 0);
  EXPECT_FALSE(fs_.WriteFileAtomically(Path("file"), "new"));
  EXPECT_EQ(Get("file"), "old");
  EXPECT_EQ(Mode(Path("file")), 0444u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"file"}));
}

TEST_F(RealFileSystemTest, WriteThroughSymlinkReplacesItsTarget) {
  Put("target", "old");
  // The link text is relative, so it counts from the folder of the link and not from the current
  // folder. Renaming a temporary file onto the link's own name would turn the link into a file,
  // which is_symlink would catch.
  fsys::create_symlink("target", Path("link"));
  ASSERT_TRUE(fs_.WriteFileAtomically(Path("link"), "new"));
  EXPECT_TRUE(fsys::is_symlink(Path("link")));
  EXPECT_EQ(Get("target"), "new");
  EXPECT_EQ(Entries(), (std::set<std::string>{"link", "target"}));
}

TEST_F(RealFileSystemTest, WriteFailsWithoutTraceWhereNoFileCanBe) {
  fsys::create_directory(Path("dir"));
  // First the path is itself a folder, then its parent is missing. The parent must not be created,
  // and the checks below look for leftovers both beside "dir" and inside it.
  EXPECT_FALSE(fs_.WriteFileAtomically(Path("dir"), "x"));
  EXPECT_FALSE(fs_.WriteFileAtomically(Path("missing/file"), "x"));
  EXPECT_TRUE(fsys::is_directory(Path("dir")));
  EXPECT_EQ(Entries(), (std::set<std::string>{"dir"}));
  EXPECT_TRUE(fsys::is_empty(Path("dir")));
}

// Makes every write past `bytes` fail with EFBIG, which even root cannot pass.
class FileSizeLimit {
 public:
  // SIGXFSZ ends the process by default, so it is ignored before the limit drops; write() then
  // returns the error instead.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    // Only the soft limit is lowered. The hard one stays, since an ordinary process could not
    // raise it again in the destructor.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit is lifted before the handler returns, so no write can meet the low limit while the
  // signal is deadly again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST_F(RealFileSystemTest, FailedWriteLeavesOldFileWholeAndRemovesTemporary) {
  Put("file", "old contents");
  bool ok;
  {
    // The inner scope ends the limit before the checks, so that it cannot touch what they or
    // googletest write. Of the 100000 bytes at most 4096 fit into one file, so the write fails
    // after the temporary file has been started.
    FileSizeLimit limit(4096);
    ok = fs_.WriteFileAtomically(Path("file"), std::string(100000, 'n'));
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(Get("file"), "old contents");
  EXPECT_EQ(Entries(), (std::set<std::string>{"file"}));
}

TEST_F(RealFileSystemTest, ANewFileIsCreatedOnlyWhereNothingStands) {
  ASSERT_TRUE(posix::CreateNewFileAtomically(Path("new"), "data"));
  EXPECT_EQ(Get("new"), "data");
  EXPECT_EQ(Entries(), std::set<std::string>{"new"});

  Put("old", "kept");
  fsys::create_directory(Path("dir"));
  fsys::create_symlink(Path("old"), Path("link"));
  fsys::create_symlink(Path("nowhere"), Path("dangling"));
  // The links count as taken by their own name, wherever they lead. For "dangling" a check that
  // follows the link would find nothing there, and a creation that follows it would make
  // "nowhere".
  for (const char* taken : {"new", "old", "dir", "link", "dangling"}) {
    SCOPED_TRACE(taken);
    // Cleared so that EEXIST can only come from this round.
    errno = 0;
    EXPECT_FALSE(posix::CreateNewFileAtomically(Path(taken), "other"));
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(Get("new"), "data");
  EXPECT_EQ(Get("old"), "kept");
  EXPECT_FALSE(fsys::exists(Path("nowhere")));

  EXPECT_FALSE(posix::CreateNewFileAtomically(Path("missing/file"), "x"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Entries(), (std::set<std::string>{"dangling", "dir", "link", "new", "old"}));
}

// A write killed half-way leaves its temporary file beside the path, named for its process; the
// next write in that folder removes it, and every other one whose process has ended, whatever file
// it was for, but never one of a running process.
TEST_F(RealFileSystemTest, TemporariesOfKilledWritesGoWithTheNextWrite) {
  const pid_t killed = ::fork();
  if (killed == 0) {
    // Killed by the size limit in the middle of its write, leaving no core behind.
    const rlimit no_core{0, 0};
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // A child inherits ignored signals, so the deadly default is set explicitly. The kernel then
    // ends the process inside the write and no cleanup code runs.
    std::signal(SIGXFSZ, SIG_DFL);
    // Should the write return after all, _exit leaves without running destructors, so the child
    // does not remove the scratch folder it shares with the parent, and the signal check below
    // fails.
    posix::CreateNewFileAtomically(Path("b1.reg"), std::string(100000, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(killed, &status, 0);
  // waitpid has collected the child by now. Until then its process ID would still be in use, and
  // its temporary file could not count as left by an ended process.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::set<std::string> left = Entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with(".b1.reg.tidra-" + std::to_string(killed) + "-")) << *left.begin();

  // This child only sleeps, which keeps its process ID in use until the kill at the end.
  const pid_t running = ::fork();
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  // One name for each rule: a running process, an ended process writing another file, and a name
  // with "x" where the process ID belongs. Together with the real leftover four temporaries lie
  // here, of which two must go.
  const std::string alive = ".b1.reg.tidra-" + std::to_string(running) + "-0.tmp";
  const std::string other = ".settings.ini.tidra-" + std::to_string(killed) + "-3.tmp";
  const std::string not_ours = ".b1.reg.tidra-x-1.tmp";
  for (const std::string& name : {alive, other, not_ours}) Put(name, "partial");
  // EXPECT and not ASSERT, so that a failure still reaches the lines that end and collect the
  // sleeping child.
  EXPECT_TRUE(posix::CreateNewFileAtomically(Path("b2.reg"), "data"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"b2.reg", alive, not_ours}));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

TEST_F(RealFileSystemTest, DeleteRemovesOnlyFiles) {
  Put("file", "x");
  // The folder is empty, so a removal that also takes empty folders would delete it and be
  // noticed.
  fsys::create_directory(Path("dir"));
  EXPECT_TRUE(fs_.RemoveFile(Path("file")));
  EXPECT_FALSE(fs_.RemoveFile(Path("file")));
  EXPECT_FALSE(fs_.RemoveFile(Path("dir")));
  EXPECT_EQ(Entries(), (std::set<std::string>{"dir"}));
}

// The double must fail the way the real thing does, or the tests built on it prove nothing.
class FaultyOverRealTest : public RealFileSystemTest,
                           public ::testing::WithParamInterface<FaultyFileSystem::WriteStep> {};

TEST_P(FaultyOverRealTest, FailedWriteLeavesOldFileWholeAndNoTemporary) {
  FaultyFileSystem faulty(FileSystem::Default());
  Put("file", "old");
  // Armed for a single write; the second write below goes through to the real file system.
  faulty.FailWrite(Path("file"), GetParam());
  EXPECT_FALSE(faulty.WriteFileAtomically(Path("file"), "new contents"));
  EXPECT_EQ(Get("file"), "old");
  EXPECT_EQ(Entries(), (std::set<std::string>{"file"}));
  EXPECT_TRUE(faulty.WriteFileAtomically(Path("file"), "new contents"));  // the fault was used up
  EXPECT_EQ(Get("file"), "new contents");
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultyOverRealTest,
                         ::testing::Values(FaultyFileSystem::WriteStep::kBeforeTempComplete,
                                         FaultyFileSystem::WriteStep::kBeforeRename));

// Failed calls are counted as well: three reads are one failure and two successes, three deletes
// are two failures and the one after Heal(). Filling the memory's map directly counts as no write.
TEST(FaultyFileSystemTest, OnceFailsOneCallAlwaysFailsEvery) {
  FaultyFileSystem fs;
  fs.memory()->files = {{"a", "1"}, {"b", "2"}};
  std::string data;
  fs.FailRead("a");
  fs.FailDelete("b", FaultyFileSystem::Times::kAlways);
  EXPECT_FALSE(fs.ReadFile("a", &data));
  EXPECT_TRUE(fs.ReadFile("a", &data));
  EXPECT_EQ(data, "1");
  EXPECT_TRUE(fs.ReadFile("b", &data));
  EXPECT_FALSE(fs.RemoveFile("b"));
  EXPECT_FALSE(fs.RemoveFile("b"));
  EXPECT_TRUE(fs.FileExists("b"));
  fs.Heal();
  EXPECT_TRUE(fs.RemoveFile("b"));
  EXPECT_EQ(fs.Calls(FaultyFileSystem::Op::kRead), 3);
  EXPECT_EQ(fs.Calls(FaultyFileSystem::Op::kDelete), 3);
  EXPECT_EQ(fs.Calls(FaultyFileSystem::Op::kWrite), 0);
}

TEST(FaultyFileSystemTest, AnyPathAndOtherPaths) {
  FaultyFileSystem fs;
  fs.FailWrite("a", FaultyFileSystem::WriteStep::kBeforeRename, FaultyFileSystem::Times::kAlways);
  EXPECT_TRUE(fs.WriteFileAtomically("b", "x"));
  EXPECT_FALSE(fs.WriteFileAtomically("a", "x"));
  EXPECT_FALSE(fs.FileExists("a"));
  fs.Heal();
  // With no step or number of times given, the fault meets the next write to whatever path, here
  // "b".
  fs.FailWrite(FaultyFileSystem::kAnyPath);
  EXPECT_FALSE(fs.WriteFileAtomically("b", "y"));
  // Comparing the whole map shows both that "b" kept its earlier text and that the failed write to
  // "a" left no entry.
  EXPECT_EQ(fs.memory()->files, (std::map<std::string, std::string>{{"b", "x"}}));
}

TEST(MemoryFileSystemTest, DirectoriesAreNoFiles) {
  MemoryFileSystem fs;
  fs.MakeDirectory("d");
  std::string data;
  EXPECT_FALSE(fs.FileExists("d"));
  EXPECT_FALSE(fs.ReadFile("d", &data));
  EXPECT_FALSE(fs.WriteFileAtomically("d", "x"));
  EXPECT_FALSE(fs.RemoveFile("d"));
  // A folder has no entry among the files, and the refused write must not have added one under its
  // name.
  EXPECT_TRUE(fs.files.empty());
}

}  // namespace
}  // namespace tidra
