/*
 * Checks the conversions between cp932, UTF-8 and UTF-16, and the byte searches that must not take
 * the second byte of a pair for a character. Tables of cases feed the parameterised tests, and the
 * single tests cover what cp932 cannot hold. The round trips run each row in both directions,
 * while the invalid bytes are read twice, plainly and escaped. The search table puts one text
 * through the forward search, the backward search and the end test, so the three must agree on
 * where characters begin.
 */
#include "core/text/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra {
namespace {

constexpr std::size_t npos = std::string_view::npos;

struct RoundTrip {
  const char* name;
  std::string cp932;
  std::string utf8;
};

class Cp932RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(Cp932RoundTripTest, ConvertsBothWays) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
  EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  // A row holds no UTF-16 text, so this direction is checked only by coming back to the same
  // bytes.
  EXPECT_EQ(Utf16ToCp932(Cp932ToUtf16(c.cp932)), c.cp932);
}

// ControlCodes gives its length, 5, because a plain literal would end at the zero byte inside it.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932RoundTripTest,
    testing::Values(
        RoundTrip{"Empty", "", ""},
        RoundTrip{"Ascii", "scanreg /fix", "scanreg /fix"},
        RoundTrip{"BackslashIsNotYen", "C:\\WINDOWS\\", "C:\\WINDOWS\\"},
        RoundTrip{"TildeIsNotOverline", "~", "~"},
        // ICU's own table swaps these three; Microsoft's maps them to themselves.
        RoundTrip{"ControlCodes", std::string("\x1a\x1c\x7f\x00\x1b", 5), std::string("\x1a\x1c\x7f\x00\x1b", 5)},
        RoundTrip{"SecondByteIsBackslash", "\x95\x5c", "表"},
        RoundTrip{"HalfWidthKana", "\xb1\xdd", "ｱﾝ"},
        RoundTrip{"Kana", "\x83\x41\x82\xa0", "アあ"},
        RoundTrip{"MicrosoftFullWidthSigns", "\x81\x5f\x81\x60\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca",
                  "＼～∥－￠￡￢"},
        RoundTrip{"NecSpecial", "\x87\x54", "Ⅰ"},
        RoundTrip{"GreekCyrillic", "\x83\x9f\x84\x40", "ΑА"},
        RoundTrip{"Mixed", "Windows \x83\x58\x83\x5e\x83\x93\x83\x5f\x81\x5b\x83\x68",
                  "Windows スタンダード"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

struct ToUnicode {
  const char* name;
  std::string cp932;
  std::u16string utf16;
  // An unreadable byte becomes 0xDC00 plus its value, so 0x80 gives 0xDC80 and can be told from
  // 0xA0, where utf16 has U+FFFD for both.
  std::u16string escaped;
};

class Cp932InvalidBytesTest : public testing::TestWithParam<ToUnicode> {};

TEST_P(Cp932InvalidBytesTest, EachInvalidByteStandsAlone) {
  const ToUnicode& c = GetParam();
  EXPECT_EQ(Cp932ToUtf16(c.cp932), c.utf16);
  EXPECT_EQ(Cp932ToUtf16Escaped(c.cp932), c.escaped);
}

// A lead byte before a byte that cannot be a second one is replaced alone, and the next byte is
// read afresh: 0x81 0x7F gives U+FFFD and then U+007F. 0x85 0x40 has the shape of a pair but
// stands for no character, so both bytes are replaced, and the 0x40 does not come back as '@'.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932InvalidBytesTest,
    testing::Values(
        ToUnicode{"UnusedSingleBytes", "\x80\xa0\xfd\xfe\xff", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
                  u"\xDC80\xDCA0\xDCFD\xDCFE\xDCFF"},
        ToUnicode{"LeadByteBeforeBlank", "\x81 x", u"\uFFFD x", u"\xDC81 x"},
        ToUnicode{"LeadByteBeforeDelete", "\x81\x7f", u"\uFFFD\u007F", u"\xDC81\u007F"},
        ToUnicode{"UnassignedPair", "\x85\x40", u"\uFFFD\uFFFD", u"\xDC85\xDC40"},
        ToUnicode{"LeadByteAtEnd", "ab\x95", u"ab\uFFFD", u"ab\xDC95"},
        ToUnicode{"ValidAroundInvalid", "\x95\x5c\x80\x95\x5c", u"表\uFFFD表", u"表\xDC80表"}),
    [](const testing::TestParamInfo<ToUnicode>& info) { return std::string(info.param.name); });

TEST(Cp932Test, InvalidBytesReadAsReplacementCharacterInUtf8) {
  EXPECT_EQ(Cp932ToUtf8("a\x80z"), "a\xEF\xBF\xBDz");
}

TEST(Cp932Test, UnmappableOrIllFormedUnicodeBecomesQuestionMark) {
  EXPECT_EQ(Utf8ToCp932("\u00A5"), "?");  // no best fit: the yen sign never becomes a backslash
  EXPECT_EQ(Utf8ToCp932("\u301C"), "?");  // the JIS wave dash; cp932 holds U+FF5E instead
  EXPECT_EQ(Utf8ToCp932("a\U0001F600b"), "a?b");
  EXPECT_EQ(Utf8ToCp932("a\xFF" "b"), "a?b");
  EXPECT_EQ(Utf8ToCp932("a\xE8\xA1"), "a?");  // cut off in the middle of 表
  // Windows' own table writes these as the bytes 0x80, 0xA0 and 0xFD-0xFF, which read back as
  // invalid (above): both systems give '?'.
  EXPECT_EQ(Utf16ToCp932(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"), "?????");
  // Nothing is dropped, and nothing outside Microsoft's table turns into one of its characters:
  // ICU would drop the invisible ones and write U+F86F as the numero sign.
  EXPECT_EQ(Utf16ToCp932(u"a\u200Bb\u00AD\uFEFF\uFE0F"), "a?b???");
  EXPECT_EQ(Utf16ToCp932(u"\uF86F\u2116"), "?\x87\x82");
  std::u16string lone = u"a";
  lone += char16_t{0xD800};
  lone += u"b";
  EXPECT_EQ(Utf16ToCp932(lone), "a?b");
}

TEST(Cp932Test, LeadBytes) {
  // An int counts here because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), lead) << b;
  }
}

struct Search {
  const char* name;
  std::string text;
  char c;
  // Used by FindByte only; last and ends_with are about the whole text. Each row puts it at the
  // start of a character or past the end.
  std::size_t from;
  std::size_t first;
  std::size_t last;
  bool ends_with;
};

class Cp932SearchTest : public testing::TestWithParam<Search> {};

TEST_P(Cp932SearchTest, SkipsSecondBytes) {
  const Search& s = GetParam();
  EXPECT_EQ(FindByte(s.text, s.c, s.from), s.first);
  EXPECT_EQ(FindLastByte(s.text, s.c), s.last);
  EXPECT_EQ(EndsWithCharacter(s.text, s.c), s.ends_with);
}

// The second byte of 表 is 0x5C, the same as a backslash. In "C:\表" a plain byte search would give
// 4 as the last match and call the text ended by a backslash; the row expects 2 and false.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932SearchTest,
    testing::Values(
        Search{"Empty", "", '\\', 0, npos, npos, false},
        Search{"WindowsDir", "C:\\WINDOWS", '\\', 0, 2, 2, false},
        Search{"WindowsDirWithEnd", "C:\\WINDOWS\\", '\\', 0, 2, 10, true},
        Search{"FromSkipsEarlierMatch", "C:\\WINDOWS\\", '\\', 3, 10, 10, true},
        Search{"FromPastEnd", "a\\", '\\', 5, npos, 1, true},
        Search{"SecondByteOfHyoIsNoBackslash", "C:\\\x95\x5c", '\\', 3, npos, 2, false},
        Search{"HyoThenBackslash", "\x95\x5c\\", '\\', 0, 2, 2, true},
        Search{"SecondByteIsNoDot", "\x83\x41\x81\x44", '.', 0, npos, npos, false},
        Search{"SecondByteIsNoLetter", "\x83\x41", 'A', 0, npos, npos, false},
        Search{"DotAfterKana", "\x83\x41.txt", '.', 0, 2, 2, false},
        // A lead byte without a fitting second byte is a character of its own.
        Search{"LeadByteBeforeSlash", "\x81/", '/', 0, 1, 1, true},
        Search{"LoneLeadByteAtEnd", "ab\x81", '\x81', 0, 2, 2, true},
        Search{"LeadByteOfPairDoesNotMatch", "\x81\x40", '\x81', 0, npos, npos, false}),
    [](const testing::TestParamInfo<Search>& info) { return std::string(info.param.name); });

TEST(Cp932Test, CharLengthFollowsPairs) {
  // The characters begin at 0, 1, 3 and 4. The 0x81 at 3 counts as one byte because a blank cannot
  // complete a pair.
  const std::string text = "a\x95\x5c\x81 ";
  EXPECT_EQ(CharLength(text, 0), 1u);
  EXPECT_EQ(CharLength(text, 1), 2u);
  EXPECT_EQ(CharLength(text, 3), 1u);
  EXPECT_EQ(CharLength(text, 4), 1u);
}

}  // namespace
}  // namespace tidra
