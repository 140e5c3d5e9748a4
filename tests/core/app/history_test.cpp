// The history's records as lines and back, and a history file read with lines that are none.

#include "core/app/history.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

// Gives each member that HistoryLine writes a value of its own, with quotes, a backslash, a tab, a
// newline and UTF-8 text among them, so that a member lost or badly escaped shows up. The other
// tests copy it and change a field or two. Since failed is true here, a test that needs a run that
// was done must clear it.
HistoryRecord FullRecord() {
  HistoryRecord r;
  r.id = "20261215T093000.000001Z-0123456789abcdef";
  r.time = "2026-12-15T09:30:00Z";
  r.program = "tidra-cli";
  r.registry = "/home/ann/Games/\"quoted\" \xE6\x97\xA5\\x";
  r.launcher = "steam";
  r.name = "The Witcher 3\t";
  r.cleanups = {"--user-software", "--time-zone"};
  r.keys = 12;
  r.values = 3;
  r.backup = "/home/ann/.local/state/tidra/backups/steam-292030-The Witcher 3-2026-12-15-093000.reg";
  r.failed = true;
  r.message = "cannot write user.reg:\nno space";
  r.undoes = "20261214T000000.000000Z-ffffffffffffffff";
  return r;
}

TEST(HistoryLine, ReadsBackAsWritten) {
  // Leaves the optional members unset: they must come back unset, not as empty strings.
  HistoryRecord bare;
  bare.id = "x";
  bare.time = "2026-12-15T09:30:00Z";
  bare.program = "tidra";
  bare.registry = "the system's registry";
  for (const HistoryRecord& r : {FullRecord(), bare}) {
    const std::string line = HistoryLine(r);
    // FullRecord's message holds a newline. Written raw, it would split the record into two lines,
    // neither of which ParseHistory could read.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(ParseHistoryLine(line), r) << line;
  }
}

// Pins the exact text: an unset optional is null while an empty string stays "", and failed at
// false is written as "done". No member may be left out, because ParseHistoryLine refuses a line
// that lacks some.
TEST(HistoryLine, NamesEveryMemberAlways) {
  HistoryRecord r;
  r.id = "x";
  r.registry = "/p";
  EXPECT_EQ(HistoryLine(r),
            R"({"id": "x", "time": "", "program": "", "registry": "/p", "launcher": null, "name": null, )"
            R"("cleanups": [], "keys": 0, "values": 0, "backup": null, "result": "done", "message": null, )"
            R"("undoes": null})");
}

TEST(NewHistoryRecord, IsNamedAndTimedUniquely) {
  const HistoryRecord a = NewHistoryRecord("tidra-cli", "/p");
  const HistoryRecord b = NewHistoryRecord("tidra-cli", "/p");
  // The two are made back to back and may carry the same time, so the 16 hex digits after it have
  // to tell them apart.
  EXPECT_NE(a.id, b.id);
  EXPECT_TRUE(std::regex_match(a.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << a.time;
  EXPECT_TRUE(std::regex_match(a.id, std::regex(R"(\d{8}T\d{6}\.\d{6}Z-[0-9a-f]{16})"))) << a.id;
  EXPECT_EQ(a.program, "tidra-cli");
  EXPECT_EQ(a.registry, "/p");
}

struct BrokenCase {
  const char* what;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenCase.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class BrokenLineTest : public ::testing::TestWithParam<BrokenCase> {};

// A broken line between two records is named by its number, and both records are read.
TEST_P(BrokenLineTest, IsNamedAndPassedOver) {
  HistoryRecord first = FullRecord();
  first.id = "first";
  HistoryRecord last = FullRecord();
  last.id = "last";
  EXPECT_THROW(ParseHistoryLine(GetParam().line), Exception);
  // The text is the first record, an empty line, the broken line and the last record. The empty
  // line is counted but not reported, hence the 3 expected below.
  const RunHistory history = ParseHistory(HistoryLine(first) + "\n\n" + GetParam().line + "\n" + HistoryLine(last) + "\n");
  ASSERT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.records[0].id, "first");
  EXPECT_EQ(history.records[1].id, "last");
  EXPECT_EQ(history.broken_lines, std::vector<int>{3});
}

// "cut short" keeps 57 bytes: 8 up to the id's opening quote, 40 of the id, 3 for the closing
// quote, comma and space, and 6 for "time", so it stops before the colon. The cases with replace
// depend on FullRecord's values and the writer's spacing: "keys": 12 is the 10 bytes taken out,
// and if find missed it, replace would throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLineTest,
    ::testing::Values(BrokenCase{"cut short", HistoryLine(FullRecord()).substr(0, 57)},
                      BrokenCase{"cut in a multi-byte character", HistoryLine(FullRecord()).substr(0, 78)},
                      BrokenCase{"garbage", "\x01\xFF\xFE garbage {"},
                      BrokenCase{"not an object", "[1, 2]"},
                      BrokenCase{"a member missing", R"({"id": "x", "time": "t", "program": "p"})"},
                      BrokenCase{"a member of the wrong type",
                                 std::string(HistoryLine(FullRecord())).replace(
                                     HistoryLine(FullRecord()).find("\"keys\": 12"), 10, "\"keys\": \"12\"")},
                      BrokenCase{"a negative count",
                                 std::string(HistoryLine(FullRecord())).replace(
                                     HistoryLine(FullRecord()).find("\"keys\": 12"), 10, "\"keys\": -1")},
                      BrokenCase{"an unknown result",
                                 std::string(HistoryLine(FullRecord())).replace(
                                     HistoryLine(FullRecord()).find("\"failed\""), 8, "\"maybe\"")}));

TEST(ParseHistory, TakesTheLastLineWithoutItsEndAndCrLf) {
  HistoryRecord r = FullRecord();
  // The first line's carriage return must not make it broken, and the second counts though no
  // newline ends it.
  const RunHistory history = ParseHistory(HistoryLine(r) + "\r\n" + HistoryLine(r));
  EXPECT_EQ(history.records.size(), 2u);
  EXPECT_TRUE(history.broken_lines.empty());
  EXPECT_TRUE(ParseHistory("").records.empty());
}

TEST(IsUndone, OnlyByAnUndoThatWasDone) {
  HistoryRecord run = FullRecord();
  run.id = "run";
  run.undoes.reset();
  HistoryRecord failed_undo = FullRecord();
  // Names the run but keeps FullRecord's failed at true, so it does not count as an undo.
  failed_undo.undoes = "run";
  RunHistory history{{run, failed_undo}, {}};
  EXPECT_FALSE(IsUndone(history, run));
  HistoryRecord undo = failed_undo;
  undo.failed = false;
  history.records.push_back(undo);
  EXPECT_TRUE(IsUndone(history, run));
}

}  // namespace
}  // namespace tidra
