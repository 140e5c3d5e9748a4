// The clean-ups' table is the one place a clean-up is named: a copy with a made-up eleventh row
// reaches the window's form and run, tidra-cli's options, help and read-only checks, and every
// option of the real table is named in the manual page, the bash completion and the README.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "core/app/cleanup_operations.h"
#include "core/app/cleanup_steps.h"
#include "core/app/cli.h"
#include "core/app/main_form_layout.h"
#include "core/app/setup.h"
#include "core/registry/cleanup.h"
#include "testing/fake_form_view.h"
#include "testing/fake_setup_platform.h"
#include "testing/sample_prefix.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Nothing here reads the last two parameters; they stand only to match the signature the table's
// rows call. The key comes from the row, so the deletion the journal shows also proves that the
// row itself was handed over.
void DeleteWineFonts(CleanupOperations& ops, const CleanupRow& row, std::string_view,
                     std::int32_t) {
  ops.DeleteAllSubkeys(row.key);
}
std::vector<std::u16string> UnreachableWineFonts(RegistryStore& store, const CleanupRow& row) {
  return UnreachableSubtrees(store, row.key);
}

// The table with an eleventh clean-up of the user's hive after the ten, and the form with its
// check box below theirs.
struct ElevenSteps {
  // The real table is copied and the copy extended, so CleanupTable() still has ten rows for the
  // tests that use it directly.
  ElevenSteps() : rows(CleanupTable().begin(), CleanupTable().end()) {
    // The step number is the table's size before the push, so after ten rows it is 10. The line
    // break in the help text matters: the help test expects the second half on a line of its own.
    rows.push_back({static_cast<CleanupStep>(CleanupTable().size()), "WineFonts",
                    "Wineのフォント情報の削除", "HKEY_CURRENT_USER\\Software\\Wine\\Fonts",
                    "--wine-fonts", KeptValue::kNone, "", "",
                    "the font keys that Wine keeps for the user\nunder its Software key",
                    DeleteWineFonts, UnreachableWineFonts});
    std::vector<FormComponentLayout> form(MainFormComponents().begin(), MainFormComponents().end());
    form.push_back({"WineFonts", FormComponentKind::kCheckBox, 8, 256, 328, 17, nullptr, false, 15});
    // The captions come last, because by then both the form and the rows must hold the new entry;
    // the first window test reads the check box's text, which the layout row itself leaves null.
    layout = WithStepCaptions(form, rows);
  }

  std::vector<CleanupRow> rows;
  std::vector<FormComponentLayout> layout;
};

class MadeUpStepTest : public ::testing::Test, protected testing::FakeSetupPlatform {
 protected:
  // Members are built in the order they stand: the view reads steps.layout and the platform reads
  // the view, so moving one up would hand it something not yet built.
  ElevenSteps steps;
  testing::FakeTidraMainView view{steps.layout};
  SetupPlatform platform = Platform(view.settings_host, view.settings_files);
};

TEST_F(MadeUpStepTest, TheWindowShowsItsCheckBoxAndRunsItWhenTicked) {
  EXPECT_EQ(view.At("WineFonts").text, "Wineのフォント情報の削除");
  EXPECT_EQ(view.At("TimeZone").text, "不要なタイムゾーン情報の削除");  // the others keep theirs
  version.Set(kVerPlatformWin32Nt, 1);
  TTidraMain form(view, platform, steps.rows);
  ASSERT_TRUE(form.Guarded([&] { form.FormCreate(); }));
  // With these two boxes off and two others on, the journal must hold two actions and no more.
  view.At("UserSoftware").checked = false;
  view.At("MachineSoftware").checked = false;
  view.At("WineFonts").checked = true;
  view.At("InfoTips").checked = true;
  ASSERT_TRUE(form.Guarded([&] { form.cbGOClick(); }));
  // The order is the table's, not that of the ticks: InfoTips was ticked second but runs first,
  // and the added row runs last.
  EXPECT_THAT(journal, ElementsAre("StripInfoTips()",
                                   "DeleteAllSubkeys(HKEY_CURRENT_USER\\Software\\Wine\\Fonts)"));
}

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the whole command in this process with a table of the caller's choice, and gathers the exit
// status and both output streams for the checks.
CliResult Cli(const std::vector<std::string>& args, std::span<const CleanupRow> rows) {
  std::ostringstream out, err;
  wine::WineCliSystem system;
  const int status = RunCli(args, system, out, err, rows);
  return {status, out.str(), err.str()};
}

TEST(MadeUpStepCliTest, TheHelpListsItAfterTheTenAndCountsIt) {
  const ElevenSteps steps;
  // The general help and the help of clean print the same option list, so both must pick up the
  // added row.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"clean", "--help"}}) {
    const CliResult run = Cli(args, steps.rows);
    EXPECT_EQ(run.status, 0);
    // The expected text runs on from the tenth option into --all, which pins the place of the new
    // one. The second half of its help is indented by 27 blanks to stand under the first, and the
    // count is spelled out, eleven for the longer table.
    EXPECT_THAT(run.out, HasSubstr("  --cursor-data            every cursor scheme but the standard one\n"
                                   "  --wine-fonts             the font keys that Wine keeps for the user\n"
                                   "                           under its Software key\n"
                                   "  --all                    all eleven (keeping"));
  }
}

TEST(MadeUpStepCliTest, ItsOptionRunsItAndAllTakesIt) {
  const ElevenSteps steps;
  const testsupport::SamplePrefix prefix;
  // Both runs are dry, so the second still finds the key that the first one listed and one prefix
  // serves for both.
  for (const char* option : {"--wine-fonts", "--all"}) {
    SCOPED_TRACE(option);
    const CliResult run = Cli({"--prefix", prefix.Dir().string(), "clean", option, "--dry-run"}, steps.rows);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("- HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\External Fonts\n"));
  }
}

// Its key is under HKEY_CURRENT_USER, so it needs user.reg.
TEST(MadeUpStepCliTest, ItIsPassedOverWhenTheUsersFileIsReadOnly) {
  const ElevenSteps steps;
  const testsupport::SamplePrefix prefix;
  fs::permissions(prefix.File("user.reg"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const CliResult run = Cli({"--prefix", prefix.Dir().string(), "clean", "--wine-fonts"}, steps.rows);
  EXPECT_EQ(run.status, 1);
  // The whole text is compared, so a second message or a different file name would fail the test
  // as well.
  EXPECT_EQ(run.err, "tidra-cli: --wine-fonts was passed over: it needs " + prefix.File("user.reg").string() +
                         ", which is read-only\n");
}

TEST(MadeUpStepCliTest, WithoutItsRowTheOptionIsUnknown) {
  const testsupport::SamplePrefix prefix;
  // The same arguments with the real table end with 2, the status of a usage error; the option
  // exists through its row alone.
  const CliResult run = Cli({"--prefix", prefix.Dir().string(), "clean", "--wine-fonts"}, CleanupTable());
  EXPECT_EQ(run.status, 2);
}

std::string Source(const char* path) {
  std::ifstream in(fs::path(TIDRA_SOURCE_DIR) / path, std::ios::binary);
  // A file that does not open is reported here, but the function goes on and returns an empty
  // text, so each option looked for in it then fails too.
  EXPECT_TRUE(in.is_open()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether text names option as a whole word (so "--country" in "--country-list" does not count).
// A manual page writes each "-" as "\-".
bool NamesOption(const std::string& text, std::string option, bool troff) {
  if (troff) {
    std::string escaped;
    // Each hyphen becomes a backslash and a hyphen, so --all is looked for as \-\-all, the way the
    // page's source spells it.
    for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    option = escaped;
  }
  // A match that is only the start of a longer word does not end the search; it goes on one
  // character further, as the option may stand alone later in the text.
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    // The word ends at the end of the text or before a character that is no letter, digit or
    // hyphen. In a manual page the hyphen after it would be written with a backslash, so --country
    // before \-list has to be turned down separately.
    const bool word_ends = end == text.size() ||
                           (!std::isalnum(static_cast<unsigned char>(text[end])) && text[end] != '-' &&
                            !(troff && text.compare(end, 2, "\\-") == 0));
    if (word_ends) return true;
  }
  return false;
}

TEST(CleanupTableDocsTest, TheManualTheCompletionAndTheReadmeNameEveryOption) {
  for (const auto& [path, troff] : {std::pair{"data/tidra-cli.1", true}, std::pair{"data/tidra-cli.bash", false},
                                    std::pair{"README.md", false}}) {
    const std::string text = Source(path);
    // The loop runs over the real table, so a row added there fails here until all three texts
    // name its option.
    for (const CleanupRow& row : CleanupTable()) {
      EXPECT_TRUE(NamesOption(text, row.option, troff)) << path << " does not name " << row.option;
    }
  }
}

}  // namespace
}  // namespace tidra
