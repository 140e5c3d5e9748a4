// The boot-time registry check: scheduling on Windows 95/98, the start on Windows Me and the
// follow-up run started with "msg".

#include <QCheckBox>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/registry/winutil.h"
#include "core/text/line_list.h"
#include "tests/ui/qt/window_fixture.h"

namespace tidra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = FakeDialogs::Kind;
using Op = FaultyFileSystem::Op;

constexpr const char* kAutoexec = "C:\\AUTOEXEC.BAT";
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Plays both halves of the check. Schedule clicks through the clean-up that writes the checker
// lines, the RunOnce value and the restart request; FollowUp then stands for the start after that
// restart. Only the window is replaced between them, so the follow-up finds the files and registry
// as scheduling left them.
class RegistryCheckTest : public WindowTest {
 protected:
  RegistryCheckTest() { version.Set(kVerPlatformWin32Windows, 10); }  // Windows 98

  // Goes straight to the stored contents, so looking at a file here neither meets an injected
  // failure nor adds to the counted calls.
  std::map<std::string, std::string>& Files() { return files.memory()->files; }
  bool HasAutoexec() { return Files().count(kAutoexec) != 0; }
  // Throws if there is no file, so ask HasAutoexec first where it may be missing.
  std::string Autoexec() { return Files().at(kAutoexec); }

  // The RunOnce value "Tidra" as stored (REG_SZ with its zero), or nullopt.
  std::optional<std::string> RunOnceValue() {
    KeyHandle key = 0;
    if (registry.OpenKey(RootKeyValue(RegKey::HKEY_LOCAL_MACHINE), kRunOnce, reg::kKeyRead,
                         &key) != reg::kSuccess) {
      return std::nullopt;
    }
    std::uint32_t type = 0;
    std::string data;
    // The status is kept until the key is closed, so that a missing value does not leave the key
    // open.
    RegStatus status = registry.QueryValue(key, "Tidra", &type, &data);
    registry.CloseKey(key);
    if (status != reg::kSuccess) return std::nullopt;
    EXPECT_EQ(type, reg::kRegSz);
    return data;
  }

  // Runs a clean-up with nothing ticked, answering the confirmation.
  void Schedule(bool use_opt, bool answer = true) {
    // An existing window is used again, which allows scheduling twice in one session. A test that
    // needs a new start resets window first.
    if (!window) Create();
    window->CheckBox("UserSoftware")->setChecked(false);
    window->CheckBox("MachineSoftware")->setChecked(false);
    window->UseOpt->setChecked(use_opt);
    // The answer has to be queued before the click, because the question is asked while click is
    // still running.
    dialogs.answers.push_back(answer);
    window->cbGO->click();
  }

  // Starts the program again with "msg": a new window runs the follow-up in its creation.
  void FollowUp() {
    // Set before Create, since the window reads it and runs the follow-up while it is being
    // created.
    arguments.first = "msg";
    window.reset();
    Create();
  }

  const std::string kQuestion = J(
      "レジストリの整理が終わりました\r\n\r\nすべてのアプリケーションを終了してください\r\n\r\n"
      "OKを押すとWindowsを再起動してレジストリを圧縮します");
  const std::string kDone = J("レジストリの最適化が完了しました");
};

TEST_F(RegistryCheckTest, SchedulingWithoutAutoexecMakesOneWithTheCheckerLines) {
  for (bool use_opt : {false, true}) {
    SCOPED_TRACE(use_opt);
    Files().clear();
    Schedule(use_opt);
    EXPECT_EQ(Autoexec(), use_opt ? "scanreg /fix\r\nscanreg /opt\r\n" : "scanreg /fix\r\n");
  }
  EXPECT_THAT(dialogs.Texts(Kind::kConfirm), ElementsAre(kQuestion, kQuestion));
  // Both passes write the same value name, so one entry remains. A path without blanks is stored
  // without quotes.
  EXPECT_EQ(RunOnceValue(), std::string("C:\\TIDRA\\TIDRA.EXE msg") + '\0');
  // One request for each pass of the loop.
  EXPECT_EQ(restart.requests, 2);
  EXPECT_FALSE(window->AutoexecLines);
  EXPECT_THAT(dialogs.Texts(Kind::kError), IsEmpty());
}

// One round trip: the file before, after scheduling and after the follow-up.
struct EditCase {
  const char* name;
  const char* before;           // nullptr: no AUTOEXEC.BAT
  bool use_opt;
  const char* after_schedule;   // nullptr: no file
  const char* after_follow_up;  // nullptr: no file
};

// Lines are matched without regard to case, but blanks count. Scheduling appends just the lines
// that are missing and moves none; the follow-up removes every match, including /opt lines that
// were there before. Saving turns LF and CR ends into CR LF and ends the last line as well: "a\rb"
// becomes "a\r\nb\r\n". A file left with no lines is deleted, while one empty line is enough to
// keep it.
const EditCase kEditCases[] = {
    {"existing lines stay in place", "@ECHO OFF\r\nPATH C:\\DOS\r\n", true,
     "@ECHO OFF\r\nPATH C:\\DOS\r\nscanreg /fix\r\nscanreg /opt\r\n",
     "@ECHO OFF\r\nPATH C:\\DOS\r\n"},
    {"capitals count as present", "SCANREG /FIX\r\n", false, "SCANREG /FIX\r\n", nullptr},
    {"blank-padded line does not match", " scanreg /fix\r\nscanreg /fix \r\n", false,
     " scanreg /fix\r\nscanreg /fix \r\nscanreg /fix\r\n", " scanreg /fix\r\nscanreg /fix \r\n"},
    {"opt line left when UseOpt clear", "scanreg /opt\r\nrem\r\n", false,
     "scanreg /opt\r\nrem\r\nscanreg /fix\r\n", "rem\r\n"},
    {"duplicates all removed, order kept",
     "a\r\nscanreg /fix\r\nb\r\nSCANREG /OPT\r\nscanreg /fix\r\nc\r\nscanreg /opt\r\n", true,
     "a\r\nscanreg /fix\r\nb\r\nSCANREG /OPT\r\nscanreg /fix\r\nc\r\nscanreg /opt\r\n",
     "a\r\nb\r\nc\r\n"},
    {"one empty line survives", "\r\n", true, "\r\nscanreg /fix\r\nscanreg /opt\r\n", "\r\n"},
    {"LF-only ends", "a\nb\n", false, "a\r\nb\r\nscanreg /fix\r\n", "a\r\nb\r\n"},
    {"CR-only ends", "a\rb", false, "a\r\nb\r\nscanreg /fix\r\n", "a\r\nb\r\n"},
    {"zero-byte file", "", false, "scanreg /fix\r\n", nullptr},
    {"no file", nullptr, true, "scanreg /fix\r\nscanreg /opt\r\n", nullptr},
};

TEST_F(RegistryCheckTest, ScheduleThenFollowUpEditsTheLines) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    Files().clear();
    if (c.before) Files()[kAutoexec] = c.before;
    // The previous row's FollowUp left "msg" here; without clearing it, the new window would run
    // the follow-up before anything was scheduled.
    arguments.first.clear();
    window.reset();
    Schedule(c.use_opt);
    // Stops here if there is no file, as Autoexec would throw.
    ASSERT_TRUE(HasAutoexec());
    EXPECT_EQ(Autoexec(), c.after_schedule);

    // Scheduling again before the restart adds nothing.
    Schedule(c.use_opt);
    EXPECT_EQ(Autoexec(), c.after_schedule);

    FollowUp();
    EXPECT_EQ(HasAutoexec(), c.after_follow_up != nullptr);
    if (c.after_follow_up) {
      EXPECT_EQ(Autoexec(), c.after_follow_up);
    }
  }
}

TEST_F(RegistryCheckTest, FollowUpAloneHandlesFilesNeverScheduled) {
  struct Case {
    const char* before;  // nullptr: no file
    const char* after;   // nullptr: no file
  };
  // A zero-byte file is deleted just like one with nothing but checker lines. In the fourth row
  // both matches go and the empty line after them stays, so the file is kept with a single line
  // end.
  const Case cases[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {"scanreg /fix\r\nscanreg /opt\r\n", nullptr},
      {"scanreg /fix\nscanreg /opt\n\n", "\r\n"},
      {"x\r\n", "x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(none)");
    Files().clear();
    if (c.before) Files()[kAutoexec] = c.before;
    FollowUp();
    EXPECT_EQ(HasAutoexec(), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(Autoexec(), c.after);
    }
  }
}

TEST_F(RegistryCheckTest, CancelChangesNothing) {
  // The bare LF would come back as CR LF if the file were saved, so even a rewrite without new
  // lines would show.
  Files()[kAutoexec] = "a\n";
  Schedule(true, /*answer=*/false);
  EXPECT_EQ(Autoexec(), "a\n");
  EXPECT_EQ(RunOnceValue(), std::nullopt);
  EXPECT_EQ(restart.requests, 0);
  // The question comes before the file is touched: a refusal means not even a read.
  EXPECT_EQ(files.Calls(Op::kRead) + files.Calls(Op::kWrite), 0);
  EXPECT_THAT(dialogs.Texts(Kind::kConfirm), ElementsAre(kQuestion));
}

// Without quotes the command would be split at the blank. The argument msg stays outside them.
TEST_F(RegistryCheckTest, RunOnceDataQuotesAPathWithABlank) {
  executable.path = "C:\\Program Files\\Tidra\\TIDRA.EXE";
  Schedule(false);
  EXPECT_EQ(RunOnceValue(), std::string("\"C:\\Program Files\\Tidra\\TIDRA.EXE\" msg") + '\0');
}

// Only the drive is taken from the Windows directory, so D:\WIN98 leads to D:\AUTOEXEC.BAT.
TEST_F(RegistryCheckTest, AutoexecLiesAtTheRootOfTheWindowsDrive) {
  windows_directory.path = "D:\\WIN98";
  Schedule(false);
  EXPECT_EQ(Files().at("D:\\AUTOEXEC.BAT"), "scanreg /fix\r\n");
}

// The file is loaded and saved before the RunOnce value is set and the restart requested. A
// failure in either file step therefore stops everything after it.
TEST_F(RegistryCheckTest, LoadOrSaveFailureLeavesAutoexecAndRegistryAlone) {
  struct Case {
    bool fail_read;
    const char* message;
  };
  const Case cases[] = {
      {true, "ファイル C:\\AUTOEXEC.BAT は開けません"},
      {false, "ファイル C:\\AUTOEXEC.BAT を作成できません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dialogs.shown.clear();
    Files()[kAutoexec] = "a\n";
    if (c.fail_read) {
      files.FailRead(kAutoexec);
    } else {
      files.FailWrite(kAutoexec);
    }
    Schedule(false);
    EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J(c.message)));
    EXPECT_EQ(Autoexec(), "a\n");
    EXPECT_EQ(RunOnceValue(), std::nullopt);
    EXPECT_EQ(restart.requests, 0);
    EXPECT_FALSE(window->AutoexecLines);
    // The window must be usable again after the error, so that the user can carry on.
    EXPECT_TRUE(window->isEnabled());
  }
}

// The checker line is already saved when the RunOnce value fails, and it is not taken back.
// Scheduling again adds no second one, because a line already present is not repeated.
TEST_F(RegistryCheckTest, RunOnceFailureKeepsTheLinesAndMakesNoRestart) {
  registry.DenyFullAccess(RootKeyValue(RegKey::HKEY_LOCAL_MACHINE), kRunOnce);
  Schedule(false);
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J("'Tidra' の設定に失敗しました")));
  EXPECT_EQ(Autoexec(), "scanreg /fix\r\n");
  EXPECT_EQ(RunOnceValue(), std::nullopt);
  EXPECT_EQ(restart.requests, 0);
  EXPECT_FALSE(window->AutoexecLines);
}

TEST_F(RegistryCheckTest, WindowsMeStartsTheCheckerHiddenWithNoBox) {
  // Minor version 90 makes the button start the checker directly, where 10 makes it edit
  // AUTOEXEC.BAT and ask for a restart.
  version.Set(kVerPlatformWin32Windows, 90);
  Create();
  window->UseOpt->setChecked(true);  // as a settings file could set it
  window->cbGO->click();
  // The ticked UseOpt has no effect here: the command carries /fix alone.
  EXPECT_THAT(processes.started, ElementsAre("C:\\WINDOWS\\COMMAND\\scanreg /fix"));
  EXPECT_THAT(dialogs.shown, IsEmpty());  // the failed start goes unnoticed too
  EXPECT_FALSE(HasAutoexec());
  EXPECT_EQ(restart.requests, 0);
}

TEST_F(RegistryCheckTest, CheckerCommandFollowsTheWindowsDirectory) {
  const struct {
    std::string dir, command;
  } cases[] = {
      {"C:\\WINDOWS\\", "C:\\WINDOWS\\COMMAND\\scanreg /fix"},
      {"C:\\", "C:\\COMMAND\\scanreg /fix"},
      // 表 ends in the byte 0x5C, which is no backslash of its own.
      {J("D:\\表"), J("D:\\表\\COMMAND\\scanreg /fix")},
  };
  version.Set(kVerPlatformWin32Windows, 90);
  for (const auto& c : cases) {
    processes.started.clear();
    windows_directory.path = c.dir;
    Create().cbGO->click();
    EXPECT_THAT(processes.started, ElementsAre(c.command));
  }
}

TEST_F(RegistryCheckTest, FollowUpOnEveryPlatformShowsTheBoxQuitsAndStillLoadsSettings) {
  struct Case {
    std::uint32_t platform, minor;
  };
  // Platform 2 is the Windows NT family; platform 1 is Windows Me with minor version 90, Windows
  // 98 with 10 and Windows 95 with 0. The outcome must be the same for them all.
  for (Case c : {Case{2, 1}, Case{1, 90}, Case{1, 10}, Case{1, 0}}) {
    SCOPED_TRACE(c.minor);
    version.Set(c.platform, c.minor);
    Files()[kAutoexec] = "scanreg /opt\r\n";
    dialogs.shown.clear();
    loop.quit_requests = 0;
    // Boxes are written to the same journal as LoadSettings, so a single list proves that the box
    // comes first and the settings are still loaded after it.
    dialogs.on_show = [this](const FakeDialogs::Shown& shown) {
      journal.push_back(shown.kind == Kind::kInformation ? "information" : "other box");
    };
    journal.clear();
    FollowUp();
    EXPECT_THAT(journal, ElementsAre("information", "LoadSettings"));
    EXPECT_THAT(dialogs.Texts(Kind::kInformation), ElementsAre(kDone));
    EXPECT_EQ(loop.quit_requests, 1);
    EXPECT_FALSE(HasAutoexec());
    EXPECT_FALSE(window->AutoexecLines);
  }
}

// The argument is compared whole: other capitals, a prefix, a longer word or a leading blank all
// give a normal start, which loads the settings and leaves AUTOEXEC.BAT alone.
TEST_F(RegistryCheckTest, OnlyTheExactFirstArgumentMsgStartsTheFollowUp) {
  Files()[kAutoexec] = "scanreg /fix\r\n";
  for (const char* first : {"MSG", "Msg", "msg2", "/msg", " msg", "", "ms"}) {
    SCOPED_TRACE(first);
    arguments.first = first;
    journal.clear();
    Create();
    EXPECT_THAT(journal, ElementsAre("LoadSettings"));
    EXPECT_EQ(loop.quit_requests, 0);
    EXPECT_THAT(dialogs.shown, IsEmpty());
    EXPECT_EQ(Autoexec(), "scanreg /fix\r\n");
  }
}

// The read error ends the follow-up before its closing box and its quit request, so the program
// stays open, though without its settings loaded.
TEST_F(RegistryCheckTest, FollowUpFailureLeavesTheProgramInNormalMode) {
  Files()[kAutoexec] = "scanreg /fix\r\n";
  files.FailRead(kAutoexec);
  FollowUp();
  EXPECT_THAT(dialogs.Texts(Kind::kError), ElementsAre(J("ファイル C:\\AUTOEXEC.BAT は開けません")));
  EXPECT_THAT(dialogs.Texts(Kind::kInformation), IsEmpty());
  EXPECT_EQ(loop.quit_requests, 0);
  EXPECT_THAT(journal, IsEmpty());  // LoadSettings skipped
  EXPECT_EQ(Autoexec(), "scanreg /fix\r\n");
  EXPECT_FALSE(window->AutoexecLines);
}

TEST_F(RegistryCheckTest, FailedDeletionGoesUnnoticed) {
  Files()[kAutoexec] = "scanreg /fix\r\n";
  files.FailDelete(kAutoexec);
  FollowUp();
  // The file is first saved without its checker lines and then deleted. A refused deletion thus
  // leaves a zero-byte file, not the old line, and a later scheduling can fill it again.
  EXPECT_EQ(Autoexec(), "");
  EXPECT_THAT(dialogs.Texts(Kind::kInformation), ElementsAre(kDone));
  EXPECT_EQ(loop.quit_requests, 1);
}

}  // namespace
}  // namespace tidra::testing
