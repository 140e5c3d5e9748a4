#include "core/app/setup.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "core/app/backups.h"
#include "core/app/cleanup_operations.h"
#include "core/app/cleanup_steps.h"
#include "core/app/history.h"
#include "core/app/kept_names.h"
#include "core/platform/backup_folder.h"
#include "core/platform/file_system.h"
#include "core/platform/line_file.h"
#include "core/platform/system.h"
#include "core/platform/user_files.h"
#include "core/platform/ui.h"
#include "core/platform/windows_directory.h"
#include "core/registry/keep_list.h"
#include "core/registry/keeping_store.h"
#include "core/registry/recording_store.h"
#include "core/registry/reg_export.h"
#include "core/registry/winutil.h"
#include "core/settings/auto_ini.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/line_list.h"
#include "core/text/translate.h"

namespace tidra {

TTidraMain::TTidraMain(TTidraMainView& view, SetupPlatform& platform,
                       std::span<const CleanupRow> steps)
    : view_(view), platform_(platform), steps_(steps) {}

TTidraMain::~TTidraMain() = default;

void TTidraMain::FormCreate() {
  OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof info;
  platform_.version.GetVersionExA(info);  // a failed query leaves the zeros
  IsNT = info.dwPlatformId == kVerPlatformWin32Nt;
  IsMe = info.dwMinorVersion >= 90;
  if (IsMe || IsNT) view_.CheckBox("UseOpt").Hide();

  AutoexecPath = GetWindowsDir(platform_.windows_directory).substr(0, 3) + "AUTOEXEC.BAT";

  if (platform_.arguments.FirstArgument() == "msg") FinishRegistryCheck();

  view_.AutoSave().LoadSettings();
}

void TTidraMain::FormClose() { view_.AutoSave().SaveSettings(); }

void TTidraMain::cbCancelClick() {
  view_.AutoSave().LoadSettings();
  Close();
}

void TTidraMain::Close() {
  FormClose();
  view_.Hide();
  platform_.loop.RequestQuit();
}

namespace {

// The clean-ups whose check boxes are ticked, from top to bottom; the value to keep is read from
// its field only for the step that keeps one, exactly as typed.
template <typename Run>
void ForEachTicked(TTidraMainView& view, std::span<const CleanupRow> steps, Run run) {
  for (const CleanupRow& row : steps) {
    if (!view.CheckBox(row.control).Checked()) continue;
    const std::string zone =
        row.kept == KeptValue::kTimeZone ? view.Edit(row.kept_control).Text() : "";
    const std::int32_t country =
        row.kept == KeptValue::kCountry ? view.Spin(row.kept_control).Value() : 0;
    run(row, zone, country);
  }
}

// What a run keeps in its backup: the file (none when the run deletes nothing) and how many keys
// and values go.
struct SavedBackup {
  std::optional<std::string> path;
  int keys = 0;
  int values = 0;
};

SavedBackup Counted(const std::vector<RecordedDeletion>& deletions) {
  SavedBackup counted;
  for (const RecordedDeletion& d : deletions) {
    ++(d.what == RecordedDeletion::What::kValue ? counted.values : counted.keys);
  }
  return counted;
}

// Keeps what the run will delete in a new file of the user's backup folder before its first
// deletion: the ticked clean-ups run once over the recording layer, which deletes nothing, and
// the record is saved as a regedit file. A run that will delete nothing saves nothing. A country
// that is no number stops this pass where it will stop the real one, so the file holds what goes
// before it, and the real pass raises it. A file that cannot be saved raises, and nothing goes.
// With a keep list, the pass goes through the keeping layer too, so the file holds only what goes.
// Gives what was saved and how much the run will delete, for the history.
SavedBackup SaveBackup(TTidraMainView& view, std::span<const CleanupRow> steps, SetupPlatform& platform,
                       const KeepList& keep) {
  RecordingStore recording(platform.registry);
  std::optional<KeepingStore> keeping;
  if (!keep.empty()) keeping.emplace(recording, keep);
  StoreCleanupOperations operations(keeping ? static_cast<RegistryStore&>(*keeping) : recording);
  try {
    ForEachTicked(view, steps,
                  [&operations](const CleanupRow& row, std::string_view zone,
                                std::int32_t country) {
                    RunCleanupStep(operations, row, zone, country);
                  });
  } catch (const Exception& e) {
    if (e.kind() != ErrorKind::kConvert) throw;
  }
  if (recording.Record().empty()) return {};
  const std::u16string current_user = CurrentUserPath(platform.registry);
  SavedBackup saved = Counted(recording.Record());
  saved.path = platform.backups.SaveNew(RegeditFileBytes(WithOrigin(
      RegeditText(BackupKeys(recording.Record(), current_user)), platform.backups.Origin())));
  return saved;
}

// The user's keep list; a list that cannot be read raises, in the reader's language, before
// anything is deleted.
KeepList ReadKeptEntries(SetupPlatform& platform) {
  try {
    return ReadKeepList(platform.user_files);
  } catch (const Exception& e) {
    throw Exception(e.kind(), Utf8ToCp932(Fill(Tr("The keep list cannot be read: %s; nothing was deleted"),
                                               {Cp932ToUtf8(e.what())})));
  }
}

// The window's run as the history records it (core/app/history.h): once it ends, when it had
// something to delete, done or failed on its way; a run stopped before its backup was saved
// deleted nothing. A history that cannot be written changes nothing of the run or of what
// the window shows: one line on standard error says so.
class WindowRunRecord {
 public:
  WindowRunRecord(TTidraMainView& view, std::span<const CleanupRow> steps, SetupPlatform& platform)
      : platform_(platform), record_(NewHistoryRecord("tidra", platform.backups.Origin())) {
    ForEachTicked(view, steps, [this](const CleanupRow& row, std::string_view, std::int32_t) {
      record_.cleanups.emplace_back(row.option);
    });
    if (const std::string launcher = platform.backups.Launcher(); !launcher.empty()) {
      record_.launcher = launcher;
      record_.name = platform.backups.LauncherName();
    }
  }

  void Saved(SavedBackup saved) {
    record_.backup = std::move(saved.path);
    record_.keys = saved.keys;
    record_.values = saved.values;
  }
  void Failed(const std::string& message) {
    record_.failed = true;
    record_.message = Cp932ToUtf8(message);
    if (record_.keys + record_.values > 0) Append();
  }
  void Done() {
    if (record_.keys + record_.values > 0) Append();
  }

 private:
  void Append() {
    try {
      AppendHistory(platform_.user_files, record_);
    } catch (const Exception& e) {
      std::cerr << "tidra: " << Fill(Tr("the run was not recorded in the history: %s"), {Cp932ToUtf8(e.what())})
                << '\n';
    }
  }

  SetupPlatform& platform_;
  HistoryRecord record_;
};

// A kept zone or country that names none of the registry's would leave nothing of its list to
// keep: the run deletes nothing then, and the error names the close ones.
void CheckKeptNames(TTidraMainView& view, std::span<const CleanupRow> steps,
                    RegistryStore& registry) {
  std::optional<std::string> zone;
  std::optional<std::int32_t> country;
  ForEachTicked(view, steps,
                [&](const CleanupRow& row, std::string_view kept_zone, std::int32_t kept_country) {
                  if (row.kept == KeptValue::kTimeZone) zone = std::string(kept_zone);
                  if (row.kept == KeptValue::kCountry) country = kept_country;
                });
  if (const std::optional<std::string> unknown = KeptNameNotFound(registry, zone, country)) {
    throw Exception(ErrorKind::kOther, Utf8ToCp932(Fill(Tr("%s; nothing was deleted"), {*unknown})));
  }
}

}  // namespace

void TTidraMain::cbGOClick() {
  view_.AutoSave().SaveSettings();
  const KeepList keep = ReadKeptEntries(platform_);
  // The run is recorded in the history as it ends, done or failed.
  WindowRunRecord record(view_, steps_, platform_);
  try {
    CheckKeptNames(view_, steps_, platform_.registry);
    record.Saved(SaveBackup(view_, steps_, platform_, keep));

    // With no keep list the run is exactly what it always was; with one, the clean-ups go through
    // the layer that keeps what it names.
    std::optional<KeepingStore> keeping;
    std::optional<StoreCleanupOperations> kept_operations;
    if (!keep.empty()) {
      keeping.emplace(platform_.registry, keep);
      kept_operations.emplace(*keeping);
    }
    CleanupOperations& operations = kept_operations ? *kept_operations : platform_.cleanup;
    ForEachTicked(view_, steps_,
                  [&operations](const CleanupRow& row, std::string_view zone, std::int32_t country) {
                    RunCleanupStep(operations, row, zone, country);
                  });
  } catch (const std::exception& e) {
    record.Failed(e.what());
    throw;
  }
  record.Done();

  if (IsNT) {
    platform_.dialogs.ShowMessage(Utf8ToCp932("レジストリの整理が終わりました"));
  } else if (IsMe) {
    StartRegistryCheck();
  } else {
    ScheduleRegistryCheck();
  }
}

bool TTidraMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    platform_.dialogs.ReportError(e.what());
  } catch (...) {
    platform_.dialogs.ReportError(Utf8ToCp932("予期しないエラーが発生しました"));
  }
  return false;
}

bool TTidraMain::CloseQuery() {
  if (!Guarded([this] { FormClose(); })) return false;
  platform_.loop.RequestQuit();
  return true;
}

namespace {

constexpr std::string_view kCheckerFix = "scanreg /fix";
constexpr std::string_view kCheckerOpt = "scanreg /opt";
constexpr std::string_view kRunOnceKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Holds a new line list in the field for one edit and releases it on every path.
class EditedLines {
 public:
  explicit EditedLines(std::unique_ptr<LineList>& field) : field_(field) {
    field_ = std::make_unique<LineList>();
  }
  ~EditedLines() { field_.reset(); }
  EditedLines(const EditedLines&) = delete;
  EditedLines& operator=(const EditedLines&) = delete;
  LineList& operator*() const { return *field_; }
  LineList* operator->() const { return field_.get(); }

 private:
  std::unique_ptr<LineList>& field_;
};

}  // namespace

void TTidraMain::StartRegistryCheck() {
  std::string command = GetWindowsDir(platform_.windows_directory);
  if (!EndsWithCharacter(command, '\\')) command += '\\';
  command += "COMMAND\\";
  command += kCheckerFix;
  platform_.processes.StartHidden(command);  // a failed start goes unnoticed
}

void TTidraMain::ScheduleRegistryCheck() {
  const std::string question = Utf8ToCp932(
      "レジストリの整理が終わりました\r\n\r\n"
      "すべてのアプリケーションを終了してください\r\n\r\n"
      "OKを押すとWindowsを再起動してレジストリを圧縮します");
  if (!platform_.dialogs.Confirm(question)) return;

  EditedLines lines(AutoexecLines);
  if (platform_.files.FileExists(AutoexecPath)) LoadFromFile(*lines, platform_.files, AutoexecPath);
  if (lines->Find(kCheckerFix) < 0) lines->Append(std::string(kCheckerFix));
  if (view_.CheckBox("UseOpt").Checked() && lines->Find(kCheckerOpt) < 0) {
    lines->Append(std::string(kCheckerOpt));
  }
  SaveToFile(*lines, platform_.files, AutoexecPath);

  // Quoted when it holds a blank, so that the follow-up start still sees "msg" first.
  std::string command = platform_.executable.ModuleFileName();
  if (FindByte(command, ' ') != std::string::npos) command = "\"" + command + "\"";
  WriteRegString(platform_.registry, kRunOnceKey, "Tidra", command + " msg");

  platform_.restart.RequestRestart();
}

void TTidraMain::FinishRegistryCheck() {
  {
    EditedLines lines(AutoexecLines);
    if (platform_.files.FileExists(AutoexecPath)) {
      LoadFromFile(*lines, platform_.files, AutoexecPath);
    }
    for (int i; (i = lines->Find(kCheckerFix)) >= 0;) lines->Delete(static_cast<std::size_t>(i));
    for (int i; (i = lines->Find(kCheckerOpt)) >= 0;) lines->Delete(static_cast<std::size_t>(i));
    SaveToFile(*lines, platform_.files, AutoexecPath);
    if (lines->Count() == 0) platform_.files.RemoveFile(AutoexecPath);  // failure unnoticed
  }
  platform_.dialogs.ShowInformation(Utf8ToCp932("レジストリの最適化が完了しました"));
  platform_.loop.RequestQuit();
}

}  // namespace tidra
