// The JSON reader on small inputs, what it refuses and where, and the writer's quoting read back.

#include "core/text/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

struct JsonCase {
  // May hold blanks, because the suite is instantiated without a name generator and this is only
  // printed.
  const char* what;
  std::string text;
  std::optional<std::string> prefix;  // the string at ["game"]["winePrefix"]; nullopt when refused
  // A part of the expected message, looked at only when prefix is nullopt.
  std::string error;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.what; }

class JsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonTest, ReadsTheValueOrSaysWhereItBreaks) {
  const JsonCase& c = GetParam();
  if (!c.prefix) {
    try {
      ParseJson(c.text);
      // Reached only when nothing was thrown.
      FAIL() << "read broken JSON";
    } catch (const Exception& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileFormat);
      // The message is in cp932, so it is converted before the row's text is looked for in it.
      EXPECT_NE(Cp932ToUtf8(e.what()).find(c.error), std::string::npos) << e.what();
    }
    return;
  }
  const JsonValue json = ParseJson(c.text);
  const JsonValue* game = json.Member("game");
  // ASSERT ends the test on a missing member, since the next line goes through the pointer.
  ASSERT_NE(game, nullptr);
  const JsonValue* prefix = game->Member("winePrefix");
  ASSERT_NE(prefix, nullptr);
  EXPECT_EQ(prefix->type, JsonValue::Type::kString);
  EXPECT_EQ(prefix->text, *c.prefix);
}

// The escapes d83c and dfae are two halves of one surrogate pair and join into one character,
// while d800 without a second half becomes U+FFFD. Of two members with the same name, Member gives
// the first. Byte offsets count from zero: 22 bytes stand before nope, so the error is at byte 22.
// The hundred brackets are balanced, so only their depth gets them refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTest,
    ::testing::Values(
        JsonCase{"Heroic",
                 R"({ "game": { "autoInstallDxvk": true, "wineVersion": { "bin": "/usr/bin/wine", "type": "wine" },
                      "winePrefix": "/home/ann/Games/Heroic/Prefixes/default/Game", "args": [1, -2.5e3, null] },
                      "version": "v0", "explicit": true })",
                 "/home/ann/Games/Heroic/Prefixes/default/Game", ""},
        JsonCase{"escapes", R"({"game":{"winePrefix":"a\"b\\c\/d\u00e9\ud83c\udfae\n"}})", "a\"b\\c/dé🎮\n", ""},
        JsonCase{"a lone surrogate", R"({"game":{"winePrefix":"\ud800x"}})", "\xEF\xBF\xBDx", ""},
        JsonCase{"first of two", R"({"game":{"winePrefix":"/a","winePrefix":"/b"}})", "/a", ""},
        JsonCase{"unclosed object", R"({"game":{"winePrefix":"/a"})", std::nullopt, "a } is missing"},
        JsonCase{"unclosed string", R"({"game":{"winePrefix":"/a)", std::nullopt, "a string is not closed"},
        JsonCase{"trailing comma", R"({"game":{"winePrefix":"/a",}})", std::nullopt, "a member's name is missing"},
        JsonCase{"more after it", R"({"game":{}} x)", std::nullopt, "more after the value"},
        JsonCase{"a control character", "{\"game\":{\"winePrefix\":\"a\tb\"}}", std::nullopt,
                 "a control character in a string"},
        JsonCase{"a bad escape", R"({"game":{"winePrefix":"\x"}})", std::nullopt, "an unknown escape \\x"},
        JsonCase{"a bad word", R"({"game":{"winePrefix":nope}})", std::nullopt, "at byte 22: not a value"},
        JsonCase{"empty", "", std::nullopt, "a value is missing"},
        JsonCase{"too deep", std::string(100, '[') + std::string(100, ']'), std::nullopt, "nested deeper than 64"}));

// The writer has to escape control characters such as the tab and the line feed, because the
// reader refuses them bare inside a string.
TEST(JsonString, ReadsBackAsWhatWasWritten) {
  for (const std::string& text : {std::string("plain"), std::string("C:\\a \"b\"\n\t\x01\x7f"),
                                 std::string("\xE6\x97\xA5\xE6\x9C\xAC"), std::string()}) {
    // JsonString gives a complete JSON value with its quotes, so it can be parsed as it is.
    const JsonValue read = ParseJson(JsonString(text));
    EXPECT_EQ(read.type, JsonValue::Type::kString);
    EXPECT_EQ(read.text, text);
  }
  // What is not UTF-8 is written as U+FFFD, so that the line stays JSON.
  EXPECT_EQ(ParseJson(JsonString("a\xFF" "b")).text, "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace tidra
