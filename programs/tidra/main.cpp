// tidra: the window. Works on the Wine prefix named by $WINEPREFIX, else the one the launchers
// keep or the user picks among those they keep, else ~/.wine. A first
// argument "msg" starts the follow-up run of the boot-time registry check.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/wine/backup_folder.h"
#include "backends/wine/prefix_finder.h"
#include "backends/wine/prefix_system.h"
#include "backends/wine/system_auto_ini_host.h"
#include "backends/wine/wine_prefix.h"
#include "backends/wine/wine_prefix_store.h"
#include "backends/wine/wine_server.h"
#include "core/app/application_title.h"
#include "core/app/backups.h"
#include "core/app/cleanup_operations.h"
#include "core/app/prefix_choice.h"
#include "core/app/scripted_session.h"
#include "core/platform/file_system.h"
#include "core/registry/memory_store.h"
#include "core/text/cp932.h"
#include "core/text/translate.h"
#include "platform/posix/gettext_translator.h"
#include "platform/posix/posix_user_files.h"
#include "platform/posix/user_folders.h"
#include "ui/qt/main_window.h"
#include "ui/qt/prefix_chooser.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt/script_player.h"

namespace {

using tidra::TrLater;

// The one line the window prints, with status 1, where it has no display to open on.
constexpr const char* kNeedsDisplay = TrLater(
    "tidra: the window needs a display, and none can be opened here; "
    "tidra-cli does the same work from a terminal");

// True when the environment names a window system to open on: an X display, a Wayland display,
// or a platform chosen for Qt by hand. Whether it opens, Qt finds out (QtApplication).
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidra;
  // The window's own texts are Japanese whatever the locale; the language chosen here is that
  // of the lines it writes to a terminal.
  posix::InstallUserLanguage();
  const char* needs_display = Tr(kNeedsDisplay);
  if (!DisplayNamed()) {
    std::fprintf(stderr, "%s\n", needs_display);
    return 1;
  }
  // Past the file-size limit (ulimit -f) a write fails and the run says so in its error box,
  // instead of the process ending without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // The command line is the program's own: the toolkit gets the program's name alone, so that it
  // neither removes nor acts on options of its own (-style, -reverse, -platform, ...).
  ArgvArguments arguments(argc, argv);
  QtApplication application(argc > 0 ? argv[0] : nullptr, needs_display);
  const std::string executable = application.ExecutablePath();

  std::unique_ptr<ScriptedSession> scripted;
  try {
    scripted = ScriptedSession::FromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(e.what()).c_str());
    return 2;
  }
  QtDialogs qt_dialogs(ApplicationTitle(Utf8ToCp932(executable)));
  Dialogs& dialogs = scripted ? static_cast<Dialogs&>(*scripted) : qt_dialogs;

  // A missing prefix, or one a Wine server serves, ends the program here with nothing written.
  // One exception: the follow-up run. `wineboot --restart` starts it from RunOnce while its
  // server runs and waits for it, so refusing would leave the checker lines behind for good. It
  // touches only AUTOEXEC.BAT, so it runs over an empty registry that nothing is written to, and
  // the program then ends whatever happened.
  //
  // Started without WINEPREFIX, as from the desktop menu, it opens the one prefix the launchers
  // keep, or asks which where they keep several (Steam keeps one for each game).
  const std::vector<FoundPrefix> found =
      wine::FindPrefixes(wine::LauncherHome::FromEnvironment()).prefixes;
  const char* named = std::getenv("WINEPREFIX");
  const PrefixStart start = DecidePrefix(named != nullptr && *named != '\0',
                                         arguments.FirstArgument() == "msg", found, posix::LastPickedPrefix());
  std::string dir = start.how == PrefixStart::How::kThis ? start.path : DefaultPrefixDir();
  if (start.how == PrefixStart::How::kAsk) {
    const std::optional<std::size_t> pick = ChoosePrefix(found, start.preselected);
    if (!pick) return 0;
    dir = found[*pick].path;
    posix::RememberPickedPrefix(dir);
  }
  const WinePrefix prefix(dir);
  std::unique_ptr<RegistryStore> registry;
  bool follow_up_only = false;
  try {
    registry = wine::WinePrefixStore::Open(prefix.Dir());
  } catch (const Exception& e) {
    if (!wine::IsPrefixServed(e) || arguments.FirstArgument() != "msg") {
      dialogs.ReportError(e.what());
      return 1;
    }
    registry = std::make_unique<MemoryStore>();
    follow_up_only = true;
  } catch (const std::exception& e) {
    dialogs.ReportError(e.what());
    return 1;
  }

  PrefixSystem system(prefix, *registry, executable);
  PrefixFileSystem files(prefix, FileSystem::Default());
  StoreCleanupOperations cleanup(*registry);
  QtEventLoop loop;
  // The settings file is a host file beside the executable (build/tidra.ini), not one of the
  // prefix's.
  SystemAutoIniHost settings_host(executable, prefix, system, dialogs);
  // Each run keeps what it deletes in the user's state folder, named after the prefix.
  PrefixBackupFolder backups(prefix.Dir());
  // A launcher's prefix (Steam's are all named "pfx") gives its backups the launcher's names.
  const FoundPrefix described = Described(prefix.Dir(), found);
  if (described.source != "wine") backups.SetName(BackupStem(described));
  backups.Describe(described.source, described.name);
  posix::PosixUserFiles user_files;
  SetupPlatform platform{system,  system,        system,    arguments,             files,
                         system,  system,        dialogs,   loop,                  *registry,
                         cleanup, settings_host, FileSystem::Default(), backups,
                         user_files};

  QtTidraMain TidraMain(platform);
  loop.SetMainWindow(&TidraMain);
  if (follow_up_only) loop.RequestQuit();
  if (scripted) PlayScript(*scripted, TidraMain, [&loop] { return loop.QuitRequested(); });
  return loop.Run();
}
