/*
 * Checks a list of text lines, and its loading and saving on an in-memory file system that can be
 * told to fail. Text is split at CR, LF or CR LF and joined again with CR LF, so saving a loaded
 * file can change its line ends. The fault tests set the fault before the call it is to hit, then
 * check the error and what became of the list or the file.
 */
#include "core/text/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/line_file.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "testing/faulty_file_system.h"

namespace tidra {
namespace {

using Lines = std::vector<std::string>;

struct LoadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class LineListLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LineListLoadTest, SplitsAtLineEnds) {
  FaultyFileSystem fs;
  fs.memory()->files["/c/AUTOEXEC.BAT"] = GetParam().bytes;
  LineList list;
  // Shows that loading replaces the lines already in the list and does not add to them.
  list.Append("left over");
  LoadFromFile(list, fs, "/c/AUTOEXEC.BAT");
  EXPECT_EQ(list.Lines(), GetParam().lines);
  EXPECT_EQ(list.Count(), GetParam().lines.size());
}

// CR LF is one end but LF CR is two, so "a\n\rb" has an empty line in the middle. An end closes a
// line and opens none: CR LF alone is one empty line. The first zero byte ends the text, so the
// eleven bytes of NulEndsText give only a and b; the explicit lengths keep such bytes in the
// string.
INSTANTIATE_TEST_SUITE_P(
    Table, LineListLoadTest,
    testing::Values(
        LoadCase{"EmptyFile", "", {}},
        LoadCase{"OneLineNoEnd", "a", {"a"}},
        LoadCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        LoadCase{"LoneCr", "a\rb\r", {"a", "b"}},
        LoadCase{"LoneLf", "a\nb\n", {"a", "b"}},
        LoadCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        LoadCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        LoadCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        LoadCase{"MixedEnds", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        LoadCase{"OnlyAnEnd", "\r\n", {""}},
        LoadCase{"EmptyLinesKept", "\r\n\r\na\r\n\r\n", {"", "", "a", ""}},
        LoadCase{"NulEndsText", std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},
        LoadCase{"NulFirst", std::string("\0a\r\n", 4), {}},
        LoadCase{"NulAfterEnd", std::string("a\r\n\0", 4), {"a"}},
        LoadCase{"BlanksKept", " a \t\r\n", {" a \t"}},
        // Bytes pass unconverted; 表 ends in 0x5C and a lone 0x80 is kept.
        LoadCase{"BytesUnconverted", "\x95\x5c\r\n\x80\x1a\r\n", {"\x95\x5c", "\x80\x1a"}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

struct SaveCase {
  const char* name;
  Lines lines;
  std::string bytes;
};

class LineListSaveTest : public testing::TestWithParam<SaveCase> {};

TEST_P(LineListSaveTest, EndsEveryLineWithCrLf) {
  FaultyFileSystem fs;
  // Longer than what any row saves, so a rest of the old file left at the end would show.
  fs.memory()->files["/c/AUTOEXEC.BAT"] = "old contents that are longer than the new ones\r\n";
  LineList list;
  for (const std::string& line : GetParam().lines) list.Append(line);
  SaveToFile(list, fs, "/c/AUTOEXEC.BAT");
  EXPECT_EQ(fs.memory()->files.at("/c/AUTOEXEC.BAT"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineListSaveTest,
    testing::Values(SaveCase{"EmptyListGivesZeroBytes", {}, ""},
                    SaveCase{"OneLine", {"scanreg /fix"}, "scanreg /fix\r\n"},
                    SaveCase{"EmptyLine", {""}, "\r\n"},
                    SaveCase{"Several", {"a", "", "b"}, "a\r\n\r\nb\r\n"}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(LineListTest, LoneEndsComeBackAsCrLf) {
  LineList list;
  list.SetText("a\nb\rc\n\rd");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST(LineListTest, SaveCreatesMissingFile) {
  FaultyFileSystem fs;
  LineList list;
  list.Append("scanreg /fix");
  SaveToFile(list, fs, "/c/AUTOEXEC.BAT");
  EXPECT_EQ(fs.memory()->files.at("/c/AUTOEXEC.BAT"), "scanreg /fix\r\n");
}

TEST(LineListTest, FindsFirstWholeLineIgnoringCaseOnly) {
  LineList list;
  list.SetText(Utf8ToCp932("@echo off\r\n scanreg /fix\r\nscanreg /fix \r\nＳＣＡＮＲＥＧ\r\nSCANREG /FIX\r\nscanreg /fix\r\n"));
  // The fifth line, as the second has a leading blank and the third a trailing one. It differs
  // from the text only in case and comes before the exact match at 5.
  EXPECT_EQ(list.Find("scanreg /fix"), 4);
  EXPECT_EQ(list.Find(Utf8ToCp932("ｓｃａｎｒｅｇ")), 3);
  // Neither the beginning of a line nor the full-width spelling at 3 counts as a match.
  EXPECT_EQ(list.Find("scanreg"), -1);
  EXPECT_EQ(list.Find("scanreg /opt"), -1);
  EXPECT_EQ(LineList().Find(""), -1);
}

TEST(LineListTest, DeleteMovesLaterLinesUp) {
  LineList list;
  list.SetText("a\r\nb\r\nc\r\n");
  list.Delete(1);
  EXPECT_EQ(list.Lines(), (Lines{"a", "c"}));
  // c has moved from 2 to 1, so the same index now deletes it.
  list.Delete(1);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(LineListTest, DeleteOutsideTheListThrowsAndKeepsLines) {
  LineList list;
  list.SetText("a\r\n");
  // With one line only 0 is valid; the count itself is already outside.
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_EQ(list.Lines(), (Lines{"a"}));
}

TEST(LineListTest, LoadFailureNamesThePathAndKeepsTheList) {
  FaultyFileSystem fs;
  LineList list;
  list.Append("kept");
  try {
    LoadFromFile(list, fs, "/c/AUTOEXEC.BAT");
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    // "ファイル /c/AUTOEXEC.BAT は開けません" in cp932.
    EXPECT_EQ(std::string(e.what()),
              "\x83\x74\x83\x40\x83\x43\x83\x8b /c/AUTOEXEC.BAT \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1");
  }
  EXPECT_EQ(list.Lines(), (Lines{"kept"}));
}

TEST(LineListTest, ReadFaultOnExistingFileThrowsOpenError) {
  FaultyFileSystem fs;
  fs.memory()->files["/c/AUTOEXEC.BAT"] = "a\r\n";
  fs.FailRead("/c/AUTOEXEC.BAT");
  LineList list;
  EXPECT_THROW(LoadFromFile(list, fs, "/c/AUTOEXEC.BAT"), EFOpenError);
  // The fault is used up by the first read, so the same load now succeeds.
  LoadFromFile(list, fs, "/c/AUTOEXEC.BAT");
  EXPECT_EQ(list.Lines(), (Lines{"a"}));
}

TEST(LineListTest, PathInMessageIsConvertedToCp932) {
  FaultyFileSystem fs;
  fs.FailWrite(FaultyFileSystem::kAnyPath);
  try {
    SaveToFile(LineList(), fs, "/home/表/AUTOEXEC.BAT");
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    // The path goes in as UTF-8, but the message holds it in cp932, where 表 takes two bytes
    // instead of three.
    EXPECT_EQ(std::string(e.what()), Utf8ToCp932("ファイル /home/表/AUTOEXEC.BAT を作成できません"));
  }
}

class LineListSaveFaultTest : public testing::TestWithParam<FaultyFileSystem::WriteStep> {};

TEST_P(LineListSaveFaultTest, FailedSaveLeavesFileAsItWas) {
  FaultyFileSystem fs;
  fs.memory()->files["/c/AUTOEXEC.BAT"] = "@echo off\n";
  // This faults writing only, so the load below still succeeds.
  fs.FailWrite("/c/AUTOEXEC.BAT", GetParam());
  LineList list;
  LoadFromFile(list, fs, "/c/AUTOEXEC.BAT");
  list.Append("scanreg /fix");
  try {
    SaveToFile(list, fs, "/c/AUTOEXEC.BAT");
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), Utf8ToCp932("ファイル /c/AUTOEXEC.BAT を作成できません"));
  }
  // The whole map is compared, so a temporary file left behind would fail the test too. The lone
  // LF shows that the old bytes were not written anew, as a save would have made it CR LF.
  EXPECT_EQ(fs.memory()->files, (std::map<std::string, std::string>{{"/c/AUTOEXEC.BAT", "@echo off\n"}}));
  EXPECT_EQ(list.Lines(), (Lines{"@echo off", "scanreg /fix"}));
}

INSTANTIATE_TEST_SUITE_P(Steps, LineListSaveFaultTest,
                         testing::Values(FaultyFileSystem::WriteStep::kBeforeTempComplete,
                                         FaultyFileSystem::WriteStep::kBeforeRename));

}  // namespace
}  // namespace tidra
