// tidra.exe: the window, on the running system's registry. A first argument "msg" starts the
// follow-up run of the boot-time registry check.

#include <exception>
#include <memory>

#include "backends/win32/win32_registry_store.h"
#include "backends/win32/win32_system.h"
#include "backends/win32/win32_user_files.h"
#include "backends/win32/win32_window_services.h"
#include "core/app/application_title.h"
#include "core/app/cleanup_operations.h"
#include "core/app/scripted_session.h"
#include "core/platform/file_system.h"
#include "core/platform/system.h"
#include "ui/win32/main_window.h"
#include "ui/win32/script_player.h"
#include "ui/win32/win32_ui.h"

#include <windows.h>

namespace {

// Under the test hook the restart is noted in the log instead of made: a test never restarts the
// system it runs on.
class ScriptedRestart : public tidra::RestartRequest {
 public:
  explicit ScriptedRestart(tidra::ScriptedSession& session) : session_(session) {}
  void RequestRestart() override { session_.LogCommand("did", "restart"); }

 private:
  tidra::ScriptedSession& session_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tidra;
  using namespace tidra::win32;
  Win32System system;
  CommandLineArguments arguments;
  Win32Dialogs win32_dialogs(ApplicationTitle(system.ModuleFileName()));

  std::unique_ptr<ScriptedSession> scripted;
  try {
    scripted = ScriptedSession::FromEnvironment();
  } catch (const std::exception& e) {
    win32_dialogs.ReportError(e.what());
    return 2;
  }
  Dialogs& dialogs = scripted ? static_cast<Dialogs&>(*scripted) : win32_dialogs;
  std::unique_ptr<ScriptedRestart> scripted_restart;
  if (scripted) scripted_restart = std::make_unique<ScriptedRestart>(*scripted);
  RestartRequest& restart = scripted_restart ? static_cast<RestartRequest&>(*scripted_restart)
                                             : static_cast<RestartRequest&>(system);

  Win32RegistryStore registry;
  StoreCleanupOperations cleanup(registry);
  Win32EventLoop loop;
  // The settings file beside tidra.exe, else in %APPDATA%\Tidra\; a backup of each run in
  // %LOCALAPPDATA%\Tidra\backups\.
  Win32AutoIniHost settings_host(system, dialogs);
  Win32BackupFolder backups;
  Win32UserFiles user_files;
  SetupPlatform platform{system,  system,        system,    arguments,             Cp932PathFileSystem(),
                         system,  restart,       dialogs,   loop,                  registry,
                         cleanup, settings_host, FileSystem::Default(), backups,
                         user_files};

  Win32TidraMain TidraMain(platform);
  win32_dialogs.SetOwner(TidraMain.Handle());
  loop.SetMainWindow(TidraMain.Handle());
  loop.SetKeyFilter([&TidraMain](MSG& msg) { return TidraMain.TabKey(msg); });
  if (scripted) PlayScript(*scripted, TidraMain, [&loop] { return loop.QuitRequested(); });
  return loop.Run();
}
