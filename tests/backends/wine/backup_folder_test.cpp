/*
 * Checks that saving a prefix backup makes a new file each time and that a folder which cannot be
 * made is reported as an exception. Both tests build a PrefixBackupFolder on a scratch folder and
 * call SaveNew. The first hands in a fixed clock, so that the expected names can be worked out
 * with Stem and the saves are forced to clash.
 */
#include "backends/wine/backup_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A backup goes to a new file named after the prefix and the time, in a folder made when missing;
// a clash adds a counter, and nothing that stands there is ever replaced.
TEST(PrefixBackupFolder, WritesNewFilesOnly) {
  const testing::ScratchFolder dir("tidra-backups");
  const std::string folder = dir.Path().string() + "/state/tidra/backups/";
  const std::time_t when = 1800000000;
  // The clock stands still, so each save asks for the same stem and the second and third must step
  // aside.
  PrefixBackupFolder backups("/home/u/.wine/", folder, [when] { return when; });
  const std::string stem = PrefixBackupFolder::Stem("/home/u/.wine/", when);
  EXPECT_TRUE(stem.starts_with("wine-20")) << stem;
  // Only the start and the length are compared, not the digits of the day and hour, which would
  // tie the test to a time zone. The dot of ".wine" is left out of the stem.
  EXPECT_EQ(stem.size(), std::string("wine-2027-01-15-080000").size());

  EXPECT_EQ(backups.SaveNew("first"), folder + stem + ".reg");
  EXPECT_EQ(backups.SaveNew("second"), folder + stem + "-2.reg");
  // A dangling link takes the name too. A check that follows links would report it as free, and
  // writing through it would create "nowhere", which is looked for below.
  std::filesystem::create_symlink(dir.Path() / "nowhere", folder + stem + "-3.reg");
  EXPECT_EQ(backups.SaveNew("third"), folder + stem + "-4.reg");
  EXPECT_EQ(Read(folder + stem + ".reg"), "first");
  EXPECT_EQ(Read(folder + stem + "-2.reg"), "second");
  EXPECT_EQ(Read(folder + stem + "-4.reg"), "third");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "nowhere"));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrefixBackupFolder, AFolderThatCannotBeMadeIsAnError) {
  const testing::ScratchFolder dir("tidra-backups");
  // The temporary stream closes at the end of this statement, so a plain file stands at "tidra"
  // before the save tries to make folders below it.
  std::ofstream(dir.Path() / "tidra") << "a file where the folder should be";
  PrefixBackupFolder backups("/p/games", dir.Path().string() + "/tidra/backups/");
  try {
    backups.SaveNew("x");
    FAIL() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileCreate);
    EXPECT_THAT(Cp932ToUtf8(e.what()), ::testing::HasSubstr("/tidra/backups/games-"));
    // Why, and that the run deleted nothing.
    EXPECT_THAT(Cp932ToUtf8(e.what()),
                ::testing::EndsWith(".reg を作成できません（保存先がフォルダーではありません）。何も削除していません"));
  }
}

}  // namespace
}  // namespace tidra
