/*
 * Checks how DecidePrefix chooses between going on as is, taking one found prefix and asking the
 * user. A set prefix comes before everything else, then a follow-up run that has a last pick,
 * which is taken without asking. Otherwise the number found decides: none goes on as is, one is
 * taken, two lead to a question. The last pick then only moves the preselected entry, and is
 * matched by folder rather than by the text of its path.
 */
#include "core/app/prefix_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/scratch_folder.h"

namespace tidra {
namespace {

using How = PrefixStart::How;

TEST(PrefixChoiceTest, WhatTheWindowOpens) {
  const std::vector<FoundPrefix> none;
  const std::vector<FoundPrefix> one = {{"steam", "Portal 2", "620", "/h/steam/620/pfx"}};
  // The order gives the indexes expected in preselected: 0 for .wine, 1 for Portal 2.
  const std::vector<FoundPrefix> two = {{"wine", ".wine", "", "/h/.wine"},
                                        {"steam", "Portal 2", "620", "/h/steam/620/pfx"}};
  struct Case {
    const char* what;
    bool prefix_set, follow_up;
    // A reference, so the vectors above must outlive the table.
    const std::vector<FoundPrefix>& found;
    std::optional<std::string> last;
    How how;
    std::string path;
    std::size_t preselected;
  };
  for (const Case& c : {
           Case{"WINEPREFIX wins", true, false, two, "/h/.wine", How::kAsIs, "", 0},
           Case{"the follow-up takes the last pick", false, true, two, "/h/steam/620/pfx", How::kThis, "/h/steam/620/pfx", 0},
           Case{"a follow-up with no pick as always", false, true, two, std::nullopt, How::kAsIs, "", 0},
           Case{"nothing found: as always", false, false, none, "/h/x", How::kAsIs, "", 0},
           Case{"the one found", false, false, one, std::nullopt, How::kThis, "/h/steam/620/pfx", 0},
           Case{"two found: ask, the first selected", false, false, two, std::nullopt, How::kAsk, "", 0},
           Case{"two found: ask, the last pick selected", false, false, two, "/h/steam/620/pfx", How::kAsk, "", 1},
           Case{"a last pick no longer found", false, false, two, "/h/gone", How::kAsk, "", 0},
       }) {
    SCOPED_TRACE(c.what);
    const PrefixStart start = DecidePrefix(c.prefix_set, c.follow_up, c.found, c.last);
    EXPECT_EQ(start.how, c.how);
    EXPECT_EQ(start.path, c.path);
    EXPECT_EQ(start.preselected, c.preselected);
  }
}

// The last pick is found again under another name of its folder.
TEST(PrefixChoiceTest, TheLastPickIsFoundUnderAnyNameOfItsFolder) {
  const testing::ScratchFolder scratch("tidra-choice");
  const std::filesystem::path real = scratch.Path() / "games" / "pfx";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, scratch.Path() / "link");
  // The real folder stands second on purpose: index 0 is also the answer when nothing matches, so
  // only 1 proves that the link was followed. Nothing here creates the folder "a", so the
  // comparison also has to get past a path that does not exist.
  const std::vector<FoundPrefix> found = {{"wine", "a", "", (scratch.Path() / "a").string()},
                                          {"lutris", "b", "", real.string()}};
  const PrefixStart start = DecidePrefix(false, false, found, (scratch.Path() / "link").string());
  EXPECT_EQ(start.how, How::kAsk);
  EXPECT_EQ(start.preselected, 1u);
}

}  // namespace
}  // namespace tidra
