// The keep list's text: the lines it takes, the lines it refuses with their number, and the
// edits that add and remove an entry while leaving the rest of the file as it was.

#include "core/registry/keep_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks that keep-list text survives the round trip between file and entries. Parsed lists are
// turned back into their written form through Line(), so one comparison covers root key, subkey
// and value name together, while the refused lines are checked through the exception they raise.
// The edit tests build one entry with Entry() and hand it, with the whole file text, to the adding
// and removing functions. Those return the new text, or nullopt when the file needs no change.
std::vector<std::string> Lines(const KeepList& list) {
  std::vector<std::string> lines;
  for (const KeptEntry& entry : list) lines.push_back(entry.Line());
  return lines;
}

TEST(KeepListTest, ReadsEntriesAndPassesOverCommentsAndBlankLines) {
  // Mixes what a hand-edited file may hold: a UTF-8 byte order mark, both kinds of line end, a
  // line of nothing but a tab, and spaces around a key.
  const std::string text =
      "\xEF\xBB\xBF# kept on purpose\r\n"
      "HKEY_CURRENT_USER\\Software\\Vendor\\App\r\n"
      "\r\n"
      "   # indented comment\n"
      "  hkey_local_machine\\Software\\Wine\\  \n"
      "\t\n"
      "HKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n"
      "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tMy scheme \n"
      "HKEY_USERS\\.Default\\Key\t(Default)\n"
      "HKEY_CURRENT_USER\\Software\\日本語";  // no line end at the end
  // The key part comes back trimmed, with its root in capitals and one trailing backslash dropped.
  // The value name after the tab is taken as it stands, so "My scheme " keeps its last space: a
  // space can be part of a registry name.
  EXPECT_THAT(Lines(ParseKeepList(text, "keep.txt")),
              ElementsAre("HKEY_CURRENT_USER\\Software\\Vendor\\App", "HKEY_LOCAL_MACHINE\\Software\\Wine",
                          "HKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip",
                          "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tMy scheme ",
                          "HKEY_USERS\\.Default\\Key\t(Default)", "HKEY_CURRENT_USER\\Software\\日本語"));
  // "(Default)" is the written form of the empty value name, and a root key alone is an entry with
  // an empty subkey.
  const KeepList list = ParseKeepList("HKEY_USERS\\.Default\\Key\t(Default)\nHKEY_DYN_DATA\n", "keep.txt");
  EXPECT_EQ(list[0].value, std::u16string());
  EXPECT_EQ(list[1].subkey, u"");
}

// One refused text, the number of the line at fault counted from 1, and a part of the message that
// must follow it.
struct BadLine {
  const char* text;
  int line;
  const char* says;
};

class KeepListBadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(KeepListBadLineTest, NamesTheFileAndTheLine) {
  try {
    ParseKeepList(GetParam().text, "/home/u/.config/tidra/keep.txt");
    // Reached only if parsing raised nothing.
    FAIL() << "no error for " << GetParam().text;
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileFormat);
    // The exception carries its text in cp932, so it is converted before it is compared with UTF-8
    // literals.
    const std::string message = Cp932ToUtf8(e.what());
    EXPECT_THAT(message, ::testing::StartsWith("/home/u/.config/tidra/keep.txt:" +
                                                std::to_string(GetParam().line) + ": "));
    EXPECT_THAT(message, HasSubstr(GetParam().says));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeepListBadLineTest,
    ::testing::Values(BadLine{"Software\\Wine\n", 1, "names no root key"},
                      BadLine{"# fine\nHKLM\\Software\\Wine\n", 2, "'HKLM\\Software\\Wine' names no root key"},
                      BadLine{"HKEY_LOCAL_MACHINE\\Software\n\nHKEY_LOCAL_MACHINES\\Software\n", 3, "names no root"},
                      BadLine{"HKEY_CURRENT_USER\\Software\\\\Wine\n", 1, "empty key name"},
                      BadLine{"HKEY_CURRENT_USER\\\\Software\n", 1, "empty key name"},
                      BadLine{"HKEY_CURRENT_USER\\Software\\\\\n", 1, "empty key name"},
                      BadLine{"HKEY_CURRENT_USER\\Software\\Wine\t\n", 1, "no value name"},
                      BadLine{"\tInfoTip\n", 1, "names no root"},
                      BadLine{"HKEY_CURRENT_USER\\Software\\ok\nHKEY_CURRENT_USER\\Software\\\xFF\xFE\n", 2,
                              "not UTF-8"}));

// Reports a refused entry with the parser's reason and falls back to an empty one, so that a
// failed parse does not end in reading an empty optional.
KeptEntry Entry(std::string_view key, std::optional<std::string_view> value = std::nullopt) {
  std::string why;
  std::optional<KeptEntry> entry = ParseKeptEntry(key, value, &why);
  EXPECT_TRUE(entry) << why;
  return entry.value_or(KeptEntry{});
}

TEST(KeepListTest, AddingAppendsALineInTheFilesOwnLineEnds) {
  EXPECT_EQ(KeepListAdding("", Entry("HKEY_CURRENT_USER\\Software\\A")), "HKEY_CURRENT_USER\\Software\\A\n");
  // The last line has no line end, so one is added before the new entry; otherwise both would run
  // together into one line.
  EXPECT_EQ(KeepListAdding("# mine\nHKEY_CURRENT_USER\\Software\\A", Entry("hkey_classes_root\\CLSID\\{x}", "InfoTip")),
            "# mine\nHKEY_CURRENT_USER\\Software\\A\nHKEY_CLASSES_ROOT\\CLSID\\{x}\tInfoTip\n");
  EXPECT_EQ(KeepListAdding("# mine\r\n", Entry("HKEY_USERS\\.Default", "(Default)")),
            "# mine\r\nHKEY_USERS\\.Default\t(Default)\r\n");
}

TEST(KeepListTest, AnEntryThatIsThereIsNotAddedAgainWhateverItsLetterCase) {
  const std::string text = "HKEY_CURRENT_USER\\Software\\Vendor\nHKEY_CLASSES_ROOT\\CLSID\\{a}\tInfoTip\n";
  // Letter case and the trailing backslash are both ignored when entries are compared.
  EXPECT_EQ(KeepListAdding(text, Entry("hkey_current_user\\SOFTWARE\\vendor\\")), std::nullopt);
  EXPECT_EQ(KeepListAdding(text, Entry("HKEY_CLASSES_ROOT\\clsid\\{A}", "infotip")), std::nullopt);
  // A value of the key is another entry than the key, and the other way round.
  EXPECT_NE(KeepListAdding(text, Entry("HKEY_CURRENT_USER\\Software\\Vendor", "X")), std::nullopt);
  EXPECT_NE(KeepListAdding(text, Entry("HKEY_CLASSES_ROOT\\CLSID\\{a}")), std::nullopt);
}

TEST(KeepListTest, RemovingTakesEveryLineOfTheEntryAndLeavesTheRest) {
  // Entry A is there twice, the second time in small letters and with a trailing backslash. The
  // last line has no line end, and must not gain one.
  const std::string text =
      "# first\r\nHKEY_CURRENT_USER\\Software\\A\r\nHKEY_CURRENT_USER\\Software\\B\r\n"
      "hkey_current_user\\software\\a\\\r\n# last";
  EXPECT_EQ(KeepListRemoving(text, Entry("HKEY_CURRENT_USER\\Software\\A")),
            "# first\r\nHKEY_CURRENT_USER\\Software\\B\r\n# last");
  // With no matching line the result is nullopt, not the same text again.
  EXPECT_EQ(KeepListRemoving(text, Entry("HKEY_CURRENT_USER\\Software\\C")), std::nullopt);
  EXPECT_EQ(KeepListRemoving(text, Entry("HKEY_CURRENT_USER\\Software\\A", "v")), std::nullopt);
}

}  // namespace
}  // namespace tidra
