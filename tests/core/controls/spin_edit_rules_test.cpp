// The spin edit's rules and the single-line rule without a widget; the Qt widgets that follow
// them are tested in tests/ui/qt.

#include "core/controls/spin_edit_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/controls/single_line.h"

namespace tidra {
namespace {

// Reading and writing follow different rules. ValueOf takes integer text as it stands, so "-5"
// gives -5 although MinValue is 0, and "$51" is hexadecimal, 5 * 16 + 1 = 81. A leading blank
// passes, but "12 " and "-$5" are no integer text and fall back to MinValue.
TEST(SpinEditRulesTest, TheValueIsIntegerTextElseMinValueAndWritesKeepToTheRange) {
  SpinEditRules rules;
  rules.MinValue = 0;
  rules.MaxValue = 9999;
  for (const auto& [text, value] : {std::pair<const char*, int>{"81", 81}, {" 12", 12}, {"12 ", 0},
                                    {"", 0}, {"-5", -5}, {"$51", 81}, {"-$5", 0}, {"8.1", 0}}) {
    EXPECT_EQ(rules.ValueOf(text), value) << text;
  }
  EXPECT_EQ(rules.CheckValue(-5), 0);
  EXPECT_EQ(rules.CheckValue(12345), 9999);
  EXPECT_EQ(rules.Stepped(9999, 1), 9999);
  EXPECT_EQ(rules.Stepped(-5, -1), 0);
  // MaxValue now equals MinValue, which turns the clamping off, so -5 passes unchanged. Stepped
  // must still stop at the limits of int, where adding the step would overflow.
  rules.MaxValue = 0;  // no range
  EXPECT_EQ(rules.CheckValue(-5), -5);
  EXPECT_EQ(rules.Stepped(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(rules.Stepped(INT_MIN, -1), INT_MIN);
}

TEST(SpinEditRulesTest, TypedCharactersAndRoom) {
  SpinEditRules rules;
  for (char16_t c : {u'0', u'9', u'+', u'-', u',', char16_t(8), char16_t(22)}) {
    EXPECT_TRUE(rules.IsValidChar(c, u',')) << int(c);
  }
  for (char16_t c : {u'a', u' ', u'.', char16_t(13)}) EXPECT_FALSE(rules.IsValidChar(c, u',')) << int(c);
  rules.EditorEnabled = false;
  EXPECT_FALSE(rules.IsValidChar(u'1', u','));
  EXPECT_FALSE(rules.IsValidChar(char16_t(8), u','));
  EXPECT_TRUE(rules.IsValidChar(char16_t(3), u','));
  // RoomFor takes the text's length and the selected part that typing replaces. Without a
  // MaxLength there is no limit. With 4, a length of 4 with 3 selected leaves 4 - 4 + 3 = 3, and a
  // text already too long gives 0, not -2.
  EXPECT_EQ(rules.RoomFor(10, 0), INT_MAX);
  rules.MaxLength = 4;
  EXPECT_EQ(rules.RoomFor(2, 0), 2);
  EXPECT_EQ(rules.RoomFor(4, 3), 3);
  EXPECT_EQ(rules.RoomFor(6, 0), 0);
}

// The text and cursor are those after the insertion, and both are changed in place. What goes runs
// from the first break to the cursor: in "ab49\r\n81cd" with the cursor at 8, positions 4 to 7 go,
// "cd" stays and the cursor moves to 4.
TEST(SingleLineTest, WhatCameInKeepsWhatStandsBeforeItsFirstBreak) {
  struct Case {
    std::u16string text;
    int pos;
    std::u16string kept;
    int kept_pos;
  };
  const Case cases[] = {
      {u"Tokyo", 5, u"Tokyo", 5},
      {u"Tokyo\nStandard", 14, u"Tokyo", 5},
      {u"ab49\r\n81cd", 8, u"ab49cd", 4},  // "49\r\n81" pasted between ab and cd
      {u"\nx", 0, u"", 0},                 // no cursor past the break: everything from it goes
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    int pos = c.pos;
    KeepSingleLine(text, pos);
    EXPECT_EQ(text, c.kept);
    EXPECT_EQ(pos, c.kept_pos);
  }
}

}  // namespace
}  // namespace tidra
