/*
 * Checks the main window through its widgets: first its controls, tab order, flags and settings
 * component, then what running, cancelling and closing do. The tests set the fixture's fake
 * version and Windows directory before Create(), because the window reads them while it is being
 * created. Saves, loads and clean-ups are logged in one journal, so its order is the order of the
 * work. Creation itself logs LoadSettings, which is why tests of a later action clear the journal
 * first. Dialog texts, started processes and quit requests are recorded separately and show how an
 * action ended.
 */
#include "app/setup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"

namespace tidra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Kind = FakeDialogs::Kind;

// For an edit field the caption is its starting text. The ticked member is read only for check
// boxes and is false for the other kinds.
struct ControlCase {
  const char* name;
  const char* kind;  // "check", "button", "edit", "label"
  QRect geometry;
  const char* caption;  // UTF-8
  bool ticked;
};

// The two Software boxes are the only ones ticked from the start, so tests that want other
// clean-ups alone, or none, have to untick just these two.
const ControlCase kControls[] = {
    {"UserSoftware", "check", {8, 16, 328, 17}, "HKEY_CURRENT_USER\\Softwareの整理", true},
    {"MachineSoftware", "check", {8, 40, 328, 17}, "HKEY_LOCAL_MACHINE\\Softwareの整理", true},
    {"MSDOS", "check", {8, 64, 328, 17}, "MS-DOS用アプリケーション互換情報の削除", false},
    {"OldApplication", "check", {8, 88, 328, 17}, "旧バージョンのアプリケーション用パッチ情報の削除",
     false},
    {"Win16BadApplication", "check", {8, 112, 328, 17},
     "旧バージョンのアプリケーション(16bit)用互換情報の削除", false},
    {"Win32BadApplication", "check", {8, 136, 328, 17},
     "旧バージョンのアプリケーション(32bit)用互換情報の削除", false},
    {"cbGO", "button", {184, 264, 75, 23}, "実行", false},
    {"cbCancel", "button", {264, 264, 75, 23}, "終了", false},
    {"TimeZone", "check", {8, 160, 185, 17}, "不要なタイムゾーン情報の削除", false},
    {"Label1", "label", {200, 162, 48, 12}, "残す地域", false},
    {"MyTimeZone", "edit", {256, 158, 80, 20}, "Tokyo", false},
    {"CountryList", "check", {8, 184, 185, 17}, "不要な国情報の削除", false},
    {"Label2", "label", {200, 186, 48, 12}, "残す地域", false},
    {"MyCountry", "edit", {256, 182, 81, 21}, "81", false},
    {"InfoTips", "check", {8, 208, 328, 17}, "InfoTipの文字情報を除去する", false},
    {"CursorData", "check", {8, 232, 328, 17}, "マウスカーソルのデザインデータを削除", false},
    {"UseOpt", "check", {24, 264, 137, 17}, "「/opt」も続けて実行", false},
};

TEST_F(WindowTest, EveryControlHasItsBuiltInStateGeometryAndCaption) {
  TTidraMain& w = Create();
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    // Looks the control up by object name among the direct children only, so one placed inside
    // another container would not be found.
    auto* widget = w.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    // isHidden() reports an explicit hide, so it also works while the window has not been shown;
    // isVisible() would be false for every control then.
    EXPECT_FALSE(widget->isHidden());
    EXPECT_TRUE(widget->isEnabled());
    const QString caption = QString::fromUtf8(c.caption);
    // The string_view makes this compare the text; comparing the two char pointers would only
    // compare addresses.
    if (std::string_view(c.kind) == "check") {
      auto* box = qobject_cast<QCheckBox*>(widget);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), caption);
      EXPECT_EQ(box->isChecked(), c.ticked);
    } else if (std::string_view(c.kind) == "button") {
      auto* button = qobject_cast<QPushButton*>(widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), caption);
      EXPECT_FALSE(button->isDefault());
    } else if (std::string_view(c.kind) == "edit") {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), caption);
    } else {
      auto* label = qobject_cast<QLabel*>(widget);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), caption);
      EXPECT_EQ(label->buddy(), nullptr);
    }
  }
  // 32767 is Qt's default limit for a line edit, so this checks that no shorter one was set.
  EXPECT_GE(w.MyTimeZone->maxLength(), 32767);
  // Reads the country field as a number, here from its starting text "81".
  EXPECT_EQ(w.MyCountryValue(), 81);
}

// Qt appends a child to its parent's list when it is created, so reordering the construction code
// breaks this list even if the window looks the same. The order differs from the tab order, which
// is checked separately.
TEST_F(WindowTest, ComponentsStandAmongTheChildrenInCreationOrder) {
  TTidraMain& w = Create();
  std::vector<std::string> names;
  for (QObject* child : w.children()) {
    // Children without a name are passed over, so unnamed helper objects do not disturb the list.
    if (!child->objectName().isEmpty()) names.push_back(child->objectName().toStdString());
  }
  EXPECT_THAT(names,
              ElementsAre("Label1", "Label2", "cbCancel", "cbGO", "UserSoftware",
                          "MachineSoftware", "MSDOS", "OldApplication", "Win16BadApplication",
                          "Win32BadApplication", "TimeZone", "MyTimeZone", "CountryList",
                          "MyCountry", "InfoTips", "CursorData", "UseOpt", "AutoSave"));
}

TEST_F(WindowTest, TabOrderPutsTheButtonsAfterTheSixUpperBoxes) {
  TTidraMain& w = Create();
  std::vector<std::string> order;
  QWidget* widget = w.UserSoftware;
  // The focus chain is a ring, and the loop ends on coming back to its first widget. The test
  // stands at the end because it would be false at once on the way in.
  do {
    // Qt::TabFocus is one bit of the policy, and StrongFocus includes it. Widgets in the chain
    // that Tab does not stop at, such as the labels, are left out.
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != w.UserSoftware);
  EXPECT_THAT(order, ElementsAre("UserSoftware", "MachineSoftware", "MSDOS", "OldApplication",
                                 "Win16BadApplication", "Win32BadApplication", "cbGO",
                                 "cbCancel", "TimeZone", "MyTimeZone", "CountryList",
                                 "MyCountry", "InfoTips", "CursorData", "UseOpt"));
  EXPECT_EQ(w.Label1->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, WindowIsAFixedDialogWithCloseBoxOnly) {
  TTidraMain& w = Create();
  EXPECT_EQ(w.windowTitle(), "Tidra");
  EXPECT_EQ(w.objectName(), "TidraMain");
  EXPECT_EQ(w.size(), QSize(352, 293));
  // Minimum and maximum are both equal to the size, which is what keeps the user from resizing the
  // window.
  EXPECT_EQ(w.minimumSize(), QSize(352, 293));
  EXPECT_EQ(w.maximumSize(), QSize(352, 293));
  EXPECT_EQ(w.pos(), QPoint(192, 107));
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.backgroundRole(), QPalette::Button);
  EXPECT_TRUE(w.autoFillBackground());
  EXPECT_EQ(w.font().pixelSize(), 12);
  // The order of the families counts: the second is used when the first is not installed.
  EXPECT_THAT(w.font().families(),
              ElementsAre(QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")));
  EXPECT_FALSE(w.font().bold() || w.font().italic() || w.font().underline());
  // The fields are to use the window's font, so a font set on one control alone would fail here.
  EXPECT_EQ(w.MyCountry->font(), w.font());
}

// The other tests see saving and loading only as journal entries, so a changed setting of this
// component would show up here and not there.
TEST_F(WindowTest, AutoSaveCarriesItsSettings) {
  TTidraMain& w = Create();
  EXPECT_EQ(w.AutoSave->objectName(), "AutoSave");
  EXPECT_EQ(w.AutoSave->Section, "Tidra");
  EXPECT_EQ(w.AutoSave->CheckControls, 239);
  EXPECT_TRUE(w.AutoSave->CheckWinState);
  EXPECT_FALSE(w.AutoSave->CheckWinSize);
  EXPECT_FALSE(w.AutoSave->CheckTag);
  EXPECT_EQ(w.AutoSave->EnableTag, 0);
  EXPECT_FALSE(w.AutoSave->MakeIniWinDir);
  EXPECT_TRUE(w.AutoSave->AIniFileName.empty());
}

TEST_F(WindowTest, CreateQueriesTheVersionWithAZeroedRecordOf148Bytes) {
  // Only the drive of this folder reaches AutoexecPath: D:\WIN98 gives D:\AUTOEXEC.BAT.
  windows_directory.path = "D:\\WIN98";
  Create();
  EXPECT_EQ(version.calls, 1);
  // 148 is the size of the Windows version record with narrow characters: five 4-byte fields and a
  // text of 128 bytes. The caller has to store this size in the record before the query.
  EXPECT_EQ(version.size_seen, 148u);
  EXPECT_EQ(window->AutoexecPath, "D:\\AUTOEXEC.BAT");
  EXPECT_THAT(journal, ElementsAre("LoadSettings"));
}

TEST_F(WindowTest, RunWithEveryBoxTickedCallsTheTenOperationsInOrderAfterTheSave) {
  // On the NT family a run ends with the plain message, which keeps the scheduling and its
  // confirmation out of this test.
  version.Set(kVerPlatformWin32Nt, 1, 5);
  TTidraMain& w = Create();
  // This ticks all eleven boxes, UseOpt included. UseOpt adds no entry on this platform, so the
  // journal holds the save and ten clean-ups.
  for (QCheckBox* box : w.findChildren<QCheckBox*>()) box->setChecked(true);
  // The blanks around the zone are there on purpose: the expected call below still has them, so
  // the text must not be trimmed.
  w.MyTimeZone->setText(QStringLiteral("  Tokyo Standard Time "));
  w.MyCountry->setText(QStringLiteral("49"));
  journal.clear();

  w.cbGO->click();

  // The settings are saved before the first clean-up. After that the order is fixed by the run and
  // matches neither the creation order nor the tab order of all controls.
  EXPECT_THAT(
      journal,
      ElementsAre(
          "SaveSettings", "PruneEmptySubkeys(HKEY_CURRENT_USER\\Software)",
          "PruneEmptySubkeys(HKEY_LOCAL_MACHINE\\Software)",
          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
          "MS-DOS Emulation\\AppCompat)",
          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
          "SessionManager\\AppPatches)",
          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
          "SessionManager\\CheckBadApps)",
          "DeleteAllSubkeys(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
          "SessionManager\\CheckBadApps400)",
          "PruneTimeZones(  Tokyo Standard Time )", "PruneCountries(49)", "StripInfoTips()",
          "PruneCursorSchemes()"));
  // The message says that the clean-up of the registry has finished.
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
}

TEST_F(WindowTest, RunWithNoBoxTickedGoesStraightToTheEnding) {
  version.Set(kVerPlatformWin32Nt, 0, 6);
  TTidraMain& w = Create();
  // These two are ticked from the start, so unticking them leaves no clean-up chosen. The settings
  // are still saved and the closing message still appears.
  w.UserSoftware->setChecked(false);
  w.MachineSoftware->setChecked(false);
  journal.clear();
  w.cbGO->click();
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
}

TEST_F(WindowTest, TimeZoneAndCountryArgumentsAreReadAsTyped) {
  struct Case {
    const char* zone;
    const char* country;
    const char* expected_zone;
    const char* expected_country;
  };
  // The zone goes through unchanged, even when empty or with a blank at its end. The country is
  // converted: a leading blank is allowed, and $FF is hexadecimal, 15 * 16 + 15 = 255. A trailing
  // blank or letters make the text invalid and give 0, not the 12 that "12 " starts with.
  const Case cases[] = {
      {"", "81", "PruneTimeZones()", "PruneCountries(81)"},
      {"tokyo ", " 12", "PruneTimeZones(tokyo )", "PruneCountries(12)"},
      {"東京", "$FF", "PruneTimeZones(東京)", "PruneCountries(255)"},
      {"GMT", "12 ", "PruneTimeZones(GMT)", "PruneCountries(0)"},
      {"GMT", "abc", "PruneTimeZones(GMT)", "PruneCountries(0)"},
  };
  version.Set(kVerPlatformWin32Nt, 1);
  // One window serves all cases, so the journal is cleared before each click.
  TTidraMain& w = Create();
  w.UserSoftware->setChecked(false);
  w.MachineSoftware->setChecked(false);
  w.TimeZone->setChecked(true);
  w.CountryList->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    w.MyTimeZone->setText(QString::fromUtf8(c.zone));
    w.MyCountry->setText(QString::fromUtf8(c.country));
    journal.clear();
    w.cbGO->click();
    EXPECT_THAT(journal, ElementsAre("SaveSettings", J(c.expected_zone), c.expected_country));
  }
}

// The first three members go into the fake version query, and the last two are the flags the
// window must derive from its answer.
struct PlatformCase {
  bool query_succeeds;
  std::uint32_t platform_id;
  std::uint32_t minor;
  bool is_nt;
  bool is_me;
};

class PlatformFlagsTest : public WindowTest,
                          public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(PlatformFlagsTest, FlagsAndUseOptFollowTheVersion) {
  const PlatformCase& c = GetParam();
  version.Set(c.platform_id, c.minor);
  // Comes after Set so that the failure wins: the last row sets platform 2, yet the window must
  // not take the system for NT.
  if (!c.query_succeeds) version.Fail();
  TTidraMain& w = Create();
  EXPECT_EQ(w.IsNT, c.is_nt);
  EXPECT_EQ(w.IsMe, c.is_me);
  // The box is offered only where neither flag is set, the same case in which the run ends with
  // the confirmation.
  EXPECT_EQ(w.UseOpt->isHidden(), c.is_nt || c.is_me);
  journal.clear();
  w.cbGO->click();
  // The ending: the plain message on the NT family, else the checker's start on Windows Me,
  // else the confirmation of the scheduling (answered cancel here).
  EXPECT_EQ(dialogs.Texts(Kind::kMessage).size(), c.is_nt ? 1u : 0u);
  EXPECT_EQ(processes.started.size(), !c.is_nt && c.is_me ? 1u : 0u);
  EXPECT_EQ(dialogs.Texts(Kind::kConfirm).size(), !c.is_nt && !c.is_me ? 1u : 0u);
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
}

// Both flags can be true: platform 2 with minor version 90 sets IsNT and IsMe. The ending then
// follows IsNT, with one message, no started process and no confirmation.
INSTANTIATE_TEST_SUITE_P(
    Versions, PlatformFlagsTest,
    ::testing::Values(PlatformCase{true, 2, 0, true, false},   // NT family
                      PlatformCase{true, 2, 90, true, true},   // NT wins over the minor version
                      PlatformCase{true, 1, 90, false, true},  // Windows Me
                      PlatformCase{true, 0, 95, false, true},  // any platform with minor >= 90
                      PlatformCase{true, 1, 10, false, false},  // Windows 98
                      PlatformCase{true, 1, 0, false, false},   // Windows 95
                      PlatformCase{false, 2, 0, false, false}));  // failed query: zeros

TEST_F(WindowTest, OperationThatThrowsEndsTheRunAndTheWindowStaysUsable) {
  version.Set(kVerPlatformWin32Nt, 1);
  TTidraMain& w = Create();
  w.MSDOS->setChecked(true);
  w.InfoTips->setChecked(true);
  // The named operation is written to the journal before it throws, so the failing call is the
  // last entry.
  cleanup.fail_at = "DeleteAllSubkeys";
  journal.clear();

  w.cbGO->click();

  EXPECT_EQ(journal.size(), 4u);  // save, two prunes, the failing deletion; nothing after it
  // rfind with position 0 tests whether the entry starts with this text; the entry goes on with
  // the key's path in brackets.
  EXPECT_EQ(journal.back().rfind("DeleteAllSubkeys", 0), 0u);
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre("operation failed"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());
  // The error ends the run but not the program.
  EXPECT_EQ(loop.quit_requests, 0);

  // The boxes are still ticked, so the same click now gives the save, two prunes, the deletion and
  // StripInfoTips: five entries.
  cleanup.fail_at.clear();
  journal.clear();
  w.cbGO->click();
  EXPECT_EQ(journal.size(), 5u);
  EXPECT_EQ(journal.back(), "StripInfoTips()");
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
}

TEST_F(WindowTest, SaveFailureStopsTheRunBeforeAnyOperation) {
  version.Set(kVerPlatformWin32Nt, 1);
  TTidraMain& w = Create();
  // The failing save is still logged, so the journal shows that it was tried and that no clean-up
  // followed.
  fail_save = true;
  journal.clear();
  w.cbGO->click();
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre("Can not save to IniFile"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());
}

TEST_F(WindowTest, CloseBoxSavesAndMakesTheQuitRequest) {
  TTidraMain& w = Create();
  w.show();
  journal.clear();
  // close() returns true only if the window accepted the close event, so this also shows that
  // nothing in the handler refused it.
  EXPECT_TRUE(w.close());
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
}

TEST_F(WindowTest, FailureInFormCloseKeepsTheWindowOpen) {
  TTidraMain& w = Create();
  w.show();
  fail_save = true;
  // The error from the save must not leave the event handler; it is shown as a dialog, and the
  // refused event makes close() return false.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(loop.quit_requests, 0);
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre("Can not save to IniFile"));

  // Every later attempt runs FormClose again.
  fail_save = false;
  journal.clear();
  EXPECT_TRUE(w.close());
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
}

TEST_F(WindowTest, CancelRestoresThenClosesWhichSaves) {
  TTidraMain& w = Create();
  w.show();
  journal.clear();
  w.cbCancel->click();
  // Loading first puts the stored settings back into the controls, so the save made by the closing
  // writes those and not the changes being cancelled.
  EXPECT_THAT(journal, ElementsAre("LoadSettings", "SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
  EXPECT_THAT(dialogs.shown, IsEmpty());
}

TEST_F(WindowTest, CancelWhoseLoadOrSaveFailsLeavesTheWindowOpen) {
  for (bool load_fails : {true, false}) {
    SCOPED_TRACE(load_fails ? "load fails" : "save fails");
    // The fake keeps the dialogs of the previous pass, and the count below has to be for this pass
    // alone.
    dialogs.shown.clear();
    TTidraMain& w = Create();
    w.show();
    // Set after Create(), because creating the window loads the settings too and would already
    // fail there.
    fail_load = load_fails;
    fail_save = !load_fails;
    w.cbCancel->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(loop.quit_requests, 0);
    EXPECT_EQ(dialogs.Texts(Kind::kError).size(), 1u);
    // Has to be reset before the next pass creates its window; a load failure left on would add an
    // error dialog of its own to the count.
    fail_load = fail_save = false;
  }
}

TEST_F(WindowTest, ExceptionInCreateIsReportedAndTheWindowStillOpens) {
  windows_directory.path.clear();  // GetWindowsDir raises when there is no Windows directory
  TTidraMain& w = Create();
  EXPECT_EQ(dialogs.Texts(Kind::kError).size(), 1u);
  EXPECT_THAT(journal, IsEmpty());  // LoadSettings skipped
  // With the loading skipped, the controls keep the state they were built with, in which this box
  // is ticked.
  EXPECT_TRUE(w.UserSoftware->isChecked());
}

}  // namespace
}  // namespace tidra::testing
