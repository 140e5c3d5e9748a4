/*
 * Checks how TIniFile finds, converts and changes single values in ini text, and what it does when
 * the file cannot be used. Most tests put a text into an in-memory file system, make one call and
 * compare the result or the whole file byte for byte. Tables of named rows cover reading text,
 * numbers and flags, and writing. Failures are injected by a file system that wraps the in-memory
 * one, and the last test goes through the real disk. Reading falls back to the caller's default,
 * whereas a write that cannot be done raises EIniFileException and leaves the old text as it was.
 */
#include "core/settings/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "core/platform/file_system.h"
#include "core/text/cp932.h"
#include "testing/faulty_file_system.h"

#include "testing/scratch_folder.h"

namespace tidra {
namespace {

// The path names a folder, so no Windows directory has to be passed along with it.
const std::string kPath = "/opt/tidra/tidra.ini";

// The expected message in cp932, the encoding in which the exception carries it. The path is the
// one given to the constructor, not the resolved one.
std::string WriteError(const std::string& path) {
  return Utf8ToCp932(path + " に書き込めません");
}

// --- Reading -------------------------------------------------------------------------------------

struct ReadCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique in its table.
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  std::string section;
  std::string key;
  // "DEF" means that nothing was found, while an empty string means that the key exists with an
  // empty value.
  std::string expected;  // the default is "DEF"
};
// GoogleTest finds this through the parameter's namespace and prints the row's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniReadText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadText, ReadsAsWindowsProfileFilesDo) {
  const ReadCase& c = GetParam();
  MemoryFileSystem fs;
  // Without a text no entry is made, which keeps an absent file apart from an empty one.
  if (c.file) fs.files[kPath] = *c.file;
  TIniFile ini(fs, kPath);
  EXPECT_EQ(ini.ReadText(c.section, c.key, "DEF"), c.expected);
}

// The first match decides, for sections too: when the first [Tidra] has no A, the A=2 in a second
// [Tidra] is not looked for and the default comes back. Quotes are removed only as an equal pair,
// and the blanks inside them stay, so "\" x \"" gives " x ". Names ignore case even for full-width
// letters: 82 60 and 82 81 are the capital and the small A. A line that starts with a semicolon
// cannot be reached, not even by asking for ";A".
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadText,
    ::testing::Values(
        ReadCase{"NoFile", std::nullopt, "Tidra", "A", "DEF"},
        ReadCase{"NoSection", "[Other]\r\nA=1\r\n", "Tidra", "A", "DEF"},
        ReadCase{"NoKey", "[Tidra]\r\nB=1\r\n", "Tidra", "A", "DEF"},
        ReadCase{"KeyOfAnotherSection", "[Tidra]\r\n[Other]\r\nA=1\r\n", "Tidra", "A", "DEF"},
        ReadCase{"EmptyValueIsNotMissing", "[Tidra]\r\nA=\r\n", "Tidra", "A", ""},
        ReadCase{"Value", "[Tidra]\r\nA=Tokyo\r\n", "Tidra", "A", "Tokyo"},
        ReadCase{"NamesIgnoreCase", "[TIDRA]\r\nmytimezone=x\r\n", "tidra", "MyTimeZone", "x"},
        ReadCase{"FullWidthNamesIgnoreCase", "[\x82\x60]\r\nA=x\r\n", "\x82\x81", "A", "x"},
        ReadCase{"BlanksAroundEqualsAndValue", "[Tidra]\r\n  A \t= \t two words \t\r\n", "Tidra",
                 "A", "two words"},
        ReadCase{"BlanksInsideBrackets", "[ Tidra ] trailing\r\nA=1\r\n", "Tidra", "A", "1"},
        ReadCase{"DoubleQuotesDropped", "[Tidra]\r\nA=\" x \"\r\n", "Tidra", "A", " x "},
        ReadCase{"SingleQuotesDropped", "[Tidra]\r\nA='x'\r\n", "Tidra", "A", "x"},
        ReadCase{"UnpairedQuotesKept", "[Tidra]\r\nA=\"x'\r\n", "Tidra", "A", "\"x'"},
        ReadCase{"LoneQuoteKept", "[Tidra]\r\nA=\"\r\n", "Tidra", "A", "\""},
        ReadCase{"CommentIsNoKey", "[Tidra]\r\n;A=1\r\n", "Tidra", ";A", "DEF"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[Tidra]\r\nA\r\n", "Tidra", "A", "DEF"},
        ReadCase{"FirstOfTwoKeys", "[Tidra]\r\nA=1\r\nA=2\r\n", "Tidra", "A", "1"},
        ReadCase{"FirstOfTwoSections", "[Tidra]\r\nB=1\r\n[Tidra]\r\nA=2\r\n", "Tidra", "A",
                 "DEF"},
        ReadCase{"EmptyKey", "[Tidra]\r\n=v\r\n", "Tidra", "", "v"},
        ReadCase{"ValueKeepsFurtherEquals", "[Tidra]\r\nA=b=c\r\n", "Tidra", "A", "b=c"},
        ReadCase{"LfLineEnds", "[Tidra]\nA=1\nB=2", "Tidra", "B", "2"},
        ReadCase{"LastLineWithoutEnd", "[Tidra]\r\nA=1", "Tidra", "A", "1"},
        ReadCase{"ByteOrderMarkIsNoPartOfTheHeader", "\xEF\xBB\xBF[Tidra]\r\nA=1\r\n", "Tidra", "A",
                 "1"},
        // ゾ is 83 5D: its second byte is no closing bracket.
        ReadCase{"Cp932SectionWithBracketByte", "[\x83\x5D]\r\nA=1\r\n", "\x83\x5D", "A", "1"},
        ReadCase{"Cp932ValueKept", "[Tidra]\r\nA=\x93\x8C\x8B\x9E\r\n", "Tidra", "A",
                 "\x93\x8C\x8B\x9E"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, LongValuesAreCutAfter2047Bytes) {
  MemoryFileSystem fs;
  TIniFile ini(fs, kPath);
  ini.WriteText("Tidra", "Long", std::string(3000, 'x'));
  // Exactly at the limit nothing may be lost, which places the cut after byte 2047 and not before
  // it.
  ini.WriteText("Tidra", "Exact", std::string(2047, 'y'));
  EXPECT_EQ(ini.ReadText("Tidra", "Long", ""), std::string(2047, 'x'));
  EXPECT_EQ(ini.ReadText("Tidra", "Exact", ""), std::string(2047, 'y'));
  // The file itself holds the whole value.
  EXPECT_NE(fs.files[kPath].find(std::string(3000, 'x')), std::string::npos);
}

// The limit holds for values taken from the file, not for the caller's own default.
TEST(IniFile, DefaultComesBackUncut) {
  MemoryFileSystem fs;
  TIniFile ini(fs, kPath);
  EXPECT_EQ(ini.ReadText("Tidra", "A", std::string(3000, 'd')), std::string(3000, 'd'));
}

TEST(IniFile, UnreadableFileReadsAsMissing) {
  FaultyFileSystem fs;
  fs.memory()->files[kPath] = "[Tidra]\r\nA=1\r\n";
  // The file exists but its read fails. Reading does not raise for this; writing to such a file
  // does, as ExistingFileThatCannotBeReadIsNotReplaced shows.
  fs.FailRead(kPath);
  TIniFile ini(fs, kPath);
  EXPECT_EQ(ini.ReadText("Tidra", "A", "DEF"), "DEF");
}

// --- Numbers and flags ---------------------------------------------------------------------------

struct NumberCase {
  const char* name;
  // Absent leaves out the whole line, whereas an empty string gives "N=".
  std::optional<std::string> stored;  // nullopt: no key
  std::int32_t expected;              // the default is 7
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class IniReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(IniReadNumber, TakesIntegerTextOnly) {
  const NumberCase& c = GetParam();
  MemoryFileSystem fs;
  // The section header is written in either case, so only the key can be absent.
  fs.files[kPath] = "[Tidra]\r\n" + (c.stored ? "N=" + *c.stored + "\r\n" : std::string());
  TIniFile ini(fs, kPath);
  EXPECT_EQ(ini.ReadNumber("Tidra", "N", 7), c.expected);
}

// The whole text has to be a number: "12a" gives the default 7, not 12. Decimal text must fit 32
// signed bits, so 2147483648, one above the maximum, gives 7 as well. Hexadecimal text fills the
// 32 bits directly, and $FFFFFFFF becomes -1. Quotes are gone before the number is read, hence 42
// from "\"42\"".
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadNumber,
    ::testing::Values(NumberCase{"Missing", std::nullopt, 7}, NumberCase{"Empty", "", 7},
                      NumberCase{"Decimal", "123", 123}, NumberCase{"Negative", "-5", -5},
                      NumberCase{"Min", "-2147483648", INT32_MIN},
                      NumberCase{"Max", "2147483647", INT32_MAX},
                      NumberCase{"TooBig", "2147483648", 7},
                      NumberCase{"HexDollar", "$FFFFFFFF", -1}, NumberCase{"Hex0x", "0x10", 16},
                      NumberCase{"Word", "yes", 7}, NumberCase{"LoneSign", "-", 7},
                      NumberCase{"LonePrefix", "$", 7}, NumberCase{"TrailingText", "12a", 7},
                      NumberCase{"QuotedNumber", "\"42\"", 42}),
    [](const auto& info) { return std::string(info.param.name); });

struct FlagCase {
  const char* name;
  std::optional<std::string> stored;
  // Chosen opposite to the expected result in the rows with a number, so that returning the
  // default cannot pass there.
  bool def;
  bool expected;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class IniReadFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(IniReadFlag, AnyIntegerButZeroIsTrue) {
  const FlagCase& c = GetParam();
  MemoryFileSystem fs;
  fs.files[kPath] = "[Tidra]\r\n" + (c.stored ? "F=" + *c.stored + "\r\n" : std::string());
  TIniFile ini(fs, kPath);
  EXPECT_EQ(ini.ReadFlag("Tidra", "F", c.def), c.expected);
}

// A number decides regardless of the default: "0x0" is zero and turns a default of true into
// false. Text that is no number, an empty value and an absent key leave the default standing; the
// word and the empty value are tried with both defaults, so a fixed answer would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadFlag,
    ::testing::Values(FlagCase{"One", "1", false, true}, FlagCase{"Two", "2", false, true},
                      FlagCase{"MinusOne", "-1", false, true}, FlagCase{"Zero", "0", true, false},
                      FlagCase{"HexZero", "0x0", true, false},
                      FlagCase{"WordKeepsTrue", "yes", true, true},
                      FlagCase{"WordKeepsFalse", "yes", false, false},
                      FlagCase{"EmptyKeepsTrue", "", true, true},
                      FlagCase{"EmptyKeepsFalse", "", false, false},
                      FlagCase{"MissingKeepsTrue", std::nullopt, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, WritesNumbersInDecimalAndFlagsAsOneOrZero) {
  MemoryFileSystem fs;
  TIniFile ini(fs, kPath);
  ini.WriteNumber("S", "A", 0);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int and so cannot simply be
  // negated as one.
  ini.WriteNumber("S", "B", -2147483647 - 1);
  ini.WriteNumber("S", "C", 2147483647);
  ini.WriteNumber("S", "D", -5);
  ini.WriteFlag("S", "E", true);
  ini.WriteFlag("S", "F", false);
  // The first write creates the section and each later one adds its line behind the last, so the
  // file shows the order of the calls.
  EXPECT_EQ(fs.files[kPath],
            "[S]\r\nA=0\r\nB=-2147483648\r\nC=2147483647\r\nD=-5\r\nE=1\r\nF=0\r\n");
}

// --- Writing -------------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file
  std::string section;
  std::string key;
  // Also has to come back unchanged from ReadText, so a row cannot use outer blanks, paired quotes
  // or more than 2047 bytes here.
  std::string value;
  // The complete file, including line ends, not just the line that was written.
  std::string after;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWriteText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteText, ChangesOneLineAndKeepsEveryOther) {
  const WriteCase& c = GetParam();
  MemoryFileSystem fs;
  if (c.before) fs.files[kPath] = *c.before;
  TIniFile ini(fs, kPath);
  ini.WriteText(c.section, c.key, c.value);
  EXPECT_EQ(fs.files[kPath], c.after);
  // Reading through the same object must give the new value, which also shows that both directions
  // choose the same section and the same line.
  EXPECT_EQ(ini.ReadText(c.section, c.key, "DEF"), c.value);
}

// A new key goes behind the last line of its section that is not blank: B=2 lands after A=1 and
// before the empty line that separates [Other]. A last line without an end gets CR LF first, so
// nothing is glued to it. A replaced line keeps its place, its own line end and the file's
// spelling of the key, so writing "b" gives B=new, but it loses blanks and quotes around the old
// value. With duplicates the first key or section is changed, the same one that reading finds.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteText,
    ::testing::Values(
        WriteCase{"CreatesFile", std::nullopt, "Tidra", "A", "1", "[Tidra]\r\nA=1\r\n"},
        WriteCase{"EmptyFile", "", "Tidra", "A", "1", "[Tidra]\r\nA=1\r\n"},
        WriteCase{"SectionAtTheEnd", "; note\r\n[Other]\r\nX=1\r\n", "Tidra", "A", "1",
                  "; note\r\n[Other]\r\nX=1\r\n[Tidra]\r\nA=1\r\n"},
        WriteCase{"SectionAfterLastLineWithoutEnd", "[Other]\r\nX=1", "Tidra", "A", "1",
                  "[Other]\r\nX=1\r\n[Tidra]\r\nA=1\r\n"},
        WriteCase{"KeyAtTheEndOfItsSection", "[Tidra]\r\nA=1\r\n\r\n[Other]\r\nX=1\r\n", "tidra",
                  "B", "2", "[Tidra]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nX=1\r\n"},
        WriteCase{"KeyIntoEmptySection", "[Tidra]\r\n[Other]\r\n", "Tidra", "A", "1",
                  "[Tidra]\r\nA=1\r\n[Other]\r\n"},
        WriteCase{"KeyAfterLastLineWithoutEnd", "[Tidra]\r\nA=1", "Tidra", "B", "2",
                  "[Tidra]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"ReplacesInPlaceKeepingTheRest",
                  "; \x83\x52\x83\x81\x83\x93\x83\x67\r\n[Tidra]\r\nA=1\r\nB=old\r\nC=3\r\n"
                  "[Other]\r\nB=x\r\n",
                  "TIDRA", "b", "new",
                  "; \x83\x52\x83\x81\x83\x93\x83\x67\r\n[Tidra]\r\nA=1\r\nB=new\r\nC=3\r\n"
                  "[Other]\r\nB=x\r\n"},
        WriteCase{"ReplacesBlankedAndQuotedValue", "[Tidra]\r\n  B = \"old\" \r\n", "Tidra", "B",
                  "new", "[Tidra]\r\nB=new\r\n"},
        WriteCase{"KeepsEachLinesOwnEnd", "[Tidra]\nA=1\nB=2\n", "Tidra", "A", "9",
                  "[Tidra]\nA=9\nB=2\n"},
        WriteCase{"ReplacesFirstOfTwoKeys", "[Tidra]\r\nA=1\r\nA=2\r\n", "Tidra", "A", "9",
                  "[Tidra]\r\nA=9\r\nA=2\r\n"},
        WriteCase{"WritesIntoFirstOfTwoSections", "[Tidra]\r\nA=1\r\n[Tidra]\r\nB=2\r\n", "Tidra",
                  "B", "9", "[Tidra]\r\nA=1\r\nB=9\r\n[Tidra]\r\nB=2\r\n"},
        WriteCase{"CommentedKeyStays", "[Tidra]\r\n;A=1\r\n", "Tidra", "A", "2",
                  "[Tidra]\r\n;A=1\r\nA=2\r\n"},
        WriteCase{"EmptyKey", "[Tidra]\r\nA=1\r\n", "Tidra", "", "v", "[Tidra]\r\nA=1\r\n=v\r\n"},
        WriteCase{"EmptyValue", "[Tidra]\r\nA=1\r\n", "Tidra", "A", "", "[Tidra]\r\nA=\r\n"},
        WriteCase{"ByteOrderMarkStays", "\xEF\xBB\xBF[Tidra]\r\nA=1\r\n", "Tidra", "A", "2",
                  "\xEF\xBB\xBF[Tidra]\r\nA=2\r\n"},
        WriteCase{"ByteOrderMarkStaysBeforeANewSection", "\xEF\xBB\xBF[Other]\r\n", "Tidra", "A",
                  "1", "\xEF\xBB\xBF[Other]\r\n[Tidra]\r\nA=1\r\n"},
        WriteCase{"Cp932Value", std::nullopt, "Tidra", "A", "\x83\x5C\x93\x8C",
                  "[Tidra]\r\nA=\x83\x5C\x93\x8C\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, WrittenValueIsSeenByAnotherStore) {
  MemoryFileSystem fs;
  TIniFile writer(fs, kPath);
  TIniFile reader(fs, kPath);
  // The reader looks at the file before the write, so a text kept from this call would show up as
  // a wrong answer in the next one.
  EXPECT_EQ(reader.ReadText("Tidra", "A", "DEF"), "DEF");
  writer.WriteText("Tidra", "A", "1");
  EXPECT_EQ(reader.ReadText("Tidra", "A", "DEF"), "1");
  writer.WriteText("Tidra", "A", "2");
  EXPECT_EQ(reader.ReadText("Tidra", "A", "DEF"), "2");
}

// Only a write may create the file; constructing the object and asking for defaults must leave the
// file system empty.
TEST(IniFile, CreatingAndReadingTouchNoFile) {
  MemoryFileSystem fs;
  TIniFile ini(fs, kPath);
  ini.ReadText("Tidra", "A", "");
  ini.ReadNumber("Tidra", "A", 0);
  ini.ReadFlag("Tidra", "A", false);
  EXPECT_TRUE(fs.files.empty());
}

TEST(IniFile, BareNameLiesInTheWindowsDirectory) {
  MemoryFileSystem fs;
  // The directory is accepted with and without its final slash, and both forms have to lead to the
  // same file.
  for (const std::string dir : {"/prefix/drive_c/windows/", "/prefix/drive_c/windows"}) {
    fs.files.clear();
    TIniFile ini(fs, "tidra.ini", dir);
    ini.WriteText("Tidra", "A", "1");
    // Path() returns the name as given and FilePath() the place where the file really lies.
    EXPECT_EQ(ini.Path(), "tidra.ini");
    EXPECT_EQ(ini.FilePath(), "/prefix/drive_c/windows/tidra.ini");
    EXPECT_EQ(fs.files.count("/prefix/drive_c/windows/tidra.ini"), 1u) << dir;
  }
  // A path that already names a folder is used as it is, and the Windows directory is ignored.
  TIniFile with_folder(fs, "/opt/tidra/tidra.ini", "/prefix/drive_c/windows/");
  EXPECT_EQ(with_folder.FilePath(), "/opt/tidra/tidra.ini");
}

TEST(IniFile, BareNameWithoutAWindowsDirectoryIsNeverWrittenElsewhere) {
  MemoryFileSystem fs;
  // A file of that bare name exists, so the test would notice if the name were used relative to
  // the current folder.
  fs.files["tidra.ini"] = "[Tidra]\r\nA=1\r\n";
  TIniFile ini(fs, "tidra.ini");
  EXPECT_EQ(ini.ReadText("Tidra", "A", "DEF"), "DEF");
  try {
    ini.WriteText("Tidra", "A", "2");
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), WriteError("tidra.ini"));
  }
  // Compares the whole file system: the old text is unchanged and no second file has appeared.
  EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"tidra.ini", "[Tidra]\r\nA=1\r\n"}}));
}

// --- Failures ------------------------------------------------------------------------------------

TEST(IniFileFailure, RefusedWriteRaisesWithThePathAsGivenAndKeepsTheFile) {
  // The new text goes to a temporary file that is then renamed over the old one. The fault strikes
  // once before that file is complete and once just before the rename.
  for (auto step : {FaultyFileSystem::WriteStep::kBeforeTempComplete,
                    FaultyFileSystem::WriteStep::kBeforeRename}) {
    FaultyFileSystem fs;
    fs.memory()->files["/win/tidra.ini"] = "[Tidra]\r\nA=1\r\n";
    fs.FailWrite("/win/tidra.ini", step);
    TIniFile ini(fs, "tidra.ini", "/win/");
    try {
      ini.WriteText("Tidra", "A", "2");
      ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
      // The message has the bare name given by the caller, not the resolved /win/tidra.ini.
      EXPECT_EQ(std::string(e.what()), WriteError("tidra.ini"));
    }
    // Neither the old file may change nor a temporary one remain beside it.
    EXPECT_EQ(fs.memory()->files, (std::map<std::string, std::string>{
                                      {"/win/tidra.ini", "[Tidra]\r\nA=1\r\n"}}));
  }
}

TEST(IniFileFailure, NumberAndFlagWritesRaiseTheSameError) {
  FaultyFileSystem fs;
  // kAnyPath and kAlways keep the fault in force, so that the second write below fails like the
  // first.
  fs.FailWrite(FaultyFileSystem::kAnyPath, FaultyFileSystem::WriteStep::kBeforeRename,
               FaultyFileSystem::Times::kAlways);
  TIniFile ini(fs, kPath);
  EXPECT_THROW(ini.WriteNumber("Tidra", "A", 1), EIniFileException);
  EXPECT_THROW(ini.WriteFlag("Tidra", "A", true), EIniFileException);
  EXPECT_TRUE(fs.memory()->files.empty());
}

TEST(IniFileFailure, ExistingFileThatCannotBeReadIsNotReplaced) {
  FaultyFileSystem fs;
  fs.memory()->files[kPath] = "[Tidra]\r\nA=1\r\nB=2\r\n";
  fs.FailRead(kPath);
  TIniFile ini(fs, kPath);
  // Changing one line needs the old text. If the failed read passed for an absent file, the new
  // file would hold only A=9 and B=2 would be lost.
  EXPECT_THROW(ini.WriteText("Tidra", "A", "9"), EIniFileException);
  EXPECT_EQ(fs.memory()->files[kPath], "[Tidra]\r\nA=1\r\nB=2\r\n");
  // The call has to give up before any write is tried, not fail in the middle of one.
  EXPECT_EQ(fs.Calls(FaultyFileSystem::Op::kWrite), 0);
}

TEST(IniFileFailure, LineBreaksAreRefusedRatherThanWrittenAsLines) {
  MemoryFileSystem fs;
  fs.files[kPath] = "[Tidra]\r\nA=1\r\n";
  TIniFile ini(fs, kPath);
  // Written as it is, this value would end its line early and add a second key, TidraMainTop, to
  // the section. The checks below show that a lone CR or LF is refused too, and in key and section
  // names as well as in values.
  EXPECT_THROW(ini.WriteText("Tidra", "A", "x\r\nTidraMainTop=5"), EIniFileException);
  EXPECT_THROW(ini.WriteText("Tidra", "A", "x\ny"), EIniFileException);
  EXPECT_THROW(ini.WriteText("Tidra", "A\r", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteText("Ti\ndra", "A", "1"), EIniFileException);
  EXPECT_EQ(fs.files[kPath], "[Tidra]\r\nA=1\r\n");
}

// --- On a real disk ------------------------------------------------------------------------------

TEST(IniFileOnDisk, WritesAreWholeOnDiskAndReadBack) {
  const testing::ScratchFolder dir("tidra-ini");
  const std::string path = dir / "tidra.ini";
  {
    // The inner block ends both objects before the file is examined, so the bytes below are what
    // remains without them.
    TIniFile ini(FileSystem::Default(), path);
    ini.WriteText("Tidra", "A", "1");
    ini.WriteNumber("Tidra", "B", -1);
    // A second object reads while the first is still in use, so the number must already have
    // reached the disk.
    TIniFile other(FileSystem::Default(), path);
    EXPECT_EQ(other.ReadNumber("Tidra", "B", 0), -1);
    ini.WriteText("Tidra", "A", "2");
  }
  std::string data;
  // Without the text the comparison below would say nothing, so a failed read ends the test here.
  ASSERT_TRUE(FileSystem::Default().ReadFile(path, &data));
  // A was written again after B yet still stands before it, because a replaced line keeps its
  // place.
  EXPECT_EQ(data, "[Tidra]\r\nA=2\r\nB=-1\r\n");
}

}  // namespace
}  // namespace tidra
