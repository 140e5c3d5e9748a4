// The main window's logic over a form of plain data: the run, its ending on each platform, the
// boot-time check and the guard. The Qt window runs the same logic (tests/ui/qt).

#include "core/app/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/cleanup_operations.h"
#include "core/registry/reg_import.h"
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

class SetupTest : public ::testing::Test, protected testing::FakeSetupPlatform {
 protected:
  TTidraMain& Create() {
    form = std::make_unique<TTidraMain>(view, platform);
    form->Guarded([this] { form->FormCreate(); });
    return *form;
  }

  testing::FakeTidraMainView view;
  SetupPlatform platform = Platform(view.settings_host, view.settings_files);
  std::unique_ptr<TTidraMain> form;
};

TEST_F(SetupTest, ARunCallsTheTickedOperationsInTheFormsOrderWithTheFieldsAsTyped) {
  version.Set(kVerPlatformWin32Nt, 1, 5);
  TTidraMain& f = Create();
  for (auto& [name, control] : view.controls) control.checked = true;
  view.At("MyTimeZone").text = J(" 東京 ");
  view.At("MyCountry").value = -3;
  f.cbGOClick();
  EXPECT_THAT(journal,
              ElementsAre("PruneEmptySubkeys(HKEY_CURRENT_USER\\Software)",
                          "PruneEmptySubkeys(HKEY_LOCAL_MACHINE\\Software)",
                          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                          "CurrentVersion\\MS-DOS Emulation\\AppCompat)",
                          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
                          "SessionManager\\AppPatches)",
                          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
                          "SessionManager\\CheckBadApps)",
                          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
                          "SessionManager\\CheckBadApps400)",
                          "PruneTimeZones(" + J(" 東京 ") + ")", "PruneCountries(-3)",
                          "StripInfoTips()", "PruneCursorSchemes()"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
  EXPECT_FALSE(view.settings_files.memory()->files.empty());  // saved first
}

// The ending of a run: the message on the NT family, the checker at once on Windows Me, the
// confirmation elsewhere; UseOpt hidden where the optimising pass cannot come.
TEST_F(SetupTest, TheRunEndsAsThePlatformAsks) {
  struct Case {
    std::uint32_t platform_id, minor;
    bool is_nt, is_me;
  };
  for (const Case& c : {Case{2, 0, true, false}, Case{1, 90, false, true}, Case{1, 10, false, false}}) {
    SCOPED_TRACE(c.minor);
    version.Set(c.platform_id, c.minor);
    view.At("UseOpt").hidden = false;
    dialogs.shown.clear();
    processes.started.clear();
    TTidraMain& f = Create();
    EXPECT_EQ(f.IsNT, c.is_nt);
    EXPECT_EQ(f.IsMe, c.is_me);
    EXPECT_EQ(view.At("UseOpt").hidden, c.is_nt || c.is_me);
    f.cbGOClick();
    EXPECT_EQ(dialogs.Texts(Kind::kMessage).size(), c.is_nt ? 1u : 0u);
    EXPECT_EQ(processes.started, c.is_me ? std::vector<std::string>{"C:\\WINDOWS\\COMMAND\\scanreg /fix"}
                                         : std::vector<std::string>{});
    EXPECT_EQ(dialogs.Texts(Kind::kConfirm).size(), c.is_nt || c.is_me ? 0u : 1u);
  }
}

TEST_F(SetupTest, TheBootTimeCheckIsScheduledAndTheFollowUpRemovesIt) {
  version.Set(kVerPlatformWin32Windows, 10);
  files.memory()->files["C:\\AUTOEXEC.BAT"] = "@ECHO OFF\r\n";
  TTidraMain& f = Create();
  view.At("UseOpt").checked = true;
  dialogs.answers.push_back(true);
  f.cbGOClick();
  EXPECT_EQ(files.memory()->files["C:\\AUTOEXEC.BAT"], "@ECHO OFF\r\nscanreg /fix\r\nscanreg /opt\r\n");
  EXPECT_EQ(testing::StringValue(registry, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                                           "CurrentVersion\\RunOnce", "Tidra"),
            "C:\\TIDRA\\TIDRA.EXE msg");
  EXPECT_EQ(restart.requests, 1);
  EXPECT_FALSE(f.AutoexecLines);

  arguments.first = "msg";
  TTidraMain& again = Create();
  EXPECT_EQ(files.memory()->files["C:\\AUTOEXEC.BAT"], "@ECHO OFF\r\n");
  EXPECT_THAT(dialogs.Texts(Kind::kInformation), ElementsAre(J("レジストリの最適化が完了しました")));
  EXPECT_EQ(loop.quit_requests, 1);
  EXPECT_FALSE(again.AutoexecLines);
}

TEST_F(SetupTest, AnErrorEndsTheHandlerInTheReportAndAFailedCloseKeepsTheWindow) {
  version.Set(kVerPlatformWin32Nt, 1);
  TTidraMain& f = Create();
  view.At("MSDOS").checked = true;
  cleanup.fail_at = "DeleteAllSubkeys";
  EXPECT_FALSE(f.Guarded([&] { f.cbGOClick(); }));
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre("operation failed"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());

  view.settings_files.FailWrite(FakeAutoIniHost::kIniPath, FaultyFileSystem::WriteStep::kBeforeRename,
                                FaultyFileSystem::Times::kAlways);
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_EQ(loop.quit_requests, 0);
  view.settings_files.Heal();
  EXPECT_TRUE(f.CloseQuery());
  EXPECT_EQ(loop.quit_requests, 1);
  f.cbCancelClick();  // restores, then closes: the window goes and the quit is asked again
  EXPECT_TRUE(view.hidden);
  EXPECT_EQ(loop.quit_requests, 2);
}

// The run over the real clean-ups on the in-memory registry, for what the backup holds.
class RunBackupTest : public testing::WindowRunFixture {
 protected:
  // Every key below the roots the run touches.
  std::vector<std::string> Registry() {
    std::vector<std::string> all = testing::Dump(registry, "HKEY_CURRENT_USER\\Software");
    for (const std::string& entry : testing::Dump(registry, kCountries)) all.push_back(entry);
    return all;
  }

  // Puts a saved backup back into the registry.
  void Restore(const std::string& bytes) {
    ApplyRegFile(registry, ParseRegFile(bytes, "backup.reg"), true, [](const RegFileEntry&) {});
  }
};

TEST_F(RunBackupTest, ARunKeepsExactlyWhatItDeletesInOneNewFile) {
  const std::vector<std::string> before = Registry();
  view.At("UserSoftware").checked = true;
  view.At("CountryList").checked = true;
  view.At("MyCountry").value = 81;
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
  EXPECT_NE(Registry(), before);
  ASSERT_EQ(backups.saved.size(), 1u);
  Restore(backups.saved[0]);
  EXPECT_EQ(Registry(), before);
}

// A link the run deletes is kept with its target, and comes back as the link.
TEST_F(RunBackupTest, TheBackupGivesBackALinkTheRunDeleted) {
  const std::string compat = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\MS-DOS Emulation\\AppCompat";
  testing::BuildTree(registry, {"HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports=COM1"});
  testing::MakeLink(registry, compat + "\\Ext", "HKEY_LOCAL_MACHINE\\Software\\Wine");
  view.At("MSDOS").checked = true;
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_FALSE(testing::KeyExists(registry, compat + "\\Ext"));
  ASSERT_EQ(backups.saved.size(), 1u);
  Restore(backups.saved[0]);
  EXPECT_EQ(testing::Dump(registry, compat + "\\Ext"), testing::Dump(registry, "HKEY_LOCAL_MACHINE\\Software\\Wine"));
  KeyHandle link = 0;
  ASSERT_EQ(registry.OpenKeyNoFollow(RootKeyValue(RegKey::HKEY_LOCAL_MACHINE),
                                     compat.substr(sizeof "HKEY_LOCAL_MACHINE") + "\\Ext", reg::kKeyRead, &link),
            reg::kSuccess);
  bool is_link = false;
  registry.QueryIsLink(link, &is_link);
  EXPECT_TRUE(is_link);
  registry.CloseKey(link);
}

TEST_F(RunBackupTest, ARunThatDeletesNothingSavesNothing) {
  view.At("MSDOS").checked = true;  // the sample has no such key
  EXPECT_TRUE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_THAT(backups.saved, IsEmpty());
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
}

// No backup, no deletion: the failure shows in the error box as any failure of a run does.
TEST_F(RunBackupTest, ABackupThatCannotBeSavedStopsTheRunBeforeAnyDeletion) {
  const std::vector<std::string> before = Registry();
  view.At("UserSoftware").checked = true;
  backups.fail = J("ファイル /x/wine.reg を作成できません");
  EXPECT_FALSE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J("ファイル /x/wine.reg を作成できません")));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());
  EXPECT_EQ(Registry(), before);
  EXPECT_FALSE(view.settings_files.memory()->files.empty());  // the settings were saved first
}

// A kept zone or country that names none of the registry's stops the run before anything goes,
// naming the close ones; the settings are saved all the same.
TEST_F(RunBackupTest, AKeptNameThatNamesNothingDeletesNothing) {
  testing::BuildTree(registry, testing::Under("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                                              "Time Zones",
                                              {"Tokyo Standard Time", "GMT Standard Time", "Korea Standard Time"}));
  const struct {
    const char* zone;
    std::int32_t country;
    const char* says;
  } cases[] = {
      {"Tokio", 81, "no time zone \"Tokio\"; close: \"Tokyo Standard Time\"; nothing was deleted"},
      {"Tokyo", 48, "no country 48; close: \"49\"; nothing was deleted"},
  };
  for (const auto& c : cases) {
    dialogs.shown.clear();
    const std::vector<std::string> before = Registry();
    view.At("UserSoftware").checked = true;  // before both
    view.At("TimeZone").checked = true;
    view.At("CountryList").checked = true;
    view.At("MyTimeZone").text = c.zone;
    view.At("MyCountry").value = c.country;
    EXPECT_FALSE(form->Guarded([&] { form->cbGOClick(); }));
    EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J(c.says)));
    EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());
    EXPECT_EQ(Registry(), before);
    EXPECT_TRUE(testing::KeyExists(registry, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                                             "Time Zones\\Korea Standard Time"));
    EXPECT_THAT(backups.saved, IsEmpty());
    EXPECT_FALSE(view.settings_files.memory()->files.empty());
  }
}

// A country that is no number stops the run where it always did; the backup holds what went
// before it.
TEST_F(RunBackupTest, ACountryThatIsNoNumberStopsTheRunAfterTheBackup) {
  testing::BuildTree(registry, testing::Under(kCountries, {"abc"}));
  const std::vector<std::string> before = Registry();
  view.At("UserSoftware").checked = true;
  view.At("CountryList").checked = true;
  view.At("InfoTips").checked = true;  // after the country step: never reached
  view.At("MyCountry").value = 81;
  EXPECT_FALSE(form->Guarded([&] { form->cbGOClick(); }));
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J("'abc' は整数ではありません")));
  EXPECT_FALSE(testing::KeyExists(registry, std::string(kCountries) + "\\49"));
  ASSERT_EQ(backups.saved.size(), 1u);
  Restore(backups.saved[0]);
  EXPECT_EQ(Registry(), before);
}

}  // namespace
}  // namespace tidra
