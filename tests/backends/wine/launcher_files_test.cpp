// The launchers' file readers on small inputs: what each gives, and what each refuses.

#include "backends/wine/launcher_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra::wine {
namespace {

// A KeyValues text flattened: "a/b=value" for each text entry, "a/b{" for each block.
void Flatten(const std::vector<KeyValue>& entries, const std::string& above, std::vector<std::string>& out) {
  for (const KeyValue& e : entries) {
    // At the top `above` is empty and the key stands alone, so no path gets a leading slash;
    // further down "libraryfolders" and "0" join to "libraryfolders/0".
    const std::string path = above.empty() ? e.key : above + "/" + e.key;
    if (e.is_block) {
      // The block is noted before its children, which keeps the order of the text and lets a block
      // with nothing in it show up as well.
      out.push_back(path + "{");
      Flatten(e.block, path, out);
    } else {
      out.push_back(path + "=" + e.value);
    }
  }
}

// The error field alone decides which way a case goes. A text that rightly holds nothing leaves
// both entries and error empty, as the case "empty" does, and still has to be read without an
// exception.
struct KeyValuesCase {
  const char* what;
  std::string text;
  std::vector<std::string> entries;  // empty with error set: refused
  std::string error;                 // part of the message of a refused text
};

// GoogleTest finds this overload through the argument's namespace and prints the short name in
// place of the bytes of the struct.
void PrintTo(const KeyValuesCase& c, std::ostream* os) { *os << c.what; }

class KeyValuesTest : public ::testing::TestWithParam<KeyValuesCase> {};

TEST_P(KeyValuesTest, ReadsAsSteamWritesOrSaysWhereItBreaks) {
  const KeyValuesCase& c = GetParam();
  if (!c.error.empty()) {
    try {
      ParseKeyValues(c.text);
      FAIL() << "read a broken text";
    } catch (const Exception& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileFormat);
      // The message is kept in code page 932, so it is turned into UTF-8 before the search; only a
      // part has to match.
      EXPECT_NE(Cp932ToUtf8(e.what()).find(c.error), std::string::npos) << e.what();
    }
    return;
  }
  std::vector<std::string> flat;
  Flatten(ParseKeyValues(c.text), "", flat);
  EXPECT_EQ(flat, c.entries);
}

// n blocks, one in the other, left open.
std::string Nested(int n) {
  // Nested(2) gives "a { a { ". With 70 levels the depth limit of 64 has to stop the reader before
  // it gets to the end and could complain of an open block instead.
  std::string text;
  for (int i = 0; i < n; ++i) text += "a { ";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyValuesTest,
    ::testing::Values(
        KeyValuesCase{"libraryfolders",
                      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/ann/.local/share/Steam\"\n"
                      "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"123\"\n\t\t}\n\t}\n}\n",
                      {"libraryfolders{", "libraryfolders/0{", "libraryfolders/0/path=/home/ann/.local/share/Steam",
                       "libraryfolders/0/apps{", "libraryfolders/0/apps/228980=123"}, ""},
        KeyValuesCase{"escapes", R"("k" "a\\b\"c\nd\te\q")", {"k=a\\b\"c\nd\te\\q"}, ""},
        KeyValuesCase{"bare words and comments", "// made by Steam\nAppState { name Witcher // a game\n }",
                      {"AppState{", "AppState/name=Witcher"}, ""},
        KeyValuesCase{"conditions", "\"a\" \"1\" [$WIN32]\n\"b\" [$LINUX] { \"c\" \"2\" }",
                      {"a=1", "b{", "b/c=2"}, ""},
        KeyValuesCase{"non-ASCII and an empty value", "\xEF\xBB\xBF\"name\" \"ウィッチャー\" \"e\" \"\"",
                      {"name=ウィッチャー", "e="}, ""},
        KeyValuesCase{"quote across lines", "\"a\" \"x\ny\"", {"a=x\ny"}, ""},
        KeyValuesCase{"empty", "  \n// nothing\n", {}, ""},
        KeyValuesCase{"unclosed quote", "\"a\"\n{\n\"b\" \"c\n}", {}, "line 3: a quoted text is not closed"},
        KeyValuesCase{"unclosed block", "\"a\" {\n\"b\" \"c\"\n", {}, "a block is not closed"},
        KeyValuesCase{"brace too many", "\"a\" \"b\"\n}", {}, "line 2: a } too many"},
        KeyValuesCase{"key without value", "\"a\" { \"b\" }", {}, "\"b\" has no value"},
        KeyValuesCase{"key at the end", "\"a\"", {}, "\"a\" has no value"},
        KeyValuesCase{"block without key", "{ }", {}, "a block without a key"},
        KeyValuesCase{"too deep", Nested(70), {}, "nested deeper than 64"}));

TEST(KeyValuesTest, FindIgnoresLetterCase) {
  const std::vector<KeyValue> top = ParseKeyValues("AppState { \"Name\" \"X\" \"name\" \"Y\" }");
  ASSERT_EQ(top.size(), 1u);
  ASSERT_NE(top[0].Find("name"), nullptr);
  // Both keys match without regard to case, so the first in the text wins and gives "X", not "Y".
  // A key that is not there gives a null pointer.
  EXPECT_EQ(top[0].Find("NAME")->value, "X");
  EXPECT_EQ(top[0].Find("installdir"), nullptr);
}

// An empty section asks for a key at the top level. In value, nullopt means that the key is not
// found, while "" means that it is there with nothing after the colon; the two must stay apart.
struct YamlCase {
  const char* what;
  std::string text;
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

void PrintTo(const YamlCase& c, std::ostream* os) { *os << c.what; }

class FlatYamlTest : public ::testing::TestWithParam<YamlCase> {};

TEST_P(FlatYamlTest, FindsTheFlatKey) {
  EXPECT_EQ(FlatYaml(GetParam().text).Get(GetParam().section, GetParam().key), GetParam().value);
}

// Two decoys stand near the real prefix: one in a list item indented just as far as the key
// itself, the other a level deeper under system. The doubled quote in the name is how
// single-quoted YAML writes one quote.
const std::string kLutrisGame =
    "game:\n"
    "  args: -windowed\n"
    "  exe: /home/ann/Games/gog/setup.exe\n"
    "  launch_configs:\n"
    "  - prefix: /not/this\n"
    "  prefix: /home/ann/Games/gog\n"
    "name: 'Ann''s game'\n"
    "system:\n"
    "  env:\n"
    "    prefix: /nor/this\n"
    "wine:\n"
    "  version: lutris-7.2\n";

// The first colon parts key and value, so "prefix: /mnt/d: drive" keeps its second colon. A bare
// value ends before the blanks and the # of a comment, and a CR at the line's end is dropped:
// "Games  # the main one" gives "Games". In the last case exe at the left margin closes game, so
// the indented prefix after it no longer belongs there.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlatYamlTest,
    ::testing::Values(
        YamlCase{"Lutris prefix", kLutrisGame, "game", "prefix", "/home/ann/Games/gog"},
        YamlCase{"Lutris name in single quotes", kLutrisGame, "", "name", "Ann's game"},
        YamlCase{"a deeper key is not the section's", kLutrisGame, "system", "prefix", std::nullopt},
        YamlCase{"a key of another section", kLutrisGame, "wine", "prefix", std::nullopt},
        YamlCase{"a section's key is not at the top", kLutrisGame, "", "prefix", std::nullopt},
        YamlCase{"Bottles name", "Arch: win64\nName: \"My \\\"bottle\\\"\"\nPath: my-bottle\n", "", "Name",
                 "My \"bottle\""},
        YamlCase{"bare value with a comment and CR", "Name: Games  # the main one\r\n", "", "Name", "Games"},
        YamlCase{"a value with a colon", "game:\n    prefix: /mnt/d: drive\n", "game", "prefix", "/mnt/d: drive"},
        YamlCase{"no value", "Name:\n", "", "Name", ""},
        YamlCase{"a list is passed over", "- Name: x\n", "", "Name", std::nullopt},
        YamlCase{"not YAML at all", "\x01\x02{[}\n\n:::\n", "", "Name", std::nullopt},
        YamlCase{"a section ends at the next top line", "game:\nexe: x\n  prefix: /p\n", "game", "prefix",
                 std::nullopt}));

}  // namespace
}  // namespace tidra::wine
