/*
 * Checks the conversions between UTF-8 and UTF-16, on well-formed text and on input that forms no
 * character and must come out as U+FFFD.
 */
#include "core/text/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Ill-formed UTF-8 gives one U+FFFD for each maximal part that could begin a character.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "a~\\", u"a~\\"},
    {"two, three and four bytes", "\xC3\xA9\xE8\xA1\xA8\xF0\x9F\x98\x80", u"\u00E9\u8868\U0001F600"},
    {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
    {"cut off after two of three bytes", "a\xE8\xA1", u"a\uFFFD"},
    {"cut off, then a character", "\xE8\xA1z", u"\uFFFDz"},
    {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"no lead byte", "\xFF" "b", u"\uFFFDb"},
};

// The number of replacements matters: E8 A1 is a good beginning of a character and gives one
// U+FFFD, but in E0 80 AF the 80 may not follow E0, so each of the three bytes gives its own.
TEST(Utf8ToUtf16, ReadsWellFormedTextAndReplacesEachIllFormedPart) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  }
}

TEST(Utf16ToUtf8, PairsMakeOneCharacterAndLoneSurrogatesAreReplaced) {
  EXPECT_EQ(Utf16ToUtf8(u"a\u8868\U0001F600"), "a\xE8\xA1\xA8\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'}), "a\xEF\xBF\xBD" "b");
  // A low surrogate before a high one is no pair, so each is replaced.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tidra
