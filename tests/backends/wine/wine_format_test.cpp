/*
 * Checks the reader and the writer of Wine's registry text files against files that Wine wrote and
 * against small hand-made texts. Text goes through ParseSections into sections and values, and
 * back through AppendSectionHead and AppendValue, where the result is compared byte for byte. The
 * same text is also read in runs through windows of several sizes, which must give the same
 * sections or the same error as reading it whole. Tables of cases cover accepted value forms,
 * rejected input with its line and column, and the escapes that are written. The tests share no
 * state; the helpers at the top take text and return results.
 */
#include "backends/wine/wine_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/wine_runs.h"

namespace tidra::wine {
namespace {

using ::testing::HasSubstr;

// Binary mode keeps the bytes as they are on disk, which the byte for byte comparisons need. A
// file that can not be opened gives an empty string and no error here, so a test has to check for
// that itself.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TIDRA_TESTDATA_DIR) + "/wine-8.0-win64/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The data of a registry string as stored: UTF-16 with the low byte first, then two zero bytes
// unless terminator is false. "x" gives 78 00 00 00.
std::string Bytes(std::u16string_view units, bool terminator = true) {
  std::string out;
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  if (terminator) out.append(2, '\0');
  return out;
}

// Writes a parsed section again from its decoded parts alone, never from s.text, so that comparing
// the two tests the writer. The views in path point into s. A class is passed as a null pointer
// when the section has none, which differs from a class with an empty name.
std::string Reserialize(const Section& s) {
  std::vector<std::u16string_view> path(s.path.begin(), s.path.end());
  std::string out;
  AppendSectionHead(out, {&path, s.modified, s.has_class ? &s.class_name : nullptr, s.is_link});
  for (const Value& v : s.values) AppendValue(out, v);
  return out;
}

// Reads text in runs and gathers the sections in file order. The sink is handed each section by
// reference, so it keeps a copy. Values are asked for decoded because the caller compares names
// and data, and the file name is the one used for the whole read because it is part of the error
// text.
std::vector<Section> ParseByRuns(std::string_view text, std::size_t window, FileInfo* info) {
  struct Collect : SectionSink {
    void OnSection(Section& s) override { sections.push_back(s); }
    std::vector<Section> sections;
  } collect;
  *info = testing::ParseByRuns(text, window, "prefix/system.reg", collect, Values::kDecoded);
  return collect.sections;
}

// Whatever window it is read through, text gives the sections, or the error, that it gives read
// whole.
void ExpectSameRunByRun(const std::string& text) {
  // The whole read comes first and sets the standard: whole_error stays empty when the text is
  // accepted.
  FileInfo whole_info;
  std::vector<Section> whole;
  std::string whole_error;
  try {
    whole = ParseSections(text, "prefix/system.reg", &whole_info);
  } catch (const FormatError& e) {
    whole_error = e.what();
  }
  for (std::size_t window : {1u, 9u, 64u, 4096u, 1u << 20}) {
    SCOPED_TRACE("window " + std::to_string(window));
    FileInfo info;
    std::vector<Section> runs;
    try {
      runs = ParseByRuns(text, window, &info);
    } catch (const FormatError& e) {
      // When the whole read succeeded, whole_error is empty and this fails, so an error that
      // appears in runs alone is caught too. The comparison takes in the file name, line, column
      // and problem.
      EXPECT_EQ(e.what(), whole_error);
      continue;
    }
    // The opposite case: the runs were accepted, so the whole read must have been as well. The
    // ASSERT forms return from this function, which is why it returns void.
    ASSERT_EQ(whole_error, "");
    EXPECT_EQ(info.preamble, whole_info.preamble);
    EXPECT_EQ(info.trailer, whole_info.trailer);
    EXPECT_EQ(info.branch, whole_info.branch);
    ASSERT_EQ(runs.size(), whole.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, whole[i].text) << i;
      EXPECT_EQ(runs[i].line, whole[i].line) << i;
      EXPECT_EQ(runs[i].path, whole[i].path) << i;
      ASSERT_EQ(runs[i].values.size(), whole[i].values.size()) << i;
      for (std::size_t v = 0; v < runs[i].values.size(); ++v) {
        EXPECT_EQ(runs[i].values[v].name, whole[i].values[v].name);
        EXPECT_EQ(runs[i].values[v].data, whole[i].values[v].data);
      }
    }
  }
}

class FixtureFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureFiles, ReadRunByRunTheyGiveTheSameSections) { ExpectSameRunByRun(ReadFixture(GetParam())); }

TEST_P(FixtureFiles, SectionTextsReassembleTheFileExactly) {
  const std::string data = ReadFixture(GetParam());
  // Without this a fixture that could not be read would reach the parser as empty text.
  ASSERT_FALSE(data.empty());
  FileInfo info;
  std::vector<Section> sections = ParseSections(data, GetParam(), &info);
  // Preamble, section texts and trailer have to cover the file without gap or overlap, so blank
  // lines and line ends between sections must belong to one of them.
  std::string joined(info.preamble);
  for (const Section& s : sections) joined += s.text;
  joined += info.trailer;
  EXPECT_EQ(joined, data);
  // In files that Wine wrote nothing is left over after the last section's text.
  EXPECT_EQ(info.trailer, "");
}

// Every section Wine wrote comes out of our writer byte for byte: escapes, timestamps, value
// forms and the wrapping of long hex lists.
TEST_P(FixtureFiles, WriterReproducesEverySectionWineWrote) {
  const std::string data = ReadFixture(GetParam());
  std::vector<Section> sections = ParseSections(data, GetParam());
  ASSERT_FALSE(sections.empty());
  int mismatches = 0;
  for (const Section& s : sections) {
    // The count goes up only on a mismatch, as && stops at an equal section. The first three are
    // printed in full; the rest are just counted, so a broken writer does not flood the log.
    if (Reserialize(s) != s.text && ++mismatches <= 3) {
      ADD_FAILURE() << "line " << s.line << "\nwrote:\n" << Reserialize(s) << "\nread:\n" << s.text;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every value's name, in any case, has its bits in its section's filter of names; a name the
// filter cannot tell (not ASCII) has none to look for.
TEST_P(FixtureFiles, EveryValueNameIsInItsSectionsFilter) {
  // Changes ASCII letters alone, as "a" (97) to "A" (65); other units stay as they are.
  auto upper = [](std::u16string name) {
    for (char16_t& u : name) u = u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 32) : u;
    return name;
  };
  for (const Section& s : ParseSections(ReadFixture(GetParam()), GetParam())) {
    for (const Value& v : s.values) {
      for (const std::u16string& name : {v.name, upper(v.name)}) {
        const std::uint32_t bits = ValueNameBits(name);
        // The filter may claim a name that is not there but must not miss one that is. So every
        // bit of the name has to be set in the section's mask, in either case of letters.
        EXPECT_EQ(s.value_names & bits, bits) << "line " << s.line;
      }
    }
  }
  // A mask of zero passes any such test, so a name outside ASCII is not ruled out by the filter.
  // The empty name, which is the key's default value, does have bits of its own.
  EXPECT_EQ(ValueNameBits(u"\x540d"), 0u);
  EXPECT_NE(ValueNameBits(u""), 0u);
}

INSTANTIATE_TEST_SUITE_P(Wine80, FixtureFiles,
                         ::testing::Values("system.reg", "user.reg", "userdef.reg"));

TEST(WineFormat, ReadsTheBranchAndTheFixtureSpecialCases) {
  const std::string data = ReadFixture("user.reg");
  FileInfo info;
  std::vector<Section> sections = ParseSections(data, "user.reg", &info);
  // The file writes the branch with doubled backslashes; here they are single again.
  EXPECT_EQ(info.branch, u"REGISTRY\\User\\S-1-5-21-0-0-0-1000");
  EXPECT_THAT(std::string(info.preamble), HasSubstr("#arch=win64\n"));

  // The key named with three emoji: surrogate pairs kept as they are.
  bool found = false;
  for (const Section& s : sections) {
    if (s.path.size() == 3 && s.path[1] == u"International" && s.path[2] != u"Geo") {
      // Three characters, six UTF-16 units: each emoji is a high surrogate, d83c, followed by its
      // low one.
      EXPECT_EQ(s.path[2], u"\xd83c\xdf0e\xd83c\xdf0f\xd83c\xdf0d");
      found = true;
    }
  }
  EXPECT_TRUE(found);

  const std::string sys = ReadFixture("system.reg");
  int links = 0;
  for (const Section& s : ParseSections(sys, "system.reg")) {
    if (!s.is_link) continue;
    ++links;
    // A key marked as a link holds exactly one value, the target, of type 6 (REG_LINK).
    ASSERT_EQ(s.values.size(), 1u);
    EXPECT_EQ(s.values[0].name, u"SymbolicLinkValue");
    EXPECT_EQ(s.values[0].type, 6u);
  }
  EXPECT_GT(links, 0);
}

// One value line as it stands in a file, and what it must decode to. The data is in stored form,
// with the string terminator included.
struct ValueCase {
  const char* line;
  std::uint32_t type;
  std::string data;
  std::u16string name;
};

class ValueForms : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueForms, ReadAsWineReadsThem) {
  const ValueCase& c = GetParam();
  std::string file = std::string("WINE REGISTRY Version 2\n\n[Key] 1\n") + c.line + "\n";
  std::vector<Section> s = ParseSections(file, "t.reg");
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].values.size(), 1u);
  EXPECT_EQ(s[0].values[0].type, c.type);
  EXPECT_EQ(s[0].values[0].data, c.data);
  EXPECT_EQ(s[0].values[0].name, c.name);
}

// Quoted strings gain a terminator, so str(7) with four units, a, 0, b, 0, ends as five units or
// ten bytes. Hex data is taken as it is, even three bytes under the string type. A dword is stored
// low byte first: 1F becomes 1f 00 00 00. An octal escape stops after three digits, so \1015 is
// "A" and then "5", and \x with no digit after it is a plain x.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ValueForms,
    ::testing::Values(
        ValueCase{"\"a\"=\"x\"", 1, Bytes(u"x"), u"a"},
        ValueCase{"@=\"\"", 1, Bytes(u""), u""},
        ValueCase{"  \"a\"  =  \"x\"  ", 1, Bytes(u"x"), u"a"},
        ValueCase{"\"a\"=str:\"x\"", 1, Bytes(u"x"), u"a"},
        ValueCase{"\"a\"=str(2):\"%x%\"", 2, Bytes(u"%x%"), u"a"},
        ValueCase{"\"a\"=str(7):\"a\\0b\\0\"", 7, Bytes(std::u16string(u"a\0b\0", 4)), u"a"},
        ValueCase{"\"a\"=dword:1F", 4, std::string("\x1f\0\0\0", 4), u"a"},
        ValueCase{"\"a\"=dword:ffffffff", 4, std::string("\xff\xff\xff\xff", 4), u"a"},
        ValueCase{"\"a\"=hex:", 3, "", u"a"},
        ValueCase{"\"a\"=hex:0A, 0b ,c", 3, "\x0a\x0b\x0c", u"a"},
        ValueCase{"\"a\"=hex(b):01,02,03,04,05,06,07,08", 11, "\1\2\3\4\5\6\7\x08", u"a"},
        ValueCase{"\"a\"=hex(0):", 0, "", u"a"},
        ValueCase{"\"a\"=hex(1):41,00,00", 1, std::string("A\0\0", 3), u"a"},
        ValueCase{"\"a\"=hex:01,\\\n  02,\\\n03", 3, "\1\2\3", u"a"},
        // Escapes: C escapes, \x with one to four digits, octal with one to three, unknown.
        ValueCase{"\"a\"=\"\\a\\b\\t\\n\\v\\f\\r\\e\"", 1, Bytes(u"\a\b\t\n\v\f\r\x1b"), u"a"},
        ValueCase{"\"a\"=\"\\x41\\x3042\\xe9x\\x\"", 1, Bytes(u"A\x3042\xe9xx"), u"a"},
        ValueCase{"\"a\"=\"\\0\\101\\1015\"", 1, Bytes(std::u16string(u"\0AA5", 4)), u"a"},
        ValueCase{"\"a\"=\"\\q\\\"\\\\\"", 1, Bytes(u"q\"\\"), u"a"},
        ValueCase{"\"\\\"q\\\"\"=\"\"", 1, Bytes(u""), u"\"q\""},
        // Raw UTF-8, as hand-edited files hold it; a surrogate encoded on its own is that unit.
        ValueCase{"\"\xe5\x90\x8d\"=\"\xf0\x9f\x8c\x8e\"", 1, Bytes(u"\xd83c\xdf0e"), u"\x540d"},
        ValueCase{"\"a\"=\"\xed\xa0\xbc\xed\xbc\x8e\"", 1, Bytes(u"\xd83c\xdf0e"), u"a"}));

// Plain text is read several bytes at a time: whatever ends a run (an escape, a byte above ASCII,
// the closing quote or bracket, a path's separator) is found at every offset within and across
// those steps, in key paths, names and strings alike.
TEST(WineFormat, ReadsTextWhateverOffsetItsEscapesAndSeparatorsFallAt) {
  // The text that follows each stop begins with b, c, d, which are hex digits. The \x forms
  // therefore use all four digits, so that they end before it. \134 is octal for 92, the
  // backslash. The last entry has no stop and tests plain text alone.
  const std::pair<const char*, std::u16string> stops[] = {
      {"\\\\", u"\\"}, {"\\x005c", u"\\"}, {"\\134", u"\\"}, {"\\x3042", u"\x3042"},
      {"\xc3\xa9", u"\xe9"}, {"\\\"", u"\""}, {"", u""}};
  for (std::size_t before = 0; before < 20; ++before) {
    for (const auto& [text, unit] : stops) {
      const std::string plain(before, 'a');
      const std::u16string wide(before, u'a');
      const std::string written = plain + text + "bcdefghijklmnopqrstu";
      const std::u16string read = wide + unit + u"bcdefghijklmnopqrstu";
      // The same text serves as two names of the path, as the value's name and as its string. The
      // leading k keeps the path from beginning with a separator when the text itself starts with
      // a backslash.
      const std::string file = "WINE REGISTRY Version 2\n\n[k\\\\" + written + "\\\\" + written +
                               "] 1\n\"" + written + "\"=\"" + written + "\"\n";
      std::vector<Section> s = ParseSections(file, "t.reg");
      ASSERT_EQ(s.size(), 1u);
      // A backslash in a path is a separator, however it was written; a path may not begin with one.
      std::u16string path;
      for (const std::u16string& name : s[0].path) path += (path.empty() ? u"" : u"|") + name;
      // Separators in a row make no empty name.
      std::u16string expected_path;
      // Works out the path from the decoded text. With no letters before a backslash stop, k, two
      // backslashes and "bcd" become k|bcd, since the second backslash finds a | already there.
      // The first unit is k, so back() is not called on an empty string. The loop's unit hides the
      // outer one, which read already contains.
      for (char16_t unit : u"k\\" + read + u"\\" + read) {
        if (unit != u'\\') {
          expected_path += unit;
        } else if (expected_path.back() != u'|') {
          expected_path += u'|';
        }
      }
      EXPECT_EQ(path, expected_path) << before << " " << text;
      ASSERT_EQ(s[0].values.size(), 1u);
      EXPECT_EQ(s[0].values[0].name, read) << before << " " << text;
      EXPECT_EQ(s[0].values[0].data, Bytes(read)) << before << " " << text;
    }
  }
}

// A key path is read as it would be alone, whatever the path of the section before it, which it
// mostly begins as; and so is a broken one.
TEST(WineFormat, APathReadsAloneAsAfterAnyOther) {
  // Pairs of a path and the one that follows it. They differ where a reader that reuses the common
  // beginning could go wrong: inside a name, at a separator, at doubled separators, within an
  // escape, or with one path shorter than the other. A leading separator and the byte ff are
  // errors, which must come out the same after a good path.
  const std::pair<const char*, const char*> cases[] = {
      {R"(A\\B)", R"(A\\BC)"},          {R"(A\\BC)", R"(A\\B)"},
      {R"(A\\B\\C)", R"(A\\B)"},      {R"(A\\B)", R"(A\\B\\C\\D)"},
      {R"(A\\B)", R"(A\\B)"},           {R"(A\\\\B)", R"(A\\\\C)"},
      {R"(A\\B)", R"(A\\\\B)"},       {R"(AB\\C)", R"(A\\C)"},
      {R"(A\\B\\)", R"(A\\B\\C)"},  {R"(A\x5cB)", R"(A\x5cC)"},
      {R"(\xe9\\B)", R"(\xe9\\C)"},   {R"(A\\B\\C)", R"(A\\B\\C\x5cD)"},
      {R"(A\\B)", R"(A\\B\\C)"},      {R"(A\\B)", R"(\\A\\B)"},
      {R"(A\\B)", R"(A\\B\\C\xZ)"},  {R"(A\\B)", "A\\\\B\\\\\xff"},
      {R"(A\\B)", R"(A\xZ)"},           {R"(A\\B)", R"(A\x41\\B)"},
  };
  const std::string head = "WINE REGISTRY Version 2\n\n";
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(std::string(before) + " then " + after);
    for (const char* end : {"] 1\n", "\n"}) {  // closed, and not
      const std::string alone_file = head + "[" + after + end;
      std::vector<Section> alone;
      std::string alone_error;
      try {
        alone = ParseSections(alone_file, "t.reg");
      } catch (const FormatError& e) {
        alone_error = std::to_string(e.column()) + " " + e.problem();
      }
      try {
        const std::vector<Section> both = ParseSections(head + "[" + before + "] 1\n" + "[" + after + end, "t.reg");
        ASSERT_EQ(alone_error, "");
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ(both[1].path, alone[0].path);
      } catch (const FormatError& e) {
        // If the path was accepted alone, alone_error is empty and this fails.
        EXPECT_EQ(std::to_string(e.column()) + " " + e.problem(), alone_error);
      }
    }
  }
}

// Names written with escapes or in other scripts set every bit of the filter: it cannot tell
// what they are in ASCII terms.
TEST(WineFormat, NamesTheFilterCannotTellSetEveryBit) {
  // The third name is a plain "A" once decoded, yet it counts as unknown because it was written
  // with an escape.
  for (const char* name : {R"("a\"b")", "\"\xe5\x90\x8d\"", R"("\x41")"}) {
    SCOPED_TRACE(name);
    const std::vector<Section> s =
        ParseSections(std::string("WINE REGISTRY Version 2\n\n[k] 1\n") + name + "=dword:1\n", "t.reg");
    ASSERT_EQ(s.size(), 1u);
    // With every bit set the filter rules out no name, so a lookup in such a section can not miss
    // the value.
    EXPECT_EQ(s[0].value_names, ~std::uint32_t{0});
  }
}

TEST(WineFormat, AcceptsWhatWineAcceptsAroundSections) {
  const std::string file =
      "WINE REGISTRY Version 2\r\n"
      ";; All keys relative to REGISTRY\\\\Machine\r\n"
      "\r\n"
      "; a comment\n"
      "   [A\\\\B\\\\\\\\C]\r\n"
      "#time=1DD8B8BA1334B80\n"
      "\n"
      "\"x\"=dword:1\n"
      "; between values\n"
      "\"x\"=dword:2\n"
      "[D]\n"
      "#class=\"cls\\\"\"\n"
      "#link\n"
      "#unknown option\n"
      "[]\n";
  // What the text above must give: CR LF and LF ends may be mixed, blanks may stand before a
  // bracket, and unknown # options are passed over. Doubled separators in a path make no empty
  // name, and [] is the branch's own key, with an empty path.
  FileInfo info;
  std::vector<Section> s = ParseSections(file, "t.reg", &info);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(info.branch, u"REGISTRY\\Machine");
  EXPECT_EQ(s[0].path, (std::vector<std::u16string>{u"A", u"B", u"C"}));
  EXPECT_EQ(s[0].modified, 0x1dd8b8ba1334b80u);
  ASSERT_EQ(s[0].values.size(), 2u);  // the loader keeps the last; both are read
  EXPECT_EQ(s[0].line, 5);
  EXPECT_TRUE(s[1].has_class);
  EXPECT_EQ(s[1].class_name, u"cls\"");
  EXPECT_TRUE(s[1].is_link);
  // No timestamp: the time of loading.
  EXPECT_GT(s[1].modified, kFiletimeUnixEpoch);
  EXPECT_TRUE(s[2].path.empty());
}

// Line and column count from 1, the column in bytes; problem is a part of the message. As text is
// a C string it can not hold a zero byte, which has its own test below.
struct ErrorCase {
  const char* text;
  int line;
  int column;
  const char* problem;
};

class BrokenFiles : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BrokenFiles, FailWithLineAndColumn) {
  const ErrorCase& c = GetParam();
  try {
    ParseSections(c.text, "prefix/system.reg");
    FAIL() << "accepted: " << c.text;
  } catch (const FormatError& e) {
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_EQ(e.column(), c.column) << e.what();
    EXPECT_THAT(e.problem(), HasSubstr(c.problem));
    EXPECT_THAT(std::string(e.what()),
                HasSubstr("prefix/system.reg:" + std::to_string(c.line) + ":" +
                          std::to_string(c.column) + ": "));
  }
}

// Since the full messages are compared, line numbers must keep counting from one run to the next.
TEST_P(BrokenFiles, FailAlikeReadRunByRun) { ExpectSameRunByRun(GetParam().text); }

// Where a run may end and where it may not: hex data continued into the next line, comments and
// blank lines between sections, CR LF, a last line without its newline.
TEST(WineFormat, RunsEndOnlyWhereASectionSurelyBegins) {
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
  // The end is the offset of the second section's bracket: "[A]" and its newline are 4 bytes.
  EXPECT_EQ(RunEnd("[A]\n[B]\n"), 4u);
  // No end is given here, although the string is closed and [B] does begin a section: a backslash
  // in the line before leaves it in doubt. Missing an end is harmless to the result, while a wrong
  // one would split a value.
  EXPECT_EQ(RunEnd("[A]\n\"a\"=\"\\\\\"\n[B]\n"), std::string_view::npos);
  EXPECT_EQ(RunEnd("; c\n[A]\n"), std::string_view::npos);
  for (const std::string body : {
           "[A]\n\"a\"=hex:01,\\\n[B]\n",
           "[A]\n\"a\"=hex:01,\\ ignored\n\n[B]\n\"b\"=dword:1\n",
           "[A]\n\"a\"=hex:01,\\\n  02\n[B]\n",
           "[A]\n\"a\"=\"C:\\\\x\"\n[B]\n[C]\n",
           "; first\n[A]\n; between\n\n  [B]\r\n\"b\"=dword:1\r\n;last\n\n",
           "[A]\n[A]\n\"x\"=dword:1\n[B]\n\"x\"=dword:2",
           "[A]\n\"a\"=hex:01,\\\n; not hex\n[B]\n",
       }) {
    SCOPED_TRACE(body);
    ExpectSameRunByRun(head + body);
  }
}

#define HDR "WINE REGISTRY Version 2\n"
INSTANTIATE_TEST_SUITE_P(
    Rejected, BrokenFiles,
    ::testing::Values(
        ErrorCase{"", 1, 1, "not a Wine registry file"},
        ErrorCase{"REGEDIT4\n", 1, 1, "not a Wine registry file"},
        ErrorCase{" WINE REGISTRY Version 2\n", 1, 1, "not a Wine registry file"},
        ErrorCase{HDR "#arch=win128\n", 2, 7, "unknown architecture"},
        ErrorCase{HDR "\"a\"=\"b\"\n", 2, 1, "before the first [key]"},
        ErrorCase{HDR "[A\n", 2, 2, "missing closing ']'"},
        ErrorCase{HDR "[\\\\A]\n", 2, 2, "may not begin"},
        ErrorCase{HDR "[A] 99999999999\n", 2, 5, "timestamp out of range"},
        ErrorCase{HDR "[A] x\n", 2, 5, "unexpected text"},
        ErrorCase{HDR "[A]\nfoo\n", 3, 1, "unrecognized line"},
        ErrorCase{HDR "[A]\n\"a\n", 3, 2, "missing closing '\"'"},
        ErrorCase{HDR "[A]\n\"a\"\"b\"\n", 3, 4, "expected '='"},
        ErrorCase{HDR "[A]\n@=\"b\\\"\n", 3, 4, "missing closing"},
        ErrorCase{HDR "[A]\n\"a\"=\"b\" c\n", 3, 9, "unexpected text"},
        ErrorCase{HDR "[A]\n\"a\"=dword:\n", 3, 11, "needs a hexadecimal"},
        ErrorCase{HDR "[A]\n\"a\"=dword:123456789\n", 3, 11, "out of range"},
        ErrorCase{HDR "[A]\n\"a\"=dword:12 z\n", 3, 14, "unexpected text"},
        ErrorCase{HDR "[A]\n\"a\"=hex:1,2x\n", 3, 12, "malformed hex"},
        ErrorCase{HDR "[A]\n\"a\"=hex:100\n", 3, 9, "byte value out of range"},
        ErrorCase{HDR "[A]\n\"a\"=hex(4:00\n", 3, 9, "hex(type)"},
        ErrorCase{HDR "[A]\n\"a\"=hex:01,\\\n", 3, 12, "past the end"},
        ErrorCase{HDR "[A]\n\"a\"=hex:01,\\\n  zz\n", 4, 3, "malformed hex"},
        ErrorCase{HDR "[A]\n\"a\"=text\n", 3, 5, "unknown value type"},
        ErrorCase{HDR "[A]\n#time=\n", 3, 7, "#time needs"},
        ErrorCase{HDR "[A]\n#class=x\n", 3, 8, "#class needs"},
        // Bytes that are not UTF-8, which Wine would drop, in every kind of text.
        ErrorCase{HDR "[A]\n\"a\"=\"caf\xff x\"\n", 3, 9, "not UTF-8"},
        ErrorCase{HDR "[A\xc3]\n", 2, 3, "not UTF-8"},
        ErrorCase{HDR "[A]\n\"\x80\"=\"\"\n", 3, 2, "not UTF-8"},
        ErrorCase{HDR "[A]\n#class=\"\xe3\x81\"\n", 3, 9, "not UTF-8"},
        ErrorCase{HDR "[A]\n@=\"\xc0\x80\"\n", 3, 4, "not UTF-8"},
        ErrorCase{HDR "[A]\n@=\"\\\xf4\x90\x80\x80\"\n", 3, 5, "not UTF-8"}));
#undef HDR

TEST(WineFormat, RejectsZeroBytes) {
  // The length is given because the literal contains a zero byte, where a conversion from a C
  // string would stop: 24 bytes of header, 4 of [A] and 9 of the value line make 37.
  const std::string text("WINE REGISTRY Version 2\n[A]\n\"a\"=\"b\0\"\n", 37);
  try {
    ParseSections(text, "t.reg");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(e.column(), 7);
  }
}

// Units to write and the text expected. The two characters in extra get a backslash as well:
// brackets for a key path, quotes for names and strings. With string_data set, one zero at the end
// is taken as the terminator and left out.
struct EscapeCase {
  std::u16string units;
  const char* extra;
  const char* written;
  bool string_data = false;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, WrittenAsWineWritesThem) {
  std::string out;
  AppendEscaped(out, GetParam().units, GetParam().extra, GetParam().string_data);
  EXPECT_EQ(out, GetParam().written);
}

// A short escape would swallow a digit that follows it. Before "b" the unit e9 is therefore
// written \x00e9, while before "G", no hex digit, \xe9 is enough. In the same way a zero before
// "7" becomes \000, as \07 would read back as one unit.
INSTANTIATE_TEST_SUITE_P(
    Units, Escapes,
    ::testing::Values(EscapeCase{u"\x3042z", "\"\"", "\\x3042z"},
                      EscapeCase{u"\x3042" u"a", "\"\"", "\\x3042a"},
                      EscapeCase{u"\xe9" u"b", "\"\"", "\\x00e9b"},
                      EscapeCase{u"\xe9" u"G", "\"\"", "\\xe9G"},
                      EscapeCase{u"\xd83c\xdf0e", "[]", "\\xd83c\\xdf0e"},
                      EscapeCase{std::u16string(u"a\0b\0", 4), "\"\"", "a\\0b", true},
                      EscapeCase{std::u16string(u"a\0", 2), "[]", "a\\0"},  // a name keeps it
                      EscapeCase{std::u16string(u"\0" u"7", 2), "\"\"", "\\0007"},
                      EscapeCase{u"\x1\x1b\t", "\"\"", "\\1\\e\\t"},
                      EscapeCase{u"[a]\"\\", "[]", "\\[a\\]\"\\\\"},
                      EscapeCase{u"[a]\"\\", "\"\"", "[a]\\\"\\\\"}));

// The string forms are used just for data they can give back exactly, since reading one adds a
// terminator. An odd length or a missing terminator goes out as hex with the type number, and so
// does a dword that is not four bytes long. Type 3 is written as hex: without a number.
TEST(WineFormat, WritesEveryValueForm) {
  struct Case {
    std::u16string name;
    std::uint32_t type;
    std::string data;
    const char* line;
  } cases[] = {
      {u"", 1, Bytes(u"x"), "@=\"x\"\n"},
      {u"n", 2, Bytes(u"%a%"), "\"n\"=str(2):\"%a%\"\n"},
      {u"n", 7, Bytes(std::u16string(u"a\0b\0", 4)), "\"n\"=str(7):\"a\\0b\\0\"\n"},
      {u"n", 1, "A", "\"n\"=hex(1):41\n"},                  // odd length
      {u"n", 1, std::string("A\0", 2) + "B", "\"n\"=hex(1):41,00,42\n"},
      {u"n", 1, std::string("A\0B\0", 4), "\"n\"=hex(1):41,00,42,00\n"},  // no terminator
      {u"n", 4, std::string("\x01\0\0\x80", 4), "\"n\"=dword:80000001\n"},
      {u"n", 4, "\1\2", "\"n\"=hex(4):01,02\n"},
      {u"n", 3, "", "\"n\"=hex:\n"},
      {u"n", 11, std::string(8, '\0'), "\"n\"=hex(b):00,00,00,00,00,00,00,00\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendValue(out, c.name, c.type, c.data);
    EXPECT_EQ(out, c.line);
  }
  // Wrapping: after the comma that passes column 76, a backslash and two spaces.
  std::string out;
  // "@=hex:" takes 6 columns and each byte with its comma 3. After 23 bytes the line is at 75,
  // after 24 at 78, which is past 76, so it breaks there and leaves 16 bytes for the next line.
  AppendValue(out, u"", 3, std::string(40, '\x11'));
  EXPECT_EQ(out,
            "@=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
            "  11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11\n");
}

TEST(WineFormat, TimestampsRoundTrip) {
  std::vector<std::u16string_view> path{u"A"};
  std::string out;
  // The time is held in units of 100 nanoseconds. The number after the bracket is whole Unix
  // seconds, with the rest cut off, and #time keeps the full value in hex.
  AppendSectionHead(out, {&path, 0x1dd8b8ba1334b80ull, nullptr, false});
  EXPECT_EQ(out, "\n[A] 1797225971\n#time=1dd8b8ba1334b80\n");
  std::vector<std::u16string_view> root;
  // The append functions add to what is already there, so the earlier head has to be cleared.
  out.clear();
  // 7 times 2^32 units is 30064771072, or 3006.47 seconds after the Unix epoch, written as 3006.
  // An empty path gives [], and the link mark follows the time.
  AppendSectionHead(out, {&root, kFiletimeUnixEpoch + 0x100000000ull * 7, nullptr, true});
  EXPECT_EQ(out, "\n[] 3006\n#time=19db1e5d53e8000\n#link\n");
}

}  // namespace
}  // namespace tidra::wine
