// Regedit files read back: what the export writes comes back exactly, a REGEDIT4 file in cp932
// does what regedit does with it, and a file with a fault is refused with its line and column.

#include "core/registry/reg_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/registry/memory_store.h"
#include "core/registry/recording_store.h"
#include "core/registry/reg_export.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"
#include "testing/registry_tree.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using testing::BuildTree;
using testing::Dump;
using testing::J;

constexpr KeyHandle kHKLM = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr KeyHandle kHKCU = RootKeyValue(RegKey::HKEY_CURRENT_USER);

std::string Le(std::u16string_view text) { return Utf16ToLeBytes(text); }

std::vector<ExportKey> Tree(RegistryStore& store, KeyHandle root, std::u16string_view subkey) {
  KeyHandle key = 0;
  if (store.OpenKeyW(root, subkey, 0, reg::kKeyRead, &key) != reg::kSuccess) return {};
  std::vector<ExportKey> keys = CollectTree(store, key);
  store.CloseKey(key);
  return keys;
}

void ExpectSameTrees(const std::vector<ExportKey>& a, const std::vector<ExportKey>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].path, b[i].path);
    EXPECT_EQ(a[i].values, b[i].values) << Utf16ToUtf8(a[i].path);
  }
}

RegFileReport Apply(RegistryStore& store, std::string_view bytes, std::vector<std::string>* lines = nullptr) {
  return ApplyRegFile(store, ParseRegFile(bytes, "test.reg"), true, [&](const RegFileEntry& e) {
    if (lines != nullptr) lines->push_back(Utf16ToUtf8(e.Path()) + (e.name.empty() ? "" : ":" + Utf16ToUtf8(e.name)));
  });
}

// Every type the export writes, names and strings cp932 cannot hold, escapes, data long enough to
// be wrapped: exported, read back into an empty store, exported again, the same.
TEST(RegImportTest, WhatTheExportWritesComesBackExactly) {
  MemoryStore source;
  KeyHandle key = 0;
  ASSERT_EQ(source.CreateKeyW(kHKLM, u"Software\\T\u00e9st \"q\"\\Sub\\\u00e9", reg::kKeyAllAccess, &key),
            reg::kSuccess);
  const std::string long_binary(300, '\x5a');
  const struct {
    std::u16string name;
    std::uint32_t type;
    std::string data;
  } values[] = {
      {u"", reg::kRegSz, Le(u"default") + std::string(2, '\0')},
      {u"caf\u00e9 \\ \"x\"", reg::kRegSz, Le(u"\u00e9t\u00e9 \\ \"quoted\"") + std::string(2, '\0')},
      {u"empty", reg::kRegSz, std::string(2, '\0')},
      {u"unterminated", reg::kRegSz, Le(u"abc")},
      {u"two lines", reg::kRegSz, Le(u"a\r\nb") + std::string(2, '\0')},
      {u"expand", reg::kRegExpandSz, Le(u"%SystemRoot%\\x") + std::string(2, '\0')},
      {u"multi", reg::kRegMultiSz, Le(u"a") + std::string(2, '\0') + Le(u"\u00e9") + std::string(4, '\0')},
      {u"dword", reg::kRegDword, std::string("\x78\x56\x34\x12", 4)},
      {u"short dword", reg::kRegDword, std::string("\x01\x02", 2)},
      {u"qword", reg::kRegQword, std::string("\1\2\3\4\5\6\7\x08", 8)},
      {u"binary", reg::kRegBinary, long_binary},
      {u"none", reg::kRegNone, ""},
      {u"odd type", 0x12345, "\xff"},
  };
  for (const auto& v : values) ASSERT_EQ(source.SetValueW(key, v.name, v.type, v.data), reg::kSuccess);
  source.CloseKey(key);
  BuildTree(source, {"HKEY_CURRENT_USER\\Software\\Empty", "HKEY_CURRENT_USER\\Software\\Sub\\Leaf=v"});

  for (const auto& [root, below] : {std::pair{kHKLM, u"Software"}, std::pair{kHKCU, u"Software"}}) {
    const std::vector<ExportKey> before = Tree(source, root, below);
    MemoryStore target;
    Apply(target, RegeditFileBytes(RegeditText(before)));
    ExpectSameTrees(Tree(target, root, below), before);
  }
}

// A hand-written REGEDIT4 file in cp932: short root names in any case, comments and blank lines,
// the unnamed value, continued hex, string types in hex as cp932 bytes, and the deletion lines.
TEST(RegImportTest, ARegedit4FileDoesWhatRegeditDoes) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Software\\Old\\Deep\\Er=x", "HKEY_LOCAL_MACHINE\\Software\\Kept=gone",
                    "HKEY_LOCAL_MACHINE\\Software\\Kept=stays"});
  const std::string file = J(
      "REGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
      "[-HKLM\\Software\\Never there]\r\n"
      "\r\n"
      "[hklm\\Software\\Kept]\r\n"
      "\"gone\"=-\r\n"
      "\"never there\"=-\r\n"
      "  @=\"既定の値\"\r\n"
      "\"名前\"=\"a \\\\ \\\"b\\\"\"\r\n"
      "\"n\"=dword:0000002a\r\n"
      "\"bin\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\"path\"=hex(2):25,00\r\n"
      "\"kanji\"=hex(7):93,fa,00,00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\新しいキー]\r\n");
  std::vector<std::string> lines;
  const RegFileReport report = Apply(store, file, &lines);
  EXPECT_EQ(report.keys_deleted, 3);
  EXPECT_EQ(report.values_deleted, 1);
  EXPECT_EQ(report.keys_written, 2);
  EXPECT_EQ(report.values_written, 6);
  EXPECT_THAT(lines, ElementsAre("HKEY_LOCAL_MACHINE\\Software\\Old", "HKEY_LOCAL_MACHINE\\Software\\Kept",
                                 "HKEY_LOCAL_MACHINE\\Software\\Kept:gone", "HKEY_LOCAL_MACHINE\\Software\\Kept",
                                 "HKEY_LOCAL_MACHINE\\Software\\Kept:名前", "HKEY_LOCAL_MACHINE\\Software\\Kept:n",
                                 "HKEY_LOCAL_MACHINE\\Software\\Kept:bin", "HKEY_LOCAL_MACHINE\\Software\\Kept:path",
                                 "HKEY_LOCAL_MACHINE\\Software\\Kept:kanji",
                                 "HKEY_CURRENT_USER\\Software\\新しいキー"));
  EXPECT_FALSE(testing::KeyExists(store, "HKEY_LOCAL_MACHINE\\Software\\Old"));
  EXPECT_TRUE(testing::KeyExists(store, J("HKEY_CURRENT_USER\\Software\\新しいキー")));
  const std::vector<ExportKey> kept = Tree(store, kHKLM, u"Software\\Kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(kept[0].values,
              ElementsAre(RegValue(u"", reg::kRegSz, Le(u"既定の値") + std::string(2, '\0')),
                          RegValue(u"bin", reg::kRegBinary, "\1\2\3"),
                          RegValue(u"kanji", reg::kRegMultiSz, Le(u"日") + std::string(4, '\0')),
                          RegValue(u"n", reg::kRegDword, std::string("\x2a\0\0\0", 4)),
                          RegValue(u"path", reg::kRegExpandSz, Le(u"%") + std::string(2, '\0')),
                          RegValue(u"stays", reg::kRegSz, Le(u"stays-data") + std::string(2, '\0')),
                          RegValue(u"名前", reg::kRegSz, Le(u"a \\ \"b\"") + std::string(2, '\0'))));
}

// hex(6): and a link target's UTF-16LE bytes, as a backup writes them.
std::string LinkHex(std::u16string_view target) {
  std::string text = "hex(6):";
  char byte[4];
  for (unsigned char c : Le(target)) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    text += (text.size() > 7 ? "," : "") + std::string(byte);
  }
  return text;
}

struct BrokenCase {
  std::string text;   // after the header line
  std::string where;  // "LINE:COLUMN"
  std::string says;
  std::string start = "";  // the file before text; "" for a UTF-16 file with a key and a value
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.text; }

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase> {};

// A fault anywhere refuses the whole file before anything reaches the store.
TEST_P(BrokenFileTest, IsRefusedWholeWithItsPlace) {
  const std::string start = GetParam().start.empty() ? "Windows Registry Editor Version 5.00\r\n\r\n"
                                                       "[HKEY_CURRENT_USER\\Software\\First]\r\n\"a\"=\"b\"\r\n"
                                                     : GetParam().start;
  try {
    ParseRegFile(RegeditFileBytes(Utf8ToUtf16(start + GetParam().text)), "x.reg");
    FAIL() << "parsed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileFormat);
    EXPECT_THAT(Cp932ToUtf8(e.what()), ::testing::StartsWith("x.reg:" + GetParam().where + ": "));
    EXPECT_THAT(Cp932ToUtf8(e.what()), ::testing::HasSubstr(GetParam().says));
  }
}

// A path of n levels below a root: "\\d\\d...".
std::string Levels(int n) {
  std::string path;
  for (int i = 0; i < n; ++i) path += "\\d";
  return path;
}

// What the registry does not keep: names longer and paths deeper than it allows, counted from
// where the prefix's files count (HKEY_CLASSES_ROOT lies two levels down).
INSTANTIATE_TEST_SUITE_P(
    Limits, BrokenFileTest,
    ::testing::Values(BrokenCase{"[HKCU" + Levels(513) + "]", "5:1031", "deeper than 512 levels"},
                      BrokenCase{"[-HKCU" + Levels(513) + "]", "5:1032", "deeper than 512 levels"},
                      BrokenCase{"[HKCR" + Levels(511) + "]", "5:1027", "deeper than 512 levels"},
                      BrokenCase{"[HKCU\\Software\\" + std::string(256, 'k') + "]", "5:16", "longer than 255"},
                      BrokenCase{"\"" + std::string(16384, 'n') + "\"=\"x\"", "5:1", "longer than 16383"}));

// In Windows 3.1's form a line is HKEY_CLASSES_ROOT's key and its text, from the line's start.
INSTANTIATE_TEST_SUITE_P(
    Win31, BrokenFileTest,
    ::testing::Values(BrokenCase{" HKEY_CLASSES_ROOT\\a = v", "2:1", "expected HKEY_CLASSES_ROOT", "REGEDIT\r\n"},
                      BrokenCase{"hkey_classes_root\\a = v", "2:1", "expected HKEY_CLASSES_ROOT", "REGEDIT\r\n"},
                      BrokenCase{"HKCR\\a = v", "2:1", "expected HKEY_CLASSES_ROOT", "REGEDIT\r\n"},
                      BrokenCase{"HKEY_CLASSES_ROOTX\\a = v", "2:1", "expected HKEY_CLASSES_ROOT", "REGEDIT\r\n"},
                      BrokenCase{"[HKEY_CLASSES_ROOT\\a]", "2:1", "expected HKEY_CLASSES_ROOT", "REGEDIT\r\n"},
                      BrokenCase{"HKEY_CLASSES_ROOT" + Levels(511) + " = v", "2:1039", "deeper than 512 levels",
                                 "REGEDIT\r\n"}));

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFileTest,
    ::testing::Values(BrokenCase{"[HKEY_CURRENT_USER\\Software", "5:28", "']' missing"},
                      BrokenCase{"[HKEY_NOWHERE\\Software]", "5:2", "unknown root key 'HKEY_NOWHERE'"},
                      BrokenCase{"[-HKEY_CURRENT_USER]", "5:3", "root key cannot be deleted"},
                      BrokenCase{"[-HKEY_CURRENT_USER\\\\]", "5:3", "root key cannot be deleted"},
                      BrokenCase{"[HKCU\\X] trailing", "5:10", "unexpected text"},
                      BrokenCase{"\"x\"=\"open", "5:10", "closing '\"' missing"},
                      BrokenCase{"\"x\"=\"a\\tb\"", "5:7", "unknown escape"},
                      BrokenCase{"\"x\" \"y\"", "5:5", "'=' missing"},
                      BrokenCase{"\"x\"=dword:123456789", "5:19", "at most 8"},
                      BrokenCase{"\"x\"=dword:", "5:11", "hexadecimal digits expected"},
                      BrokenCase{"\"x\"=dword:12 34", "5:14", "unexpected text"},
                      BrokenCase{"\"x\"=hex:01,zz", "5:12", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex:01 ,02", "5:12", "unexpected text"},
                      BrokenCase{"\"x\"=hex:01,02\\", "5:14", "unexpected text"},
                      BrokenCase{"\"x\"=hex:,", "5:9", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex:01,\\\r\n#c\r\n02", "6:1", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex:01,\\\r\n  ,02", "6:3", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex:01,\\\r\n\\\r\n02", "6:1", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex:01,\\\r\n[HKCU\\A]", "6:1", "a byte in hexadecimal"},
                      BrokenCase{"\"x\"=hex(7:00", "5:10", "hex(TYPE):"},
                      BrokenCase{"\"x\"=hex(6):5c,00", "5:1", "symbolic links"},
                      // A link's target only as the one value of a key of its own, inside the
                      // registry.
                      BrokenCase{"\"SymbolicLinkValue\"=hex(6):5c,00", "5:1", "nothing else"},
                      BrokenCase{"[HKCU\\L]\r\n\"SymbolicLinkValue\"=" + LinkHex(u"\\REGISTRY\\Machine\\A") +
                                     "\r\n\"b\"=\"c\"",
                                 "7:1", "nothing else"},
                      BrokenCase{"[HKCU]\r\n\"SymbolicLinkValue\"=" + LinkHex(u"\\REGISTRY\\Machine\\A"), "6:1",
                                 "nothing else"},
                      BrokenCase{"[HKCU\\L]\r\n\"SymbolicLinkValue\"=" + LinkHex(u"\\Device\\Harddisk0"), "6:1",
                                 "inside the registry"},
                      BrokenCase{"[HKCU\\L]\r\n\"SymbolicLinkValue\"=" + LinkHex(u"\\REGISTRY\\Machine\\"), "6:1",
                                 "inside the registry"},
                      BrokenCase{"[HKCU\\L]\r\n\"SymbolicLinkValue\"=" + LinkHex(u"\\REGISTRY\\User\\A\\\\B"),
                                 "6:1", "inside the registry"},
                      BrokenCase{"[HKCU\\L]\r\n\"SymbolicLinkValue\"=hex(6):5c,00,52", "6:1",
                                 "inside the registry"},
                      BrokenCase{"\"x\"=str:\"a\"", "5:5", "expected \"text\""},
                      BrokenCase{"\"x\"=HEX:01", "5:5", "expected \"text\""},
                      BrokenCase{"\"x\"=Dword:1", "5:5", "expected \"text\""},
                      BrokenCase{"\"x\"=hex(2) :25,00", "5:10", "hex(TYPE):"},
                      BrokenCase{"[-HKCU\\Software\\Gone]\r\n\"x\"=\"y\"", "6:1", "a value outside a key"},
                      BrokenCase{"junk", "5:1", "expected a key"}));

// An entry as a line of a regedit file would say it, with its data always in hex.
std::string Described(const RegFileEntry& e) {
  const std::string name = e.name.empty() ? "@" : "\"" + Utf16ToUtf8(e.name) + "\"";
  switch (e.what) {
    case RegFileEntry::What::kKey: return "[" + Utf16ToUtf8(e.Path()) + "]";
    case RegFileEntry::What::kLink: return "[" + Utf16ToUtf8(e.Path()) + "] link";
    case RegFileEntry::What::kDeleteKey: return "[-" + Utf16ToUtf8(e.Path()) + "]";
    case RegFileEntry::What::kDeleteValue: return name + "=-";
    case RegFileEntry::What::kValue: break;
  }
  char type[16];
  std::snprintf(type, sizeof type, "=hex(%x):", e.type);
  std::string text = name + type;
  for (std::size_t i = 0; i < e.data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(e.data[i]));
    text += byte;
  }
  return text;
}

struct ReadCase {
  std::string bytes;                 // the whole file
  std::vector<std::string> entries;  // as Described gives them
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.bytes.substr(0, 300); }

// A file in UTF-16 as regedit writes it, from UTF-8 text.
std::string Utf16File(std::string_view text) { return RegeditFileBytes(Utf8ToUtf16(text)); }

class ReadFileTest : public ::testing::TestWithParam<ReadCase> {};

// What regedit imports whole is read whole, to the entries regedit would apply.
TEST_P(ReadFileTest, GivesTheEntriesRegeditApplies) {
  std::vector<std::string> entries;
  for (const RegFileEntry& e : ParseRegFile(GetParam().bytes, "x.reg")) entries.push_back(Described(e));
  EXPECT_EQ(entries, GetParam().entries);
}

const std::string kV5 = "Windows Registry Editor Version 5.00\r\n\r\n";

// Key paths as regedit takes them: an empty element (a doubled or a final backslash) is passed
// over; names and depths right at the registry's limits.
INSTANTIATE_TEST_SUITE_P(
    KeyPaths, ReadFileTest,
    ::testing::Values(
        ReadCase{Utf16File(kV5 + "[HKCU\\Software\\\\X\\]\r\n[-HKCU\\Software\\Y\\\\\\]\r\n[HKEY_CURRENT_USER\\]\r\n"),
                 {"[HKEY_CURRENT_USER\\Software\\X]", "[-HKEY_CURRENT_USER\\Software\\Y]", "[HKEY_CURRENT_USER]"}},
        ReadCase{Utf16File(kV5 + "[HKCU" + Levels(512) + "]\r\n[HKCR" + Levels(510) + "]\r\n"),
                 {"[HKEY_CURRENT_USER" + Levels(512) + "]", "[HKEY_CLASSES_ROOT" + Levels(510) + "]"}},
        ReadCase{Utf16File(kV5 + "[HKCU\\" + std::string(255, 'k') + "]\r\n\"" + std::string(16383, 'n') + "\"=-\r\n"),
                 {"[HKEY_CURRENT_USER\\" + std::string(255, 'k') + "]", "\"" + std::string(16383, 'n') + "\"=-"}}));

// Hex data as regedit reads them: a comma may end them, a continuation may come straight after
// the colon, blank and comment lines inside continued data are passed over, and the file may end
// after a continuation. Blanks before the header, around "=" and after "dword:".
INSTANTIATE_TEST_SUITE_P(
    Layout, ReadFileTest,
    ::testing::Values(
        ReadCase{Utf16File(kV5 + "[HKCU\\A]\r\n\"a\"=hex:01,02,\r\n\"b\"=hex:01, ;c\r\n"),
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01,02", "\"b\"=hex(3):01"}},
        ReadCase{Utf16File(kV5 + "[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n\r\n \t\r\n  ;c\r\n  02,\\ ;c\r\n  03\r\n"),
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01,02,03"}},
        ReadCase{Utf16File(kV5 + "[HKCU\\A]\r\n\"a\"=hex:01,\\"), {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01"}},
        ReadCase{Utf16File(kV5 + "[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n  \r\n"), {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01"}},
        ReadCase{Utf16File(kV5 + "[HKCU\\A]\r\n\"a\"=hex:\\\r\n  01,02\r\n\"b\"=hex(0): \\\r\n 3\r\n"),
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01,02", "\"b\"=hex(0):03"}},
        ReadCase{Utf16File(" \tWindows Registry Editor Version 5.00\r\n[HKCU\\A]\r\n\t\"a\" \t= \t\"x\"\r\n"
                           "@ = dword: \t 8 \t;c\r\n\"d\"\t=\thex: 01, 02 \r\n"),
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(1):78,00,00,00", "@=hex(4):08,00,00,00", "\"d\"=hex(3):01,02"}}));

// Windows 3.1's form: each line sets the default value of a key of HKEY_CLASSES_ROOT. The path
// ends at the first blank; "=" and one space after it may follow, and the rest is the text as it
// is. Blank and comment lines are passed over.
INSTANTIATE_TEST_SUITE_P(
    Win31, ReadFileTest,
    ::testing::Values(
        ReadCase{"REGEDIT\r\n"
                 "HKEY_CLASSES_ROOT\\a\\b = v\r\n"
                 "HKEY_CLASSES_ROOT\\c =  v \r\n"
                 "HKEY_CLASSES_ROOT\\d\t=\tv\r\n"
                 "\r\n  \r\n;c\r\n#c\r\n"
                 "HKEY_CLASSES_ROOT\\e   v = w\r\n"
                 "HKEY_CLASSES_ROOT\\\\f\\\r\n"
                 "HKEY_CLASSES_ROOT\\g=h\r\n"
                 "HKEY_CLASSES_ROOT = \"q\"",
                 {"[HKEY_CLASSES_ROOT\\a\\b]", "@=hex(1):76,00,00,00",
                  "[HKEY_CLASSES_ROOT\\c]", "@=hex(1):20,00,76,00,20,00,00,00",
                  "[HKEY_CLASSES_ROOT\\d]", "@=hex(1):09,00,76,00,00,00",
                  "[HKEY_CLASSES_ROOT\\e]", "@=hex(1):76,00,20,00,3d,00,20,00,77,00,00,00",
                  "[HKEY_CLASSES_ROOT\\f]", "@=hex(1):00,00",
                  "[HKEY_CLASSES_ROOT\\g=h]", "@=hex(1):00,00",
                  "[HKEY_CLASSES_ROOT]", "@=hex(1):22,00,71,00,22,00,00,00"}},
        ReadCase{Utf16File("  REGEDIT\rHKEY_CLASSES_ROOT\\\u65e5 = \u672c\r"),
                 {"[HKEY_CLASSES_ROOT\\\u65e5]", "@=hex(1):2c,67,00,00"}}));

// String data in hex are read by the file's encoding, whatever its header: cp932 bytes become
// UTF-16 with a final zero where they lack one, as regedit stores them; UTF-16 stays as written.
INSTANTIATE_TEST_SUITE_P(
    StringData, ReadFileTest,
    ::testing::Values(
        ReadCase{"REGEDIT4\r\n[HKCU\\A]\r\n\"e\"=hex(2):25\r\n\"m\"=hex(7):61,00,62\r\n\"s\"=hex(1):\r\n"
                 "\"z\"=hex(1):41,00\r\n\"b\"=hex:41\r\n",
                 {"[HKEY_CURRENT_USER\\A]", "\"e\"=hex(2):25,00,00,00", "\"m\"=hex(7):61,00,00,00,62,00,00,00",
                  "\"s\"=hex(1):", "\"z\"=hex(1):41,00,00,00", "\"b\"=hex(3):41"}},
        ReadCase{"Windows Registry Editor Version 5.00\r\n[HKCU\\A]\r\n\"e\"=hex(2):25,00,41,00\r\n",
                 {"[HKEY_CURRENT_USER\\A]", "\"e\"=hex(2):25,00,00,00,41,00,00,00"}},
        ReadCase{Utf16File("REGEDIT4\r\n[HKCU\\A]\r\n\"e\"=hex(2):25,00,41,00\r\n\"s\"=hex(1):61\r\n"),
                 {"[HKEY_CURRENT_USER\\A]", "\"e\"=hex(2):25,00,41,00", "\"s\"=hex(1):61"}}));

// Lines end with CR LF, LF or CR alone, in either encoding.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadFileTest,
    ::testing::Values(
        ReadCase{"REGEDIT4\r\r[HKCU\\A]\r\"a\"=hex:01,\\\r\r  02\r[HKCU\\B]",
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01,02", "[HKEY_CURRENT_USER\\B]"}},
        ReadCase{"REGEDIT4\n\n[HKCU\\A]\n\"a\"=hex:01,\\\n  02\r\n[HKCU\\B]\r",
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(3):01,02", "[HKEY_CURRENT_USER\\B]"}},
        ReadCase{Utf16File("Windows Registry Editor Version 5.00\r\r[HKCU\\A]\r\"a\"=\"x\"\r"),
                 {"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(1):78,00,00,00"}}));

// The values of a key share its path: a file with many values below a long path takes memory
// and time in proportion to its size, not to their product.
TEST(RegImportTest, ValuesShareTheirKeysPath) {
  const std::vector<RegFileEntry> entries =
      ParseRegFile(Utf16File(kV5 + "[HKCU" + Levels(500) + "]\r\n\"a\"=\"1\"\r\n@=-\r\n"), "x.reg");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].subkey, entries[0].subkey);
  EXPECT_EQ(entries[2].subkey, entries[0].subkey);
}

// The header exactly, after blanks at most: with anything else on its line regedit reads nothing.
TEST(RegImportTest, OnlyRegeditFilesAreTaken) {
  for (const std::string& bytes :
       {std::string("REGEDIT5\r\n"), std::string("\xEF\xBB\xBFREGEDIT4\r\n"), std::string(""),
        std::string("\xFF\xFE\x52", 3), std::string("REGEDIT4 \r\n"), std::string("regedit4\r\n"),
        std::string("REGEDIT4\t;x\r\n"), std::string("\r\nREGEDIT4\r\n"), std::string("REGEDIT 4\r\n"),
        Utf16File("Windows Registry Editor Version 5.00 \r\n")}) {
    EXPECT_THROW(ParseRegFile(bytes, "x.reg"), Exception) << bytes;
  }
  EXPECT_TRUE(ParseRegFile("REGEDIT4", "x.reg").empty());
  EXPECT_TRUE(ParseRegFile(RegeditFileBytes(u"Windows Registry Editor Version 5.00\r\n"), "x.reg").empty());
}

TEST(RegImportTest, RootNamesAsRegeditTakesThem) {
  EXPECT_EQ(RegeditRoot(u"HKEY_LOCAL_MACHINE"), RegKey::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegeditRoot(u"hkcu"), RegKey::HKEY_CURRENT_USER);
  EXPECT_EQ(RegeditRoot(u"HKCR"), RegKey::HKEY_CLASSES_ROOT);
  EXPECT_EQ(RegeditRoot(u"HKU"), RegKey::HKEY_USERS);
  EXPECT_EQ(RegeditRoot(u"HKCC"), RegKey::HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RegeditRoot(u"HKEY_DYN_DATA"), std::nullopt);
  EXPECT_EQ(RegeditRoot(u"HKLM2"), std::nullopt);
}

// A tree that goes takes a link in it as the link: the key it points at stays.
// A key's full name in the namespace as regedit names it: under the current user's branch
// HKEY_CURRENT_USER, whatever the case of either; a name that merely begins alike is not under it.
TEST(RegImportTest, NamespacePathsTakeTheirRootsName) {
  const std::u16string user = u"\\REGISTRY\\User\\S-1-5-21-0-0-0-1000";
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\\REGISTRY\\Machine\\Software\\A", u"HKEY_LOCAL_MACHINE\\Software\\A"},
      {u"\\registry\\MACHINE", u"HKEY_LOCAL_MACHINE"},
      {u"\\REGISTRY\\MachineX\\A", u"\\REGISTRY\\MachineX\\A"},
      {u"\\Registry\\User\\s-1-5-21-0-0-0-1000\\Software", u"HKEY_CURRENT_USER\\Software"},
      {u"\\REGISTRY\\User\\S-1-5-21-0-0-0-10000\\A", u"HKEY_USERS\\S-1-5-21-0-0-0-10000\\A"},
      {u"\\REGISTRY\\User\\.Default\\A", u"HKEY_USERS\\.Default\\A"},
      {u"\\Other", u"\\Other"},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(Utf16ToUtf8(RegistryPathOf(path, user)), Utf16ToUtf8(name)) << Utf16ToUtf8(path);
  }
}

TEST(RegImportTest, ADeletedTreeTakesALinkAsTheLink) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Software\\Target=v", "HKEY_LOCAL_MACHINE\\Software\\Tree\\A"});
  testing::MakeLink(store, "HKEY_LOCAL_MACHINE\\Software\\Tree\\Link", "HKEY_LOCAL_MACHINE\\Software\\Target");
  const RegFileReport report = Apply(store, "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\Software\\Tree]\r\n");
  EXPECT_EQ(report.keys_deleted, 3);
  EXPECT_FALSE(testing::KeyExists(store, "HKEY_LOCAL_MACHINE\\Software\\Tree"));
  EXPECT_THAT(Dump(store, "HKEY_LOCAL_MACHINE\\Software\\Target"), ElementsAre("=v"));
}

// A link comes back as a link: made where it is missing, given its target again where a link
// stands, and refused where a key that is no link stands.
TEST(RegImportTest, ALinksKeyWithItsTargetMakesTheLink) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Software\\Target=v", "HKEY_LOCAL_MACHINE\\Software\\Plain"});
  const std::string file = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\New\\Link]\r\n"
                           "\"symboliclinkvalue\"=" +
                           LinkHex(u"\\REGISTRY\\Machine\\Software\\Target") + "\r\n";
  std::vector<std::string> lines;
  for (int time = 0; time < 2; ++time) {
    const RegFileReport report = Apply(store, RegeditFileBytes(Utf8ToUtf16(file)), &lines);
    EXPECT_EQ(report.keys_written, 1);
    EXPECT_EQ(report.values_written, 0);
  }
  EXPECT_THAT(lines, ElementsAre("HKEY_LOCAL_MACHINE\\Software\\New\\Link", "HKEY_LOCAL_MACHINE\\Software\\New\\Link"));
  EXPECT_THAT(Dump(store, "HKEY_LOCAL_MACHINE\\Software\\New\\Link"), ElementsAre("=v"));
  KeyHandle link = 0;
  ASSERT_EQ(store.OpenKeyNoFollow(kHKLM, "Software\\New\\Link", reg::kKeyRead, &link), reg::kSuccess);
  bool is_link = false;
  EXPECT_EQ(store.QueryIsLink(link, &is_link), reg::kSuccess);
  EXPECT_TRUE(is_link);
  store.CloseKey(link);

  std::string plain = file;
  plain.replace(plain.find("New\\Link"), 8, "Plain");
  try {
    Apply(store, RegeditFileBytes(Utf8ToUtf16(plain)));
    FAIL() << "applied";
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kRegistryWrite);
    EXPECT_THAT(Cp932ToUtf8(e.what()), ::testing::HasSubstr("Software\\Plain: access denied"));
  }
}

// A backup keeps a deleted link as its key with its target; a link whose target cannot be read
// stops the backup, and so the run, before anything goes.
TEST(RegImportTest, ABackupKeepsALinksTargetOrRefuses) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Software\\Target"});
  testing::MakeLink(store, "HKEY_LOCAL_MACHINE\\Software\\Link", "HKEY_LOCAL_MACHINE\\Software\\Target");
  store.Ensure(u"\\REGISTRY\\Machine\\Software\\Broken").is_link = true;
  const auto backup_of = [&store](std::string_view link) {
    RecordingStore recording(store);
    KeyHandle key = 0;
    EXPECT_EQ(recording.OpenKeyNoFollow(kHKLM, link, reg::kKeyAllAccess, &key), reg::kSuccess);
    EXPECT_EQ(recording.DeleteOpenKey(key), reg::kSuccess);
    recording.CloseKey(key);
    return BackupKeys(recording.Record(), CurrentUserPath(store));
  };
  const std::vector<ExportKey> keys = backup_of("Software\\Link");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, u"HKEY_LOCAL_MACHINE\\Software\\Link");
  EXPECT_THAT(keys[0].values, ElementsAre(RegValue(u"SymbolicLinkValue", reg::kRegLink,
                                                   Le(u"\\REGISTRY\\Machine\\Software\\Target"))));
  EXPECT_THROW(backup_of("Software\\Broken"), Exception);
}

// A store that refuses a write stops the file at that entry, naming it.
TEST(RegImportTest, ARefusedWriteNamesTheKey) {
  MemoryStore store;
  store.DenyFullAccess(kHKLM, "Software\\Locked");
  try {
    Apply(store, "REGEDIT4\r\n[HKLM\\Software\\Locked]\r\n\"a\"=\"b\"\r\n");
    FAIL() << "applied";
  } catch (const Exception& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kRegistryWrite);
    EXPECT_EQ(Cp932ToUtf8(e.what()), "line 2: cannot write HKEY_LOCAL_MACHINE\\Software\\Locked: access denied");
  }
}

// A dry run reports what the file would do and leaves the store as it was.
TEST(RegImportTest, ADryRunThroughTheRecordingLayerChangesNothing) {
  MemoryStore store;
  BuildTree(store, {"HKEY_LOCAL_MACHINE\\Software\\Old\\Sub=x", "HKEY_LOCAL_MACHINE\\Software\\Kept=gone"});
  const std::vector<std::string> before = Dump(store, "HKEY_LOCAL_MACHINE\\Software");
  const std::vector<RegFileEntry> entries = ParseRegFile(
      "REGEDIT4\r\n[-HKLM\\Software\\Old]\r\n[HKLM\\Software\\Kept]\r\n\"gone\"=-\r\n\"new\"=\"v\"\r\n"
      "[HKLM\\Software\\New]\r\n\"n\"=-\r\n",
      "x.reg");
  RecordingStore recording(store);
  int lines = 0;
  const RegFileReport report = ApplyRegFile(recording, entries, false, [&](const RegFileEntry&) { ++lines; });
  EXPECT_EQ(report.keys_deleted, 2);
  EXPECT_EQ(report.values_deleted, 1);
  EXPECT_EQ(report.keys_written, 2);
  EXPECT_EQ(report.values_written, 1);
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(Dump(store, "HKEY_LOCAL_MACHINE\\Software"), before);
}

}  // namespace
}  // namespace tidra
