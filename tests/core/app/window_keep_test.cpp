// The window's run and the keep list: over the sample prefix, each list of the shared table keeps
// exactly its entries; an empty list leaves the run exactly as it is without one; a bad line stops
// the run, in the reader's language, before anything is deleted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "backends/wine/wine_prefix_store.h"
#include "core/app/cli.h"
#include "core/app/setup.h"
#include "core/text/cp932.h"
#include "testing/fake_form_view.h"
#include "testing/fake_setup_platform.h"
#include "testing/keep_cases.h"
#include "testing/registry_tree.h"
#include "testing/sample_prefix.h"
#include "testing/scoped_env.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::SamplePrefix;
using Kind = FakeDialogs::Kind;
namespace fs = std::filesystem;

constexpr char kListPath[] = "/config/tidra/keep.txt";

// tidra-cli's lines for the prefix, with no keep list (an empty settings folder).
std::vector<std::string> Cli(const std::vector<std::string>& args, std::string_view head) {
  const testing::ScratchFolder config("tidra-keep");
  const testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
  std::ostringstream out, err;
  wine::WineCliSystem system;
  EXPECT_EQ(RunCli(args, system, out, err), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(head)) lines.push_back(line);
  }
  return lines;
}

// The window over the doubles, on the NT family, every box ticked, the built-in zone and country.
class WindowKeepTest : public ::testing::Test, protected testing::FakeSetupPlatform {
 protected:
  void Run(RegistryStore& store) {
    SetupPlatform with_store{version,  windows_directory, executable, arguments,        files,
                             processes, restart,          dialogs,    loop,             store,
                             cleanup,   view.settings_host, view.settings_files, backups, user_files};
    version.Set(kVerPlatformWin32Nt, 1, 5);
    TTidraMain form(view, with_store);
    ASSERT_TRUE(form.Guarded([&] { form.FormCreate(); }));
    for (auto& [name, control] : view.controls) control.checked = true;
    form.Guarded([&] { form.cbGOClick(); });
  }
  void SetList(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    user_files.files[kListPath] = text;
  }

  testing::FakeTidraMainView view;
};

class WindowKeepSampleTest : public WindowKeepTest,
                             public ::testing::WithParamInterface<testing::KeepSampleCase> {};

TEST_P(WindowKeepSampleTest, TheRunKeepsExactlyTheListsEntries) {
  SamplePrefix prefix;
  const testing::ScratchFolder scratch("tidra-keep");
  const fs::path additions = scratch.Path() / "additions.reg";
  std::ofstream(additions, std::ios::binary) << testing::kKeepSampleAdditions;
  ASSERT_THAT(Cli({"--prefix", prefix.Dir().string(), "restore", additions.string()}, "+ "), ::testing::Not(IsEmpty()));
  const std::vector<std::string> before = Cli({"--prefix", prefix.Dir().string(), "clean", "--all", "--dry-run"}, "- ");

  SetList(GetParam().list);
  {
    std::unique_ptr<wine::WinePrefixStore> store = wine::WinePrefixStore::Open(prefix.Dir().string());
    Run(*store);
  }
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(testing::J("レジストリの整理が終わりました")));
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
  EXPECT_THAT(journal, IsEmpty());  // the run went through the keeping layer, not the plain one
  ASSERT_EQ(backups.saved.size(), 1u);

  // What is left for a run without the list is what the list kept.
  std::vector<std::string> left = Cli({"--prefix", prefix.Dir().string(), "clean", "--all", "--dry-run"}, "- ");
  std::vector<std::string> kept = GetParam().kept;
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_GT(before.size(), kept.size() + 400);
}

INSTANTIATE_TEST_SUITE_P(Lists, WindowKeepSampleTest, ::testing::ValuesIn(testing::KeepSampleCases()),
                         [](const auto& info) { return info.param.name; });

// No list, an empty one and one of comments alone: the run is today's, through the window's own
// clean-ups.
TEST_F(WindowKeepTest, AnEmptyListLeavesTheRunAsItIs) {
  for (const char* text : {static_cast<const char*>(nullptr), "", "# none yet\r\n\r\n"}) {
    if (text) user_files.files[kListPath] = text;
    journal.clear();
    Run(registry);
    EXPECT_EQ(journal.size(), 10u);
    EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
  }
}

TEST_F(WindowKeepTest, ABadLineStopsTheRunBeforeAnythingIsDeleted) {
  testing::BuildTree(registry, {"HKEY_CURRENT_USER\\Software\\Empty"});
  user_files.files[kListPath] = "# mine\nHKCU\\Software\\Empty\n";
  Run(registry);
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_THAT(backups.saved, IsEmpty());
  EXPECT_TRUE(testing::KeyExists(registry, "HKEY_CURRENT_USER\\Software\\Empty"));
  ASSERT_EQ(dialogs.Texts(Kind::kError).size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(dialogs.Texts(Kind::kError).front()),
            "The keep list cannot be read: /config/tidra/keep.txt:2: 'HKCU\\Software\\Empty' names no root key such "
            "as HKEY_LOCAL_MACHINE; nothing was deleted");

  // A list that cannot be read at all stops it the same way.
  user_files.fail_reading.insert(kListPath);
  dialogs.shown.clear();
  Run(registry);
  EXPECT_THAT(journal, IsEmpty());
  ASSERT_EQ(dialogs.Texts(Kind::kError).size(), 1u);
  EXPECT_THAT(dialogs.Texts(Kind::kError).front(), HasSubstr("cannot read /config/tidra/keep.txt"));
}

}  // namespace
}  // namespace tidra
