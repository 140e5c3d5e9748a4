#pragma once
// Module Setup: the main window TTidraMain, its handlers, the clean-up run and the boot-time
// registry check. The window is thin: every system service it uses comes in through
// SetupPlatform, so tests run it over doubles and the program over a Wine prefix.

#include <QWidget>
#include <memory>
#include <string>

#include "ui/qt/sp_edit.h"
#include "ui/qt/tovak_button.h"
#include "ui/qt/qt_auto_ini.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;

namespace tidra {

class AutoIniHost;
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
};

class TTidraMain : public QWidget {
  Q_OBJECT

 public:
  // Creates every control in its built-in state, then runs FormCreate under the handler guard.
  explicit TTidraMain(SetupPlatform& platform, QWidget* parent = nullptr);
  ~TTidraMain() override;

  // Components, in declared order; the window owns them.
  TTovakButton* cbCancel = nullptr;
  TTovakButton* cbGO = nullptr;
  QCheckBox* UserSoftware = nullptr;
  QCheckBox* MachineSoftware = nullptr;
  QtAutoIni* AutoSave = nullptr;
  QCheckBox* MSDOS = nullptr;
  QCheckBox* OldApplication = nullptr;
  QCheckBox* Win16BadApplication = nullptr;
  QCheckBox* Win32BadApplication = nullptr;
  QCheckBox* TimeZone = nullptr;
  QLineEdit* MyTimeZone = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CountryList = nullptr;
  QLabel* Label2 = nullptr;
  TSpEdit* MyCountry = nullptr;
  QCheckBox* InfoTips = nullptr;
  QCheckBox* CursorData = nullptr;
  QCheckBox* UseOpt = nullptr;
  bool IsMe = false;
  std::string AutoexecPath;  // Windows path, code page 932
  std::unique_ptr<LineList> AutoexecLines;  // only while the boot-time check edits the file
  bool IsNT = false;

  // Event handlers. They raise; the guard around each event turns that into the error report.
  void cbCancelClick();
  void FormCreate();
  void FormClose();
  void cbGOClick();

  // Boot-time registry check.
  void StartRegistryCheck();
  void ScheduleRegistryCheck();
  void FinishRegistryCheck();

  // Runs FormClose, then makes the quit request; an exception from FormClose leaves the window
  // open and reaches the caller.
  void Close();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateComponents();
  // Runs one event handler; an exception that leaves it is shown in the error report and goes no
  // further. False when one was raised.
  template <typename Handler>
  bool Guarded(Handler&& handler);

  SetupPlatform& platform_;
};

}  // namespace tidra
