/*
 * Checks the reading of 32-bit integers from text with one table: each row has a text and its
 * value, or nullopt where the text is refused as a whole. Decimal and hexadecimal rows share the
 * test, as the prefix in the text chooses the base.
 */
#include "core/text/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidra {
namespace {

struct Case {
  std::string text;
  std::optional<std::int32_t> value;  // nullopt: not integer text
};

// GoogleTest finds this by argument-dependent lookup and shows the text of a failing row instead
// of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IntegerTextTest : public testing::TestWithParam<Case> {};

TEST_P(IntegerTextTest, Reads) { EXPECT_EQ(ParseIntegerText(GetParam().text), GetParam().value); }

constexpr std::nullopt_t kNot = std::nullopt;

// Decimal is held to the signed range, but hexadecimal to 32 bits read as two's complement:
// $80000000 is INT32_MIN and $FFFFFFFF is -1, while 0x100000000 is refused. The limit is on the
// value and not on the number of digits, so 0x0FFFFFFFF is still -1.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerTextTest,
    testing::Values(
        // Decimal, signs and leading zeros.
        Case{"81", 81}, Case{"0081", 81}, Case{"081", 81}, Case{"0", 0}, Case{"-0", 0},
        Case{"+12", 12}, Case{"-5", -5}, Case{"0000000000002147483647", 2147483647},
        // Range.
        Case{"2147483647", 2147483647}, Case{"2147483648", kNot}, Case{"-2147483648", INT32_MIN},
        Case{"-2147483649", kNot}, Case{"+2147483648", kNot}, Case{"99999999999999999999", kNot},
        // Blanks: only leading spaces are skipped.
        Case{" 12", 12}, Case{"   -7", -7}, Case{"12 ", kNot}, Case{" ", kNot}, Case{"\t12", kNot},
        Case{"- 5", kNot}, Case{"\xe3\x80\x80" "1", kNot},
        // Hexadecimal prefixes, either case of digits.
        Case{"$51", 81}, Case{"x51", 81}, Case{"X51", 81}, Case{"0x1F", 31}, Case{"0X1f", 31},
        Case{"$ff", 255}, Case{" $10", 16}, Case{"  0x1F", 31}, Case{"$00000000051", 81},
        Case{"$7FFFFFFF", 2147483647}, Case{"$80000000", INT32_MIN}, Case{"$FFFFFFFF", -1},
        Case{"0xFFFFFFFF", -1}, Case{"0x0FFFFFFFF", -1}, Case{"0x100000000", kNot},
        Case{"$100000000", kNot},
        // Not integer text.
        Case{"", kNot}, Case{"-", kNot}, Case{"+", kNot}, Case{"$", kNot}, Case{"x", kNot}, Case{"X", kNot},
        Case{"0x", kNot}, Case{"0X", kNot}, Case{"-$5", kNot}, Case{"+$5", kNot}, Case{"-0x5", kNot},
        Case{"$-5", kNot}, Case{"8.1", kNot}, Case{"1-2", kNot}, Case{"1e3", kNot}, Case{"12a", kNot},
        Case{"$1G", kNot}, Case{"0b101", kNot}, Case{"00x5", kNot}, Case{"0x 5", kNot}, Case{"--5", kNot}, Case{"yes", kNot},
        Case{std::string("12\0", 3), kNot}));

}  // namespace
}  // namespace tidra
