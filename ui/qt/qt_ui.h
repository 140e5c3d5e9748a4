#pragma once
// The boxes and the event loop on Qt Widgets. Texts arrive in code page 932 and are converted
// here, at the edge.

#include <string>
#include <string_view>

#include "core/platform/system.h"
#include "core/platform/ui.h"

class QWidget;

namespace tidra {

// The application title: the executable's file name (after the last "\" or "/") up to its first
// full stop, every letter after the first in lower case ("TIDRA.EXE" gives "Tidra").
std::string ApplicationTitle(std::string_view executable_path);

class QtDialogs : public Dialogs {
 public:
  // title: the application title, code page 932.
  explicit QtDialogs(std::string title);

  void ShowMessage(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ReportError(const std::string& message) override;

 private:
  std::string title_;
};

// The QApplication's loop. The program ends when a quit request is taken, never merely because
// its last window was closed. A request made before Run ends the loop as soon as it starts,
// whatever modal boxes ran their own loops in between.
class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  void SetMainWindow(QWidget* window) { main_window_ = window; }
  void RequestQuit() override;
  int Run() override;
  bool QuitRequested() const { return quit_requested_; }

 private:
  void PostExit();

  QWidget* main_window_ = nullptr;
  bool quit_requested_ = false;
  bool running_ = false;
};

// argv[1] of the program, converted to code page 932.
class ArgvArguments : public ProgramArguments {
 public:
  ArgvArguments(int argc, char** argv);
  std::string FirstArgument() override { return first_; }

 private:
  std::string first_;
};

}  // namespace tidra
