/*
 * Checks how the program chooses its folders for settings and backups: whether a folder is
 * writable, shared or a place for commands, where the XDG variables, HOME or the password database
 * lead, and how missing folders are made. The folder tests build small trees in a scratch folder
 * and mostly run a table of cases over them. Some expectations depend on whether the tests run as
 * root, because only root can give a folder to another user. Environment variables and the current
 * folder belong to the whole process, so each test that changes them restores them before it ends.
 */
#include "platform/posix/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/scratch_folder.h"

namespace tidra::posix {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // No value means the variable is removed, which differs from setting it to an empty string. The
  // old value is copied first, since setenv and unsetenv may invalidate the pointer that getenv
  // returned.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was not set before is removed again and not left empty.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// Writing into a folder takes both the write and the search bit: first digits 7 and 3 pass, 5
// lacks write and 6 lacks search. Reading is not needed, as 0355 shows. 0577 fails although
// everyone else may write, because only the class that applies to the user counts.
TEST(FolderWritable, ReadsTheModeBitsOfTheUsersClass) {
  const testing::ScratchFolder dir("tidra-folders");
  ASSERT_FALSE(dir.Path().string().empty());
  const std::string folder = dir.Path().string() + "/f";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  struct Case {
    mode_t mode;
    bool writable;
  };
  // The folder is the current user's own: the owner bits count, also for root.
  for (const Case& c : {Case{0755, true}, Case{0700, true}, Case{0555, false}, Case{0355, true},
                        Case{0655, false}, Case{0577, false}}) {
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(FolderWritableByCurrentUser(folder), c.writable) << std::oct << c.mode;
    // A trailing slash must not change the answer.
    EXPECT_EQ(FolderWritableByCurrentUser(folder + "/"), c.writable) << std::oct << c.mode;
  }
}

// With 0775 the owner and the group may write, but the user is neither, so the last digit 5
// decides and the answer is no, even for root, whom the kernel would let write. 0777 turns it into
// yes.
TEST(FolderWritable, OthersFolderCountsByTheOtherBits) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  const testing::ScratchFolder dir("tidra-folders");
  const std::string folder = dir.Path().string() + "/f";
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);  // nobody, in no group of ours
  EXPECT_FALSE(FolderWritableByCurrentUser(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_TRUE(FolderWritableByCurrentUser(folder));
}

TEST(FolderWritable, MissingFolderOrFileIsNotWritable) {
  const testing::ScratchFolder dir("tidra-folders");
  EXPECT_FALSE(FolderWritableByCurrentUser(dir.Path().string() + "/missing"));
  // An ordinary file that the user can write is still no folder to write into.
  const std::string file = dir.Path().string() + "/file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_FALSE(FolderWritableByCurrentUser(file));
}

// Where an installed copy lies, its settings go to the user's folder, even for root; a copy in a
// folder of the user's own keeps them beside itself.
TEST(IsSharedFolder, SystemFoldersAndOtherUsersFolders) {
  const testing::ScratchFolder dir("tidra-folders");
  const std::string own = dir.Path().string() + "/own";
  const std::string other = dir.Path().string() + "/other";
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  // The chown succeeds only for root, where the owner becomes user 1; otherwise it returns -1 and
  // the folder stays the user's own. That is why "other" is expected to be shared only for root.
  // Its mode 0777 lets everyone write, so the owner must decide and not the access.
  ASSERT_EQ(chown(other.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), geteuid() == 0 ? 0 : -1);
  // The link lies in the user's own folder, but the answer must follow from where it leads.
  std::filesystem::create_directory_symlink("/usr/bin", dir.Path() / "linked");
  EXPECT_FALSE(IsSharedFolder(own));
  EXPECT_EQ(IsSharedFolder(other), geteuid() == 0);
  EXPECT_TRUE(IsSharedFolder("/usr/bin"));
  EXPECT_TRUE(IsSharedFolder("/usr/local/bin"));
  EXPECT_TRUE(IsSharedFolder((dir.Path() / "linked").string()));
  EXPECT_FALSE(IsSharedFolder(dir.Path().string() + "/missing"));
}

// A copy among the user's commands keeps its settings out of them; one in a build tree, also a
// tree whose path has a "bin" higher up, keeps them beside itself.
TEST(IsCommandFolder, BinFoldersAndFoldersOnPath) {
  const testing::ScratchFolder dir("tidra-folders");
  const std::string d = dir.Path().string();
  for (const char* folder : {"/home/.local/bin", "/tools", "/build", "/bin/build", "/binaries",
                             "/sbin"}) {
    std::filesystem::create_directories(d + folder);
  }
  // The first link has a plain name and leads to a "bin" folder; the second gives "tools" a second
  // path, used below on either side of the comparison.
  std::filesystem::create_directory_symlink(d + "/home/.local/bin", d + "/commands");
  std::filesystem::create_directory_symlink(d + "/tools", d + "/tools-link");

  struct Case {
    const char* name;
    std::string folder;
    // The list is passed in as text, so the cases do not depend on the PATH of the process.
    std::string path_list;
    bool command_folder;
  };
  // Two things make a command folder: a last component that is exactly "bin", or being the same
  // existing folder as an element of the list, links resolved on both sides. The name alone is
  // enough even for a missing folder, as in MissingBinFolder, while MissingOnPath shows that equal
  // text in the list is not. A parent or a child of a listed folder does not count.
  for (const Case& c : {
           Case{"LocalBin", d + "/home/.local/bin/", "/usr/bin", true},
           Case{"LocalBinWithoutSlash", d + "/home/.local/bin", "", true},
           Case{"LinkToABinFolder", d + "/commands/", "/usr/bin", true},
           Case{"MissingBinFolder", d + "/gone/bin/", "", true},
           Case{"OnPath", d + "/tools/", "/usr/bin:" + d + "/tools:/bin", true},
           Case{"OnPathWithSlash", d + "/tools", d + "/tools/", true},
           Case{"OnPathThroughALink", d + "/tools/", "/usr/bin:" + d + "/tools-link", true},
           Case{"LinkOnPath", d + "/tools-link/", d + "/tools", true},
           Case{"BuildTree", d + "/build/", "/usr/bin:/bin:" + d + "/tools", false},
           Case{"BinHigherUp", d + "/bin/build/", "/usr/bin", false},
           Case{"NameStartingWithBin", d + "/binaries/", "", false},
           Case{"NameEndingInBin", d + "/sbin/", "", false},
           Case{"ParentOnPath", d + "/home/", d, false},
           Case{"MissingOnPath", d + "/gone/", d + "/gone", false},
       }) {
    EXPECT_EQ(IsCommandFolder(c.folder, c.path_list), c.command_folder) << c.name;
  }
}

// An empty element of PATH is the current folder, as the shell reads it.
TEST(IsCommandFolder, EmptyPathElementIsTheCurrentFolder) {
  const testing::ScratchFolder dir("tidra-folders");
  const std::filesystem::path before = std::filesystem::current_path();
  // The checks below are all EXPECT, so a failing one still reaches the line that restores the
  // current folder before the scratch folder goes away.
  std::filesystem::current_path(dir.Path());
  const std::string d = dir.Path().string() + "/";
  // The list splits into "/usr/bin", "" and "/bin". The next two put the empty element last and
  // first, where a splitter easily drops it; the fourth has none and must fail.
  EXPECT_TRUE(IsCommandFolder(d, "/usr/bin::/bin"));
  EXPECT_TRUE(IsCommandFolder(d, "/usr/bin:"));
  EXPECT_TRUE(IsCommandFolder(d, ":/usr/bin"));
  EXPECT_FALSE(IsCommandFolder(d, "/usr/bin:/bin"));
  // An empty folder text stands for the current folder too, so it matches the empty last element.
  EXPECT_TRUE(IsCommandFolder("", "/usr/bin:"));
  std::filesystem::current_path(before);
}

TEST(UserSettingsFolder, FollowsTheXdgRule) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  // An empty or relative XDG value counts as unset and falls back to HOME, and a slash at the end
  // of either value must not be doubled.
  for (const Case& c :
       {Case{"Xdg", "/cfg", "/home/u", "/cfg/tidra/"},
        Case{"XdgWithSlash", "/cfg/", "/home/u", "/cfg/tidra/"},
        Case{"Unset", std::nullopt, "/home/u", "/home/u/.config/tidra/"},
        Case{"Empty", "", "/home/u/", "/home/u/.config/tidra/"},
        Case{"RelativeIgnored", "cfg", "/home/u", "/home/u/.config/tidra/"}}) {
    // Both variables are restored at the end of each round, so no case sees the values of the one
    // before.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserSettingsFolder(), c.expected) << c.name;
  }
}

TEST(UserBackupFolder, FollowsTheXdgRule) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  // The same rule with another variable and default: the relative "state" is ignored just like a
  // missing value.
  for (const Case& c : {Case{"/state", "/state/tidra/backups/"},
                        Case{std::nullopt, "/home/u/.local/state/tidra/backups/"},
                        Case{"state", "/home/u/.local/state/tidra/backups/"}}) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(UserBackupFolder(), c.expected);
  }
}

TEST(UserSettingsFolder, WithoutHomeUsesThePasswordDatabase) {
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  // The result depends on the account running the test, so only its shape is checked: an absolute
  // path with the usual ending.
  const std::string folder = UserSettingsFolder();
  EXPECT_EQ(folder.front(), '/');
  EXPECT_TRUE(folder.ends_with("/.config/tidra/")) << folder;
}

TEST(MakeFolders, CreatesMissingParentsForTheUserOnly) {
  const testing::ScratchFolder dir("tidra-folders");
  // None of "a", "b" and "tidra" exists yet, so one call has to make three levels. The mode is
  // checked on the innermost one: 0700, with nothing for group or others.
  const std::string folder = dir.Path().string() + "/a/b/tidra/";
  EXPECT_TRUE(MakeFolders(folder));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeFolders(folder));  // already there
}

TEST(MakeFolders, FailsWhereAFileStands) {
  const testing::ScratchFolder dir("tidra-folders");
  const std::string file = dir.Path().string() + "/file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // First the file stands where a parent is needed, then at the path itself. The second shows that
  // a name already there counts as success only when it is a folder.
  EXPECT_FALSE(MakeFolders(file + "/tidra/"));
  EXPECT_FALSE(MakeFolders(file));
}

}  // namespace
}  // namespace tidra::posix
