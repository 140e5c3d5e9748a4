/*
 * Compares cp932 texts without regard to letter case, once for equality and once by the number of
 * edits between them. Tables of valid text are written in UTF-8 and converted first, while broken
 * byte sequences are given raw. Each pair from the tables is tried in both orders, since neither
 * function may depend on which text comes first. The equality tests also require that a distance
 * of zero and equality mean the same, which ties the two functions together.
 */
#include "core/text/compare.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/cp932.h"

namespace tidra {
namespace {

struct Pair {
  const char* name;
  std::string a;  // UTF-8 here, compared in cp932
  std::string b;
  bool same;
};

class SameTextIgnoreCaseTest : public testing::TestWithParam<Pair> {};

TEST_P(SameTextIgnoreCaseTest, FoldsLetterCaseOnly) {
  const Pair& p = GetParam();
  const std::string a = Utf8ToCp932(p.a);
  const std::string b = Utf8ToCp932(p.b);
  EXPECT_EQ(SameTextIgnoreCase(a, b), p.same);
  EXPECT_EQ(SameTextIgnoreCase(b, a), p.same);
  // Both functions have to fold the same letters, or a pair could be equal and still be some edits
  // apart.
  EXPECT_EQ(EditDistanceIgnoreCase(a, b) == 0, p.same);
}

// Case is the only difference ignored. Full-width letters fold among themselves, but a full-width
// letter never equals its narrow form, and blanks, kana type and kana width count in full.
INSTANTIATE_TEST_SUITE_P(
    Table, SameTextIgnoreCaseTest,
    testing::Values(
        Pair{"Identical", "scanreg /fix", "scanreg /fix", true},
        Pair{"Capitals", "scanreg /fix", "SCANREG /FIX", true},
        Pair{"BothEmpty", "", "", true},
        Pair{"EmptyAndBlank", "", " ", false},
        Pair{"LeadingBlank", "scanreg /fix", " scanreg /fix", false},
        Pair{"TrailingBlank", "scanreg /fix", "scanreg /fix ", false},
        Pair{"DoubleBlank", "scanreg /fix", "scanreg  /fix", false},
        Pair{"FullWidthBlank", "scanreg /fix", "scanreg\u3000/fix", false},
        Pair{"FullWidthLatinCase", "ＳＣＡＮＲＥＧ", "ｓｃａｎｒｅｇ", true},
        Pair{"WidthCounts", "GMT", "ＧＭＴ", false},
        Pair{"Greek", "ΑΒΓΣΩ", "αβγσω", true},
        Pair{"Cyrillic", "АБВЁЯ", "абвёя", true},
        Pair{"KanaTypeCounts", "あ", "ア", false},
        Pair{"KanaWidthCounts", "ア", "ｱ", false},
        Pair{"SmallKanaCounts", "ア", "ァ", false},
        // ア is 83 41 and ャ is 83 61: their second bytes differ only as 'A' and 'a' do.
        Pair{"SecondBytesAreNotLetters", "ア", "ャ", false},
        Pair{"SparedZone", "Windows スタンダード", "WINDOWS スタンダード", true},
        Pair{"SparedZoneHalfWidth", "Windows スタンダード", "Windows ｽﾀﾝﾀﾞｰﾄﾞ", false},
        Pair{"Prefix", "GMT", "GMT+1", false}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

struct RawPair {
  const char* name;
  // Not converted, because these sequences are not the encoding of any text.
  std::string a;  // raw cp932 bytes
  std::string b;
  bool same;
};

class SameTextInvalidBytesTest : public testing::TestWithParam<RawPair> {};

TEST_P(SameTextInvalidBytesTest, InvalidByteEqualsOnlyItself) {
  const RawPair& p = GetParam();
  EXPECT_EQ(SameTextIgnoreCase(p.a, p.b), p.same);
  EXPECT_EQ(SameTextIgnoreCase(p.b, p.a), p.same);
  EXPECT_EQ(EditDistanceIgnoreCase(p.a, p.b) == 0, p.same);
}

// The literals are split as in "a\xfd" "b" because the hexadecimal escape would otherwise take in
// the b. The texts with a NUL state their length of 3, as a plain literal would end at the NUL. A
// lead byte with nothing after it, like the 81 in "ab\x81", counts as a character of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, SameTextInvalidBytesTest,
    testing::Values(
        RawPair{"SameInvalidByte", "\x80", "\x80", true},
        RawPair{"DifferentInvalidBytes", "\x80", "\xa0", false},
        RawPair{"InvalidByteIsNotReplacementText", "\x80", "?", false},
        RawPair{"LettersAroundStillFold", "a\xfd" "b", "A\xfd" "B", true},
        RawPair{"UnassignedPairsDiffer", "\x85\x40", "\x85\x60", false},
        // Inside an unassigned pair nothing is a letter, so nothing folds.
        RawPair{"UnassignedPairIsNotFolded", "\x85\x41", "\x85\x61", false},
        RawPair{"CutLeadByte", "ab\x81", "AB\x81", true},
        RawPair{"CutLeadByteAgainstNone", "ab\x81", "ab", false},
        RawPair{"NulCounts", std::string("a\0b", 3), std::string("A\0B", 3), true},
        RawPair{"NulIsNotTheEnd", std::string("a\0b", 3), "a", false}),
    [](const testing::TestParamInfo<RawPair>& info) { return std::string(info.param.name); });

struct Distance {
  const char* name;
  std::string a;  // UTF-8 here, measured in cp932
  std::string b;
  // Counted in characters, not bytes, so a double-byte character weighs one.
  std::size_t edits;
};

class EditDistanceIgnoreCaseTest : public testing::TestWithParam<Distance> {};

TEST_P(EditDistanceIgnoreCaseTest, CountsEditsOfCharactersWithCaseIgnored) {
  const Distance& d = GetParam();
  const std::string a = Utf8ToCp932(d.a);
  const std::string b = Utf8ToCp932(d.b);
  EXPECT_EQ(EditDistanceIgnoreCase(a, b), d.edits);
  EXPECT_EQ(EditDistanceIgnoreCase(b, a), d.edits);
}

// An edit inserts, deletes or replaces one character or swaps two neighbours: "Tokoy" is one swap
// from "tokyo". A swapped pair may not be edited again, so "ca" to "abc" costs 3; swapping to "ac"
// and then inserting b between them would be 2.
INSTANTIATE_TEST_SUITE_P(
    Table, EditDistanceIgnoreCaseTest,
    testing::Values(Distance{"Same", "Tokyo", "Tokyo", 0},
                    Distance{"CaseIgnored", "Tokyo Standard Time", "TOKYO standard time", 0},
                    Distance{"BothEmpty", "", "", 0},
                    Distance{"FromEmpty", "", "GMT", 3},
                    Distance{"Replace", "Tokio Standard Time", "Tokyo Standard Time", 1},
                    Distance{"Insert", "Pacfic", "PACIFIC", 1},
                    Distance{"Delete", "Tokyoo", "Tokyo", 1},
                    Distance{"Swap", "Tokoy", "tokyo", 1},
                    Distance{"SwapAndMore", "ca", "abc", 3},  // no edit of a swapped pair
                    Distance{"Numbers", "999", "998", 1},
                    Distance{"LengthOnly", "81", "081", 1},
                    Distance{"DoubleByteIsOneCharacter", "東京", "東北", 1},
                    Distance{"FullWidthCase", "ＴＯＫＹＯ", "ｔｏｋｉｏ", 1},
                    Distance{"WidthCounts", "GMT", "ＧＭＴ", 3},
                    Distance{"KanaTypeCounts", "とうきょう", "トウキョウ", 5},
                    Distance{"Greek", "ΑΘΗΝΑ", "αθηνα", 0},
                    Distance{"Disjoint", "abc", "xyz", 3}),
    [](const testing::TestParamInfo<Distance>& info) { return std::string(info.param.name); });

TEST(EditDistanceIgnoreCaseTest, AnInvalidByteIsOneCharacter) {
  EXPECT_EQ(EditDistanceIgnoreCase("a\x80" "b", "a\x80" "b"), 0u);
  // The letters fold and only the invalid bytes differ, which makes one replacement.
  EXPECT_EQ(EditDistanceIgnoreCase("a\x80" "b", "A\xa0" "B"), 1u);
  EXPECT_EQ(EditDistanceIgnoreCase("a\x80" "b", "ab"), 1u);
  // An invalid byte must not be turned into a question mark before measuring, or this distance
  // would be 0.
  EXPECT_EQ(EditDistanceIgnoreCase("\x80", "?"), 1u);
}

}  // namespace
}  // namespace tidra
