#pragma once
// The main window over doubles: scripted version, dialogs and event loop, an in-memory registry
// and files at Windows paths, the settings file in memory, and a journal of the settings calls and
// clean-up operations.

#include <QApplication>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "testing/fake_auto_ini_host.h"
#include "testing/fake_setup_platform.h"
#include "tests/ui/qt/qt_application.h"
#include "ui/qt/main_window.h"

namespace tidra::testing {

inline std::string J(const char* utf8) { return Utf8ToCp932(utf8); }

// The settings file system of the window: MemoryFileSystem under FaultyFileSystem under this
// journal. A settings call starts when AutoSave asks the host for the executable's path, which it
// does first in every SaveSettings and LoadSettings. The call's first attempt to write the INI file
// journals "SaveSettings"; its second read of the file with no write before it journals
// "LoadSettings". That is exact for this window: a save begins with the top edge, whose write
// first reads the file and then writes it; a load reads the top edge, then the left edge.
class SettingsJournal : public FileSystem {
 public:
  SettingsJournal(FileSystem& base, std::vector<std::string>& journal)
      : base_(base), journal_(journal) {}

  void StartCall() {
    reads_ = 0;
    decided_ = false;
  }

  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  bool ReadFile(const std::string& path, std::string* data) override {
    if (path == FakeAutoIniHost::kIniPath && !decided_ && ++reads_ == 2) {
      journal_.push_back("LoadSettings");
      decided_ = true;
      loading_ = true;
    }
    // As the real file system does when the file is too big to hold.
    if (path == FakeAutoIniHost::kIniPath && fail_load && decided_ && loading_) {
      throw std::bad_alloc();
    }
    return base_.ReadFile(path, data);
  }
  bool WriteFileAtomically(const std::string& path, std::string_view data) override {
    if (path == FakeAutoIniHost::kIniPath && !decided_) {
      journal_.push_back("SaveSettings");
      decided_ = true;
      loading_ = false;
    }
    return base_.WriteFileAtomically(path, data);
  }
  bool RemoveFile(const std::string& path) override { return base_.RemoveFile(path); }

  // Reading the INI file throws from the load's second read on: the top edge is applied, then the
  // call fails.
  bool fail_load = false;

 private:
  FileSystem& base_;
  std::vector<std::string>& journal_;
  int reads_ = 0;
  bool decided_ = true;  // no call under way
  bool loading_ = false;
};

// The host of AutoSave: the fake's fixed paths, its message shown as the window's plain message
// (as the program's host does), and the start of every call told to the journal.
class WindowSettingsHost : public FakeAutoIniHost {
 public:
  WindowSettingsHost(SettingsJournal& journal, Dialogs& dialogs)
      : journal_(journal), dialogs_(dialogs) {
    executable = "/opt/tidra/tidra";
  }
  std::string ExecutablePath() override {
    journal_.StartCall();
    return FakeAutoIniHost::ExecutablePath();
  }
  void ShowMessage(const std::string& text) override {
    FakeAutoIniHost::ShowMessage(text);
    dialogs_.ShowMessage(text);
  }

 private:
  SettingsJournal& journal_;
  Dialogs& dialogs_;
};

class WindowTest : public ::testing::Test, protected FakeSetupPlatform {
 protected:
  ~WindowTest() override { window.reset(); }

  // Creates the window, which runs FormCreate.
  QtTidraMain& Create() {
    window = std::make_unique<QtTidraMain>(platform);
    return *window;
  }

  // Every write of the INI file fails (or, with false, none does).
  void FailSave(bool on) {
    if (on) {
      settings_faults.FailWrite(FakeAutoIniHost::kIniPath,
                                FaultyFileSystem::WriteStep::kBeforeRename,
                                FaultyFileSystem::Times::kAlways);
    } else {
      settings_faults.Heal();
    }
  }
  void FailLoad(bool on) { settings_files.fail_load = on; }

  // The INI file's bytes; empty when there is none.
  std::string IniFile() {
    auto& stored = settings_faults.memory()->files;
    auto it = stored.find(FakeAutoIniHost::kIniPath);
    return it == stored.end() ? std::string() : it->second;
  }
  void SetIniFile(std::string bytes) {
    settings_faults.memory()->files[FakeAutoIniHost::kIniPath] = std::move(bytes);
  }

  FaultyFileSystem settings_faults;  // over its own MemoryFileSystem
  SettingsJournal settings_files{settings_faults, journal};
  WindowSettingsHost settings_host{settings_files, dialogs};
  SetupPlatform platform = Platform(settings_host, settings_files);
  std::unique_ptr<QtTidraMain> window;
};

}  // namespace tidra::testing
