/*
 * Drives the main window by clicks, keys and the close box, and checks the outcome through the
 * fixture's fakes. A test first sets the version, the Windows directory or the settings file,
 * because Create reads them while it builds the window. It then acts and reads the journal, an
 * ordered list of the calls made, together with the dialogs shown, the quit requests and the text
 * of the settings file. Tests of one action clear the journal just before it, so that the load
 * done by Create does not count. The last fixture runs several windows over one settings file.
 */
#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/qt/window_fixture.h"

namespace tidra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Kind = FakeDialogs::Kind;

// One expected control. The kind selects the branch of checks in the test below, and a kind that
// matches none of the first four is treated as a label. For "edit" and "spin" the caption is the
// text in the field, and ticked is compared only for "check".
struct ControlCase {
  const char* name;
  const char* kind;  // "check", "button", "edit", "spin", "label"
  QRect geometry;
  const char* caption;  // UTF-8
  bool ticked;
};

// Rows are looked up by object name, so their order here carries no meaning; creation order and
// tab order have tests of their own. A new control needs a row here as well as an entry in those
// lists.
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
    {"MyCountry", "spin", {256, 182, 81, 21}, "81", false},
    {"InfoTips", "check", {8, 208, 328, 17}, "InfoTipの文字情報を除去する", false},
    {"CursorData", "check", {8, 232, 328, 17}, "マウスカーソルのデザインデータを削除", false},
    {"UseOpt", "check", {24, 264, 137, 17}, "「/opt」も続けて実行", false},
};

// Looks each table row up in a freshly created window that has not been shown, then checks the
// common properties first and those of its kind afterwards.
TEST_F(WindowTest, EveryControlHasItsBuiltInStateGeometryAndCaption) {
  QtTidraMain& w = Create();
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    // Only direct children are searched. A control moved into a group box or panel would not be
    // found, and its geometry would no longer be relative to the window.
    auto* widget = w.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
    // ASSERT leaves the whole test, so after a missing control the remaining rows are not looked
    // at. Going on would dereference null on the next line.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    // isHidden asks whether the control itself was hidden. isVisible would be false for each child
    // here, because the window has not been shown.
    EXPECT_FALSE(widget->isHidden());
    EXPECT_TRUE(widget->isEnabled());
    const QString caption = QString::fromUtf8(c.caption);
    // The string_view makes this a comparison of characters; == on two const char pointers would
    // compare addresses.
    if (std::string_view(c.kind) == "check") {
      auto* box = qobject_cast<QCheckBox*>(widget);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), caption);
      EXPECT_EQ(box->isChecked(), c.ticked);
    } else if (std::string_view(c.kind) == "button") {
      auto* button = qobject_cast<TTovakButton*>(widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), caption);
      // Neither is the window's default; Enter clicks only the focused one.
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
    } else if (std::string_view(c.kind) == "edit") {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      ASSERT_NE(edit, nullptr);
      // A TSpEdit also passes the cast to QLineEdit, so this second cast is what tells a plain
      // edit from the spin edit.
      EXPECT_EQ(qobject_cast<TSpEdit*>(widget), nullptr);
      EXPECT_EQ(edit->text(), caption);
    } else if (std::string_view(c.kind) == "spin") {
      auto* spin = qobject_cast<TSpEdit*>(widget);
      ASSERT_NE(spin, nullptr);
      EXPECT_EQ(spin->text(), caption);
      EXPECT_EQ(spin->MinValue(), 0);
      EXPECT_EQ(spin->MaxValue(), 9999);
      EXPECT_EQ(spin->MaxLength(), 4);
      // The value comes from parsing the text, so it is checked beside the caption "81" and not
      // instead of it.
      EXPECT_EQ(spin->Value(), 81);
      EXPECT_EQ(spin->Alignment(), taRightJustify);
      // Alignment() is the component's own property and alignment() is the one Qt draws by; both
      // have to agree.
      EXPECT_TRUE(spin->alignment() & Qt::AlignRight);
    } else {
      auto* label = qobject_cast<QLabel*>(widget);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), caption);
      EXPECT_EQ(label->buddy(), nullptr);
    }
  }
  // 32767 is the default limit of a QLineEdit, so this holds as long as the time zone field is
  // given no shorter one.
  EXPECT_GE(w.MyTimeZone->maxLength(), 32767);
}

// Qt lists children in the order they were added, and the settings file writes its keys in that
// same order. Creating two controls the other way round would therefore reorder the file too.
TEST_F(WindowTest, ComponentsStandAmongTheChildrenInCreationOrder) {
  QtTidraMain& w = Create();
  std::vector<std::string> names;
  for (QObject* child : w.children()) {
    // Children without a name are passed over, so an unnamed helper object does not upset the
    // list. AutoSave is not a widget on show but has a name, so it appears last.
    if (!child->objectName().isEmpty()) names.push_back(child->objectName().toStdString());
  }
  EXPECT_THAT(names,
              ElementsAre("Label1", "Label2", "cbCancel", "cbGO", "UserSoftware",
                          "MachineSoftware", "MSDOS", "OldApplication", "Win16BadApplication",
                          "Win32BadApplication", "TimeZone", "MyTimeZone", "CountryList",
                          "MyCountry", "InfoTips", "CursorData", "UseOpt", "AutoSave"));
}

// Follows the focus chain once round from the first box. The buttons come seventh and eighth here,
// although they were created before all the boxes.
TEST_F(WindowTest, TabOrderPutsTheButtonsAfterTheSixUpperBoxes) {
  QtTidraMain& w = Create();
  std::vector<std::string> order;
  QWidget* widget = w.CheckBox("UserSoftware");
  // The chain is a ring. The test stands at the end of the loop because the walk starts on the
  // very widget that also ends it.
  do {
    // The chain also holds widgets that Tab skips, such as the labels, so only those with the
    // TabFocus bit are recorded.
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != w.CheckBox("UserSoftware"));
  EXPECT_THAT(order, ElementsAre("UserSoftware", "MachineSoftware", "MSDOS", "OldApplication",
                                 "Win16BadApplication", "Win32BadApplication", "cbGO",
                                 "cbCancel", "TimeZone", "MyTimeZone", "CountryList",
                                 "MyCountry", "InfoTips", "CursorData", "UseOpt"));
  EXPECT_EQ(w.Label1->focusPolicy(), Qt::NoFocus);
}

// Equal minimum, maximum and actual sizes are what keep the user from resizing the window.
TEST_F(WindowTest, WindowIsAFixedDialogWithCloseBoxOnly) {
  QtTidraMain& w = Create();
  EXPECT_EQ(w.windowTitle(), "Tidra");
  EXPECT_EQ(w.objectName(), "TidraMain");
  EXPECT_EQ(w.size(), QSize(352, 293));
  EXPECT_EQ(w.minimumSize(), QSize(352, 293));
  EXPECT_EQ(w.maximumSize(), QSize(352, 293));
  EXPECT_EQ(w.pos(), QPoint(0, 0));  // no settings file: LoadSettings puts it at the corner
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // The role names the palette colour and autoFillBackground makes Qt paint it; the colour shows
  // only with both.
  EXPECT_EQ(w.backgroundRole(), QPalette::Button);
  EXPECT_TRUE(w.autoFillBackground());
  EXPECT_EQ(w.font().pixelSize(), 12);
  // The families are tried in order, so the second one serves where the first is not installed.
  EXPECT_THAT(w.font().families(),
              ElementsAre(QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")));
  EXPECT_FALSE(w.font().bold() || w.font().italic() || w.font().underline());
  // The field has to follow the window's font; a font set on the spin edit itself would break
  // this.
  EXPECT_EQ(w.MyCountry->font(), w.font());
}

// The window manager gets the program's icon, at the sizes a title bar and a task switcher ask
// for, drawn from data/tidra.svg rather than left empty.
TEST_F(WindowTest, WindowCarriesTheProgramsIcon) {
  QtTidraMain& w = Create();
  const QIcon icon = w.windowIcon();
  ASSERT_FALSE(icon.isNull());
  // A superset is enough, so further sizes can be added to the icon without touching this test.
  EXPECT_THAT(icon.availableSizes(), ::testing::IsSupersetOf({QSize(16, 16), QSize(32, 32),
                                                              QSize(48, 48), QSize(256, 256)}));
  for (int size : {16, 256}) {
    const QImage image = icon.pixmap(size, size).toImage();
    // QIcon may hand back a smaller pixmap than was asked for. Stopping here keeps the pixel loop
    // below inside the image.
    ASSERT_EQ(image.size(), QSize(size, size));
    int drawn = 0;
    for (int y = 0; y < size; ++y) {
      // The comparison adds 1 for a pixel that is not fully transparent and 0 for a clear one.
      for (int x = 0; x < size; ++x) drawn += qAlpha(image.pixel(x, y)) != 0;
    }
    // More than a tenth of the pixels must be drawn: over 25 of 256 at size 16, and over 6553 of
    // 65536 at size 256.
    EXPECT_GT(drawn, size * size / 10) << size;
    EXPECT_LT(drawn, size * size) << size;  // around the drawing the icon is clear
  }
}

// These values decide what is stored and where. A different section or path would make the window
// miss settings saved earlier.
TEST_F(WindowTest, AutoSaveCarriesItsSettings) {
  QtTidraMain& w = Create();
  EXPECT_EQ(w.AutoSave->objectName(), "AutoSave");
  EXPECT_EQ(w.AutoSave->Section(), "Tidra");
  EXPECT_EQ(w.AutoSave->CheckControls().Mask(), 239);
  EXPECT_TRUE(w.AutoSave->CheckWinState());
  EXPECT_FALSE(w.AutoSave->CheckWinSize());
  EXPECT_FALSE(w.AutoSave->CheckTag());
  EXPECT_EQ(w.AutoSave->EnableTag(), 0);
  EXPECT_FALSE(w.AutoSave->MakeIniWinDir());
  EXPECT_TRUE(w.AutoSave->AIniFileName().empty());
  // The path comes out complete although no file name is set on the component. The write error
  // expected further down names the same file.
  EXPECT_EQ(w.AutoSave->IniPath(), "/opt/tidra/tidra.ini");
}

TEST_F(WindowTest, CreateQueriesTheVersionWithAZeroedRecordOf148Bytes) {
  // Must come before Create, which derives the AUTOEXEC.BAT path from this directory: "D:\WIN98"
  // keeps its drive and gives "D:\AUTOEXEC.BAT".
  windows_directory.path = "D:\\WIN98";
  Create();
  EXPECT_EQ(version.calls, 1);
  EXPECT_EQ(version.size_seen, 148u);
  EXPECT_EQ(window->AutoexecPath, "D:\\AUTOEXEC.BAT");
  // Creation does one load and nothing else that the journal records; no cleanup runs before the
  // button is clicked.
  EXPECT_THAT(journal, ElementsAre("LoadSettings"));
}

// Ticks all eleven boxes and expects eleven entries: the save, then ten operations. UseOpt
// accounts for no operation; it belongs to the ending, and on the NT family it is hidden.
TEST_F(WindowTest, RunWithEveryBoxTickedCallsTheTenOperationsInOrderAfterTheSave) {
  version.Set(kVerPlatformWin32Nt, 1, 5);
  QtTidraMain& w = Create();
  for (QCheckBox* box : w.findChildren<QCheckBox*>()) box->setChecked(true);
  // The blanks on both sides must reach PruneTimeZones as they are, which shows that the field is
  // not trimmed.
  w.MyTimeZone->setText(QStringLiteral("  Tokyo Standard Time "));
  w.MyCountry->setText(QStringLiteral("49"));
  // Drops the "LoadSettings" entry left by Create, so that the list below starts with the click.
  journal.clear();

  w.cbGO->click();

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
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
}

TEST_F(WindowTest, RunWithNoBoxTickedGoesStraightToTheEnding) {
  version.Set(kVerPlatformWin32Nt, 0, 6);
  QtTidraMain& w = Create();
  // These two boxes start ticked and the others start clear, so unticking them leaves a run
  // without operations. The save and the closing message still happen.
  w.CheckBox("UserSoftware")->setChecked(false);
  w.CheckBox("MachineSoftware")->setChecked(false);
  journal.clear();
  w.cbGO->click();
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
}

// The zone is handed over character by character, blanks and an empty text included. The country
// goes through the spin edit's number rule: " 12" gives 12 and "$FF" gives 255, while "12 " and
// "abc" are no numbers and give the MinValue 0.
TEST_F(WindowTest, TimeZoneAndCountryArgumentsAreReadAsTyped) {
  struct Case {
    const char* zone;
    const char* country;
    const char* expected_zone;
    const char* expected_country;
  };
  const Case cases[] = {
      {"", "81", "PruneTimeZones()", "PruneCountries(81)"},
      {"tokyo ", " 12", "PruneTimeZones(tokyo )", "PruneCountries(12)"},
      {"東京", "$FF", "PruneTimeZones(東京)", "PruneCountries(255)"},
      {"GMT", "12 ", "PruneTimeZones(GMT)", "PruneCountries(0)"},
      {"GMT", "abc", "PruneTimeZones(GMT)", "PruneCountries(0)"},
  };
  version.Set(kVerPlatformWin32Nt, 1);
  QtTidraMain& w = Create();
  w.CheckBox("UserSoftware")->setChecked(false);
  w.CheckBox("MachineSoftware")->setChecked(false);
  w.CheckBox("TimeZone")->setChecked(true);
  w.CheckBox("CountryList")->setChecked(true);
  // One window serves all the rows, because on the NT family a run ends with a plain message and
  // can be started again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    w.MyTimeZone->setText(QString::fromUtf8(c.zone));
    w.MyCountry->setText(QString::fromUtf8(c.country));
    journal.clear();
    w.cbGO->click();
    // The whole journal is compared, so an operation from another box or a second save would fail
    // the row too.
    EXPECT_THAT(journal, ElementsAre("SaveSettings", J(c.expected_zone), c.expected_country));
  }
}

// A single-line field holds no line break: pasted text keeps what stands before the first one,
// so the settings take the field's text and the run and the close box go ahead.
TEST_F(WindowTest, TextPastedIntoTheFieldsKeepsWhatStandsBeforeALineBreak) {
  version.Set(kVerPlatformWin32Nt, 1);
  QtTidraMain& w = Create();
  w.CheckBox("UserSoftware")->setChecked(false);
  w.CheckBox("MachineSoftware")->setChecked(false);
  w.CheckBox("TimeZone")->setChecked(true);
  w.CheckBox("CountryList")->setChecked(true);
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The field starts with "Tokyo". Selecting it makes the paste replace that text; without the
  // selection the pasted text would be added to it.
  w.MyTimeZone->selectAll();
  clipboard->setText(QStringLiteral("Tokyo\nStandard"));
  QTest::keyClick(w.MyTimeZone, Qt::Key_V, Qt::ControlModifier);
  w.MyCountry->selectAll();
  // Both pastes use the one clipboard, so it has to be refilled between them. The "\r\n" here
  // checks that the cut comes before the carriage return and leaves none in the field.
  clipboard->setText(QStringLiteral("49\r\n81"));
  QTest::keyClick(w.MyCountry, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.MyTimeZone->text(), "Tokyo");
  EXPECT_EQ(w.MyCountry->text(), "49");

  journal.clear();
  w.cbGO->click();
  EXPECT_THAT(journal, ElementsAre("SaveSettings", "PruneTimeZones(Tokyo)", "PruneCountries(49)"));
  // The save made by the run already wrote the file. The line breaks at both ends of the substring
  // make sure that the keys stand as whole lines with nothing after their values.
  EXPECT_THAT(IniFile(), ::testing::HasSubstr("\r\nMyTimeZone=Tokyo\r\nCountryList=1\r\nMyCountry=49\r\n"));
  w.show();
  EXPECT_TRUE(w.close());
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
}

// The first three members are fed to the version query; the last two are the flags the window must
// derive from them.
struct PlatformCase {
  bool query_succeeds;
  std::uint32_t platform_id;
  std::uint32_t minor;
  bool is_nt;
  bool is_me;
};

// Joins the window fixture with the parameter interface, so that each row below runs as its own
// test with a fresh fixture.
class PlatformFlagsTest : public WindowTest,
                          public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(PlatformFlagsTest, FlagsAndUseOptFollowTheVersion) {
  const PlatformCase& c = GetParam();
  version.Set(c.platform_id, c.minor);
  // The row for a failed query still carries platform 2. Its flags are expected to be false all
  // the same, so the platform must not be taken over after a failure.
  if (!c.query_succeeds) version.Fail();
  QtTidraMain& w = Create();
  EXPECT_EQ(w.IsNT, c.is_nt);
  EXPECT_EQ(w.IsMe, c.is_me);
  // The option is hidden when either flag is set and stays available on the remaining versions.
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

INSTANTIATE_TEST_SUITE_P(
    Versions, PlatformFlagsTest,
    ::testing::Values(PlatformCase{true, 2, 0, true, false},   // NT family
                      PlatformCase{true, 2, 90, true, true},   // NT wins over the minor version
                      PlatformCase{true, 1, 90, false, true},  // Windows Me
                      PlatformCase{true, 0, 95, false, true},  // any platform with minor >= 90
                      PlatformCase{true, 1, 10, false, false},  // Windows 98
                      PlatformCase{true, 1, 0, false, false},   // Windows 95
                      PlatformCase{false, 2, 0, false, false}));  // failed query: zeros

// The first run breaks off at the deletion for the MSDOS box. The second, with the fault removed,
// goes through on the same window.
TEST_F(WindowTest, OperationThatThrowsEndsTheRunAndTheWindowStaysUsable) {
  version.Set(kVerPlatformWin32Nt, 1);
  QtTidraMain& w = Create();
  w.CheckBox("MSDOS")->setChecked(true);
  w.CheckBox("InfoTips")->setChecked(true);
  // The text selects the operation that throws. The call is entered in the journal even so, which
  // is why it counts as the fourth entry.
  cleanup.fail_at = "DeleteAllSubkeys";
  journal.clear();

  w.cbGO->click();

  EXPECT_EQ(journal.size(), 4u);  // save, two prunes, the failing deletion; nothing after it
  // rfind with start 0 can match only at the beginning, so a result of 0 means that the entry
  // starts with this name; the key in brackets is left open.
  EXPECT_EQ(journal.back().rfind("DeleteAllSubkeys", 0), 0u);
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre("operation failed"));
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), IsEmpty());
  // A failed operation ends the run but must not end the program.
  EXPECT_EQ(loop.quit_requests, 0);

  cleanup.fail_at.clear();
  journal.clear();
  w.cbGO->click();
  // The save, two prunes, the deletion that failed before and the InfoTip step make five.
  EXPECT_EQ(journal.size(), 5u);
  EXPECT_EQ(journal.back(), "StripInfoTips()");
  // The dialogs were not cleared between the runs, so a single message also proves that the first
  // run did not report success.
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre(J("レジストリの整理が終わりました")));
}

// The report expected whenever the save fails, in the run, on the close box and on cancel. It has
// to name the same path as the AutoSave test above.
const std::string kWriteError = J("/opt/tidra/tidra.ini に書き込めません");

// The save comes first so that a run does not change the registry when the settings cannot be
// kept. The attempt itself is in the journal, and nothing follows it.
TEST_F(WindowTest, SaveFailureStopsTheRunBeforeAnyOperation) {
  version.Set(kVerPlatformWin32Nt, 1);
  QtTidraMain& w = Create();
  FailSave(true);
  journal.clear();
  w.cbGO->click();
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  // The component's own message first, then the store's error in the report.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].kind, Kind::kMessage);
  EXPECT_EQ(dialogs.shown[0].text, "Can not save to IniFile");
  EXPECT_EQ(dialogs.shown[1].kind, Kind::kError);
  EXPECT_EQ(dialogs.shown[1].text, kWriteError);
  EXPECT_EQ(IniFile(), "");
}

// An accepted close does two things, one save and one quit request. Without the request the
// program would go on running with its window gone.
TEST_F(WindowTest, CloseBoxSavesAndMakesTheQuitRequest) {
  QtTidraMain& w = Create();
  w.show();
  journal.clear();
  EXPECT_TRUE(w.close());
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
}

TEST_F(WindowTest, FailureInFormCloseKeepsTheWindowOpen) {
  QtTidraMain& w = Create();
  w.show();
  FailSave(true);
  // close() returns false when the close event was refused, which is how a failed save holds the
  // window open and the user's changes with it.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(loop.quit_requests, 0);
  EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre("Can not save to IniFile"));
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(kWriteError));

  // Every later attempt runs FormClose again.
  FailSave(false);
  journal.clear();
  EXPECT_TRUE(w.close());
  EXPECT_THAT(journal, ElementsAre("SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
}

// Cancel puts the stored settings back into the controls before it closes. The save on closing
// then writes those restored values, so changes made since the last save are lost on purpose.
TEST_F(WindowTest, CancelRestoresThenClosesWhichSaves) {
  QtTidraMain& w = Create();
  w.show();
  journal.clear();
  w.cbCancel->click();
  EXPECT_THAT(journal, ElementsAre("LoadSettings", "SaveSettings"));
  EXPECT_EQ(loop.quit_requests, 1);
  EXPECT_THAT(dialogs.shown, IsEmpty());
}

// Covers both points at which cancel can break off. Each pass builds a new window and arms one
// failure.
TEST_F(WindowTest, CancelWhoseLoadOrSaveFailsLeavesTheWindowOpen) {
  for (bool load_fails : {true, false}) {
    SCOPED_TRACE(load_fails ? "load fails" : "save fails");
    // The fixture's list of dialogs outlives the window, so the second pass would otherwise still
    // see those of the first.
    dialogs.shown.clear();
    QtTidraMain& w = Create();
    w.show();
    // Has to follow Create, which does a load of its own and would run into the failure before the
    // click.
    FailLoad(load_fails);
    FailSave(!load_fails);
    journal.clear();
    w.cbCancel->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(loop.quit_requests, 0);
    if (load_fails) {
      EXPECT_THAT(journal, ElementsAre("LoadSettings"));  // the close never came
      EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre("Can not load from IniFile"));
      // The text of what() is left to the library, so it is asked for here and not written out.
      EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(std::bad_alloc().what()));
    } else {
      EXPECT_THAT(journal, ElementsAre("LoadSettings", "SaveSettings"));
      EXPECT_THAT(dialogs.Texts(Kind::kMessage), ElementsAre("Can not save to IniFile"));
      EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(kWriteError));
    }
    // Cleared for the next pass, whose Create must be able to load.
    FailLoad(false);
    FailSave(false);
  }
}

// The exception cuts off the rest of the creation step, the load included, but not the window: the
// controls keep their designed state and one error is shown.
TEST_F(WindowTest, ExceptionInCreateIsReportedAndTheWindowStillOpens) {
  windows_directory.path.clear();  // GetWindowsDir raises when there is no Windows directory
  QtTidraMain& w = Create();
  EXPECT_EQ(dialogs.Texts(Kind::kError).size(), 1u);
  EXPECT_THAT(journal, IsEmpty());  // LoadSettings skipped
  EXPECT_TRUE(w.CheckBox("UserSoftware")->isChecked());
  EXPECT_EQ(w.pos(), QPoint(192, 107));  // the designed position, seen only without a load
}

// The settings file of a first start, as the close box leaves it: section "Tidra", the position,
// then every check box and both fields in the order they stand among the window's children.
// UseOpt is stored also while hidden; labels and buttons get no key.
TEST_F(WindowTest, FirstCloseWritesTheFifteenKeysInChildOrder) {
  version.Set(kVerPlatformWin32Nt, 1);  // UseOpt hidden
  QtTidraMain& w = Create();
  EXPECT_EQ(IniFile(), "");  // a load never makes the file
  w.show();
  ASSERT_TRUE(w.close());
  EXPECT_EQ(IniFile(),
            "[Tidra]\r\nTidraMainTop=0\r\nTidraMainLeft=0\r\nUserSoftware=1\r\n"
            "MachineSoftware=1\r\nMSDOS=0\r\nOldApplication=0\r\nWin16BadApplication=0\r\n"
            "Win32BadApplication=0\r\nTimeZone=0\r\nMyTimeZone=Tokyo\r\nCountryList=0\r\n"
            "MyCountry=81\r\nInfoTips=0\r\nCursorData=0\r\nUseOpt=0\r\n");
}

// Two starts of the program over one settings file.
class RememberedSettingsTest : public WindowTest {
 protected:
  // Set once for all windows of a test, as each Create queries the version again. On the NT family
  // UseOpt is hidden, so these tests also cover keeping a hidden box.
  RememberedSettingsTest() { version.Set(kVerPlatformWin32Nt, 1); }

  // Ends the running window and starts the program again.
  QtTidraMain& Restart() {
    // The old window goes before the new one is built, so two never run over the file together. A
    // reference to the earlier window must not be used after this call.
    window.reset();
    return Create();
  }

  // Changes every kind of thing the file keeps.
  static void Change(QtTidraMain& w, QPoint pos, bool tick, const char* zone, const char* country) {
    w.move(pos);
    // This box is ticked by default and MSDOS is not. The opposite values mean that tick = true
    // moves both away from their defaults, so a load that did nothing would be noticed.
    w.CheckBox("UserSoftware")->setChecked(!tick);
    w.CheckBox("MSDOS")->setChecked(tick);
    w.UseOpt->setChecked(tick);
    w.MyTimeZone->setText(QString::fromUtf8(zone));
    w.MyCountry->setText(QString::fromUtf8(country));
  }

  // Mirrors Change: called with the same arguments, it passes only if each of those settings came
  // back.
  static void ExpectState(QtTidraMain& w, QPoint pos, bool tick, const char* zone,
                          const char* country) {
    EXPECT_EQ(w.pos(), pos);
    EXPECT_EQ(w.CheckBox("UserSoftware")->isChecked(), !tick);
    EXPECT_EQ(w.CheckBox("MSDOS")->isChecked(), tick);
    EXPECT_EQ(w.UseOpt->isChecked(), tick);
    EXPECT_EQ(w.MyTimeZone->text(), QString::fromUtf8(zone));
    EXPECT_EQ(w.MyCountry->text(), QString::fromUtf8(country));
  }
};

TEST_F(RememberedSettingsTest, OptionsChangedAndClosedAreBackAtTheNextStart) {
  QtTidraMain& first = Create();
  first.show();
  Change(first, {30, 40}, true, "東京", "49");
  ASSERT_TRUE(first.close());

  QtTidraMain& second = Restart();
  ExpectState(second, {30, 40}, true, "東京", "49");
  EXPECT_THAT(dialogs.shown, IsEmpty());
}

TEST_F(RememberedSettingsTest, OptionsChangedThenQuitAreDropped) {
  QtTidraMain& first = Create();
  first.show();
  Change(first, {30, 40}, true, "東京", "49");
  ASSERT_TRUE(first.close());

  QtTidraMain& second = Restart();
  second.show();
  // Differs from the stored state in each argument, so a value that slips through the cancel shows
  // up.
  Change(second, {5, 6}, false, "GMT", "1");
  journal.clear();
  second.cbCancel->click();
  EXPECT_THAT(journal, ElementsAre("LoadSettings", "SaveSettings"));
  // The window has closed but its object still exists, so the controls can be read.
  ExpectState(second, {30, 40}, true, "東京", "49");  // restored before it closed

  // The save made by the cancelled window has written the file again; the third start proves that
  // it wrote the restored values.
  QtTidraMain& third = Restart();
  ExpectState(third, {30, 40}, true, "東京", "49");
}

// The field takes the stored text as it stands; the run reads its value by the spin edit's rules,
// unclamped (MinValue for text that is no number).
TEST_F(RememberedSettingsTest, StoredCountryTextGoesIntoTheFieldUnchanged) {
  struct Case {
    const char* stored;
    const char* argument;
  };
  // "12345" is longer than the field's limit of 4 and above its maximum 9999, and "-3" lies below
  // its minimum 0; both still reach the operation as they are.
  for (const Case& c : {Case{"12345", "PruneCountries(12345)"}, Case{"-3", "PruneCountries(-3)"},
                        Case{"abc", "PruneCountries(0)"}}) {
    SCOPED_TRACE(c.stored);
    // The file is written before Restart, because the load happens in Create. It also unticks the
    // two boxes that start ticked, leaving the country step as the only operation.
    SetIniFile(std::string("[Tidra]\r\nCountryList=1\r\nUserSoftware=0\r\nMachineSoftware=0\r\n") +
               "MyCountry=" + c.stored + "\r\n");
    QtTidraMain& w = Restart();
    EXPECT_EQ(w.MyCountry->text(), c.stored);
    journal.clear();
    w.cbGO->click();
    EXPECT_THAT(journal, ElementsAre("SaveSettings", c.argument));
  }
}

}  // namespace
}  // namespace tidra::testing
