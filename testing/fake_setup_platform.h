#pragma once
// Every system service of the main window as a double, and the SetupPlatform over them: the
// version, the Windows directory and the executable scripted, files at Windows paths in memory,
// started processes and restarts counted, boxes recorded, an in-memory registry, and the
// clean-ups written into journal, the backups, the keep list and the history kept in memory.

#include <string>
#include <vector>

#include "core/app/setup.h"
#include "core/registry/memory_store.h"
#include "testing/fake_backup_folder.h"
#include "testing/fake_system.h"
#include "testing/fake_ui.h"
#include "testing/fake_user_files.h"
#include "testing/faulty_file_system.h"
#include "testing/recording_cleanup.h"

namespace tidra::testing {

struct FakeSetupPlatform {
  // The platform over these doubles, with the settings file where settings_files keeps it.
  SetupPlatform Platform(AutoIniHost& settings_host, FileSystem& settings_files) {
    return {version,   windows_directory, executable, arguments, files,         processes,
            restart,   dialogs,           loop,       registry,  cleanup,       settings_host,
            settings_files, backups,      user_files};
  }

  std::vector<std::string> journal;

  FakeVersionQuery version;
  FakeWindowsDirectory windows_directory;
  FakeExecutablePath executable;
  FakeProgramArguments arguments;
  FaultyFileSystem files;  // over its own MemoryFileSystem
  FakeProcessStarter processes;
  FakeRestartRequest restart;
  FakeDialogs dialogs;
  FakeEventLoop loop;
  MemoryStore registry;
  RecordingCleanup cleanup{journal};
  FakeUserFiles user_files;
  FakeBackupFolder backups;
};

}  // namespace tidra::testing
