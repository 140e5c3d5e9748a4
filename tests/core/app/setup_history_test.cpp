// The window's run in the history of runs: what it records, done or failed, and that a history
// that cannot be written changes nothing the window shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/cleanup_operations.h"
#include "core/app/history.h"
#include "core/app/setup.h"
#include "core/text/cp932.h"
#include "testing/fake_form_view.h"
#include "testing/fake_setup_platform.h"
#include "testing/registry_tree.h"
#include "testing/window_run_fixture.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::J;
using Kind = FakeDialogs::Kind;

class WindowHistoryTest : public testing::WindowRunFixture {
 protected:
  WindowHistoryTest() {
    view.At("MyCountry").value = 81;
    backups.origin = "/home/ann/Games/pfx";
    backups.launcher = "steam";
    backups.launcher_name = "The Witcher 3";
  }

  RunHistory History() { return ReadHistory(user_files); }
};

TEST_F(WindowHistoryTest, ARunThatDeletesIsRecordedOnce) {
  view.At("UserSoftware").checked = true;
  view.At("CountryList").checked = true;
  view.At("InfoTips").checked = true;
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  const RunHistory history = History();
  ASSERT_EQ(history.records.size(), 1u);
  const HistoryRecord& r = history.records[0];
  EXPECT_EQ(r.program, "tidra");
  EXPECT_EQ(r.registry, "/home/ann/Games/pfx");
  EXPECT_EQ(r.launcher, "steam");
  EXPECT_EQ(r.name, "The Witcher 3");
  EXPECT_THAT(r.cleanups, ElementsAre("--user-software", "--country", "--info-tips"));
  EXPECT_EQ(r.keys, 4);  // Empty; the countries 1, 49 and 49\Sub
  EXPECT_EQ(r.values, 0);
  EXPECT_EQ(r.backup, "backup-1.reg");
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(r.IsUndo());

  // A run with nothing left to delete is not recorded.
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_EQ(History().records.size(), 1u);
}

// A run that fails on its way is recorded with the error box's text; the box is as it was. A run
// stopped before its backup was saved deleted nothing, and is not recorded.
TEST_F(WindowHistoryTest, AFailedRunIsRecordedWithItsError) {
  const struct {
    const char* what;
    bool backup_fails;
    const char* country;  // a country key that is no number, or none
    const char* says;
    bool recorded;
  } cases[] = {
      {"the backup", true, nullptr, "ファイル /x/wine.reg を作成できません", false},
      {"the run itself", false, "abc", "'abc' は整数ではありません", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    user_files.files.clear();
    dialogs.shown.clear();
    backups.saved.clear();
    if (c.backup_fails) backups.fail = J(c.says);
    if (c.country) testing::BuildTree(registry, testing::Under(kCountries, {c.country}));
    view.At("CountryList").checked = true;
    EXPECT_FALSE(form->Guarded([&] { form->cbGOClick(); }));
    EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J(c.says)));
    const RunHistory history = History();
    backups.fail.reset();
    ASSERT_EQ(history.records.size(), c.recorded ? 1u : 0u);
    if (!c.recorded) continue;
    EXPECT_TRUE(history.records[0].failed);
    EXPECT_EQ(history.records[0].message, c.says);
    EXPECT_EQ(history.records[0].backup, "backup-1.reg");
    EXPECT_EQ(history.records[0].keys, 3);  // the countries 1, 49 and 49\Sub, before abc
    EXPECT_EQ(history.records[0].values, 0);
  }
}

// What the window shows is the same with a history that cannot be written: the run goes on.
TEST_F(WindowHistoryTest, AHistoryThatCannotBeWrittenChangesNothingShown) {
  user_files.fail_writing.insert(user_files.HistoryPath());
  view.At("UserSoftware").checked = true;
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
  EXPECT_FALSE(testing::KeyExists(registry, "HKEY_CURRENT_USER\\Software\\Empty"));
  EXPECT_EQ(backups.saved.size(), 1u);
}

}  // namespace
}  // namespace tidra
