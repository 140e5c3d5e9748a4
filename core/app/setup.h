#pragma once
// Module Setup: the main window TTidraMain, its handlers, the clean-up run and the boot-time
// registry check, over a view of the form that knows no toolkit. Every system service comes in
// through SetupPlatform and every control through TTidraMainView, so tests run the logic over
// doubles, and each front-end (ui/qt) makes the widgets, adapts them to the view and hands the
// toolkit's events to the handlers through Guarded.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/app/cleanup_steps.h"

namespace tidra {

class AutoIniHost;
class BackupFolder;
class CleanupOperations;
class Dialogs;
class EventLoop;
class ExecutablePath;
class FileSystem;
class LineList;
class ProcessStarter;
class ProgramArguments;
class RegistryStore;
class RestartRequest;
class TAutoIni;
class UserFiles;
class VersionQuery;
class WindowsDirectory;

struct SetupPlatform {
  VersionQuery& version;
  WindowsDirectory& windows_directory;
  ExecutablePath& executable;
  ProgramArguments& arguments;
  FileSystem& files;  // at Windows paths (code page 932)
  ProcessStarter& processes;
  RestartRequest& restart;
  Dialogs& dialogs;
  EventLoop& loop;
  RegistryStore& registry;
  CleanupOperations& cleanup;
  AutoIniHost& settings_host;  // for AutoSave
  FileSystem& settings_files;  // at host paths: the settings file
  BackupFolder& backups;       // where each run keeps what it deletes
  UserFiles& user_files;       // the keep list and the history of runs
};

// What the logic reads of a check box and does to it.
class CheckBoxView {
 public:
  virtual ~CheckBoxView() = default;
  virtual bool Checked() = 0;
  virtual void Hide() = 0;
};

// What the logic reads of a single-line edit: its text, cp932.
class EditView {
 public:
  virtual ~EditView() = default;
  virtual std::string Text() = 0;
};

// What the logic reads of the spin edit: its Value, read from its text.
class SpinEditView {
 public:
  virtual ~SpinEditView() = default;
  virtual std::int32_t Value() = 0;
};

// The form's components as the logic reaches them, by their names on the form, and the window.
// A name the form has no such control of raises. core/app/form_view.h makes one for any toolkit.
class TTidraMainView {
 public:
  virtual ~TTidraMainView() = default;

  virtual CheckBoxView& CheckBox(std::string_view name) = 0;
  virtual EditView& Edit(std::string_view name) = 0;
  virtual SpinEditView& Spin(std::string_view name) = 0;
  virtual TAutoIni& AutoSave() = 0;
  // Takes the window off the screen.
  virtual void Hide() = 0;
};

class TTidraMain {
 public:
  // view and platform outlive the form. Nothing runs yet: the front-end makes its controls, then
  // runs FormCreate under Guarded. A run goes through the clean-ups of steps, each where the
  // view's check box of its name is ticked.
  TTidraMain(TTidraMainView& view, SetupPlatform& platform,
             std::span<const CleanupRow> steps = CleanupTable());
  virtual ~TTidraMain();
  TTidraMain(const TTidraMain&) = delete;
  TTidraMain& operator=(const TTidraMain&) = delete;

  bool IsMe = false;
  std::string AutoexecPath;  // Windows path, code page 932
  std::unique_ptr<LineList> AutoexecLines;  // only while the boot-time check edits the file
  bool IsNT = false;

  // Event handlers. They raise; Guarded turns that into the error report.
  void cbCancelClick();
  void FormCreate();
  void FormClose();
  void cbGOClick();

  // Boot-time registry check.
  void StartRegistryCheck();
  void ScheduleRegistryCheck();
  void FinishRegistryCheck();

  // Runs FormClose, then hides the window and makes the quit request; an exception from
  // FormClose leaves the window open and reaches the caller.
  void Close();

  // Runs one event handler; an exception that leaves it is shown in the error report and goes
  // no further. False when one was raised. Every event of the front-end goes through here.
  bool Guarded(const std::function<void()>& handler);
  // The close box: FormClose under the guard, then the quit request. False, and the window is
  // to stay, when FormClose raised.
  bool CloseQuery();

 private:
  TTidraMainView& view_;
  SetupPlatform& platform_;
  std::span<const CleanupRow> steps_;
};

}  // namespace tidra
