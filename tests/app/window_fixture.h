/*
 * Gives a test a main window whose surroundings it scripts through the doubles before calling
 * Create(). The settings hooks and the clean-up double append to one journal, so a test can
 * compare the order of settings calls and clean-up operations together. Failures are switched on
 * through fail_save, fail_load and cleanup.fail_at, and a failing call is journalled before it
 * raises.
 */
#pragma once
// The main window over doubles: scripted version, dialogs and event loop, an in-memory registry
// and files at Windows paths, and a journal of the settings calls and clean-up operations.

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cleanup_operations.h"
#include "app/setup.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/fake_ui.h"
#include "platform/testing/faulty_file_system.h"
#include "registry/memory_store.h"
#include "tests/platform/qt_application.h"
#include "text/cp932.h"
#include "text/exception.h"

namespace tidra::testing {

inline std::string J(const char* utf8) { return Utf8ToCp932(utf8); }

class RecordingCleanup : public CleanupOperations {
 public:
  explicit RecordingCleanup(std::vector<std::string>& journal) : journal_(journal) {}

  void PruneEmptySubkeys(std::string_view path) override { Note("PruneEmptySubkeys", path); }
  void DeleteAllSubkeys(std::string_view path) override { Note("DeleteAllSubkeys", path); }
  void PruneTimeZones(std::string_view kept) override { Note("PruneTimeZones", kept); }
  void PruneCountries(std::int32_t kept) override {
    Note("PruneCountries", std::to_string(kept));
  }
  void StripInfoTips() override { Note("StripInfoTips", ""); }
  void PruneCursorSchemes() override { Note("PruneCursorSchemes", ""); }

  // The operation whose journal entry begins with this text raises instead of returning.
  std::string fail_at;

 private:
  // The entry is written before the raise, so a failed operation still shows in the journal.
  // fail_at is matched as a prefix: "PruneCountries" fails the call whatever its argument,
  // "PruneCountries(81)" only that one.
  void Note(std::string_view op, std::string_view arg) {
    std::string entry = std::string(op) + "(" + std::string(arg) + ")";
    journal_.push_back(entry);
    if (!fail_at.empty() && entry.rfind(fail_at, 0) == 0) throw Exception("operation failed");
  }
  std::vector<std::string>& journal_;
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    TAutoIni::on_save = [this] {
      journal.push_back("SaveSettings");
      if (fail_save) throw Exception("Can not save to IniFile");
    };
    TAutoIni::on_load = [this] {
      journal.push_back("LoadSettings");
      if (fail_load) throw Exception("Can not load from IniFile");
    };
  }
  // The window goes first, while the hooks still work, so a save made during its destruction is
  // journalled. The hooks are static and capture this, so they must be cleared before the fixture
  // is gone.
  ~WindowTest() override {
    window.reset();
    TAutoIni::on_save = nullptr;
    TAutoIni::on_load = nullptr;
  }

  // Creates the window, which runs FormCreate.
  TTidraMain& Create() {
    // On a second call the new window is built before the old one is destroyed.
    window = std::make_unique<TTidraMain>(platform);
    return *window;
  }

  std::vector<std::string> journal;
  bool fail_save = false;
  bool fail_load = false;

  FakeVersionQuery version;
  FakeWindowsDirectory windows_directory;
  FakeExecutablePath executable;
  FakeProgramArguments arguments;
  FaultyFileSystem files;
  FakeProcessStarter processes;
  FakeRestartRequest restart;
  FakeDialogs dialogs;
  FakeEventLoop loop;
  MemoryStore registry;
  // Keeps a reference to journal, which therefore has to be declared above it.
  RecordingCleanup cleanup{journal};
  SetupPlatform platform{version, windows_directory, executable, arguments, files, processes,
                         restart, dialogs,  loop,     registry,  cleanup};
  // Declared last, so that even without the reset in the destructor it would go before the doubles
  // it was built over.
  std::unique_ptr<TTidraMain> window;
};

}  // namespace tidra::testing
